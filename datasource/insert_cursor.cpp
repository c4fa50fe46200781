// Insert cursors (datasource/insert_cursor.h).
#include "datasource/insert_cursor.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "datasource/cancel.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "datasource/server_cursor.h"
#include "datasource/window.h"
#include "hostvar/hostvar.h"

namespace {

// How a cursor's rows reach the driver.
enum class sending : unsigned char {
  param_options,  // SQLParamOptions and one SQLExecute
  stmt_option,    // SQL_ATTR_PARAMSET_SIZE by SQLSetStmtOption and one SQLExecute
  one_at_a_time,  // each row copied into the spare row, one SQLExecute each
};

// One parameter's storage: rows + 1 texts of width + 1 bytes each (the last
// one the spare row), and as many indicators.
struct parameter_store {
  int input;
  int32_t width;         // the most characters a value may have
  SQLLEN buffer_length;  // width + 1, aligned: the distance between two rows' texts
  char* texts;
  SQLLEN* indicators;
};

// The record at the head of an insert cursor's block; its parameter stores,
// the status array and the rows follow it in the same block.
struct insert_cursor {
  int count;
  int inputs_needed;
  sending mode;
  bool has_status;              // the driver takes the status array
  SQLULEN paramset_size;        // what the driver was last told, 0 for nothing yet
  SQLULEN processed;            // where the driver counts the rows it processed
  uint32_t rows;                // rows held when full
  uint32_t held;                // rows held now
  uint64_t sent;                // rows handed to the driver before the ones held
  uint64_t failed_row;          // the last failing send's first failing row, or 0
  SQLUSMALLINT* status;         // rows entries
  parameter_store* parameters;  // count entries
};

insert_cursor* insert_table[max_cursors];
int insert_cursors_declared;

// The status a driver that fills the status array never writes.
constexpr SQLUSMALLINT status_unwritten = 0xFFFF;

size_t align_up(size_t n) { return (n + alignof(SQLLEN) - 1) & ~(alignof(SQLLEN) - 1); }

int give_up(int result) {
  wait_cursor_restore();
  return result;
}

// Whether the variable holds no value: a character variable whose first
// position is 0.  Such a parameter is sent as NULL.
bool without_value(const unsigned char* v) {
  using namespace hostvar;
  if (v == nullptr) return false;
  if (v[0] == 0) return true;  // a small character variable's first position
  return v[0] == large_char && read16(v + large_first_at) == 0;
}

SQLRETURN execute(SQLHSTMT statement) {
  return odbc::execute_prepared_cancellable(odbc::record::unless_success, statement);
}

// Closes a result the statement may have left (a statement taking
// parameters need not be an INSERT), ready for the next execution.
void close_result(SQLHSTMT statement) { ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_CLOSE); }

// The rows held, as one parameter array.
int send_array(insert_cursor& ic, SQLHSTMT statement) {
  const SQLULEN n = ic.held;
  if (ic.paramset_size != n) {
    SQLRETURN r;
    if (ic.mode == sending::param_options) {
      r = ODBC_CALL(SQLParamOptions, odbc::record::on_failure, statement, statement, n, &ic.processed);
    } else {
      r = ODBC_CALL(SQLSetStmtOption, odbc::record::on_failure, statement, statement, SQL_ATTR_PARAMSET_SIZE, n);
    }
    if (!odbc::succeeded(r)) {
      ic.failed_row = ic.sent + 1;
      return r;
    }
    ic.paramset_size = n;
  }
  if (ic.has_status)
    for (SQLULEN i = 0; i < n; ++i) ic.status[i] = status_unwritten;
  ic.processed = 0;
  const SQLRETURN r = execute(statement);
  if (odbc::succeeded(r) || r == SQL_NO_DATA) {
    close_result(statement);
    return r;
  }
  // The first failing row: the first the status array marks as failed;
  // else, for a driver that leaves the array alone, the processed count,
  // which such a driver stops at the failing row (SQLite's driver counts
  // the rows done before it).
  SQLULEN first = n;
  if (ic.has_status)
    for (SQLULEN i = 0; i < n && first == n; ++i)
      if (ic.status[i] == SQL_PARAM_ERROR) first = i;
  if (first == n) first = ic.processed < n ? ic.processed : 0;
  ic.failed_row = ic.sent + first + 1;
  close_result(statement);
  return r;
}

// The rows held, one SQLExecute each from the spare row, stopping at the
// first that fails.
int send_one_at_a_time(insert_cursor& ic, SQLHSTMT statement) {
  int result = 0;
  for (uint32_t row = 0; row < ic.held; ++row) {
    for (int p = 0; p < ic.count; ++p) {
      parameter_store& ps = ic.parameters[p];
      const size_t width = static_cast<size_t>(ps.buffer_length);
      std::memcpy(ps.texts + size_t(ic.rows) * width, ps.texts + size_t(row) * width, width);
      ps.indicators[ic.rows] = ps.indicators[row];
    }
    const SQLRETURN r = execute(statement);
    if (!odbc::succeeded(r) && r != SQL_NO_DATA) {
      ic.failed_row = ic.sent + row + 1;
      close_result(statement);
      return r;
    }
    if (r != SQL_SUCCESS) result = r;
    close_result(statement);
  }
  return result;
}

int send(int slot) {
  insert_cursor& ic = *insert_table[slot];
  if (ic.held == 0) return 0;
  ic.failed_row = 0;
  wait_cursor_show();
  SQLHSTMT statement = cursor_table[slot].statement;
  const int result = ic.mode == sending::one_at_a_time ? send_one_at_a_time(ic, statement) : send_array(ic, statement);
  ic.sent += ic.held;
  ic.held = 0;
  wait_cursor_restore();
  return result;
}

}  // namespace

int insert_cursor_declare(int slot, const char* statement_text, const insert_parameter* parameters, int count,
                          uint32_t rows) {
  check_slot(slot);
  assert(count >= 0 && count <= insert_parameters_max && rows >= 1 && rows <= insert_rows_max);
  cursor_slot& s = cursor_table[slot];
  wait_cursor_show();
  if (s.statement != SQL_NULL_HSTMT) ODBC_CALL(SQLFreeStmt, odbc::record::never, s.statement, s.statement, SQL_DROP);
  s.statement = SQL_NULL_HSTMT;
  release_cursor_storage(s, s.column_count);
  s.column_count = 0;

  SQLRETURN r = ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT, connection_handle, &s.statement);
  if (!odbc::succeeded(r)) return give_up(-1);
  server_cursor_settle(statement_text);
  const SQLRETURN prepared = ODBC_CALL(SQLPrepare, odbc::record::unless_success, s.statement, s.statement,
                                       reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement_text)), SQL_NTS);
  if (!odbc::succeeded(prepared)) return give_up(prepared);

  // One block: the record with its parameter stores, the status array, the
  // indicators and the texts, each part aligned for SQLLEN.  Sized in 64
  // bits: on a 32-bit host the rows of wide parameters can pass 4 GiB.
  const uint64_t slots = uint64_t(rows) + 1;  // the spare row at the end
  uint64_t total = align_up(sizeof(insert_cursor) + sizeof(parameter_store) * size_t(count));
  const uint64_t status_at = total;
  total = align_up(static_cast<size_t>(total + sizeof(SQLUSMALLINT) * uint64_t(rows)));
  const uint64_t indicators_at = total;
  total += sizeof(SQLLEN) * slots * uint64_t(count);
  const uint64_t texts_at = total;
  for (int p = 0; p < count; ++p) total += uint64_t(align_up(size_t(parameters[p].width) + 1)) * slots;
  void* block = total <= uint64_t(SIZE_MAX) ? std::calloc(1, static_cast<size_t>(total)) : nullptr;
  if (block == nullptr) return give_up(insert_out_of_memory);
  char* base = static_cast<char*>(block);
  insert_cursor& ic = *static_cast<insert_cursor*>(block);
  ic.count = count;
  ic.rows = rows;
  ic.parameters = reinterpret_cast<parameter_store*>(base + sizeof(insert_cursor));
  ic.status = reinterpret_cast<SQLUSMALLINT*>(base + status_at);
  char* texts = base + texts_at;
  for (int p = 0; p < count; ++p) {
    parameter_store& ps = ic.parameters[p];
    ps.input = parameters[p].input;
    ps.width = static_cast<int32_t>(parameters[p].width);
    ps.buffer_length = static_cast<SQLLEN>(align_up(size_t(parameters[p].width) + 1));
    ps.indicators = reinterpret_cast<SQLLEN*>(base + indicators_at) + static_cast<size_t>(slots) * size_t(p);
    ps.texts = texts;
    texts += size_t(ps.buffer_length) * static_cast<size_t>(slots);
    if (ps.input + 1 > ic.inputs_needed) ic.inputs_needed = ps.input + 1;
  }

  // Parameter arrays as ODBC 2 asks for them; then as a driver of ODBC 3
  // takes them; else one row at a time.  A refusal here records nothing.
  if (odbc::succeeded(ODBC_CALL(SQLParamOptions, odbc::record::never, s.statement, s.statement,
                                static_cast<SQLULEN>(rows), &ic.processed))) {
    ic.mode = sending::param_options;
    ic.paramset_size = rows;
  } else if (odbc::succeeded(ODBC_CALL(SQLSetStmtOption, odbc::record::never, s.statement, s.statement,
                                       SQL_ATTR_PARAMSET_SIZE, static_cast<SQLULEN>(rows))) &&
             odbc::succeeded(ODBC_CALL(SQLSetStmtOption, odbc::record::never, s.statement, s.statement,
                                       SQL_ATTR_PARAMS_PROCESSED_PTR, reinterpret_cast<SQLULEN>(&ic.processed)))) {
    ic.mode = sending::stmt_option;
    ic.paramset_size = rows;
  } else {
    ic.mode = sending::one_at_a_time;
  }
  if (ic.mode != sending::one_at_a_time)
    ic.has_status = odbc::succeeded(ODBC_CALL(SQLSetStmtOption, odbc::record::never, s.statement, s.statement,
                                              SQL_ATTR_PARAM_STATUS_PTR, reinterpret_cast<SQLULEN>(ic.status)));

  for (int p = 0; p < count; ++p) {
    parameter_store& ps = ic.parameters[p];
    // Bound to row 0 of the arrays, or to the spare row when the rows go
    // one at a time.
    const size_t bound_row = ic.mode == sending::one_at_a_time ? rows : 0;
    const SQLULEN column_size = parameters[p].width > 0 ? parameters[p].width : 1;
    r = ODBC_CALL(SQLBindParameter, odbc::record::on_failure, s.statement, s.statement,
                  static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, column_size, 0,
                  ps.texts + bound_row * size_t(ps.buffer_length), ps.buffer_length, ps.indicators + bound_row);
    if (!odbc::succeeded(r)) {
      std::free(block);
      return give_up(r);
    }
  }
  insert_table[slot] = &ic;
  ++insert_cursors_declared;
  return give_up(prepared);
}

bool insert_cursor_active(int slot) { return insert_table[slot] != nullptr; }

bool insert_cursor_sends_arrays(int slot) {
  return insert_table[slot] != nullptr && insert_table[slot]->mode != sending::one_at_a_time;
}

int insert_cursor_inputs_needed(int slot) { return insert_table[slot]->inputs_needed; }

int insert_cursor_put(int slot, unsigned char* const* inputs) {
  insert_cursor& ic = *insert_table[slot];
  assert(ic.held < ic.rows);
  const size_t row = ic.held;
  for (int p = 0; p < ic.count; ++p) {
    parameter_store& ps = ic.parameters[p];
    const unsigned char* v = inputs[ps.input];
    char* text = ps.texts + row * size_t(ps.buffer_length);
    const int32_t width = ps.width;
    if (without_value(v)) {
      ps.indicators[row] = SQL_NULL_DATA;
      continue;
    }
    const char* view;
    size_t length;
    if (hostvar_text_view(v, &view, &length)) {
      if (length > size_t(width)) return insert_value_too_long;
      std::memcpy(text, view, length);
      text[length] = '\0';
    } else {
      if (hostvar_to_text(v, text, width) != 0) return insert_value_too_long;
      length = std::strlen(text);
    }
    ps.indicators[row] = static_cast<SQLLEN>(length);
  }
  ++ic.held;
  return ic.held == ic.rows ? send(slot) : 0;
}

int insert_cursor_flush(int slot) { return send(slot); }

uint64_t insert_cursor_failed_row(int slot) {
  return insert_table[slot] != nullptr ? insert_table[slot]->failed_row : 0;
}

int insert_cursors_flush_all(int* failed_slot) {
  if (insert_cursors_declared == 0) return 0;
  for (int slot = 0; slot < max_cursors; ++slot) {
    if (insert_table[slot] == nullptr || insert_table[slot]->held == 0) continue;
    const int r = send(slot);
    if (!odbc::succeeded(static_cast<SQLRETURN>(r)) && r != SQL_NO_DATA) {
      *failed_slot = slot;
      return r;
    }
  }
  return 0;
}

void insert_cursors_drop_rows() {
  if (insert_cursors_declared == 0) return;
  for (insert_cursor* ic : insert_table)
    if (ic != nullptr) {
      ic->sent += ic->held;
      ic->held = 0;
    }
}

void insert_cursor_release(int slot) {
  if (insert_table[slot] == nullptr) return;
  std::free(insert_table[slot]);
  insert_table[slot] = nullptr;
  --insert_cursors_declared;
}

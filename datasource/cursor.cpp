// Opening a cursor on a slot, with its columns bound as text, and closing it:
// one cursor, or every cursor when the connection ends.
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "datasource/cancel.h"
#include "datasource/column_size.h"
#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/insert_cursor.h"
#include "datasource/internal.h"
#include "datasource/native_bind.h"
#include "datasource/odbc.h"
#include "datasource/read_ahead.h"
#include "datasource/server_cursor.h"
#include "datasource/window.h"

namespace {

// The statement options each OPTIONS value asks for, in the order of
// lock_option and scroll_option.  none is never asked for: the driver's
// default holds.
constexpr SQLULEN concurrency_of[] = {SQL_CONCUR_READ_ONLY, SQL_CONCUR_LOCK, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES,
                                      SQL_CONCUR_READ_ONLY};
static_assert(int(lock_option::read_only) + 1 == std::size(concurrency_of));
constexpr SQLULEN cursor_type_of[] = {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_DYNAMIC, SQL_CURSOR_KEYSET_DRIVEN,
                                      SQL_CURSOR_FORWARD_ONLY};
static_assert(int(scroll_option::forward) + 1 == std::size(cursor_type_of));

}  // namespace

void release_cursor_storage(cursor_slot& s, SQLSMALLINT count) {
  const int slot = static_cast<int>(&s - cursor_table);
  read_ahead_release(slot);
  insert_cursor_release(slot);
  server_cursor_closed(slot);
  release_column_storage(s, count);
}

namespace {

int give_up(int result) {
  wait_cursor_restore();
  return result;
}

// What the first pass learns of a column: its precision, buffer size and
// SQL type.
struct column_shape {
  SQLULEN precision;
  uint64_t size;
  SQLSMALLINT type;
};
// The shapes of up to this many columns are kept in module storage; a wider
// result takes a block of its own for them while the columns are bound.
constexpr SQLSMALLINT shapes_kept = 256;
column_shape kept_shapes[shapes_kept];

// Binds every result column as text into storage the slot owns: the four
// per-column arrays and the buffers in one zeroed block, sized once every
// column has been described; bind false leaves the columns unbound, for
// read_ahead_bind.  Returns SQL_SUCCESS, columns_out_of_memory when memory
// runs out, or the failure of a SQLDescribeCol or SQLBindCol (recorded):
// after either failure nothing is left allocated.  A column the driver
// cannot describe or bind after a successful execution (a statement
// cancelled as it ended, a connection lost) is a failure of the SELECT,
// never a cursor that looks open.
int bind_columns(cursor_slot& s, SQLSMALLINT count, bool bind) {
  const size_t n = static_cast<size_t>(count);
  column_shape* shapes = kept_shapes;
  if (count > shapes_kept) {
    shapes = static_cast<column_shape*>(std::malloc(n * sizeof(column_shape)));
    if (shapes == nullptr) return columns_out_of_memory;
  }
  const uint64_t arrays =
      n * (sizeof(char*) + sizeof(SQLLEN) + sizeof(SQLULEN) + sizeof(SQLLEN) + sizeof(native_column));
  static_assert(sizeof(native_column) % alignof(SQLLEN) == 0, "the buffers after the arrays stay aligned");
  uint64_t total = arrays;
  for (SQLSMALLINT c = 0; c < count; ++c) {
    SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = 0;
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(c + 1);
    SQLULEN precision = 0;
    SQLRETURN r = ODBC_CALL(SQLDescribeCol, odbc::record::on_failure, s.statement, s.statement, column, nullptr, 0,
                            &name_length, &type, &precision, &scale, &nullable);
    if (!odbc::succeeded(r)) {
      if (shapes != kept_shapes) std::free(shapes);
      return r;
    }
    SQLLEN octets = column_octet_length(type, [&](SQLLEN* length) {
      return ODBC_CALL(SQLColAttributes, odbc::record::never, s.statement, s.statement, column, SQL_COLUMN_LENGTH,
                       nullptr, 0, nullptr, length);
    });
    shapes[c] = {precision, column_buffer_size(type, precision, octets), type};
    total += shapes[c].size;
  }
  void* block = total <= uint64_t(SIZE_MAX) ? std::calloc(1, static_cast<size_t>(total)) : nullptr;
  if (block == nullptr) {
    if (shapes != kept_shapes) std::free(shapes);
    return columns_out_of_memory;
  }
  char* p = static_cast<char*>(block);
  s.column_buffers = reinterpret_cast<char**>(p);
  p += n * sizeof(char*);
  s.length_indicators = reinterpret_cast<SQLLEN*>(p);
  p += n * sizeof(SQLLEN);
  s.column_sizes = reinterpret_cast<SQLULEN*>(p);
  p += n * sizeof(SQLULEN);
  s.buffer_lengths = reinterpret_cast<SQLLEN*>(p);
  p += n * sizeof(SQLLEN);
  s.native_columns = reinterpret_cast<native_column*>(p);
  p += n * sizeof(native_column);
  s.native_state = native_undecided;
  for (SQLSMALLINT c = 0; c < count; ++c) {
    s.native_columns[c].sql_type = shapes[c].type;
    s.column_sizes[c] = shapes[c].precision;
    s.column_buffers[c] = p;  // zeroed: an empty text until a row arrives
    s.buffer_lengths[c] = static_cast<SQLLEN>(shapes[c].size - 1);
    p += shapes[c].size;
  }
  if (shapes != kept_shapes) std::free(shapes);
  for (SQLSMALLINT c = 0; bind && c < count; ++c) {
    const SQLRETURN r =
        ODBC_CALL(SQLBindCol, odbc::record::on_failure, s.statement, s.statement, static_cast<SQLUSMALLINT>(c + 1),
                  SQL_C_CHAR, s.column_buffers[c], s.buffer_lengths[c], &s.length_indicators[c]);
    if (!odbc::succeeded(r)) {
      // The statement goes with the storage, so that no driver keeps a
      // pointer into released storage.
      ODBC_CALL(SQLFreeStmt, odbc::record::never, s.statement, s.statement, SQL_DROP);
      s.statement = SQL_NULL_HSTMT;
      release_column_storage(s, count);
      return r;
    }
  }
  return SQL_SUCCESS;
}

}  // namespace

int cursor_open(const char* statement_text, int slot, scroll_option scroll, lock_option lock) {
  check_slot(slot);
  cursor_slot& s = cursor_table[slot];
  assert(s.name[0] != '\0');  // a slot is claimed by its name before it opens
  wait_cursor_show();
  const SQLSMALLINT built_for = s.column_count;
  s.on_row = false;
  s.at_end = cursor_slot::end_stays;
  if (s.statement != SQL_NULL_HSTMT) ODBC_CALL(SQLFreeStmt, odbc::record::never, s.statement, s.statement, SQL_DROP);
  s.statement = SQL_NULL_HSTMT;
  // The old cursor is gone with its statement; the slot has no columns
  // until the new one runs.
  s.open = false;

  SQLRETURN r = ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT, connection_handle, &s.statement);
  release_cursor_storage(s, built_for);
  s.column_count = 0;
  if (!odbc::succeeded(r)) return give_up(-1);

  // A driver without named cursors still runs the statement, unnamed: its
  // diagnostic is not kept, the one recorded before stays, and the driver is
  // not asked again while the connection lasts.
  if (!cursor_names_unsupported) {
    r = ODBC_CALL(SQLSetCursorName, odbc::record::never, s.statement, s.statement, reinterpret_cast<SQLCHAR*>(s.name),
                  SQL_NTS);
    if (!odbc::succeeded(r)) {
      if (!capture_diagnostic_unless_unsupported(s.statement)) return give_up(-1);
      cursor_names_unsupported = true;
    }
  }

  if (lock != lock_option::none) {
    r = ODBC_CALL(SQLSetStmtOption, odbc::record::on_failure, s.statement, s.statement, SQL_CONCURRENCY,
                  concurrency_of[static_cast<int>(lock)]);
    if (!odbc::succeeded(r)) return give_up(-1);
  }
  if (scroll != scroll_option::none) {
    r = ODBC_CALL(SQLSetStmtOption, odbc::record::on_failure, s.statement, s.statement, SQL_CURSOR_TYPE,
                  cursor_type_of[static_cast<int>(scroll)]);
    if (!odbc::succeeded(r)) return give_up(-1);
  }

  const bool ahead = reads_ahead(scroll, lock);
  SQLRETURN result;
  if (ahead && server_cursor_begin()) {
    // Its diagnostic is looked at before it is recorded: a statement the
    // server refuses to declare a cursor for runs again as any other.
    result = odbc::execute_cancellable(odbc::record::never, s.statement, statement_text);
    saved_diagnostic said;
    if (result != SQL_SUCCESS) capture_diagnostic_into(s.statement, &said);
    server_cursor_end(slot, odbc::succeeded(result));
    if (result != SQL_SUCCESS) {
      if (!odbc::succeeded(result) && server_cursor_refused(said))
        result = odbc::execute_cancellable(odbc::record::unless_success, s.statement, statement_text);
      else
        restore_diagnostic(said);
    }
  } else {
    result = odbc::execute_cancellable(odbc::record::unless_success, s.statement, statement_text);
  }
  if (!odbc::succeeded(result)) return give_up(result);

  // Every failure after the execution is the SELECT's: a count the driver
  // cannot give (a cancel that landed as the statement ended) is no cursor
  // without columns.
  SQLSMALLINT count = 0;
  r = ODBC_CALL(SQLNumResultCols, odbc::record::on_failure, s.statement, s.statement, &count);
  if (!odbc::succeeded(r)) {
    s.column_count = 0;
    return give_up(r);
  }
  if (count < 0) count = 0;
  s.column_count = count;
  if (count > 0) {
    const int bound = bind_columns(s, count, !ahead);
    if (bound != SQL_SUCCESS) {
      s.column_count = 0;
      return give_up(bound);
    }
  }
  s.open = true;
  if (ahead && count > 0) read_ahead_bind(slot);
  // An open cursor has storage exactly when it has result columns.
  assert((s.column_buffers != nullptr) == (s.column_count > 0));
  check_slot(slot);
  return give_up(result);
}

int cursor_close(int slot) {
  check_slot(slot);
  cursor_slot& s = cursor_table[slot];
  if (s.statement != SQL_NULL_HSTMT) ODBC_CALL(SQLFreeStmt, odbc::record::never, s.statement, s.statement, SQL_DROP);
  s.statement = SQL_NULL_HSTMT;
  s.name[0] = '\0';
  s.on_row = false;
  s.at_end = cursor_slot::end_stays;
  s.open = false;
  release_cursor_storage(s, s.column_count);
  s.column_count = 0;
  return 0;
}

void release_all_statements() {
  for (cursor_slot& s : cursor_table) {
    if (s.statement != SQL_NULL_HSTMT) ODBC_CALL(SQLFreeStmt, odbc::record::never, s.statement, s.statement, SQL_DROP);
    s.statement = SQL_NULL_HSTMT;
    release_cursor_storage(s, s.column_count);
    s.column_count = 0;
    s.on_row = false;
    s.at_end = cursor_slot::end_stays;
    s.open = false;
  }
}

void cursor_free_at_end(int slot) {
  check_slot(slot);
  cursor_slot& s = cursor_table[slot];
  if (s.statement != SQL_NULL_HSTMT && s.column_count > 0) s.at_end = cursor_slot::end_frees;
}

void cursor_table_clear() {
  for (cursor_slot& s : cursor_table) {
    release_cursor_storage(s, s.column_count);
    s.statement = SQL_NULL_HSTMT;
    s.name[0] = '\0';
    s.column_count = 0;
    s.on_row = false;
    s.at_end = cursor_slot::end_stays;
    s.open = false;
  }
}

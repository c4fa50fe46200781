// Reading ahead on read-only forward cursors (datasource/read_ahead.h).
#include "datasource/read_ahead.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "datasource/internal.h"
#include "datasource/native_bind.h"
#include "datasource/odbc.h"

read_ahead_block read_ahead_table[max_cursors];

namespace {

// The diagnostics of each slot's last block, recorded for zoltsqlm when the
// row they belong to is handed out: the first warning (a cut value's 01004)
// for the rows with information, the first failure for the row that failed.
// A block with only one kind of record gives it to both.
saved_diagnostic block_warning[max_cursors];
saved_diagnostic block_failure[max_cursors];

// The records SQLError looked at after a block: enough for one a row.
constexpr int records_read = int(read_ahead_rows) + 1;

void take_block_diagnostics(SQLHSTMT statement, int slot) {
  saved_diagnostic& warning = block_warning[slot];
  saved_diagnostic& failure = block_failure[slot];
  saved_diagnostic next;
  bool have_warning = false, have_failure = false;
  if (!capture_diagnostic_into(statement, &next)) {
    warning = failure = next;  // nothing: restoring leaves the record as it is
    return;
  }
  warning = failure = next;
  for (int n = 1;; ++n) {
    const bool is_warning = next.sqlstate[0] == '0' && next.sqlstate[1] == '1';
    if (is_warning && !have_warning) {
      warning = next;
      have_warning = true;
    } else if (!is_warning && !have_failure) {
      failure = next;
      have_failure = true;
    }
    if ((have_warning && have_failure) || n == records_read || !capture_diagnostic_into(statement, &next)) break;
  }
  if (!have_warning) warning = failure;
  if (!have_failure) failure = warning;
}

void bind_one_row(cursor_slot& s) {
  for (SQLSMALLINT c = 0; c < s.column_count; ++c) bind_text_column(s, static_cast<size_t>(c), true);
}

// Bytes a column takes per row in the block: in column-wise arrays the rows
// of a column lie the length offered to SQLBindCol apart, and the driver
// writes at most that many bytes, its terminator included.
size_t row_bytes(const cursor_slot& s, SQLSMALLINT c) { return static_cast<size_t>(s.buffer_lengths[c]); }

// Whether row k of the block has a column the driver cut: what makes a
// fetch of that row alone return SQL_SUCCESS_WITH_INFO with 01004.
bool row_cut(const cursor_slot& s, const read_ahead_block& a, SQLULEN k) {
  for (SQLSMALLINT c = 0; c < s.column_count; ++c) {
    const SQLLEN indicator = a.indicators[static_cast<size_t>(c) * read_ahead_rows + k];
    if (indicator != SQL_NULL_DATA && (indicator == SQL_NO_TOTAL || indicator >= s.buffer_lengths[c])) return true;
  }
  return false;
}

// What the row status of a row holds before the block call: no status a
// driver writes, so that a row the driver left alone reads as a row of its
// own, which a fetch of it alone would have given SQL_SUCCESS.
constexpr SQLUSMALLINT status_unwritten = 0xFFFF;

// The rows at the start of the block that the driver marked as delivered.
SQLULEN rows_marked_delivered(const read_ahead_block& a) {
  SQLULEN k = 0;
  while (k < read_ahead_rows && (a.status[k] == SQL_ROW_SUCCESS || a.status[k] == SQL_ROW_SUCCESS_WITH_INFO)) ++k;
  return k;
}

// A statement option set without a word to zoltsqlm: a driver that refuses
// it leaves the cursor reading one row at a time.
bool set_option(cursor_slot& s, SQLUSMALLINT option, SQLULEN value) {
  return odbc::succeeded(ODBC_CALL(SQLSetStmtOption, odbc::record::never, s.statement, s.statement, option, value));
}

}  // namespace

void read_ahead_bind(int slot) {
  cursor_slot& s = cursor_table[slot];
  read_ahead_block& a = read_ahead_table[slot];
  assert(a.first == nullptr && s.column_buffers != nullptr);
  const size_t n = static_cast<size_t>(s.column_count);
  uint64_t total = n * (sizeof(char*) + read_ahead_rows * sizeof(SQLLEN));
  for (SQLSMALLINT c = 0; c < s.column_count; ++c) total += uint64_t(row_bytes(s, c)) * read_ahead_rows;
  void* block = total <= uint64_t(SIZE_MAX) ? std::calloc(1, static_cast<size_t>(total)) : nullptr;
  if (block == nullptr) return bind_one_row(s);
  // The block's row status array and row count live in the slot's record.
  // A driver that keeps no row status but counts the rows still reads
  // ahead: its cut values are told by their indicators and its failures by
  // the count.  A driver that refuses the count or the array size (SQLite's,
  // through SQLSetStmtOption) keeps fetching one row; the array size goes
  // last, so that nothing else has changed then.
  set_option(s, SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(a.status));
  const SQLRETURN r = set_option(s, SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&a.rows_fetched)) &&
                              set_option(s, SQL_ATTR_ROW_ARRAY_SIZE, read_ahead_rows)
                          ? SQL_SUCCESS
                          : SQL_ERROR;
  if (r != SQL_SUCCESS) {
    std::free(block);
    return bind_one_row(s);
  }
  char* p = static_cast<char*>(block);
  a.first = reinterpret_cast<char**>(p);
  p += n * sizeof(char*);
  a.indicators = reinterpret_cast<SQLLEN*>(p);
  p += n * read_ahead_rows * sizeof(SQLLEN);
  for (SQLSMALLINT c = 0; c < s.column_count; ++c) {
    a.first[c] = p;
    p += row_bytes(s, c) * read_ahead_rows;
    ODBC_CALL(SQLBindCol, odbc::record::on_failure, s.statement, s.statement, static_cast<SQLUSMALLINT>(c + 1),
              SQL_C_CHAR, a.first[c], s.buffer_lengths[c], &a.indicators[static_cast<size_t>(c) * read_ahead_rows]);
  }
  a.fetched = a.next = a.current = 0;
  a.error_after = false;
  s.reads_ahead = true;
}

SQLRETURN read_ahead_next(int slot) {
  cursor_slot& s = cursor_table[slot];
  read_ahead_block& a = read_ahead_table[slot];
  if (a.next == a.fetched) {
    if (a.error_after) {
      // The failure of the block call belongs to the row after its last.
      a.error_after = false;
      restore_diagnostic(block_failure[slot]);
      return SQL_ERROR;
    }
    a.rows_fetched = 0;
    for (SQLUSMALLINT& row : a.status) row = status_unwritten;
    const SQLRETURN r = ODBC_CALL(SQLFetch, odbc::record::never, s.statement, s.statement);
    SQLULEN fetched = a.rows_fetched;
    a.fetched = a.next = 0;
    if (r == SQL_SUCCESS_WITH_INFO || r < 0) {
      take_block_diagnostics(s.statement, slot);
    } else {
      // No record of this block: a row its driver marks with information
      // all the same has none to give, not an earlier block's.
      saved_diagnostic_none(&block_warning[slot]);
      saved_diagnostic_none(&block_failure[slot]);
    }
    // A driver may count none of a failing block's rows and still deliver
    // the ones before the failure, each marked in the row status.
    if (r == SQL_ERROR && fetched == 0) fetched = rows_marked_delivered(a);
    if (r == SQL_ERROR && fetched > 0 && fetched <= read_ahead_rows) {
      // Rows before the failure arrived: they are handed out first, and the
      // rows from a failed one on are not.
      SQLULEN k = 0;
      while (k < fetched && a.status[k] != SQL_ROW_ERROR) ++k;
      a.fetched = k;
      a.error_after = true;
      if (k == 0) {
        a.error_after = false;
        restore_diagnostic(block_failure[slot]);
        return SQL_ERROR;
      }
    } else if (!odbc::succeeded(r)) {
      if (r < 0) restore_diagnostic(block_failure[slot]);
      return r;
    } else {
      a.fetched = fetched <= read_ahead_rows ? fetched : read_ahead_rows;
      if (a.fetched == 0) return SQL_NO_DATA_FOUND;
    }
    // Which rows a fetch of their own would have given information for: the
    // driver's row status, or a column it cut; a warning of the block that no
    // row claims is the first row's.  A block that came with SQL_SUCCESS
    // has neither: a driver that cuts a value says so (01004) for the call.
    bool claimed = false;
    for (SQLULEN k = 0; r != SQL_SUCCESS && k < a.fetched; ++k) {
      if (a.status[k] != SQL_ROW_ERROR && row_cut(s, a, k)) a.status[k] = SQL_ROW_SUCCESS_WITH_INFO;
      claimed = claimed || a.status[k] == SQL_ROW_SUCCESS_WITH_INFO || a.status[k] == SQL_ROW_ERROR;
    }
    if (r == SQL_SUCCESS_WITH_INFO && !claimed) a.status[0] = SQL_ROW_SUCCESS_WITH_INFO;
  }
  const SQLULEN k = a.next++;
  a.current = k;
  // The slot's arrays in locals: the stores through them could alias the
  // slot and the block as far as the compiler knows, which would load every
  // one of these again per column.
  char** const buffers = s.column_buffers;
  SQLLEN* const indicators = s.length_indicators;
  const SQLLEN* const lengths = s.buffer_lengths;
  char* const* const first = a.first;
  const SQLLEN* block_indicator = a.indicators + k;
  const size_t count = static_cast<size_t>(s.column_count);
  for (size_t c = 0; c < count; ++c, block_indicator += read_ahead_rows) {
    buffers[c] = first[c] + static_cast<size_t>(lengths[c]) * k;
    indicators[c] = *block_indicator;
  }
  switch (a.status[k]) {
    case SQL_ROW_ERROR:
      restore_diagnostic(block_failure[slot]);
      return SQL_ERROR;
    case SQL_ROW_SUCCESS_WITH_INFO:
      return SQL_SUCCESS_WITH_INFO;  // the caller records read_ahead_warning
    default:
      return SQL_SUCCESS;
  }
}

const saved_diagnostic& read_ahead_warning(int slot) { return block_warning[slot]; }

void read_ahead_moved(int slot) {
  cursor_slot& s = cursor_table[slot];
  read_ahead_block& a = read_ahead_table[slot];
  for (SQLSMALLINT c = 0; c < s.column_count; ++c) {
    s.column_buffers[c] = a.first[c];
    s.length_indicators[c] = a.indicators[static_cast<size_t>(c) * read_ahead_rows];
  }
  a.fetched = a.next = a.current = 0;
  a.error_after = false;
}

void read_ahead_point(int slot) {
  cursor_slot& s = cursor_table[slot];
  const read_ahead_block& a = read_ahead_table[slot];
  const SQLULEN k = a.current;
  for (SQLSMALLINT c = 0; c < s.column_count; ++c) {
    s.column_buffers[c] = a.first[c] + static_cast<size_t>(s.buffer_lengths[c]) * k;
    s.length_indicators[c] = a.indicators[static_cast<size_t>(c) * read_ahead_rows + k];
    if (s.native_state == native_bound && s.native_columns[c].native)
      s.native_columns[c].value = reinterpret_cast<const SQLINTEGER*>(a.first[c])[k];
  }
}

void read_ahead_release(int slot) {
  read_ahead_block& a = read_ahead_table[slot];
  std::free(a.first);  // the indicators and the buffers share this block
  a.first = nullptr;
  cursor_table[slot].reads_ahead = false;
  a.indicators = nullptr;
  a.fetched = a.next = a.current = 0;
  a.error_after = false;
}

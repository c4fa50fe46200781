// Opening a cursor on a slot, with its columns bound as text, and closing it.
#include <cstdlib>
#include <cstring>

#include "command/command.h"
#include "datasource/column_size.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/window.h"

namespace {

// Type and precision assumed for a column that cannot be described.
constexpr SQLSMALLINT undescribed_type = SQL_VARCHAR;
constexpr SQLULEN undescribed_precision = 255;

constexpr SQLUSMALLINT concurrency_of_lock[] = {0, SQL_CONCUR_LOCK, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES,
                                                SQL_CONCUR_READ_ONLY};
constexpr SQLUSMALLINT cursor_type_of_scroll[] = {0, SQL_CURSOR_DYNAMIC, SQL_CURSOR_KEYSET_DRIVEN,
                                                  SQL_CURSOR_FORWARD_ONLY};

const char out_of_memory[] = "[ZOLT]: Not enough memory for the result columns";

// Frees the column buffers and the arrays, built for `count` columns.
void release_storage(cursor_slot& s, SQLSMALLINT count) {
  if (s.column_buffers == nullptr) return;
  for (SQLSMALLINT c = 0; c < count; ++c) std::free(s.column_buffers[c]);
  std::free(s.column_buffers);  // the four arrays share this block
  s.column_buffers = nullptr;
  s.length_indicators = nullptr;
  s.column_sizes = nullptr;
  s.buffer_lengths = nullptr;
}

// One block for the four per-column arrays, buffers zeroed so that a
// partial failure can free what was built.
bool allocate_arrays(cursor_slot& s, SQLSMALLINT count) {
  size_t n = static_cast<size_t>(count);
  size_t bytes = n * (sizeof(char*) + sizeof(SQLLEN) + sizeof(SQLULEN) + sizeof(SQLLEN));
  void* block = std::calloc(1, bytes);
  if (block == nullptr) return false;
  char* p = static_cast<char*>(block);
  s.column_buffers = reinterpret_cast<char**>(p);
  p += n * sizeof(char*);
  s.length_indicators = reinterpret_cast<SQLLEN*>(p);
  p += n * sizeof(SQLLEN);
  s.column_sizes = reinterpret_cast<SQLULEN*>(p);
  p += n * sizeof(SQLULEN);
  s.buffer_lengths = reinterpret_cast<SQLLEN*>(p);
  return true;
}

int give_up(int result) {
  wait_cursor_restore();
  return result;
}

// Binds every result column as text into storage the slot owns.  Returns
// false when memory runs out; then nothing is left allocated.
bool bind_columns(cursor_slot& s, SQLSMALLINT count) {
  if (!allocate_arrays(s, count)) return false;
  for (SQLSMALLINT c = 0; c < count; ++c) {
    SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = 0;
    SQLRETURN r = SQLDescribeCol(s.statement, static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, &name_length, &type,
                                 &s.column_sizes[c], &scale, &nullable);
    if (r == SQL_ERROR) {
      capture_diagnostic(environment_handle, connection_handle, s.statement);
      type = undescribed_type;
      s.column_sizes[c] = undescribed_precision;
    }
    SQLLEN octets = r == SQL_ERROR ? 0 : column_octet_length(s.statement, static_cast<SQLUSMALLINT>(c + 1), type);
    uint64_t size = column_buffer_size(type, s.column_sizes[c], octets);
    s.column_buffers[c] = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (s.column_buffers[c] == nullptr) {
      release_storage(s, count);
      return false;
    }
    s.column_buffers[c][0] = '\0';
    s.buffer_lengths[c] = static_cast<SQLLEN>(size - 1);
    r = SQLBindCol(s.statement, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, s.column_buffers[c],
                   s.buffer_lengths[c], &s.length_indicators[c]);
    if (r == SQL_ERROR) capture_diagnostic(environment_handle, connection_handle, s.statement);
  }
  return true;
}

}  // namespace

int cursor_open(const char* statement_text, int slot, int scroll_code, int lock_code) {
  cursor_slot& s = cursor_table[slot];
  wait_cursor_show();
  const SQLSMALLINT built_for = s.column_count;
  if (s.statement != SQL_NULL_HSTMT) SQLFreeStmt(s.statement, SQL_DROP);
  s.statement = SQL_NULL_HSTMT;

  SQLRETURN r = SQLAllocStmt(connection_handle, &s.statement);
  if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
    capture_diagnostic(environment_handle, connection_handle, SQL_NULL_HSTMT);
    return give_up(-1);
  }
  release_storage(s, built_for);

  r = SQLSetCursorName(s.statement, reinterpret_cast<SQLCHAR*>(s.name), SQL_NTS);
  // A driver without named cursors still runs the statement, unnamed.
  if ((r == SQL_ERROR || r == SQL_INVALID_HANDLE) &&
      !capture_diagnostic_unless_unsupported(environment_handle, connection_handle, s.statement))
    return give_up(-1);

  if (lock_code != 0) {
    r = SQLSetStmtOption(s.statement, SQL_CONCURRENCY, concurrency_of_lock[lock_code]);
    if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
      capture_diagnostic(environment_handle, connection_handle, s.statement);
      return give_up(-1);
    }
  }
  if (scroll_code != 0) {
    r = SQLSetStmtOption(s.statement, SQL_CURSOR_TYPE, cursor_type_of_scroll[scroll_code]);
    if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
      capture_diagnostic(environment_handle, connection_handle, s.statement);
      return give_up(-1);
    }
  }

  SQLRETURN result =
      SQLExecDirect(s.statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement_text)), SQL_NTS);
  if (result != SQL_SUCCESS) capture_diagnostic(environment_handle, connection_handle, s.statement);
  if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) {
    s.column_count = 0;
    return give_up(result);
  }

  SQLSMALLINT count = 0;
  r = SQLNumResultCols(s.statement, &count);
  if ((r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) || count < 0) count = 0;
  s.column_count = count;
  if (count > 0 && !bind_columns(s, count)) {
    s.column_count = 0;
    set_local_message(out_of_memory);
    return give_up(-1);
  }
  return give_up(result);
}

int cursor_close(int slot) {
  cursor_slot& s = cursor_table[slot];
  if (s.statement != SQL_NULL_HSTMT) SQLFreeStmt(s.statement, SQL_DROP);
  s.statement = SQL_NULL_HSTMT;
  s.name[0] = '\0';
  release_storage(s, s.column_count);
  return 0;
}

void release_all_statements() {
  for (cursor_slot& s : cursor_table) {
    if (s.statement != SQL_NULL_HSTMT) SQLFreeStmt(s.statement, SQL_DROP);
    s.statement = SQL_NULL_HSTMT;
    release_storage(s, s.column_count);
    s.column_count = 0;
  }
}

// Opening a cursor on a slot, with its columns bound as text, and closing it.
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "datasource/column_size.h"
#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/messages.h"
#include "datasource/odbc.h"
#include "datasource/window.h"

namespace {

// Type and precision assumed for a column that cannot be described.
constexpr SQLSMALLINT undescribed_type = SQL_VARCHAR;
constexpr SQLULEN undescribed_precision = 255;

SQLULEN concurrency_of(lock_option lock) {
  switch (lock) {
    case lock_option::fetch:
      return SQL_CONCUR_LOCK;
    case lock_option::by_time:
      return SQL_CONCUR_ROWVER;
    case lock_option::by_value:
      return SQL_CONCUR_VALUES;
    case lock_option::read_only:
    case lock_option::none:
      break;
  }
  return SQL_CONCUR_READ_ONLY;
}

SQLULEN cursor_type_of(scroll_option scroll) {
  switch (scroll) {
    case scroll_option::dynamic:
      return SQL_CURSOR_DYNAMIC;
    case scroll_option::keyset:
      return SQL_CURSOR_KEYSET_DRIVEN;
    case scroll_option::forward:
    case scroll_option::none:
      break;
  }
  return SQL_CURSOR_FORWARD_ONLY;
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
    SQLRETURN r = ODBC_CALL(SQLDescribeCol, odbc::record::on_failure, s.statement, s.statement,
                            static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, &name_length, &type, &s.column_sizes[c],
                            &scale, &nullable);
    if (!odbc::succeeded(r)) {
      type = undescribed_type;
      s.column_sizes[c] = undescribed_precision;
    }
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(c + 1);
    SQLLEN octets = !odbc::succeeded(r) ? 0 : column_octet_length(type, [&](SQLLEN* length) {
      return ODBC_CALL(SQLColAttributes, odbc::record::never, s.statement, s.statement, column, SQL_COLUMN_LENGTH,
                       nullptr, 0, nullptr, length);
    });
    uint64_t size = column_buffer_size(type, s.column_sizes[c], octets);
    s.column_buffers[c] = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (s.column_buffers[c] == nullptr) {
      release_column_storage(s, count);
      return false;
    }
    s.column_buffers[c][0] = '\0';
    s.buffer_lengths[c] = static_cast<SQLLEN>(size - 1);
    ODBC_CALL(SQLBindCol, odbc::record::on_failure, s.statement, s.statement, static_cast<SQLUSMALLINT>(c + 1),
              SQL_C_CHAR, s.column_buffers[c], s.buffer_lengths[c], &s.length_indicators[c]);
  }
  return true;
}

}  // namespace

int cursor_open(const char* statement_text, int slot, scroll_option scroll, lock_option lock) {
  check_slot(slot);
  cursor_slot& s = cursor_table[slot];
  assert(s.name[0] != '\0');  // a slot is claimed by its name before it opens
  wait_cursor_show();
  const SQLSMALLINT built_for = s.column_count;
  if (s.statement != SQL_NULL_HSTMT) ODBC_CALL(SQLFreeStmt, odbc::record::never, s.statement, s.statement, SQL_DROP);
  s.statement = SQL_NULL_HSTMT;

  SQLRETURN r = ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT, connection_handle, &s.statement);
  if (!odbc::succeeded(r)) return give_up(-1);
  release_column_storage(s, built_for);

  // A driver without named cursors still runs the statement, unnamed: its
  // diagnostic is not kept, the one recorded before stays, and the driver is
  // not asked again while the connection lasts.
  if (!cursor_names_unsupported) {
    r = ODBC_CALL(SQLSetCursorName, odbc::record::never, s.statement, s.statement,
                  reinterpret_cast<SQLCHAR*>(s.name), SQL_NTS);
    if (!odbc::succeeded(r)) {
      if (!capture_diagnostic_unless_unsupported(s.statement)) return give_up(-1);
      cursor_names_unsupported = true;
    }
  }

  if (lock != lock_option::none) {
    r = ODBC_CALL(SQLSetStmtOption, odbc::record::on_failure, s.statement, s.statement, SQL_CONCURRENCY,
                  concurrency_of(lock));
    if (!odbc::succeeded(r)) return give_up(-1);
  }
  if (scroll != scroll_option::none) {
    r = ODBC_CALL(SQLSetStmtOption, odbc::record::on_failure, s.statement, s.statement, SQL_CURSOR_TYPE,
                  cursor_type_of(scroll));
    if (!odbc::succeeded(r)) return give_up(-1);
  }

  SQLRETURN result = ODBC_CALL(SQLExecDirect, odbc::record::unless_success, s.statement, s.statement,
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement_text)), SQL_NTS);
  if (!odbc::succeeded(result)) {
    s.column_count = 0;
    return give_up(result);
  }

  SQLSMALLINT count = 0;
  r = ODBC_CALL(SQLNumResultCols, odbc::record::never, s.statement, s.statement, &count);
  if (!odbc::succeeded(r) || count < 0) count = 0;
  s.column_count = count;
  if (count > 0 && !bind_columns(s, count)) {
    s.column_count = 0;
    set_local_message(msg::column_memory_exhausted);
    return give_up(-1);
  }
  // An open cursor has storage exactly when it has result columns.
  assert((s.column_buffers != nullptr) == (s.column_count > 0));
  check_slot(slot);
  return give_up(result);
}

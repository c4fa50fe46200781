// The names of a cursor's result columns, stored into the caller's output
// variables as a fetched row would be.
#include <cassert>
#include <cstring>

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/odbc.h"
#include "hostvar/hostvar.h"

namespace {

// The name buffer handed to SQLDescribeCol: PostgreSQL's names have at most
// 63 bytes and MariaDB's 255 characters, while SQLite names an expression by
// its text as written.  A longer name arrives cut, SQLite's without a word,
// others' with the driver's 01004 and result 1.
constexpr SQLSMALLINT column_name_max = 1024;
SQLCHAR column_name[column_name_max + 1];

// Column numbers run to 32767: five digits and a terminator.
char column_number[6];

// The decimal text of column (1..32767) in column_number; its length.
uint32_t number_text(SQLUSMALLINT column) {
  char digits[5];
  uint32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + column % 10);
    column = static_cast<SQLUSMALLINT>(column / 10);
  } while (column != 0 && n < sizeof digits);
  for (uint32_t i = 0; i < n; ++i) column_number[i] = digits[n - 1 - i];
  column_number[n] = '\0';
  return n;
}

}  // namespace

int cursor_names(int slot, unsigned char* const* outputs) {
  check_slot(slot);
  const cursor_slot& s = cursor_table[slot];
  // An open cursor with result columns has its column storage; one on a
  // statement without result columns has none.
  if (!s.open) return cursor_not_open;
  if (s.column_buffers == nullptr) return SQL_NO_DATA_FOUND;
  assert(s.column_count > 0);

  int result = SQL_SUCCESS;
  const size_t count = static_cast<size_t>(s.column_count);
  for (size_t i = 0; outputs[i] != nullptr; ++i) {
    unsigned char* const output = outputs[i];
    if (i >= count) {
      // Beyond the last column: the store of an empty text, so that a host
      // that passed more variables than there are columns can count them.
      text_to_hostvar("", 0, output);
      continue;
    }
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 1);
    SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    column_name[0] = '\0';
    SQLRETURN r =
        ODBC_CALL(SQLDescribeCol, odbc::record::unless_success, s.statement, s.statement, column, column_name,
                  static_cast<SQLSMALLINT>(sizeof column_name), &name_length, &type, &size, &scale, &nullable);
    if (!odbc::succeeded(r)) return r;
    if (r == SQL_SUCCESS_WITH_INFO) result = SQL_SUCCESS_WITH_INFO;
    // What the buffer holds, never more: the length the driver reports is
    // the whole name's, which may be longer than the buffer.
    const char* name = reinterpret_cast<const char*>(column_name);
    uint32_t length = static_cast<uint32_t>(strnlen(name, column_name_max));
    column_name[length] = '\0';
    if (length == 0) {
      // No stored name is empty: a column the driver leaves unnamed is
      // called by its number.
      length = number_text(column);
      name = column_number;
    }
    text_to_hostvar(name, length, output);
  }
  return result;
}

size_t cursor_column_name(int slot, int column, char* destination, size_t capacity) {
  check_slot(slot);
  assert(capacity > 0 && column > 0 && column <= 32767);
  const cursor_slot& s = cursor_table[slot];
  SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = 0;
  SQLULEN size = 0;
  column_name[0] = '\0';
  SQLRETURN r = s.statement == SQL_NULL_HSTMT ? SQL_ERROR
                                              : ODBC_CALL(SQLDescribeCol, odbc::record::never, s.statement, s.statement,
                                                          static_cast<SQLUSMALLINT>(column), column_name,
                                                          static_cast<SQLSMALLINT>(sizeof column_name), &name_length,
                                                          &type, &size, &scale, &nullable);
  const char* name = reinterpret_cast<const char*>(column_name);
  size_t length = odbc::succeeded(r) ? strnlen(name, column_name_max) : 0;
  if (length == 0) {
    length = number_text(static_cast<SQLUSMALLINT>(column));
    name = column_number;
  }
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(destination, name, length);
  destination[length] = '\0';
  return length;
}

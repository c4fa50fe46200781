// What a cursor's result columns are: FETCH TYPES stores, per column, the
// SQL type the driver describes as text, or into a number variable the
// column's display size.
#include <cassert>
#include <cstdint>
#include <cstring>

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/odbc.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

namespace {

// How a type's text carries the size SQLDescribeCol gives: not at all,
// "(size)", or "(size,scale)".
enum class sized { no, size, size_and_scale };

struct type_name {
  SQLSMALLINT type;
  const char* name;
  sized form;
};

// The ODBC 2 codes a driver gives an application of that version, and the
// ODBC 3 date and time codes some drivers give regardless.
constexpr type_name type_names[] = {
    {SQL_CHAR, "CHAR", sized::size},
    {SQL_VARCHAR, "VARCHAR", sized::size},
    {SQL_LONGVARCHAR, "LONGVARCHAR", sized::size},
    {SQL_WCHAR, "WCHAR", sized::size},
    {SQL_WVARCHAR, "WVARCHAR", sized::size},
    {SQL_WLONGVARCHAR, "WLONGVARCHAR", sized::size},
    {SQL_BINARY, "BINARY", sized::size},
    {SQL_VARBINARY, "VARBINARY", sized::size},
    {SQL_LONGVARBINARY, "LONGVARBINARY", sized::size},
    {SQL_DECIMAL, "DECIMAL", sized::size_and_scale},
    {SQL_NUMERIC, "NUMERIC", sized::size_and_scale},
    {SQL_BIT, "BIT", sized::no},
    {SQL_TINYINT, "TINYINT", sized::no},
    {SQL_SMALLINT, "SMALLINT", sized::no},
    {SQL_INTEGER, "INTEGER", sized::no},
    {SQL_BIGINT, "BIGINT", sized::no},
    {SQL_REAL, "REAL", sized::no},
    {SQL_FLOAT, "FLOAT", sized::no},
    {SQL_DOUBLE, "DOUBLE", sized::no},
    {SQL_DATE, "DATE", sized::no},
    {SQL_TYPE_DATE, "DATE", sized::no},
    {SQL_TIME, "TIME", sized::no},
    {SQL_TYPE_TIME, "TIME", sized::no},
    {SQL_TIMESTAMP, "TIMESTAMP", sized::no},
    {SQL_TYPE_TIMESTAMP, "TIMESTAMP", sized::no},
    {SQL_GUID, "GUID", sized::no},
};

// "TYPE_" and a code of at most 6 characters, "(" and two numbers of at
// most 20 digits, ",", ")" and " NOT NULL": well within this.
constexpr size_t type_text_capacity = 80;
char type_text[type_text_capacity];

// Appends the decimal text of v at p; the position after it.
char* append_signed(char* p, int64_t v) { return p + decimal_text(v, p); }
char* append_unsigned(char* p, uint64_t v) {
  return append_signed(p, v > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v));
}

char* append(char* p, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

// The text of a column as SQLDescribeCol described it, in type_text; its
// length.  A code the table does not name is written TYPE_<code>(size).
uint32_t describe_type(SQLSMALLINT type, SQLULEN size, SQLSMALLINT scale, SQLSMALLINT nullable) {
  const type_name* known = nullptr;
  for (const type_name& t : type_names)
    if (t.type == type) {
      known = &t;
      break;
    }
  char* p = type_text;
  sized form = sized::size;
  if (known != nullptr) {
    p = append(p, known->name);
    form = known->form;
  } else {
    p = append_signed(append(p, "TYPE_"), type);
  }
  if (form != sized::no) {
    *p++ = '(';
    p = append_unsigned(p, size);
    if (form == sized::size_and_scale) {
      *p++ = ',';
      p = append_signed(p, scale);
    }
    *p++ = ')';
  }
  if (nullable == SQL_NO_NULLS) p = append(p, " NOT NULL");
  *p = '\0';
  assert(static_cast<size_t>(p - type_text) < type_text_capacity);
  return static_cast<uint32_t>(p - type_text);
}

// Integer, numeric and float variables take a number: the display size.
bool takes_a_number(const unsigned char* v) {
  using namespace hostvar;
  return v[0] == integer || (v[0] >= numeric_first && v[0] <= numeric_last) ||
         (v[0] >= float_first && v[0] <= float_last);
}

}  // namespace

int cursor_types(int slot, unsigned char* const* outputs) {
  check_slot(slot);
  const cursor_slot& s = cursor_table[slot];
  if (!s.open) return cursor_not_open;
  if (s.column_buffers == nullptr) return SQL_NO_DATA_FOUND;
  assert(s.column_count > 0);

  int result = SQL_SUCCESS;
  const size_t count = static_cast<size_t>(s.column_count);
  for (size_t i = 0; outputs[i] != nullptr; ++i) {
    unsigned char* const output = outputs[i];
    if (i >= count) {
      text_to_hostvar("", 0, output);
      continue;
    }
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN r;
    uint32_t length;
    if (takes_a_number(output)) {
      SQLLEN display = 0;
      r = ODBC_CALL(SQLColAttributes, odbc::record::unless_success, s.statement, s.statement, column,
                    SQL_COLUMN_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
      if (!odbc::succeeded(r)) return r;
      length = static_cast<uint32_t>(append_signed(type_text, display) - type_text);
      type_text[length] = '\0';
    } else {
      SQLSMALLINT name_length = 0, type = 0, scale = 0, nullable = SQL_NULLABLE_UNKNOWN;
      SQLULEN size = 0;
      r = ODBC_CALL(SQLDescribeCol, odbc::record::unless_success, s.statement, s.statement, column, nullptr, 0,
                    &name_length, &type, &size, &scale, &nullable);
      if (!odbc::succeeded(r)) return r;
      length = describe_type(type, size, scale, nullable);
    }
    if (r == SQL_SUCCESS_WITH_INFO) result = SQL_SUCCESS_WITH_INFO;
    text_to_hostvar(type_text, length, output);
  }
  return result;
}

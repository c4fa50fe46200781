// The size of the text buffer a result column is bound to, from the SQL type
// and precision the driver describes.  Header-only so that the benchmark's
// plain ODBC loop binds exactly what the library binds.
#pragma once

#ifdef _WIN32
#include <windows.h>  // the Windows ODBC headers build on its base types
#endif
#include <sql.h>
#include <sqlext.h>

#include <cstdint>

// A column buffer holds at most this many characters and a terminator: the
// most that a host variable can take.  Longer data arrives truncated.
constexpr uint64_t max_column_characters = 65535;

// Bytes to allocate; the driver is offered one byte less.
inline uint64_t column_buffer_size(SQLSMALLINT type, SQLULEN precision) {
  // Precisions near 2^32 and beyond cannot overflow the sums below.
  uint64_t p = precision > max_column_characters * 2 ? max_column_characters * 2 : precision;
  // A driver that cannot tell the size of a variable-length column reports 0
  // (binary data of unknown length, for one): give it the largest buffer
  // rather than room for a single character.
  if (precision == 0 && (type == SQL_VARCHAR || type == SQL_LONGVARCHAR || type == SQL_VARBINARY ||
                         type == SQL_LONGVARBINARY))
    p = max_column_characters;
  uint64_t size;
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      size = p + 3;
      break;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_TIMESTAMP:
      size = p + 10;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      size = p * 2 + 4;
      break;
    default:
      size = p + 4;
      break;
  }
  // The driver keeps one byte of what it is offered for its terminator.
  if (size > max_column_characters + 2) size = max_column_characters + 2;
  return size;
}

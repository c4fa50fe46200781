// The size of the text buffer a result column is bound to, from the SQL type,
// precision and octet length the driver describes.  Header-only so that the
// benchmark's plain ODBC loop binds exactly what the library binds.
#pragma once

#include "datasource/odbc_headers.h"

#include <cstdint>

#include "datasource/odbc.h"

// A column buffer holds at most this many bytes and a terminator: the
// most that a host variable can take.  Longer data arrives truncated.
constexpr uint64_t max_column_characters = 65535;

// A character column holds at most this many bytes per character: the
// longest UTF-8 sequence.  Its buffer is sized for that, or for the octet
// length the driver reports where that is larger, so that multi-byte text
// that fills the column arrives whole.
constexpr uint64_t max_bytes_per_character = 4;

inline bool is_character_type(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

// An integer column's text needs at most this many characters: 20 digits
// (2^64 - 1) and a sign, whatever precision the driver describes (SQLite's
// describes every INTEGER as 10 digits and holds 64 bits).
constexpr uint64_t max_integer_characters = 21;

inline bool is_integer_type(SQLSMALLINT type) {
  return type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER || type == SQL_BIGINT;
}

// Bytes to allocate; the driver is offered one byte less.  octet_length is
// what the driver reports as the column's length in bytes (0 or less when
// unknown); it counts for character columns only.
inline uint64_t column_buffer_size(SQLSMALLINT type, SQLULEN precision, SQLLEN octet_length = 0) {
  // Precisions near 2^32 and beyond cannot overflow the sums below.
  uint64_t p = precision > max_column_characters * 2 ? max_column_characters * 2 : precision;
  // A driver that cannot tell the size of a variable-length column reports 0
  // (binary data of unknown length, for one): give it the largest buffer
  // rather than room for a single character.
  if (precision == 0 && (type == SQL_VARCHAR || type == SQL_LONGVARCHAR || type == SQL_WVARCHAR ||
                         type == SQL_WLONGVARCHAR || type == SQL_VARBINARY || type == SQL_LONGVARBINARY))
    p = max_column_characters;
  uint64_t size;
  if (is_character_type(type)) {
    uint64_t bytes = p * max_bytes_per_character;
    if (octet_length > 0 && static_cast<uint64_t>(octet_length) > bytes) bytes = static_cast<uint64_t>(octet_length);
    size = bytes + 3;
  } else {
    switch (type) {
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
    if (is_integer_type(type) && size < max_integer_characters + 2) size = max_integer_characters + 2;
  }
  // The driver keeps one byte of what it is offered for its terminator.
  if (size > max_column_characters + 2) size = max_column_characters + 2;
  return size;
}

// The octet length the driver reports for a character column, or 0 when it
// reports none (or the column is not one of characters).  ask(&octets) makes
// the SQLColAttributes call for SQL_COLUMN_LENGTH and returns its result:
// through the library's door to ODBC, or plainly in the benchmark's loop.
template <class Ask>
SQLLEN column_octet_length(SQLSMALLINT type, Ask&& ask) {
  if (!is_character_type(type)) return 0;
  SQLLEN octets = 0;
  SQLRETURN r = ask(&octets);
  return odbc::succeeded(r) ? octets : 0;
}

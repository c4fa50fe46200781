// Native binds of integer columns (datasource/native_bind.h).
//
// Where the stored bytes stay those of the text path.  An integer variable
// takes atol of the column's text, cut to 32 bits, and 0 for NULL.  A signed
// INTEGER, SMALLINT or TINYINT column holds a 32-bit value whose text every
// measured driver renders in full, so SQL_C_SLONG gives that same value and
// SQL_NULL_DATA the same 0; the fetch's result and diagnostic stay as they
// were as long as the text could never have been cut, so a column qualifies
// only when its text buffer holds the longest text of its type.  Unsigned
// columns (whose values may pass INT_MAX, where the text path clamps and a
// native bind fails) keep text, as do BIGINT and DECIMAL, and every column
// on a driver that was not measured, or was measured to gain nothing from
// it.  Doubles and dates keep text: bench/README.md gives the measurements
// that decide each case.
#include "datasource/native_bind.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "datasource/cursor_table.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "hostvar/fields.h"
#include "hostvar/hostvar.h"

native_span native_spans[max_cursors];

namespace {

// What is known of the connection's driver.
enum class driver : unsigned char { not_asked, unmeasured, measured };
driver connection_driver = driver::not_asked;

// The drivers on which SQL_C_SLONG was measured to give the integer's value
// for less than its text costs, by the start of the name SQL_DRIVER_NAME
// reports.  psqlODBC is not among them: it parses the server's text to give
// SQL_C_SLONG, which costs more than the copy of that text and the
// library's own reading of it (bench/README.md).
constexpr const char* measured_drivers[] = {"libmaodbc."};

driver ask_driver() {
  char name[64] = {};
  SQLSMALLINT length = 0;
  SQLRETURN r = ODBC_CALL(SQLGetInfo, odbc::record::never, SQL_NULL_HSTMT, connection_handle, SQL_DRIVER_NAME, name,
                          sizeof name, &length);
  if (!odbc::succeeded(r)) return driver::unmeasured;
  for (const char* known : measured_drivers)
    if (std::strncmp(name, known, std::strlen(known)) == 0) return driver::measured;
  return driver::unmeasured;
}

// The longest text of a value of the type: the room its text buffer must
// have for the text path never to cut it.  0 for a type never bound natively.
SQLLEN longest_text(SQLSMALLINT type) {
  switch (type) {
    case SQL_INTEGER:
      return 11;  // -2147483648
    case SQL_SMALLINT:
      return 6;  // -32768
    case SQL_TINYINT:
      return 4;  // -128
    default:
      return 0;
  }
}

bool is_signed(SQLHSTMT statement, SQLUSMALLINT column) {
  SQLLEN unsigned_column = SQL_TRUE;
  SQLRETURN r = ODBC_CALL(SQLColAttributes, odbc::record::never, statement, statement, column, SQL_COLUMN_UNSIGNED,
                          nullptr, 0, nullptr, &unsigned_column);
  return odbc::succeeded(r) && unsigned_column == SQL_FALSE;
}

// Decides once per cursor which columns may be bound natively.
void decide(cursor_slot& s) {
  const size_t count = static_cast<size_t>(s.column_count);
  bool candidates = false;
  for (size_t i = 0; i < count; ++i) candidates |= longest_text(s.native_columns[i].sql_type) > 0;
  s.native_state = native_none;
  native_span& span = native_spans[&s - cursor_table];
  span = {0, 0};
  if (!candidates) return;
  if (connection_driver == driver::not_asked) connection_driver = ask_driver();
  if (connection_driver != driver::measured) return;
  for (size_t i = 0; i < count; ++i) {
    native_column& n = s.native_columns[i];
    const SQLLEN longest = longest_text(n.sql_type);
    // The text buffer holds buffer_lengths - 1 characters and the NUL.
    if (longest == 0 || s.buffer_lengths[i] - 1 < longest) continue;
    if (!is_signed(s.statement, static_cast<SQLUSMALLINT>(i + 1))) continue;
    n.eligible = 1;
    if (s.native_state == native_none) span.first = i;
    span.end = i + 1;
    s.native_state = native_text;
  }
}

SQLRETURN bind_text(cursor_slot& s, size_t i) { return bind_text_column(s, i, false); }

SQLRETURN bind_native(cursor_slot& s, size_t i) {
  return ODBC_CALL(SQLBindCol, odbc::record::never, s.statement, s.statement, static_cast<SQLUSMALLINT>(i + 1),
                   SQL_C_SLONG, &s.native_columns[i].value, static_cast<SQLLEN>(sizeof(SQLINTEGER)),
                   &s.length_indicators[i]);
}

}  // namespace

void native_bind_prepare(cursor_slot& s, unsigned char* const* outputs) {
  assert(s.column_buffers != nullptr && s.native_state != native_none);
  if (s.native_state == native_undecided) {
    decide(s);
    if (s.native_state == native_none) return;
  }
  const size_t count = static_cast<size_t>(s.column_count);
  bool bound = false;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* output = outputs[i];
    native_column& n = s.native_columns[i];
    if (output == nullptr) {
      // The columns past the list are not stored: they keep their binding.
      for (size_t j = i; j < count; ++j) bound = bound || s.native_columns[j].native;
      break;
    }
    bound = bound || n.native;
    if (!n.eligible) continue;
    const bool want = output[0] == hostvar::integer;
    if (want == bool(n.native)) continue;
    if (want) {
      // A driver that refuses the binding keeps the text one, and is not
      // asked again for this column.
      if (odbc::succeeded(bind_native(s, i))) {
        n.native = 1;
      } else {
        n.eligible = 0;
        bind_text(s, i);
      }
    } else if (odbc::succeeded(bind_text(s, i))) {
      n.native = 0;
    } else {
      // Still bound natively: native_store renders the value as the
      // driver's text would be.
      n.eligible = 0;
    }
    bound = bound || n.native;
  }
  s.native_state = bound ? native_bound : native_text;
}

void native_bind_block(cursor_slot& s, unsigned char* const* outputs, char* const* block_columns,
                       SQLLEN* block_indicators, SQLULEN block_rows) {
  assert(s.native_state == native_undecided);
  decide(s);
  if (s.native_state == native_none) return;
  const size_t count = static_cast<size_t>(s.column_count);
  bool bound = false;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* output = outputs[i];
    if (output == nullptr) break;
    native_column& n = s.native_columns[i];
    if (!n.eligible || output[0] != hostvar::integer) continue;
    assert(s.buffer_lengths[i] >= static_cast<SQLLEN>(sizeof(SQLINTEGER)));  // its place holds the values
    const SQLRETURN r = ODBC_CALL(SQLBindCol, odbc::record::never, s.statement, s.statement,
                                  static_cast<SQLUSMALLINT>(i + 1), SQL_C_SLONG, block_columns[i],
                                  static_cast<SQLLEN>(sizeof(SQLINTEGER)), block_indicators + i * block_rows);
    if (odbc::succeeded(r)) {
      n.native = 1;
      bound = true;
    } else {
      // Bound as text again, in its place in the block, as it was.
      n.eligible = 0;
      ODBC_CALL(SQLBindCol, odbc::record::never, s.statement, s.statement, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR,
                block_columns[i], s.buffer_lengths[i], block_indicators + i * block_rows);
    }
  }
  s.native_state = bound ? native_bound : native_text;
}

bool native_store_text(const native_column& n, SQLLEN indicator, unsigned char* output) {
  if (indicator == SQL_NULL_DATA) return text_to_hostvar("", 0, output);
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%ld", static_cast<long>(n.value));
  return text_to_hostvar(text, static_cast<uint32_t>(length), output);
}

void native_bind_forget_driver() { connection_driver = driver::not_asked; }

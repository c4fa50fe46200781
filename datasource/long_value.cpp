// Values cut to their column buffer, read again whole
// (datasource/long_value.h).
#include "datasource/long_value.h"

#include <cstdint>
#include <cstring>

#include "datasource/column_size.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "datasource/read_ahead.h"
#include "hostvar/fields.h"
#include "hostvar/hostvar.h"

long_value_row long_value_cuts;

namespace {

// A value read again: the most a variable holds, and the terminator the
// driver writes after it.
char long_value[max_column_characters + 1];

// What the connection's driver allows of SQLGetData (SQL_GETDATA_EXTENSIONS),
// asked at the first value cut to its buffer; not_asked until then.
constexpr SQLUINTEGER getdata_known = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND;
constexpr SQLUINTEGER not_asked = ~getdata_known;
SQLUINTEGER getdata_extensions = not_asked;

SQLUINTEGER driver_getdata() {
  if (getdata_extensions == not_asked) {
    SQLUINTEGER mask = 0;
    const SQLRETURN r = ODBC_CALL(SQLGetInfo, odbc::record::never, SQL_NULL_HSTMT, connection_handle,
                                  SQL_GETDATA_EXTENSIONS, &mask, sizeof mask, nullptr);
    getdata_extensions = odbc::succeeded(r) ? mask & getdata_known : 0;
  }
  return getdata_extensions;
}

// How many bytes of a value the variable takes: a character variable its
// capacity, a number variable the whole text, a literal or a variable of no
// known kind none (its store leaves it as it is).
uint64_t room_of(const unsigned char* v) {
  const unsigned char t = v[0];
  if (t <= hostvar::small_char_last) return v[hostvar::small_capacity_at];
  if (t == hostvar::large_char) return hostvar::read16(v + hostvar::large_capacity_at);
  const bool number = (t >= hostvar::numeric_first && t <= hostvar::numeric_last) ||
                      (t >= hostvar::float_first && t <= hostvar::float_last) || t == hostvar::integer;
  return number ? UINT64_MAX : 0;
}

// Reads column i of the row s stands on again into long_value, from its
// first byte (SQLGetData on a bound column starts there); *whole receives
// the driver's indicator.  False when the driver does not allow it or
// refuses: nothing it says is recorded, since the row is stored anyway.
// A block of rows (a cursor that reads ahead) is positioned on the row
// first, where the driver allows SQLGetData in a block.  MariaDB's driver
// says it does, but after SQLSetPos to row 2 of a block its SQLGetData gave
// row 1's value (Connector/ODBC 3.1.15, measured); it describes a column
// with the longest value the server can give, so none of its values is cut
// short of the library's limit there.
bool read_again(cursor_slot& s, size_t i, SQLLEN* whole) {
  const SQLUINTEGER can = driver_getdata();
  if ((can & SQL_GD_BOUND) == 0) return false;
  if (s.reads_ahead) {
    if ((can & SQL_GD_BLOCK) == 0 || connection_driver_is_mariadb()) return false;
    const read_ahead_block& a = read_ahead_table[&s - cursor_table];
    const SQLRETURN p = ODBC_CALL(SQLSetPos, odbc::record::never, s.statement, s.statement,
                                  static_cast<SQLSETPOSIROW>(a.current + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
    if (!odbc::succeeded(p)) return false;
  }
  *whole = 0;
  long_value[0] = '\0';
  const SQLRETURN r =
      ODBC_CALL(SQLGetData, odbc::record::never, s.statement, s.statement, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR,
                long_value, static_cast<SQLLEN>(sizeof long_value), whole);
  long_value[max_column_characters] = '\0';
  return odbc::succeeded(r) && *whole != SQL_NULL_DATA;
}

// The whole length the driver now gives column i: into the indicator FETCH
// INDICATORS reads, and into the block's own where the cursor reads ahead
// (read_ahead_point takes the indicators from there).
void note_length(cursor_slot& s, size_t i, SQLLEN whole) {
  s.length_indicators[i] = whole;
  if (s.reads_ahead) {
    read_ahead_block& a = read_ahead_table[&s - cursor_table];
    a.indicators[i * read_ahead_rows + a.current] = whole;
  }
}

}  // namespace

unsigned store_cut_value(cursor_slot& s, size_t i, unsigned char* output) {
  long_value_cuts.seen = true;
  const char* text = s.column_buffers[i];
  const SQLLEN indicator = s.length_indicators[i];
  const size_t held = strnlen(text, static_cast<size_t>(s.buffer_lengths[i]));
  const uint64_t room = room_of(output);
  SQLLEN whole = 0;
  const char* stored = text;
  size_t n = held;
  bool kept;
  if (room > held && read_again(s, i, &whole)) {
    stored = long_value;
    kept = whole < 0 || static_cast<uint64_t>(whole) > max_column_characters;
    if (!kept) {
      n = static_cast<size_t>(whole);
      long_value[n] = '\0';  // the store reads up to a terminator there
      note_length(s, i, whole);
    } else {
      // Longer than any variable holds, or of a length the driver cannot
      // tell: its first 65,535 bytes, reported cut.
      n = strnlen(long_value, max_column_characters);
    }
  } else {
    // What the buffer holds.  That is what the variable would hold of the
    // whole value when its capacity is no more than that, and the value no
    // longer than a variable can be; else the value stays reported cut.
    kept = room > held || indicator < 0 || static_cast<uint64_t>(indicator) > max_column_characters;
  }
  long_value_cuts.kept = long_value_cuts.kept || kept;
  const bool narrow = text_to_hostvar(stored, static_cast<uint32_t>(n), output);
  return (narrow ? unsigned(cut_too_narrow) : 0u) | (kept ? unsigned(cut_kept) : 0u);
}

void long_value_forget_driver() { getdata_extensions = not_asked; }

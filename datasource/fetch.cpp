// Moving a cursor and storing the row into the caller's output variables.
#include <cassert>
#include <cstring>
#include <iterator>

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/native_bind.h"
#include "datasource/odbc.h"
#include "datasource/read_ahead.h"
#include "hostvar/hostvar.h"

namespace {
// The column of the last fetch that answered fetch_too_narrow.
int last_too_narrow = 0;

// The fetch type each direction but NEXT asks of SQLExtendedFetch, in the
// order of fetch_direction.
constexpr SQLUSMALLINT fetch_type_of[] = {SQL_FETCH_NEXT, SQL_FETCH_PRIOR,    SQL_FETCH_FIRST,
                                          SQL_FETCH_LAST, SQL_FETCH_RELATIVE, SQL_FETCH_ABSOLUTE};
static_assert(int(fetch_direction::absolute) + 1 == std::size(fetch_type_of));

// Stores the row that arrived into the output variables.  some_native: a
// column of s is bound natively now (native_bound); without it the loop
// does not look.  Returns the number (from 1) of the first column whose
// numeric variable was too narrow for it, or 0.
template <bool some_native>
int store_row(const cursor_slot& s, unsigned char* const* outputs) {
  // The slot's arrays in locals: the stores write through byte pointers,
  // which could alias the table, so the compiler would load them per column.
  char* const* const buffers = s.column_buffers;
  const SQLLEN* const indicators = s.length_indicators;
  const SQLLEN* const lengths = s.buffer_lengths;
  const size_t count = s.column_count > 0 ? static_cast<size_t>(s.column_count) : 0;
  const native_column* const natives = s.native_columns;
  int too_narrow = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned char* const output = outputs[i];
    if (output == nullptr) break;
    assert(lengths[i] > 0);
    const SQLLEN indicator = indicators[i];
    if constexpr (some_native) {
      if (natives[i].native) {
        if (native_store(natives[i], indicator, output) && too_narrow == 0) [[unlikely]]
          too_narrow = static_cast<int>(i) + 1;
        continue;
      }
    }
    const char* text = buffers[i];
    uint32_t length;
    if (indicator == SQL_NULL_DATA) {
      length = 0;
    } else if (static_cast<SQLULEN>(indicator) < static_cast<SQLULEN>(lengths[i])) {
      // 0 <= indicator < the buffer's length, in one test: the length is
      // positive, and a negative indicator is beyond it as unsigned.
      length = static_cast<uint32_t>(indicator);
    } else {
      // Truncated (the indicator gives the full length) or SQL_NO_TOTAL: take
      // what the buffer really holds, never more.
      length = static_cast<uint32_t>(strnlen(text, static_cast<size_t>(lengths[i])));
    }
    if (text_to_hostvar(text, length, output) && too_narrow == 0) [[unlikely]]
      too_narrow = static_cast<int>(i) + 1;
  }
  return too_narrow;
}
}  // namespace

int cursor_fetch(int slot, fetch_direction direction, int32_t row_count, unsigned char* const* outputs) {
  check_slot(slot);
  cursor_slot& s = cursor_table[slot];
  if (s.column_count == 0) return SQL_NO_DATA_FOUND;

  // Columns bound natively or as text as the output kinds ask.  A cursor
  // that reads ahead keeps its columns bound to the block's arrays: a bind of
  // one row there would let the driver write a block into one value.
  const bool ahead = read_ahead_active(slot);
  if (!ahead && s.native_state != native_none && s.column_buffers != nullptr && native_kinds_changed(s, slot, outputs))
    native_bind_prepare(s, outputs);

  SQLRETURN r;
  if (direction == fetch_direction::next) {
    r = ahead ? read_ahead_next(slot) : ODBC_CALL(SQLFetch, odbc::record::warning_or_failure, s.statement, s.statement);
  } else {
    SQLLEN offset = (direction == fetch_direction::relative || direction == fetch_direction::absolute) ? row_count : 0;
    r = ODBC_CALL(SQLExtendedFetch, odbc::record::warning_or_failure, s.statement, s.statement,
                  fetch_type_of[static_cast<int>(direction)], offset, nullptr, nullptr);
    if (odbc::succeeded(r) && ahead) read_ahead_moved(slot);
  }
  // Only a row that arrived is stored: nothing for a failure, the end of the
  // rows, or a result that no fetch should give (SQL_STILL_EXECUTING,
  // SQL_NEED_DATA), which is passed on as it came.
  if (!odbc::succeeded(r) || s.column_buffers == nullptr) return r;

  const int too_narrow = s.native_state == native_bound ? store_row<true>(s, outputs) : store_row<false>(s, outputs);
  if (too_narrow != 0) [[unlikely]] {
    last_too_narrow = too_narrow;
    return fetch_too_narrow;
  }
  return r;
}

int fetch_too_narrow_column() { return last_too_narrow; }

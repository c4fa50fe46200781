// Moving a cursor and storing the row into the caller's output variables.
#include <cassert>
#include <cstring>
#include <iterator>

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/long_value.h"
#include "datasource/native_bind.h"
#include "datasource/odbc.h"
#include "datasource/read_ahead.h"
#include "datasource/server_cursor.h"
#include "hostvar/hostvar.h"

namespace {
// The column (from 1) of the first numeric variable of the fetch in
// progress that was too narrow for its value, 0 while none: what
// fetch_too_narrow_column gives after the fetch answered fetch_too_narrow.
// Cleared before each row is stored.  Kept here rather than in a local of
// the row loops, so that the loops carry one value fewer in registers and
// test only what the store returned.
int last_too_narrow = 0;

// A store said its variable was too narrow (rare): the column i (from 0) is
// noted when it is the row's first.  Out of line, so that the loops never
// hold last_too_narrow in a register.  A value noted as cut without a
// warning (below) gives way to it.
[[gnu::cold, gnu::noinline]] void note_too_narrow(size_t i) {
  if (last_too_narrow <= 0) last_too_narrow = static_cast<int>(i) + 1;
}
// What store_cut_value said of column i.  A value that stays cut is noted
// as the negative column, unless something is noted already: the row's
// result then says so where the driver did not (fetch_value_cut); a fetch
// that came with the driver's warning ignores the note.  Sharing
// last_too_narrow keeps the row loops' one test.
[[gnu::cold, gnu::noinline]] void note_cut_value(size_t i, unsigned noted) {
  if ((noted & cut_too_narrow) != 0) note_too_narrow(i);
  if ((noted & cut_kept) != 0 && last_too_narrow == 0) last_too_narrow = -(static_cast<int>(i) + 1);
}
// The result of a row stored with SQL_SUCCESS once last_too_narrow is not 0.
[[gnu::cold, gnu::noinline]] int noted_result() { return last_too_narrow > 0 ? fetch_too_narrow : fetch_value_cut; }

// The fetch type each direction but NEXT asks of SQLExtendedFetch, in the
// order of fetch_direction.
constexpr SQLUSMALLINT fetch_type_of[] = {SQL_FETCH_NEXT, SQL_FETCH_PRIOR,    SQL_FETCH_FIRST,
                                          SQL_FETCH_LAST, SQL_FETCH_RELATIVE, SQL_FETCH_ABSOLUTE};
static_assert(int(fetch_direction::absolute) + 1 == std::size(fetch_type_of));

// A value cut in a row of a block that is stored from the block: the slot's
// arrays pointed at the row first, where store_cut_value reads them.
[[gnu::cold, gnu::noinline]] unsigned store_block_cut(cursor_slot& s, size_t i, unsigned char* output) {
  read_ahead_point(static_cast<int>(&s - cursor_table));
  return store_cut_value(s, i, output);
}

// Stores the row that arrived into the output variables.  some_native: a
// column of s is bound natively now (native_bound); without it the loop
// does not look.  The first column whose numeric variable was too narrow
// for it is noted in last_too_narrow, which the caller cleared.
// Inline in both its callers: a call of its own costs the plain FETCH
// about 6 instructions a row.
template <bool some_native>
[[gnu::always_inline]] inline void store_row(cursor_slot& s, unsigned char* const* outputs) {
  // The slot's arrays in locals: the stores write through byte pointers,
  // which could alias the table, so the compiler would load them per column.
  char* const* const buffers = s.column_buffers;
  const SQLLEN* const indicators = s.length_indicators;
  const SQLLEN* const lengths = s.buffer_lengths;
  const size_t count = s.column_count > 0 ? static_cast<size_t>(s.column_count) : 0;
  const native_column* const natives = s.native_columns;
  for (size_t i = 0; i < count; ++i) {
    unsigned char* const output = outputs[i];
    if (output == nullptr) break;
    assert(lengths[i] > 0);
    const SQLLEN indicator = indicators[i];
    if constexpr (some_native) {
      if (natives[i].native) {
        if (native_store(natives[i], indicator, output)) [[unlikely]]
          note_too_narrow(i);
        continue;
      }
    }
    const char* text = buffers[i];
    uint32_t length;
    if (static_cast<SQLULEN>(indicator) < static_cast<SQLULEN>(lengths[i])) [[likely]] {
      // 0 <= indicator < the buffer's length, in one test: the length is
      // positive, and a negative indicator is beyond it as unsigned.  The
      // value that arrived whole is the common case, tested first.
      length = static_cast<uint32_t>(indicator);
    } else if (indicator == SQL_NULL_DATA) {
      length = 0;
    } else {
      // Cut to the buffer (the indicator gives the full length) or
      // SQL_NO_TOTAL: read again whole where the variable has room for more.
      const unsigned noted = store_cut_value(s, i, output);
      if (noted != 0) [[unlikely]]
        note_cut_value(i, noted);
      continue;
    }
    if (text_to_hostvar(text, length, output)) [[unlikely]]
      note_too_narrow(i);
  }
}
// Row k of a reading-ahead slot's block into the output variables, read
// from the block where it lies: the slot's column_buffers and
// length_indicators are left where they were (read_ahead_point points them
// for FETCH INDICATORS).  Tuned: one pass over the columns, nothing written
// but the variables and a native column's value.  Twin: read_ahead_next
// followed by store_row<false>, the path of every row that is not ready;
// differential case ReadAhead.EveryRowAsAOneRowCursorGivesIt (against a
// cursor that reads one row at a time, blocks with NULLs and cut values
// among them).
template <bool some_native>
[[gnu::always_inline]] inline void store_block_row(cursor_slot& s, SQLULEN k, unsigned char* const* outputs,
                                                   const read_ahead_block& a) {
  const SQLLEN* const lengths = s.buffer_lengths;
  native_column* const natives = s.native_columns;
  char* const* const first = a.first;
  const SQLLEN* block_indicator = a.indicators + k;
  const size_t count = s.column_count > 0 ? static_cast<size_t>(s.column_count) : 0;
  for (size_t i = 0; i < count; ++i, block_indicator += read_ahead_rows) {
    unsigned char* const output = outputs[i];
    if (output == nullptr) break;
    const SQLLEN length = lengths[i];
    const SQLLEN indicator = *block_indicator;
    if constexpr (some_native) {
      if (natives[i].native) {
        natives[i].value = reinterpret_cast<const SQLINTEGER*>(first[i])[k];
        if (native_store(natives[i], indicator, output)) [[unlikely]]
          note_too_narrow(i);
        continue;
      }
    }
    const char* const text = first[i] + static_cast<size_t>(length) * k;
    uint32_t n;
    if (static_cast<SQLULEN>(indicator) < static_cast<SQLULEN>(length)) [[likely]] {
      n = static_cast<uint32_t>(indicator);
    } else if (indicator == SQL_NULL_DATA) {
      n = 0;
    } else {
      // Cut to the buffer in a row the driver gave no warning for.
      const unsigned noted = store_block_cut(s, i, output);
      if (noted != 0) [[unlikely]]
        note_cut_value(i, noted);
      continue;
    }
    if (text_to_hostvar(text, n, output)) [[unlikely]]
      note_too_narrow(i);
  }
}

// The values of the natively bound columns of row k of the block, where
// store_row<true> reads them.
void load_block_natives(const cursor_slot& s, SQLULEN k, const read_ahead_block& a) {
  for (SQLSMALLINT i = 0; i < s.column_count; ++i)
    if (s.native_columns[i].native) s.native_columns[i].value = reinterpret_cast<const SQLINTEGER*>(a.first[i])[k];
}

// The rows of a reading-ahead cursor that are not ready, and a move in
// another direction: apart from the quick path, which they would weigh on.
// A cursor that reads ahead binds natively, or not, once: at its first
// fetch, before its first block (no row of a block is ready before it).
void bind_block_once(cursor_slot& s, int slot, unsigned char* const* outputs) {
  if (s.native_state == native_undecided)
    native_bind_block(s, outputs, read_ahead_table[slot].first, read_ahead_table[slot].indicators, read_ahead_rows);
}
[[gnu::noinline]] SQLRETURN next_not_ready(cursor_slot& s, int slot, unsigned char* const* outputs) {
  bind_block_once(s, slot, outputs);
  const SQLRETURN r = read_ahead_next(slot);
  if (odbc::succeeded(r) && s.native_state == native_bound)
    load_block_natives(s, read_ahead_table[slot].next - 1, read_ahead_table[slot]);
  return r;
}
[[gnu::noinline]] void moved_ahead(cursor_slot& s, int slot) {
  read_ahead_moved(slot);
  if (s.native_state == native_bound) load_block_natives(s, 0, read_ahead_table[slot]);
}

// Whether the warning taken of a fetch, and every further record the
// statement holds (up to a few), is 01004: values cut to their buffers and
// nothing else (true too when the driver gives no record at all).  The
// first record goes into *first, as capture_diagnostic would have recorded
// it.
bool take_fetch_warning(SQLHSTMT statement, saved_diagnostic* first) {
  if (!capture_diagnostic_into(statement, first)) return true;
  bool only_cuts = std::memcmp(first->sqlstate, "01004", 6) == 0;
  saved_diagnostic next;
  for (int n = 0; only_cuts && n < 8 && capture_diagnostic_into(statement, &next); ++n)
    only_cuts = std::memcmp(next.sqlstate, "01004", 6) == 0;
  return only_cuts;
}

// A fetch that did not give SQL_SUCCESS.  Only a row that arrived is
// stored: nothing for a failure (its diagnostic recorded by the call), the
// end of the rows, or a result that no fetch should give
// (SQL_STILL_EXECUTING, SQL_NEED_DATA), which is passed on as it came.  A
// row with information (SQL_SUCCESS_WITH_INFO) has its diagnostic taken
// before its values are stored, since reading a cut value again clears the
// statement's; from_block: the row came from a block read ahead, whose
// warning read_ahead_warning keeps.  When every value the driver cut to its
// buffer then arrived whole (or cut only to its variable's capacity, which
// is silent) and the warning said nothing else, the fetch is a plain
// success: 0 and no diagnostic.  Otherwise the warning is recorded and the
// result is 1.
[[gnu::noinline]] int fetch_not_plain(cursor_slot& s, SQLRETURN r, unsigned char* const* outputs, bool from_block) {
  if (!odbc::succeeded(r)) {
    s.on_row = false;
    if (r == SQL_NO_DATA_FOUND) r = server_cursor_end_of_rows(static_cast<int>(&s - cursor_table));
    if (r == SQL_NO_DATA_FOUND && s.at_end == cursor_slot::end_frees) [[unlikely]] {
      // The results after the rows read, and the connection free for the
      // next statement; the end of the rows is reported whatever the driver
      // says of them.
      ODBC_CALL(SQLMoreResults, odbc::record::never, s.statement, s.statement);
      s.at_end = cursor_slot::end_freed;
    }
    return r;
  }
  saved_diagnostic own;
  const saved_diagnostic* warning = &own;
  bool only_cuts;
  if (from_block) {
    warning = &read_ahead_warning(static_cast<int>(&s - cursor_table));
    only_cuts = warning->sqlstate[0] == '\0' || std::memcmp(warning->sqlstate, "01004", 6) == 0;
  } else {
    only_cuts = take_fetch_warning(s.statement, &own);
  }
  s.on_row = true;
  if (s.column_buffers == nullptr) {
    restore_diagnostic(*warning);
    return r;
  }
  last_too_narrow = 0;
  long_value_row_start();
  if (s.native_state == native_bound)
    store_row<true>(s, outputs);
  else
    store_row<false>(s, outputs);
  int result = SQL_SUCCESS;
  if (!(only_cuts && long_value_cuts.seen && !long_value_cuts.kept)) {
    // A driver may mark a row with information and give no record for it
    // (MariaDB's, for a block that it answers with SQL_SUCCESS): a value
    // that stays cut is then told as one cut without a warning.
    if (warning->sqlstate[0] == '\0' && last_too_narrow < 0) return fetch_value_cut;
    restore_diagnostic(*warning);
    result = r;
  }
  // A cut the driver warned of is told by its warning.
  return last_too_narrow <= 0 ? result : fetch_too_narrow;
}

}  // namespace

int cursor_fetch(int slot, fetch_direction direction, int32_t row_count, unsigned char* const* outputs) {
  check_slot(slot);
  cursor_slot& s = cursor_table[slot];
  // Only an open cursor has columns: the test of an open one costs nothing
  // on the road of a row.
  if (s.column_count == 0) return s.open ? SQL_NO_DATA_FOUND : cursor_not_open;
  if (s.at_end == cursor_slot::end_freed) [[unlikely]] {
    s.on_row = false;
    return SQL_NO_DATA_FOUND;
  }

  // Columns bound natively or as text as the output kinds ask.  A cursor
  // that reads ahead keeps its columns bound to the block's arrays: a bind of
  // one row there would let the driver write a block into one value; its
  // binds are chosen once, before its first block (bind_block_once).
  const bool ahead = s.reads_ahead;  // read_ahead_active(slot)
  if (!ahead && s.native_state != native_none && s.column_buffers != nullptr && native_kinds_changed(s, slot, outputs))
    native_bind_prepare(s, outputs);

  SQLRETURN r;
  if (direction == fetch_direction::next) {
    SQLULEN k;
    if (!ahead) {
      r = ODBC_CALL(SQLFetch, odbc::record::negative, s.statement, s.statement);
    } else if (read_ahead_take_ready(slot, &k)) {
      s.on_row = true;  // the row is stored whatever the stores say of it
      last_too_narrow = 0;
      if (s.native_state == native_bound)
        store_block_row<true>(s, k, outputs, read_ahead_table[slot]);
      else
        store_block_row<false>(s, k, outputs, read_ahead_table[slot]);
      return last_too_narrow == 0 ? SQL_SUCCESS : noted_result();
    } else {
      r = next_not_ready(s, slot, outputs);
      if (r != SQL_SUCCESS) [[unlikely]]
        return fetch_not_plain(s, r, outputs, true);
    }
  } else {
    if (ahead) bind_block_once(s, slot, outputs);
    SQLLEN offset = (direction == fetch_direction::relative || direction == fetch_direction::absolute) ? row_count : 0;
    r = ODBC_CALL(SQLExtendedFetch, odbc::record::negative, s.statement, s.statement,
                  fetch_type_of[static_cast<int>(direction)], offset, nullptr, nullptr);
    if (odbc::succeeded(r) && ahead) moved_ahead(s, slot);
  }
  if (r != SQL_SUCCESS) [[unlikely]]
    return fetch_not_plain(s, r, outputs, false);
  s.on_row = true;
  if (s.column_buffers == nullptr) return r;

  last_too_narrow = 0;
  if (s.native_state == native_bound)
    store_row<true>(s, outputs);
  else
    store_row<false>(s, outputs);
  return last_too_narrow == 0 ? SQL_SUCCESS : noted_result();
}

int fetch_too_narrow_column() { return last_too_narrow < 0 ? -last_too_narrow : last_too_narrow; }

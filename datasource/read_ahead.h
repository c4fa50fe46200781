// Reading ahead on cursors that cannot be positioned on: a read-only,
// forward-only cursor fetches its rows read_ahead_rows at a time into
// column-wise arrays and hands them out one per FETCH NEXT, each with the
// result and diagnostic a fetch of that row alone would give.  The block is
// read by SQLFetch with the row array size set, so that the driver manager
// sees the calls it sees for a cursor read one row at a time (SQLFetch for
// NEXT, SQLExtendedFetch with a rowset of one for the other directions) and
// answers a mixture of the two as it always has.  Every other cursor
// fetches one row per SQLFetch.  No positioned statement can name a
// row of such a cursor; SQLSetPos is called only to position the cursor on a
// row of the block whose value arrived cut, to read it again
// (datasource/long_value.h).
#pragma once

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"

// Rows fetched by one call.
constexpr SQLULEN read_ahead_rows = 64;

// Whether a cursor opened with these options reads ahead.
inline bool reads_ahead(scroll_option scroll, lock_option lock) {
  return lock == lock_option::read_only && (scroll == scroll_option::none || scroll == scroll_option::forward);
}

// What a reading-ahead slot keeps beside its column storage: one block of
// read_ahead_rows rows of every column, and how far it has been handed out.
struct read_ahead_block {
  char** first;          // per column, its row 0 in the block; null: the slot reads one row at a time
  SQLLEN* indicators;    // per column, read_ahead_rows indicators in a row
  SQLULEN rows_fetched;  // what the driver counts for the last block
  SQLULEN fetched;       // rows of the last block that can be handed out
  SQLULEN next;          // index of the next of them
  SQLULEN current;       // the row the cursor stands on (read_ahead_point)
  bool error_after;      // the block call failed after its fetched rows
  SQLUSMALLINT status[read_ahead_rows];
};

extern read_ahead_block read_ahead_table[max_cursors];

// True when slot `slot` reads ahead.
inline bool read_ahead_active(int slot) { return cursor_table[slot].reads_ahead; }

// At SELECT, with the slot's column storage built and no column bound yet:
// binds every column to a block of read_ahead_rows rows allocated here.
// When that block or the rowset option cannot be had, binds the columns to
// the slot's own storage, one row, as a plain cursor is bound.
void read_ahead_bind(int slot);

// FETCH NEXT on a reading-ahead slot: the next row of the block, fetching
// the next block when this one is spent.  Points the slot's column_buffers
// and length_indicators at that row.  Returns what SQLFetch would have
// returned for the row, with its diagnostic recorded as SQLFetch's would
// be; but for SQL_SUCCESS_WITH_INFO nothing is recorded: the caller records
// read_ahead_warning(slot) once it knows the row's values (a value the
// driver cut to its buffer and the library read again whole leaves none).
SQLRETURN read_ahead_next(int slot);
struct saved_diagnostic;
const saved_diagnostic& read_ahead_warning(int slot);

// The quick case of read_ahead_next: when the next row of the block is
// ready and was fetched with SQL_SUCCESS, takes it and gives its index in
// *row; false when read_ahead_next must be called.  The slot's
// column_buffers and length_indicators are not pointed at the row: the
// caller stores it from the block, and read_ahead_point points them for
// whoever reads them later.
inline bool read_ahead_take_ready(int slot, SQLULEN* row) {
  read_ahead_block& a = read_ahead_table[slot];
  const SQLULEN k = a.next;
  if (k >= a.fetched || a.status[k] != SQL_ROW_SUCCESS) return false;
  a.next = k + 1;
  a.current = k;
  *row = k;
  return true;
}

// Points a reading-ahead slot's column_buffers and length_indicators, and
// the values of its natively bound columns, at the row it stands on, for a
// reader of them other than FETCH (FETCH INDICATORS).  The quick path of
// FETCH leaves them where they were; every other move points them itself.
void read_ahead_point(int slot);

// After a fetch in another direction that moved a reading-ahead slot's
// cursor (one row: the rowset of that fetch is 1): the row arrived at is row
// 0 of the block, and the block is spent.  A fetch that failed leaves the
// block as it was.
void read_ahead_moved(int slot);

// Frees slot `slot`'s block, if any; the slot then reads one row at a time.
void read_ahead_release(int slot);

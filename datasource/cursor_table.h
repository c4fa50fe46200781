// The cursor table: up to max_cursors named cursors, each with its statement
// and the storage its result columns are bound to.  A slot's name is claimed
// here by lookup_cursor_slot and given up by cursor_close (datasource.h),
// which closes the cursor above this table.
#pragma once

#include <cstddef>

#include "datasource/odbc_headers.h"

#include "text/limits.h"

// One named cursor.  A slot is free when its name is empty; a claimed name
// is followed by zeros to the end of its array.  The column
// storage (buffers and the arrays) exists exactly when column_buffers is not
// null, and then has column_count (> 0) entries.  A cursor is open from the
// SELECT that ran and bound its columns until it is closed, opened again,
// or its connection ends; only an open cursor has columns, so a slot with
// column_count 0 is either open on a statement without result columns or
// not open at all, and open tells which.
struct cursor_slot {
  SQLHSTMT statement;
  char name[cursor_name_max + 1];
  SQLSMALLINT column_count;
  char** column_buffers;
  SQLLEN* length_indicators;
  SQLULEN* column_sizes;
  SQLLEN* buffer_lengths;  // length offered to SQLBindCol: buffer size - 1
  // Native binds (datasource/native_bind.h): per column, in the same block.
  struct native_column* native_columns;
  unsigned char native_state;
  // The last fetch arrived at a row: its indicators are in
  // length_indicators (FETCH INDICATORS).  Cleared when the cursor opens
  // or closes.
  bool on_row;
  // What a fetch that reaches the end of the rows does
  // (cursor_free_at_end): nothing more, or read past the results that
  // follow the rows once (SQLMoreResults), after which every fetch returns
  // 100 without the driver.  none again when the cursor opens or closes.
  enum : unsigned char { end_stays, end_frees, end_freed } at_end;
  // The cursor is open: its statement ran and its columns are bound
  // (column_count may be 0).  False when never opened, closed, its
  // SELECT failed, or its connection ended.
  bool open;
  // The cursor reads ahead: read_ahead_table holds its block
  // (datasource/read_ahead.h, which sets and clears this with the block).
  // Here, beside what every FETCH reads, so that telling costs one test.
  bool reads_ahead;
};

extern cursor_slot cursor_table[max_cursors];

// Index of the slot named `name`, claiming the lowest free slot when the name
// is new; -1 when it is new and no slot is free, or when it could never be
// stored (empty, or longer than cursor_name_max).
int lookup_cursor_slot(const char* name);

// Frees the slot's column storage (the arrays and the buffers, one block),
// built for `count` columns.  What reads ahead into other storage is
// released by the caller, which knows the cursor is closing.
void release_column_storage(cursor_slot& s, SQLSMALLINT count);

// Binds column index i (from 0) of s as text into its own buffer and
// indicator, the binding every column starts with; record: whether a
// failure is recorded for zoltsqlm.  Returns the result of SQLBindCol.
SQLRETURN bind_text_column(cursor_slot& s, size_t i, bool record);

// The invariants of slot `slot` (checked in debug builds): the index in
// range, storage only with columns, all four arrays together.  A release
// build checks nothing and makes no call: every FETCH goes through it.
#ifdef NDEBUG
inline void check_slot(int) {}
#else
void check_slot(int slot);
#endif

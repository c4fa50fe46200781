// Values that arrived cut to their column buffer although the output
// variable has room for more: a driver may describe a column shorter than
// its values are (SQLite's expression columns as VARCHAR(255), psqlODBC's
// unsized varchar and text by its MaxVarcharSize and MaxLongVarcharSize),
// and the buffer is sized from that description.  Such a value is read
// again whole with SQLGetData into module storage of the library's limit
// (65,535 bytes and a terminator), where the driver allows SQLGetData on a
// bound column (SQL_GD_BOUND; on a block of rows SQL_GD_BLOCK too, after
// SQLSetPos to its row).  Only a row with a cut value pays for it.
#pragma once

#include <cstddef>

#include "datasource/cursor_table.h"

// What the values stored since long_value_row_start made of the row's cuts:
// a value arrived cut to its buffer (seen), and one of them still differs
// from what the variable would hold had the whole value arrived, or is
// longer than any variable holds (kept).  Read by the fetch that asked.
struct long_value_row {
  bool seen;
  bool kept;
};
extern long_value_row long_value_cuts;
inline void long_value_row_start() { long_value_cuts = {false, false}; }

// What store_cut_value says of the value it stored: the text store found
// a numeric variable too narrow (what text_to_hostvar returns true for),
// and the value stays cut (as long_value_cuts.kept).
enum : unsigned { cut_too_narrow = 1, cut_kept = 2 };

// Stores column i (from 0) of the row slot s stands on, whose indicator
// says its value was cut to the buffer (at least the buffer's length) or
// gives no length (SQL_NO_TOTAL), into output: the whole value where the
// variable has room beyond what the buffer holds and the driver gives it
// again, else what the buffer holds.  A value read again whole updates the
// column's indicator with the length the driver gave.  Returns the bits
// above.  Never reads past the buffer.
unsigned store_cut_value(cursor_slot& s, size_t i, unsigned char* output);

// The connection's driver is no longer known: a connection starts or ends.
void long_value_forget_driver();

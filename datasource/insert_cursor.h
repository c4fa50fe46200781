// Insert cursors: a statement prepared once, whose parameters are filled row
// by row in storage the cursor owns and sent many rows per SQLExecute as
// one parameter array.
//
// An insert cursor lives in a slot of the cursor table (its name, its
// prepared statement in the slot's statement) with no result columns, so a
// FETCH on it finds nothing to fetch.  Its storage is one block allocated
// at the declaration: per parameter, `rows` texts of its width and their
// indicators, and a status per row.  Adding a row copies the input
// variables' texts into the next row of the block; nothing is allocated
// after the declaration.
//
// Sending: SQLParamOptions (ODBC 2's parameter arrays) with the number of
// rows held, then one SQLExecute.  A driver that refuses SQLParamOptions is
// asked for the same through SQLSetStmtOption (SQL_ATTR_PARAMSET_SIZE); one
// that refuses both gets the rows one at a time from the same prepared
// statement: each row copied into a spare row that the parameters are bound
// to, and executed, stopping at the first row that fails.
#pragma once

#include <cstdint>

#include "datasource/cursor_table.h"

// The most rows one insert cursor buffers, and the most parameters of its
// statement.
constexpr uint32_t insert_rows_max = 100000;
constexpr int insert_parameters_max = 512;

// What insert_cursor_declare returns when no memory can be had for the
// rows (the statement has been prepared; the slot then holds no insert
// cursor): no ODBC return code (a 16-bit value) is ever this.
constexpr int insert_out_of_memory = -0x10011;
// What insert_cursor_put returns for a value longer than its parameter's
// width; nothing is added.
constexpr int insert_value_too_long = -0x10012;

// One parameter of an insert cursor's statement, in the order of the
// statement's parameters: the input variable it is bound from (0-based)
// and the most characters it holds.
struct insert_parameter {
  int input;
  uint32_t width;
};

// Makes slot `slot` an insert cursor on statement_text (its parameters
// written "?"): drops the slot's statement and storage, allocates a
// statement named after the slot, prepares the text, binds each parameter
// as SQL_C_CHAR into rows of the storage allocated here.  Returns -1 when
// the statement cannot be set up, insert_out_of_memory, the result of a
// failing SQLPrepare or SQLBindParameter, else 0 (1 when the preparation
// came with information).
int insert_cursor_declare(int slot, const char* statement_text, const insert_parameter* parameters, int count,
                          uint32_t rows);

// True when slot `slot` holds an insert cursor.
bool insert_cursor_active(int slot);

// The most input variables the slot's PUT reads: its highest input + 1.
int insert_cursor_inputs_needed(int slot);

// Adds the values of inputs (at least insert_cursor_inputs_needed entries)
// as the next row; a variable without value (a character variable whose
// first position is 0) becomes NULL.  When the rows are full they are sent.
// Returns 0, insert_value_too_long (nothing added), or the result of the
// send.
int insert_cursor_put(int slot, unsigned char* const* inputs);

// Sends the rows held, if any.  Returns 0 when there were none, else the
// result of the send (SQLExecute's, or of the first row that failed).
// After a send the cursor holds no rows, whatever its result.
int insert_cursor_flush(int slot);

// The number of the row (counting every row the cursor was given since its
// declaration, from 1) that the last failing send of the slot reported
// first; 0 when it has not failed.
uint64_t insert_cursor_failed_row(int slot);

// Sends the rows of every insert cursor that holds any, stopping at the
// first that fails: its slot in *failed_slot.  Returns 0, or that failure.
int insert_cursors_flush_all(int* failed_slot);

// Forgets the rows every insert cursor holds, unsent.
void insert_cursors_drop_rows();

// Frees the slot's insert storage (the statement is the slot's to drop).
// Called wherever a cursor's storage is released (release_cursor_storage).
void insert_cursor_release(int slot);

// How the slot sends its rows: as one parameter array, or one at a time.
bool insert_cursor_sends_arrays(int slot);

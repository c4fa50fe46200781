// The cursor table: up to max_cursors named cursors, each with its statement
// and the storage its result columns are bound to.  A slot's whole life is
// here: its name is claimed by lookup_cursor_slot and given up by
// cursor_close.
#pragma once

#ifdef _WIN32
#include <windows.h>  // the Windows ODBC headers build on its base types
#endif
#include <sql.h>
#include <sqlext.h>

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
  bool open;
};

extern cursor_slot cursor_table[max_cursors];

// Index of the slot named `name`, claiming the lowest free slot when the name
// is new; -1 when it is new and no slot is free, or when it could never be
// stored (empty, or longer than cursor_name_max).
int lookup_cursor_slot(const char* name);

// Drops the slot's statement, frees its name and column storage; the cursor
// is no longer open.  Returns 0.
int cursor_close(int slot);

// Frees the slot's column storage (the arrays and the buffers, one block),
// built for `count` columns.
void release_column_storage(cursor_slot& s, SQLSMALLINT count);

// Drops every slot's statement and frees its column storage (column_count 0,
// no cursor open); the names stay.  Run before the connection that owns the statements ends.
void release_all_statements();

// The invariants of slot `slot` (checked in debug builds): the index in
// range, storage only with columns, all four arrays together.
void check_slot(int slot);

// Every slot free, no statement, no storage: the table as the library loads.
// For a test that starts from nothing; never called on the command path.
void cursor_table_clear();

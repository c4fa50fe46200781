// Shared by the data source files: the one environment and connection, and
// the diagnostic capture.
#pragma once

#include "datasource/odbc_headers.h"

extern SQLHENV environment_handle;
extern SQLHDBC connection_handle;

// Records the diagnostic of the failed call with one SQLError call on the
// module's environment and connection and on statement (may be null).  The
// door to ODBC (datasource/odbc.h) calls it as its rule says.
void capture_diagnostic(SQLHSTMT statement);
// The same, but a diagnostic with SQLSTATE IM001 (the driver lacks the
// function) is not kept: the previous record stays.  Returns true for IM001.
bool capture_diagnostic_unless_unsupported(SQLHSTMT statement);

// Set when the connection's driver answered IM001 to SQLSetCursorName: its
// cursors run unnamed without asking again.  Cleared whenever a connection
// starts or ends.
extern bool cursor_names_unsupported;

// Frees what slot s's cursor holds beside its statement: the block it reads
// ahead into, its insert storage and its column storage, built for `count`
// columns (datasource/cursor.cpp).  Wherever a cursor closes or its slot
// takes another.
struct cursor_slot;
void release_cursor_storage(cursor_slot& s, SQLSMALLINT count);

// Drops every slot's statement and frees its column storage (column_count 0);
// the names stay.  Run before the connection that owns the statements ends.
void release_all_statements();
// Every slot free, no statement, no storage: the table as the library loads.
// For a test that starts from nothing; never called on the command path.
void cursor_table_clear();

// Drops the handle that statements run directly keep between them
// (datasource/immediate.cpp), if any; the connection must still be open.
void release_immediate_statement();
// Forgets that handle without freeing it: the library as it loads.
void forget_immediate_statement();

// A diagnostic kept aside: what capture_diagnostic would have recorded at
// one moment, recorded for zoltsqlm later by restore_diagnostic.
struct saved_diagnostic {
  SQLCHAR sqlstate[6];
  SQLINTEGER native_error;
  SQLCHAR message[511];
  SQLSMALLINT message_length;
};
// Takes the next diagnostic of the call just made on statement into *saved,
// as capture_diagnostic would take it, leaving the recorded one as it was.
// False when SQLError gave none.
bool capture_diagnostic_into(SQLHSTMT statement, saved_diagnostic* saved);
// Records *saved as if capture_diagnostic had just taken it.
void restore_diagnostic(const saved_diagnostic& saved);
// Makes *saved one that restore_diagnostic records nothing from, as if
// SQLError had given none.
void saved_diagnostic_none(saved_diagnostic* saved);

// No diagnostic recorded.
void diagnostic_clear();

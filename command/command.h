// The command interpreter as the exports see it: its module state (the
// command buffer, its working copy, the connected flag and the cursor clause
// found), fixed and static, and the work of each entry point.
#pragma once

#include "datasource/cursor_table.h"
#include "text/limits.h"

// The command being executed; also the completed-string buffer of CONNECT and
// the text that zoltsqlm returns for an ODBC diagnostic.
extern char command_buffer[command_capacity + 1];
// Scratch text for the handlers: the words after the verb, a SELECT without
// its OPTIONS clause.
extern char working_copy[command_capacity + 1];
extern int connected_flag;

// The cursor clause of the command being executed, as preparation found it:
// its name ("table_cursor" when there was none) and whether there was one.
extern char cursor_name_buffer[cursor_name_max + 1];
extern int cursor_clause_flag;

// Runs one command through preparation and its verb's handler; the lists
// are never null.  The work of zoltsqlx, called with the entry lock held.
int run_command(unsigned char* command, unsigned char** inputs, unsigned char** outputs);
// The same for the command trace: notes the command for the trace as
// preparation leaves it, a replayed FETCH included.
int run_command_traced(unsigned char* command, unsigned char** inputs, unsigned char** outputs);

// The text zoltsqlm returns: the pending local message, else the line of the
// last diagnostic, copied into the command buffer (consumed either way).
const char* failure_text();

// What failure_text would return next, without consuming it: for the trace.
const char* pending_failure_text();

// Ends the connection when one is open: the work of zoltsqlc.
void close_connection();

// The library as it loads: not connected, no cursor, no failure recorded, no
// FETCH to replay.  For a test that starts from nothing.
void module_reset();

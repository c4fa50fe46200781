// Data source operations that the verb handlers call.  Every ODBC call of the
// library is made behind this header; failures are recorded for zoltsqlm.
#pragma once

#include <cstdint>

// Allocates the environment and connection and connects: SQLConnect when
// user, password and data_source are all non-empty, else SQLDriverConnect
// with connection_string (may be empty) and the driver manager's dialog.
// completed: 10240 writable bytes for the completed connection string.  An
// open connection is released first.  Returns the ODBC return code; 0 or 1
// means connected.
int sql_connect(char* completed, const char* user, const char* password,
                const char* data_source, const char* connection_string);

// Drops every cursor's statement, disconnects and frees both handles.
// Returns 0 whatever the driver reports.
int sql_disconnect();

// Executes a SELECT on the cursor slot with the cursor type (scroll code
// 0..3) and concurrency (lock code 0..4) chosen; binds every result column as
// text.  Returns -1 when the statement cannot be set up, otherwise the result
// of SQLExecDirect.
int cursor_open(const char* statement_text, int slot, int scroll_code, int lock_code);

// Drops the slot's statement, frees its name and column storage.  Returns 0.
int cursor_close(int slot);

// Moves the slot's cursor (direction code 1 NEXT, 2 PRIOR, 3 FIRST, 4 LAST,
// 5 RELATIVE, 6 ABSOLUTE) and stores the row into the outputs, ended by a null
// pointer.  Returns 100 when the slot has no result columns, else the ODBC
// result of the fetch.
int cursor_fetch(int slot, int direction, int32_t row_count, unsigned char* const* outputs);

// Runs one statement on a temporary handle; no_wait nonzero runs it without
// the wait cursor.  Returns -1 when no handle can be had, else the result of
// SQLExecDirect.
int execute_immediate(const char* statement_text, int no_wait);

// The line for zoltsqlm built from the last recorded diagnostic ("" when none
// is recorded); consumes the record.  The text lives in module storage.
const char* diagnostic_text();

// The line diagnostic_text would build now ("" when none is recorded),
// without consuming the record; in module storage that the next
// diagnostic_text or diagnostic_peek call rewrites.
const char* diagnostic_peek();

// Counts the diagnostics recorded so far: a caller that notes it before an
// operation knows afterwards whether that operation recorded one.
unsigned diagnostic_serial();

// Masks the recorded diagnostic's message with mask_secrets(message,
// password), so that a driver's message never hands a password back to the
// host.
void diagnostic_mask(const char* password);

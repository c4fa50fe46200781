// Data source operations that the verb handlers call, and the record of the
// last ODBC diagnostic that zoltsqlm reports.  Every ODBC call of the library is made
// behind this header; failures are recorded for zoltsqlm.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/sql_scan.h"

// The concurrency a SELECT asks for with LOCK=.
enum class lock_option { none, fetch, by_time, by_value, read_only };
// The cursor type a SELECT asks for with SCROLL=.
enum class scroll_option { none, dynamic, keyset, forward };
// Where FETCH moves the cursor.
enum class fetch_direction { next, prior, first, last, relative, absolute };

// Allocates the environment and connection and connects: SQLConnect when
// user, password and data_source are all non-empty, else SQLDriverConnect
// with connection_string (may be empty) and the driver manager's dialog.
// completed: command_capacity writable bytes for the completed connection string.  An
// open connection is released first.  Returns the ODBC return code; 0 or 1
// means connected.
int sql_connect(char* completed, const char* user, const char* password, const char* data_source,
                const char* connection_string);

// Drops every cursor's statement, disconnects and frees both handles.
// Returns 0 whatever the driver reports.
int sql_disconnect();

// What cursor_open returns when no memory can be had for the result
// columns: no ODBC return code (a 16-bit value) is ever this.
constexpr int columns_out_of_memory = -0x10000;

// Executes a SELECT on the cursor slot with the cursor type and concurrency
// chosen (none: the driver's default); binds every result column as text.
// Returns -1 when the statement cannot be set up, columns_out_of_memory when
// the columns cannot be bound for want of memory (the statement has run; the
// slot then has no columns), otherwise the result of SQLExecDirect.
int cursor_open(const char* statement_text, int slot, scroll_option scroll, lock_option lock);

// Marks the slot's open cursor (one with result columns) so that the fetch
// that reaches the end of its rows reads once past the results that follow
// them (SQLMoreResults), which frees the connection of a driver that holds
// it until they are read; every later fetch then returns 100 without the
// driver.  Cleared when the cursor opens again or closes.
void cursor_free_at_end(int slot);

// Drops the slot's statement, frees its name and what its cursor holds.
// Returns 0.
int cursor_close(int slot);

// What cursor_fetch returns when the row arrived and was stored, but a
// numeric variable was too narrow for its column's number and holds '*'
// instead (fetch_too_narrow_column names the column): no ODBC return code
// is ever this.
constexpr int fetch_too_narrow = -0x10001;

// What cursor_fetch and cursor_names return for a slot whose cursor is not
// open (never opened, closed, its SELECT failed, or its connection ended):
// no ODBC return code is ever this.  The verb turns it into its message.
constexpr int cursor_not_open = -0x10002;

// Moves the slot's cursor (row_count: the offset of RELATIVE, the row of
// ABSOLUTE) and stores the row into the outputs, ended by a null pointer.
// Returns cursor_not_open when the cursor is not open, 100 when it has no
// result columns, fetch_too_narrow when a number did not fit its variable,
// else the ODBC result of the fetch.
int cursor_fetch(int slot, fetch_direction direction, int32_t row_count, unsigned char* const* outputs);

// What cursor_fetch returns when the row arrived and was stored, but a
// value arrived cut short of what its variable takes (or of 65,535 bytes)
// while the driver answered SQL_SUCCESS, and could not be read whole again
// (fetch_too_narrow_column names the column): no ODBC return code is ever
// this.  A fetch that is also fetch_too_narrow is that.
constexpr int fetch_value_cut = -0x10003;

// The column (from 1) of the last fetch_too_narrow or fetch_value_cut; 0
// before any.
int fetch_too_narrow_column();

// Writes the name of result column `column` (from 1) of the slot's open
// cursor, as cursor_names stores it (its number when the driver gives
// none, or cannot describe it), cut to capacity - 1 characters, and a
// terminator into destination; returns its length.
size_t cursor_column_name(int slot, int column, char* destination, size_t capacity);

// Stores the name of each result column of the slot's cursor, as the driver
// describes it at this moment, into the outputs (ended by a null pointer) in
// column order, through the same store as a fetched value; an output beyond
// the last column gets the store of an empty text, and a column the driver
// leaves unnamed is stored as its number in decimal.  The cursor does not
// move.  Returns cursor_not_open when the cursor is not open, 100 when it
// has no result columns, 1 when a name came with information (a name cut to the buffer),
// the result of the first SQLDescribeCol that fails (the outputs before
// its column hold their names), else 0.
int cursor_names(int slot, unsigned char* const* outputs);

// Stores, per result column of the slot's cursor as the driver describes it
// now, into the outputs (ended by a null pointer) in column order: into an
// integer, numeric or float variable the column's display size
// (SQLColAttributes, SQL_COLUMN_DISPLAY_SIZE); into any other the text of
// its SQL type from SQLDescribeCol: the type's name, its size in
// parentheses for character and binary types, size and scale for DECIMAL
// and NUMERIC, and " NOT NULL" when the driver says the column has no
// NULLs (VARCHAR(20) NOT NULL, DECIMAL(10,2), INTEGER); a code without a
// name is TYPE_<code>(size).  Outputs beyond the last column, the cursor,
// and the results are as for cursor_names.
int cursor_types(int slot, unsigned char* const* outputs);

// Stores the length indicator of each column of the row the slot's cursor
// last arrived at into the outputs, through the store of its decimal text:
// -1 for NULL, else the length in bytes the driver gave for the whole value
// (more than the variable got when it was cut; -4 when the driver could
// not tell).  A column bound as a binary integer reports the length of its
// value's decimal text.  The cursor does not move; outputs beyond the last
// column are left as they are.  Returns 100 when the cursor has no result
// columns or stands on no row (before the first fetch, after the last, or
// after a fetch that failed), else 0.
int cursor_indicators(int slot, unsigned char* const* outputs);

// Runs one statement on the handle that statements run directly share
// (allocated by the first, closed after each, dropped after a failure and
// at disconnection); no_wait nonzero runs it without the wait cursor.
// Returns -1 when no handle can be had, else the result of SQLExecDirect.
// row_count not null: after an execution that succeeded, or affected no
// rows (100), receives what SQLRowCount says of it, -1 when the driver
// cannot tell; otherwise it is left as it was.
int execute_immediate(const char* statement_text, int no_wait, int64_t* row_count = nullptr);

// True when the connection's driver is MariaDB Connector/ODBC, by the name
// it reports (SQL_DRIVER_NAME, asked once per connection, as it opens).
bool connection_driver_is_mariadb();
// The same for psqlODBC.
bool connection_driver_is_psqlodbc();

// What execute_positioned returns when it refused the statement: no ODBC
// return code is ever this.
constexpr int positioned_without_key = -0x10002;

// Runs a positioned UPDATE or DELETE (its text ends in the cursor clause
// "OF name") as execute_immediate(statement_text, 1, row_count) does, but on
// MariaDB Connector/ODBC refuses, before it runs, one the driver would carry
// out without a WHERE clause (datasource/immediate.cpp says when):
// positioned_without_key, row_count left as it was.
int execute_positioned(const char* statement_text, int64_t* row_count = nullptr);

// The line for zoltsqlm built from the last recorded diagnostic ("" when none
// is recorded); consumes the record.  The text lives in module storage.
const char* diagnostic_text();

// The line diagnostic_text would build now ("" when none is recorded),
// without consuming the record; in module storage that the next
// diagnostic_text or diagnostic_peek call rewrites.
const char* diagnostic_peek();

// Counts the diagnostics recorded so far: a caller that notes it before an
// operation knows afterwards whether that operation recorded one.  Inline:
// every zoltsqlx notes it.
namespace diagnostic_detail {
extern unsigned captures;
}
inline unsigned diagnostic_serial() { return diagnostic_detail::captures; }
// Whether a well-formed diagnostic (a five-character SQLSTATE other than
// 00000, from an SQLError that succeeded) was recorded after serial was
// noted.  What SQLError gives in any other form is never recorded.
bool diagnostic_recorded_since(unsigned serial);

// Masks the recorded diagnostic's message with mask_secrets(message,
// password), so that a driver's message never hands a password back to the
// host.
void diagnostic_mask(const char* password);

// The data source as the library loads: no handles, an empty cursor table,
// no diagnostic recorded.  For a test that starts from nothing; handles still
// allocated are forgotten, not freed.
void datasource_reset();

// How the connected data source reads statement text: learned from the
// driver's DBMS name when a connection opens (SQLGetInfo), generic while
// none is open.
sql_dialect connection_dialect();
void learn_connection_dialect();
void forget_connection_dialect();

// Whether the connected MariaDB server reads "\" as an escape in a literal
// now: 1 when @@sql_mode lacks NO_BACKSLASH_ESCAPES, 0 when it has it, -1
// when it could not be read (the diagnostic is recorded).  Runs one query on
// a statement of its own.
int source_reads_backslash_escapes();

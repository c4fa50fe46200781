// A fake ODBC driver manager for unit tests of failure paths.  It defines the
// ODBC functions the library calls (link it instead of libodbc), records each
// call with its arguments, and returns scripted results.  Never linked into
// the shipped library.
//
// Behaviour without a script: every call succeeds.  Handles are distinct
// non-null values; a call on a handle that is not live (never allocated,
// freed, or a statement of a connection that has since disconnected) returns
// SQL_INVALID_HANDLE.  SQLFreeConnect of a connected handle and SQLFreeEnv
// with connections still allocated return SQL_ERROR (HY010), as a driver
// manager does.  SQLDisconnect drops the connection's statements.
//
// Result sets: SQLExecDirect gives its statement the next result set queued
// with result_set() (or the standing one); SQLNumResultCols and
// SQLDescribeCol report its columns (a name longer than the name buffer
// arrives cut, with SQL_SUCCESS_WITH_INFO and 01004); SQLBindCol bindings are honoured by
// SQLFetch and SQLExtendedFetch, which accept every fetch type on every
// cursor and move one row at a time.  A bound SQL_C_CHAR buffer receives at
// most BufferLength - 1 characters and a NUL; the indicator receives the full
// length, or SQL_NULL_DATA.  A cut value makes the fetch return
// SQL_SUCCESS_WITH_INFO with SQLSTATE 01004.
//
// Blocks of rows: SQLFetch fetches up to SQL_ATTR_ROW_ARRAY_SIZE rows, and
// SQLExtendedFetch up to SQL_ROWSET_SIZE (both set with SQLSetStmtOption,
// 1 by default), into column-wise arrays (row k of a column at buffer +
// k * BufferLength, its indicator at indicator + k), sets the row count and
// a status per row (SQLFetch: where SQL_ATTR_ROWS_FETCHED_PTR and
// SQL_ATTR_ROW_STATUS_PTR point, if set; SQLExtendedFetch: where its
// arguments point), and returns SQL_SUCCESS_WITH_INFO with one 01004 when
// any of its rows was cut.  A row that fails (see
// fail_at_row) ends the block: the rows before it are counted, its status is
// SQL_ROW_ERROR, and the call returns SQL_ERROR with that row's diagnostic,
// after a 01004 when a row before it was cut (SQLError hands out both in
// turn; SQL_ERROR and no row at all when it is the block's first).  Other fetch
// types move to one row and fill the rowset from there.  Mixing SQLFetch and
// SQLExtendedFetch on one cursor is not refused.
//
// Prepared statements: SQLPrepare records its text; SQLBindParameter's
// bindings, SQLParamOptions (or SQL_ATTR_PARAMSET_SIZE) and its processed
// count are kept, and SQLExecute records, as its call's texts, each row of
// the parameter set: the parameters' texts in order, "|" between them, NULL
// for a null one (the texts of an SQLExecute that a script fails too).
//
// Cancelling: SQLCancel on a statement inside SQLExecDirect (see during())
// makes that SQLExecDirect do no work and return SQL_ERROR with HY008
// "Operation canceled"; on a statement doing nothing it closes the cursor,
// as SQLCancel does for an ODBC 2 application.  cancel_model() changes how
// a cancel ends.  SQLNumResultCols on a statement with neither a result nor
// a prepared text is refused (HY010 "Function sequence error"), as the
// driver manager refuses it.
//
// Diagnostics: the last call that did not return SQL_SUCCESS leaves one
// diagnostic, which the next SQLError returns once (SQL_NO_DATA and nothing
// written afterwards).  Any other call clears it first, as ODBC clears a
// handle's diagnostics on each new call.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct call {
  std::string function;            // "SQLAllocEnv", "SQLBindCol", ...
  std::vector<long long> args;     // the non-text arguments in order, see below
  std::string text;                // the first text argument, if any (statement, cursor name, connection string)
  std::vector<std::string> texts;  // every text argument in order (SQLConnect: server, user, password)
  SQLRETURN result = SQL_SUCCESS;  // what the call returned
};
// args holds every argument that is not an input text, in the order of the
// signature: handles and integers as their values, pointers as their
// addresses (0 for null), except that an output handle pointer (SQLAllocEnv,
// SQLAllocConnect, SQLAllocStmt) is recorded as the handle produced (0 when
// none).  So SQLBindCol gives {statement, column, target type, buffer,
// buffer length, indicator address}, SQLDriverConnect {connection, window,
// input length, output buffer, output capacity, output length address,
// completion}, SQLConnect {connection, length 1, length 2, length 3}.

struct column {
  SQLSMALLINT type;                             // SQL type SQLDescribeCol reports
  SQLULEN precision;                            // precision SQLDescribeCol reports
  SQLLEN octet_length = 0;                      // what SQLColAttributes reports as SQL_COLUMN_LENGTH
  std::string name = "";                        // the name SQLDescribeCol writes into a name buffer
  bool is_unsigned = false;                     // what SQLColAttributes reports as SQL_COLUMN_UNSIGNED
  SQLSMALLINT scale = 0;                        // the decimal digits SQLDescribeCol reports
  SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;  // what SQLDescribeCol reports
  SQLLEN display_size = 0;                      // what SQLColAttributes reports as SQL_COLUMN_DISPLAY_SIZE
};

using row = std::vector<std::optional<std::string>>;  // nullopt: NULL

// Back to the initial state: no script, empty log, no handles, no result
// sets, no forced indicators, no completed connection string.
void reset();

// The next call of `function` returns `result`; when the result is not
// SQL_SUCCESS, SQLError then reports sqlstate/message/native for it
// (sqlstate null: no diagnostic at all, as for a cancelled dialog).
// Several calls queue in order, per function.  A scripted SQL_SUCCESS or
// SQL_SUCCESS_WITH_INFO still does the call's work (allocates, connects,
// executes, fetches); any other result does none of it.  A scripted fetch
// that arrives at no row returns SQL_NO_DATA instead.
void script(const char* function, SQLRETURN result, const char* sqlstate = "S1000",
            const char* message = "fake failure", SQLINTEGER native = 0);

// The result set the next successful SQLExecDirect produces (none queued:
// no columns).  Several queue in order.  every_time: the result set of every
// later SQLExecDirect with nothing queued, until reset().
void result_set(std::vector<column> columns, std::vector<row> rows, bool every_time = false);

// The next call of `function` runs `action` while the driver is inside it,
// before it does its work: what another thread does meanwhile, such as
// calling zoltsqli.  Several queue in order, per function.  Only
// SQLAllocStmt, SQLExecDirect, SQLNumResultCols, SQLFreeStmt, SQLFetch,
// SQLExtendedFetch and SQLCancel run actions.
void during(const char* function, std::function<void()> action);

// How a cancel that reaches an executing statement ends, until reset():
//   success: the statement ends early with SQL_SUCCESS and its result, as
//     MariaDB's driver ends DO SLEEP and SELECT BENCHMARK (not HY008);
//   late: SQLCancel returns only once that statement's SQLExecDirect has
//     returned, and then closes the cursor of the handle it was given, as
//     the driver manager does when SQLCancel returns while it sees no
//     function of that statement in progress (a driver that waits for its
//     server's answer to the cancel);
//   connection_wide: SQLCancel on any statement of a connection reaches the
//     one of that connection that is executing, as MariaDB's driver cancels
//     whatever its connection runs.
void cancel_model(bool success, bool late, bool connection_wide);
// Whether a late SQLCancel has reached its statement and now waits for it
// to return: a test's action inside SQLExecDirect waits for this before it
// lets the statement return.  Callable from any thread.
bool cancel_reached();

// From now on every fetched row reports `indicator` for column (from 1)
// instead of the real length, e.g. SQL_NO_TOTAL; the buffer is filled as
// usual.
void force_indicator(SQLUSMALLINT column, SQLLEN indicator);

// From now on a fetch that cuts a value returns SQL_SUCCESS without a
// diagnostic, and a block marks its row SQL_ROW_SUCCESS, as a driver may
// for a value one byte longer than the buffer holds; the indicator still
// gives the whole length.
void cuts_unreported();

// From now on a fetch that arrives at row `row` (from 1) fails with
// SQL_ERROR and this diagnostic, leaving the cursor on that row, so that the
// next fetch goes on with the row after it.
void fail_at_row(long row, const char* sqlstate, const char* message);

// What a block that ends in a failing row reports besides the failure: by
// default the rows before it are counted; a driver may count none of them
// while still delivering them and marking them in the row status, and mark
// the rows after the failing one SQL_ROW_NOROW or leave them unwritten, or
// leave the failing row's status unwritten too.
enum class failed_block { counted, uncounted_rest_norow, uncounted_rest_unwritten, uncounted_failure_unwritten };
void report_failed_block(failed_block how);

// What a successful SQLDriverConnect writes into the completed-string
// buffer (cut to its capacity); empty by default.
void completed_connection_string(std::string text);

// What SQLGetInfo reports as SQL_DRIVER_NAME: "fake_odbc.so" until set, a
// name the library has not measured.  A column bound as SQL_C_SLONG takes
// strtol of its value and the indicator 4 (or SQL_NULL_DATA).
void driver_name(std::string name);
// What SQLGetInfo reports as SQL_GETDATA_EXTENSIONS (SQL_GD_BOUND, ...);
// until set it is refused (S1096).  SQLGetData reads the row the last fetch
// arrived at first, or the row of its rowset that SQLSetPos (SQL_POSITION
// only) named, from the value's first byte at every call, as SQL_C_CHAR: at
// most BufferLength - 1 bytes and a NUL, the whole length as the indicator,
// SQL_SUCCESS_WITH_INFO with 01004 when cut.
void getdata_extensions(SQLUINTEGER mask);
// What SQLGetInfo reports as SQL_DBMS_NAME ("PostgreSQL", "MariaDB", ...);
// until set, SQL_DBMS_NAME is refused (S1096) like any other information
// type the fake does not know.
void dbms_name(std::string name);
// What SQLGetConnectAttr reports for a connection attribute; an attribute
// never set nor given by SQLSetConnectAttr is refused (HY092).
void connect_attribute(SQLINTEGER attribute, SQLINTEGER value);

// What SQLNumParams reports of a prepared statement: 0 until set.  SQLExecute
// of a prepared statement gives a result without rows.
void parameter_count(SQLSMALLINT count);

// What SQLRowCount reports from now on (0 until set).
void rows_affected(SQLLEN rows);

// Every call made since reset().
const std::vector<call>& calls();
// Names of the calls made, in order, e.g. {"SQLAllocEnv","SQLAllocConnect",...}.
std::vector<std::string> call_names();
// The calls of one function, in order.
std::vector<call> calls_of(const char* function);
// Number of calls that were given a handle that was not live.
int invalid_handle_calls();

// Handles allocated and not yet freed.
int live_handles();

}  // namespace fake

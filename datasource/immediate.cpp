// Statements run directly, on one statement handle kept for the next.
//
// Allocating and dropping a handle for every statement costs the driver
// manager about as much as the library's own work on the statement, so the
// handle stays allocated from one statement to the next.  It is kept only in the state a fresh handle is
// in: its cursor closed (SQL_CLOSE) right after the statement, so a
// statement that leaves a result (a PRAGMA, a SHOW) holds no rows or locks
// until the next one.  Nothing is ever bound to it and no option set on it
// (the text arrives with its markers substituted), so closing is all the
// reset it needs.  A statement that fails, or a close that the driver
// refuses, drops the handle: the next statement starts on a fresh one, as
// it would have without the keeping.
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "datasource/window.h"

namespace {

// The kept handle, closed, of the connection in connection_handle; or null.
SQLHSTMT kept_statement = SQL_NULL_HSTMT;

// A result after which the handle is as its execution left it with no
// error: a row count, a result set, a warning, or no rows affected.
bool keeps_handle(SQLRETURN r) { return odbc::succeeded(r) || r == SQL_NO_DATA; }

}  // namespace

int execute_immediate(const char* statement_text, int no_wait, int64_t* row_count) {
  if (!no_wait) wait_cursor_show();
  SQLHSTMT statement = kept_statement;
  kept_statement = SQL_NULL_HSTMT;
  if (statement == SQL_NULL_HSTMT) {
    SQLRETURN r = ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT, connection_handle, &statement);
    if (!odbc::succeeded(r)) {
      if (!no_wait) wait_cursor_restore();
      return -1;
    }
  }
  SQLRETURN result = odbc::execute_cancellable(odbc::record::unless_success, statement, statement_text);
  // The diagnostic is recorded by now: none of the calls below touches it.
  if (row_count != nullptr && keeps_handle(result)) {
    SQLLEN rows = -1;
    if (!odbc::succeeded(ODBC_CALL(SQLRowCount, odbc::record::never, statement, statement, &rows))) rows = -1;
    *row_count = rows;
  }
  if (keeps_handle(result) &&
      odbc::succeeded(ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_CLOSE)))
    kept_statement = statement;
  else
    ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_DROP);
  if (!no_wait) wait_cursor_restore();
  return result;
}

void release_immediate_statement() {
  if (kept_statement != SQL_NULL_HSTMT)
    ODBC_CALL(SQLFreeStmt, odbc::record::never, kept_statement, kept_statement, SQL_DROP);
  kept_statement = SQL_NULL_HSTMT;
}

void forget_immediate_statement() { kept_statement = SQL_NULL_HSTMT; }

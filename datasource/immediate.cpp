// Statements run once on a statement handle of their own.
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "datasource/window.h"

int execute_immediate(const char* statement_text, int no_wait) {
  if (!no_wait) wait_cursor_show();
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLRETURN r = ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT, connection_handle, &statement);
  if (!odbc::succeeded(r)) {
    if (!no_wait) wait_cursor_restore();
    return -1;
  }
  SQLRETURN result = odbc::execute_cancellable(odbc::record::unless_success, statement, statement_text);
  ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_DROP);
  if (!no_wait) wait_cursor_restore();
  return result;
}

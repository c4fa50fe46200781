// Statements run once on a statement handle of their own.
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/window.h"

int execute_immediate(const char* statement_text, int no_wait) {
  if (!no_wait) wait_cursor_show();
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLRETURN r = SQLAllocStmt(connection_handle, &statement);
  if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
    capture_diagnostic(environment_handle, connection_handle, SQL_NULL_HSTMT);
    if (!no_wait) wait_cursor_restore();
    return -1;
  }
  SQLRETURN result = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement_text)), SQL_NTS);
  if (result != SQL_SUCCESS) capture_diagnostic(environment_handle, connection_handle, statement);
  SQLFreeStmt(statement, SQL_DROP);
  if (!no_wait) wait_cursor_restore();
  return result;
}

// The statement being executed, published for zoltsqli, and its cancel.
//
// The call that executes a statement holds the entry lock for as long as the
// driver runs it, so zoltsqli cannot take that lock.  Instead the handle is
// published under the execution lock for exactly the length of the driver's
// SQLExecDirect, and the cancel holds the same lock while it calls
// SQLCancel: the executing thread cannot withdraw the handle, let alone
// drop it, between the cancel reading it and the driver receiving it.
#include "datasource/datasource.h"
#include "datasource/lock.h"
#include "datasource/odbc.h"

namespace {
// The statement inside SQLExecDirect, or null; read and written under the
// execution lock only.
SQLHSTMT executing_statement = SQL_NULL_HSTMT;
}  // namespace

namespace odbc {

void publish_executing(SQLHSTMT statement) {
  execution_guard guard;
  executing_statement = statement;
}

void withdraw_executing() {
  execution_guard guard;
  executing_statement = SQL_NULL_HSTMT;
}

}  // namespace odbc

int cancel_executing() {
  execution_guard guard;
  if (executing_statement == SQL_NULL_HSTMT) return 100;
  // No diagnostic is recorded: the failure the host reads with zoltsqlm
  // stays the one of its own last call.
  return ODBC_CALL(SQLCancel, odbc::record::never, executing_statement, executing_statement);
}

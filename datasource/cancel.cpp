// The statement being executed, published for zoltsqli, and its cancel.
//
// The call that executes a statement holds the entry lock for as long as the
// driver runs it, so zoltsqli cannot take that lock.  Instead the handle is
// published under the execution lock for exactly the length of the driver's
// SQLExecDirect, and the cancel holds the same lock while it calls
// SQLCancel: the executing thread cannot withdraw the handle, let alone
// drop it, between the cancel reading it and the driver receiving it.
#include "datasource/datasource.h"
#include "datasource/execution_lock.h"
#include "datasource/odbc.h"

#include <new>

#ifdef _WIN32
SRWLOCK execution_lock = SRWLOCK_INIT;
#else
std::mutex execution_lock;
#endif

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

#ifndef _WIN32
void execution_after_fork() {
  // The lock may have been held by a thread the child does not have, and
  // the child executes nothing: a cancel there finds no statement rather
  // than one of the parent's.
  new (&execution_lock) std::mutex;
  executing_statement = SQL_NULL_HSTMT;
}
#endif

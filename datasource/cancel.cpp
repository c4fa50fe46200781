// The statement being executed, published for zoltsqli, and its cancel.
//
// The call that executes a statement holds the entry lock for as long as the
// driver runs it, so zoltsqli cannot take that lock.  Instead the handle is
// published under the execution lock for exactly the length of the driver's
// SQLExecDirect, and the cancel holds the same lock while it calls
// SQLCancel: the executing thread cannot withdraw the handle, let alone
// drop it, between the cancel reading it and the driver receiving it.
//
// SQLCancel itself may wait: PostgreSQL's and MariaDB's drivers send the
// cancel on a new connection to the server, and a server that is stopped
// (SIGSTOP, a machine that no longer answers) keeps that call waiting until
// it runs again.  So SQLCancel is called on a thread of the library's own,
// and zoltsqli waits for it at most cancel_wait_ms: a host's Ctrl-C handler
// always gets its answer at once.
#include "datasource/cancel.h"

#include <atomic>

#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/lock.h"

std::atomic<unsigned> cancel_detail::cancels_sent{0};

namespace {

// Under the execution lock: the statement inside SQLExecDirect, or null,
// the handle its cancel is sent on (itself, or the spare statement), and
// the count of executions published, which names each one.
SQLHSTMT executing_statement = SQL_NULL_HSTMT;
SQLHSTMT cancel_handle = SQL_NULL_HSTMT;
unsigned executions;
// The connection's spare statement on MariaDB, or null: allocated and
// dropped by the thread holding the entry lock while nothing executes, read
// by a cancel only while it is published as cancel_handle.
SQLHSTMT spare_statement = SQL_NULL_HSTMT;
std::atomic<unsigned>& cancels_sent = cancel_detail::cancels_sent;
// Whether a statement is executing, written with executing_statement and
// read without the execution lock, which a delivering thread may hold for
// as long as its SQLCancel waits: nothing executing is 100 at once, also
// while the cancel of a statement that has ended is still being delivered.
std::atomic<bool> executing_now{false};

// Under the cancel lock: the one cancel being delivered.
bool delivering;      // a thread is on its way to SQLCancel, or inside it
bool delivered;       // it has returned; delivery_result holds its result
int delivery_result;  // SQLCancel's result, or 100 when the execution ended first
unsigned target;      // the execution it is to cancel

// Sends the cancel to execution `execution`, if it is still executing.
int send_cancel(unsigned execution) {
  execution_guard guard;
  if (executing_statement == SQL_NULL_HSTMT || executions != execution) return 100;
  cancels_sent.fetch_add(1, std::memory_order_relaxed);
  // No diagnostic is recorded: the failure the host reads with zoltsqlm
  // stays the one of its own last call.
  return ODBC_CALL(SQLCancel, odbc::record::never, cancel_handle, cancel_handle);
}

// The handle a cancel of `statement` is sent on: the spare statement on
// MariaDB (allocated here the first time), else the statement itself, also
// when no spare can be had.
SQLHSTMT cancel_handle_for(SQLHSTMT statement) {
  if (!connection_driver_is_mariadb()) return statement;
  if (spare_statement == SQL_NULL_HSTMT && !odbc::succeeded(ODBC_CALL(SQLAllocStmt, odbc::record::never, SQL_NULL_HSTMT,
                                                                      connection_handle, &spare_statement))) {
    spare_statement = SQL_NULL_HSTMT;
    return statement;
  }
  return spare_statement;
}

// The delivering thread: sends the cancel, then says how it went.  The
// execution lock is released before the cancel lock is taken.
void deliver(void*) {
  const int result = send_cancel(target);
  lock_acquire(lock_id::cancel);
  delivery_result = result;
  delivered = true;
  delivering = false;
  cancel_lock_wake();
  lock_release(lock_id::cancel);
}

}  // namespace

namespace odbc {

void publish_executing(SQLHSTMT statement) {
  const SQLHSTMT handle = cancel_handle_for(statement);
  execution_guard guard;
  executing_statement = statement;
  cancel_handle = handle;
  ++executions;
  executing_now.store(true);
}

void withdraw_executing() {
  execution_guard guard;
  executing_statement = SQL_NULL_HSTMT;
  cancel_handle = SQL_NULL_HSTMT;
  executing_now.store(false);
}

}  // namespace odbc

int cancel_executing() {
  if (!executing_now.load()) return 100;
  lock_acquire(lock_id::cancel);
  if (delivering) {
    lock_release(lock_id::cancel);
    return SQL_STILL_EXECUTING;
  }
  unsigned execution;
  bool executing;
  {
    // Free here: no delivering thread holds it, and an execution takes it
    // only to publish or withdraw.
    execution_guard guard;
    executing = executing_statement != SQL_NULL_HSTMT;
    execution = executions;
  }
  if (!executing) {
    lock_release(lock_id::cancel);
    return 100;
  }
  delivering = true;
  delivered = false;
  target = execution;
  if (!start_detached_thread(deliver, nullptr)) {
    // No thread to be had: the cancel is sent from here, as it waits.
    delivering = false;
    lock_release(lock_id::cancel);
    return send_cancel(execution);
  }
  const bool done = cancel_lock_wait(&delivered, cancel_wait_ms);
  const int result = done ? delivery_result : SQL_STILL_EXECUTING;
  lock_release(lock_id::cancel);
  return result;
}

bool cancel_delivering() {
  lock_acquire(lock_id::cancel);
  const bool now = delivering;
  lock_release(lock_id::cancel);
  return now;
}


void release_cancel_statement() {
  if (spare_statement != SQL_NULL_HSTMT)
    ODBC_CALL(SQLFreeStmt, odbc::record::never, spare_statement, spare_statement, SQL_DROP);
  spare_statement = SQL_NULL_HSTMT;
}

void forget_cancel_statement() { spare_statement = SQL_NULL_HSTMT; }

void cancel_after_fork() {
  executing_statement = SQL_NULL_HSTMT;
  cancel_handle = SQL_NULL_HSTMT;
  executing_now.store(false);
  delivering = false;
  delivered = false;
}

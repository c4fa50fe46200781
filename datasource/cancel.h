// The cancel of the statement being executed (datasource/cancel.cpp): the
// execution that publishes its statement for zoltsqli, the cancel itself,
// and what a command learns of the cancels sent during it.
#pragma once

#include <atomic>

#include "datasource/odbc.h"
#include "datasource/server_cursor.h"

// Cancels the statement whose SQLExecDirect another thread is inside (a
// SELECT's or a statement run directly).  Returns 100 when none is
// executing; else SQLCancel is called on a thread of the library's own,
// and the result is SQLCancel's when it returns within cancel_wait_ms (0:
// the cancel was sent), or SQL_STILL_EXECUTING (2) when the driver is
// still delivering it then (a driver that sends the cancel to a stopped
// server waits for that server).  While one cancel is being delivered,
// another returns SQL_STILL_EXECUTING at once.  Takes no entry lock and
// records no diagnostic; callable from any thread at any time.
int cancel_executing();
constexpr int cancel_wait_ms = 50;

// Counts the cancels that reached an executing statement so far: a command
// that notes it before it runs knows afterwards whether one reached it.
// Written under the execution lock, read without it; inline: every zoltsqlx
// notes it.
namespace cancel_detail {
extern std::atomic<unsigned> cancels_sent;
}
inline unsigned cancel_serial() { return cancel_detail::cancels_sent.load(std::memory_order_relaxed); }

// Whether a cancel is being delivered now (its thread on its way to
// SQLCancel, or inside it): for a test.
bool cancel_delivering();

// A child just forked: nothing executing, no cancel being delivered.
void cancel_after_fork();

// Drops the connection's spare statement, through which cancels reach a
// MariaDB connection (see publish_executing), if it has one; the
// connection must still be open.  Forgets it without freeing it: the
// library as it loads.
void release_cancel_statement();
void forget_cancel_statement();

namespace odbc {

// Publish the statement that is about to be executed, for zoltsqli to
// cancel, and withdraw it again.  Called with the entry lock held.
//
// The driver manager treats a SQLCancel that returns while it sees no
// function of the statement in progress as SQLFreeStmt(SQL_CLOSE), and a
// statement executed synchronously on another thread looks idle to it: a
// cancel whose SQLCancel returns after the interrupted SQLExecDirect has
// returned would close that statement's fresh result on the driver
// manager's side, and the SELECT's next call would be refused (HY010).
// MariaDB Connector/ODBC cancels whatever its connection is executing,
// whichever of the connection's statements SQLCancel is called on, so on
// MariaDB the cancel goes through a spare statement of the connection,
// allocated at the first execution, and that closing falls on the spare.
void publish_executing(SQLHSTMT statement);
void withdraw_executing();

// SQLExecDirect(statement, text, SQL_NTS) as ODBC_CALL makes it, with the
// statement published as executing for the length of the driver's call,
// after what a server-side cursor leaves to settle (server_cursor.h).
// It is withdrawn before the diagnostic is asked for: a cancel that reaches
// a statement no longer executing closes its cursor on some drivers.
inline SQLRETURN execute_cancellable(record rule, SQLHSTMT statement, const char* text) {
  server_cursor_settle(text);
  publish_executing(statement);
  const SQLRETURN r = ::SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS);
  withdraw_executing();
  return finish(function::SQLExecDirect, r, rule, statement);
}

// SQLExecute(statement) of a prepared statement (an insert cursor's send),
// published as executing in the same way.
inline SQLRETURN execute_prepared_cancellable(record rule, SQLHSTMT statement) {
  server_cursor_settle(nullptr);
  publish_executing(statement);
  const SQLRETURN r = ::SQLExecute(statement);
  withdraw_executing();
  return finish(function::SQLExecute, r, rule, statement);
}

}  // namespace odbc

// Server-side cursors for read-only forward cursors on psqlODBC
// (datasource/server_cursor.h).
#include "datasource/server_cursor.h"

#include <cstdint>
#include <cstring>

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "datasource/read_ahead.h"
#include "text/text.h"

namespace server_cursor_detail {
bool pending_commit;
bool outside_block;
}  // namespace server_cursor_detail

bool server_cursor_pending[max_cursors];
bool server_cursor_lost[max_cursors];

namespace {
// Why the cursors marked lost are gone: the failed COMMIT's diagnostic.
saved_diagnostic lost_reason;
}  // namespace

// The driver fetches what completes a rowset after each block: a block of
// whole rowsets of the read-ahead makes every round trip a full one.
static_assert(server_cursor_block % read_ahead_rows == 0);

namespace {

using server_cursor_detail::outside_block;
using server_cursor_detail::pending_commit;

// psqlODBC's own connection attributes, SQLINTEGER values.
constexpr SQLINTEGER attr_use_declare_fetch = 65539;
constexpr SQLINTEGER attr_fetch = 65541;

// Whether this connection can have its cursors served so: asked once, at
// its first read-only forward cursor.
enum class use : unsigned char { not_asked, usable, unusable };
use connection_use = use::not_asked;

use ask_use() {
  if (!connection_driver_is_psqlodbc()) return use::unusable;
  SQLINTEGER declare_fetch = -1;
  const SQLRETURN r = ODBC_CALL(SQLGetConnectAttr, odbc::record::never, SQL_NULL_HSTMT, connection_handle,
                                attr_use_declare_fetch, &declare_fetch, SQL_IS_INTEGER, nullptr);
  // Already on (the DSN's UseDeclareFetch=1): every cursor is served so,
  // and the host chose it.
  return odbc::succeeded(r) && declare_fetch == 0 ? use::usable : use::unusable;
}

bool set_attribute(SQLINTEGER attribute, SQLINTEGER value) {
  return odbc::succeeded(ODBC_CALL(SQLSetConnectAttr, odbc::record::never, SQL_NULL_HSTMT, connection_handle, attribute,
                                   reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(value)), SQL_IS_INTEGER));
}

// Runs text on a statement of its own, nothing recorded; with `answer`,
// reads the first column of the first row into it.  False when any of it
// fails.
bool run(const char* text, char* answer, SQLLEN answer_size) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (!odbc::succeeded(ODBC_CALL(SQLAllocStmt, odbc::record::never, SQL_NULL_HSTMT, connection_handle, &statement)))
    return false;
  SQLRETURN r = ODBC_CALL(SQLExecDirect, odbc::record::never, statement, statement,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS);
  SQLLEN indicator = 0;
  if (answer != nullptr && odbc::succeeded(r))
    r = ODBC_CALL(SQLBindCol, odbc::record::never, statement, statement, 1, SQL_C_CHAR, answer, answer_size,
                  &indicator);
  if (answer != nullptr && odbc::succeeded(r)) r = ODBC_CALL(SQLFetch, odbc::record::never, statement, statement);
  ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_DROP);
  return odbc::succeeded(r) && (answer == nullptr || indicator > 0);
}

// Whether the session is outside a transaction block: a transaction's
// timestamp is its first statement's, so the two differ only inside a
// block that an earlier statement began.
bool session_outside_block() {
  char answer[8] = {};
  return run("SELECT CASE WHEN now() = statement_timestamp() THEN 1 ELSE 0 END", answer, sizeof answer) &&
         answer[0] == '1' && answer[1] == '\0';
}

// True when the text's first word is `word` (upper case), in any letter
// case.
bool first_word_is(const char* text, const char* word) {
  for (; *word != '\0'; ++text, ++word)
    if (ascii_upper(*text) != *word) return false;
  return *text == '\0' || is_space(*text) || *text == '(';
}

// A query, which cannot begin or end a transaction block (a function cannot;
// only a procedure's CALL or a statement of its own can).
bool is_query(const char* text) {
  if (text == nullptr) return false;
  while (is_space(*text)) ++text;
  return first_word_is(text, "SELECT") || first_word_is(text, "WITH");
}

}  // namespace

namespace {

// The driver's own transaction holds nothing but the cursors'
// declarations: committing it keeps them (WITH HOLD) and ends the window
// in which a failing statement would roll them back.  A transaction the
// driver already ended makes this a warning, nothing more.
//
// A COMMIT that fails is the query of a cursor failing while the server
// computes the rows it keeps (a division by zero in a later row): the
// cursor is gone with the transaction, and the driver then answers its next
// block with an end of the rows.  That end is the failure, told with the
// COMMIT's diagnostic (server_cursor_failed).
void commit_pending() {
  pending_commit = false;
  SQLHSTMT statement = SQL_NULL_HSTMT;
  bool failed = true;
  if (odbc::succeeded(ODBC_CALL(SQLAllocStmt, odbc::record::never, SQL_NULL_HSTMT, connection_handle, &statement))) {
    const SQLRETURN r = ODBC_CALL(SQLExecDirect, odbc::record::never, statement, statement,
                                  reinterpret_cast<SQLCHAR*>(const_cast<char*>("COMMIT")), SQL_NTS);
    failed = !odbc::succeeded(r);
    if (failed) capture_diagnostic_into(statement, &lost_reason);
    ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_DROP);
  } else {
    failed = false;  // nothing was sent: the cursors are as they were
  }
  for (int slot = 0; slot < max_cursors; ++slot) {
    if (server_cursor_pending[slot] && failed) server_cursor_lost[slot] = true;
    server_cursor_pending[slot] = false;
  }
}

}  // namespace

void server_cursor_settle_slow(const char* statement_text) {
  if (pending_commit) commit_pending();
  if (!is_query(statement_text)) outside_block = false;
}

bool server_cursor_begin() {
  if (connection_use == use::not_asked) connection_use = ask_use();
  if (connection_use != use::usable) return false;
  if (pending_commit) commit_pending();
  // Learned again only after a statement that might have changed it.
  if (!outside_block) outside_block = session_outside_block();
  if (!outside_block) return false;
  if (!set_attribute(attr_fetch, server_cursor_block)) return false;
  if (!set_attribute(attr_use_declare_fetch, 1)) return false;
  return true;
}

bool server_cursor_refused(const saved_diagnostic& failure) { return std::memcmp(failure.sqlstate, "42601", 6) == 0; }

void server_cursor_end(int slot, bool opened) {
  // Should the driver refuse to turn it off, the connection would serve
  // every later cursor so: none is served this way again on it.
  if (!set_attribute(attr_use_declare_fetch, 0)) connection_use = use::unusable;
  if (opened) pending_commit = server_cursor_pending[slot] = true;
}

SQLRETURN server_cursor_failed() {
  restore_diagnostic(lost_reason);
  return SQL_ERROR;
}

void server_cursor_closed_slow(int slot) {
  server_cursor_lost[slot] = false;
  if (!server_cursor_pending[slot]) return;
  // The driver commits its transaction as the last such cursor closes.
  server_cursor_pending[slot] = false;
  for (bool pending : server_cursor_pending)
    if (pending) return;
  pending_commit = false;
}

void server_cursor_forget() {
  connection_use = use::not_asked;
  pending_commit = false;
  outside_block = false;
  for (bool& pending : server_cursor_pending) pending = false;
  for (bool& lost : server_cursor_lost) lost = false;
}

// Server-side cursors for read-only forward cursors on psqlODBC.
//
// psqlODBC reads a whole result into the client's memory at execution
// unless its connection has declare-fetch on (UseDeclareFetch=1), which
// then serves every cursor of the connection from a server-side cursor,
// Fetch rows at a time; but that makes a positioned UPDATE or DELETE before
// the first FETCH change the first row, and it cannot be had for one
// cursor through the DSN.  The driver reads the setting anew at each
// execution, so it is turned on for the execution of a read-only forward
// cursor only (a cursor no positioned statement can name) and off right
// after: that cursor's rows come Fetch at a time with flat memory, every
// other cursor keeps the client-side result.
//
// Measured with psqlODBC 13, the driver then runs the cursor as "BEGIN;
// declare ... cursor with hold for ...; fetch N" outside a transaction
// block, and commits that transaction of its own when the cursor closes or
// after the next statement that succeeds.  Two of its ways are unsafe:
// - in a transaction block the user opened, after such a cursor the driver
//   no longer sets its savepoint before a statement, so a later failure
//   (of any statement, or of the cursor's own fetch) rolls back the user's
//   whole transaction and the statements after it run in autocommit;
// - outside one, a statement that fails while the driver's own
//   transaction is still open rolls it back, and the cursor's remaining
//   rows are lost with a fetch that answers "no more rows".
// So a cursor is served this way only when the server says the session is
// outside a transaction block, and before any other statement runs while
// such a cursor's transaction is open, that transaction is committed
// (COMMIT, which a held cursor outlives; the server then keeps the rest of
// its rows until it closes).  A connection whose DSN or string already has
// declare-fetch on is left as it is.
#pragma once

#include "datasource/odbc_headers.h"

#include "text/limits.h"

// Rows a server-side cursor fetches per round trip (the driver's Fetch):
// measured on 1,000,000 rows of three short columns, 512 takes 16% more
// time than 2048, and more than 2048 gains nothing while the block's
// memory grows.
constexpr SQLINTEGER server_cursor_block = 2048;

// Right before a read-only forward cursor's statement runs: turns
// declare-fetch on for it when the connection's driver is psqlODBC
// without declare-fetch and the session is outside a transaction block.
// True when it did; server_cursor_end must then follow the execution.
// Records no diagnostic: a connection where any of it fails runs the
// cursor as before.
bool server_cursor_begin();

// Right after that execution on slot `slot`: declare-fetch off again;
// `opened` whether the statement succeeded (its driver-opened transaction
// is then to be committed before another statement runs).
void server_cursor_end(int slot, bool opened);

// Whether the failure of a statement run as a server-side cursor is the
// server refusing to declare a cursor for it (42601: a SELECT ... INTO,
// "SELECT ... INTO is not allowed here"): refused as it was parsed, so
// nothing of it ran, and the driver rolled back its own transaction around
// it; the statement is then run again as any other.
struct saved_diagnostic;
bool server_cursor_refused(const saved_diagnostic& failure);

// Slot `slot`'s statement is dropped (the cursor closes, opens again, or
// its connection ends).
extern bool server_cursor_pending[max_cursors];
extern bool server_cursor_lost[max_cursors];
void server_cursor_closed_slow(int slot);
inline void server_cursor_closed(int slot) {
  if (server_cursor_pending[slot] || server_cursor_lost[slot]) server_cursor_closed_slow(slot);
}

// A FETCH on slot `slot` that met the end of the rows: when the slot's
// server-side cursor was lost by a COMMIT that failed (its query failed in
// a row the server computed then), that end is the failure: SQL_ERROR with
// the COMMIT's diagnostic recorded.  Otherwise SQL_NO_DATA_FOUND.
SQLRETURN server_cursor_failed();
inline SQLRETURN server_cursor_end_of_rows(int slot) {
  return server_cursor_lost[slot] ? server_cursor_failed() : static_cast<SQLRETURN>(SQL_NO_DATA_FOUND);
}

// Before a statement other than a server-side cursor's runs on the
// connection (statement_text null for a prepared one): commits the
// transaction a server-side cursor left open, if any, and forgets that the
// session is known to be outside a transaction block unless the statement
// is a query (SELECT, WITH), which cannot change that.
namespace server_cursor_detail {
extern bool pending_commit;
extern bool outside_block;
}  // namespace server_cursor_detail
void server_cursor_settle_slow(const char* statement_text);
inline void server_cursor_settle(const char* statement_text) {
  if (server_cursor_detail::pending_commit || server_cursor_detail::outside_block)
    server_cursor_settle_slow(statement_text);
}

// A connection starts or ends: nothing is known of it.
void server_cursor_forget();

// Rows of a cursor shown as they arrive (rows.cpp): \fetchall, and the rows
// of a query typed without a cursor clause.
#pragma once

#include <string>
#include <string_view>

#include "session.h"

namespace shell {

// \fetchall: FETCH NEXT (with `clause`, " USING name", or none) until the
// rows run out, each row shown as it arrives, then the row count and the
// result line.  Ctrl-C stops between two rows and leaves the cursor open on
// the next one.
line_result fetch_remaining(session& s, const std::string& cursor, const std::string& clause);

// A query typed without a cursor clause, as psql and sqlite3 show one: the
// text to send, a SELECT given the OPTIONS clause of a read-only forward
// cursor (LOCK=READONLY), which the library fills a block of rows at a time;
// a SELECT with an OPTIONS clause of its own, and a WITH, as written.
std::string display_query(std::string_view text);
// True when the command names no cursor (no USING or OF clause, as the
// library finds one): its rows are shown at once.
bool names_no_cursor(std::string_view text, sql_dialect d);

// After the query opened `cursor`: shows every row (or, for a statement
// without result columns, its result line), then closes the cursor.
// Returns the result to report: the SELECT's, or that of a FETCH that
// failed.  Ctrl-C stops between two rows; the cursor is closed all the same.
int show_query_rows(session& s, const std::string& cursor, int select_result);

}  // namespace shell

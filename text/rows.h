// Which commands return rows and so open a cursor, written once for the
// library (which opens it) and the shell (which shows its rows): SELECT and
// WITH ... SELECT apart, the statements whose verb returns rows, and a
// statement that changes rows with a RETURNING clause.  Which verbs those
// are is the verb table's (text/cursor_clause.h).
#pragma once

#include <cstddef>
#include <cstring>

#include "text/cursor_clause.h"
#include "text/sql_scan.h"

// True when the verb (n characters, any letter case) is one whose statement
// returns rows as a query does: SHOW, EXPLAIN, DESCRIBE, DESC, PRAGMA,
// VALUES, TABLE, CALL.
bool verb_returns_rows(const char* verb, size_t n);

// True when the verb (n characters, any letter case) changes rows and may
// return them with RETURNING: INSERT, UPDATE, DELETE, MERGE.
bool verb_may_return(const char* verb, size_t n);

// True when the text (length characters) holds the word RETURNING (any
// letter case) outside the quoted parts and comments of dialect d
// (skip_hidden): not inside a longer word.
bool has_returning_clause(const char* text, size_t length, sql_dialect d);
// Where the first such word RETURNING ends (the position after its last
// letter); 0 when the text has none.  Tuned: the characters that matter
// found sixteen at a time.  Twin: returning_word_end_plain; differential
// case ReturningWordMatchesThePlainWay.
size_t returning_word_end(const char* text, size_t length, sql_dialect d);
// The same one character per step (text/rows_plain.cpp, built into the
// tests only).
size_t returning_word_end_plain(const char* text, size_t length, sql_dialect d);

namespace returning_detail {
// What the scan and its plain twin share: where the word RETURNING that
// starts at i (outside hidden parts) ends, or 0 when none starts there.
size_t word_end_at(const char* text, size_t length, size_t i);
}  // namespace returning_detail

// True when the statement text (length characters, dialect d) whose verb
// is verb (n characters) returns rows as a query does: its verb returns
// rows, or may return them and the text has a RETURNING clause.  SELECT and
// WITH are the library's own verbs and not counted here.
bool statement_returns_rows(const char* verb, size_t n, const char* text, size_t length, sql_dialect d);

// The same for a verb whose verb_rows (its verb_row_of) is rows, on a
// zero-terminated text: the text is measured only when its verb may return
// rows with RETURNING, so that a command pays for one lookup of its verb.
inline bool statement_returns_rows(verb_rows rows, const char* text, sql_dialect d) {
  return rows == verb_rows::always ||
         (rows == verb_rows::returning && has_returning_clause(text, std::strlen(text), d));
}

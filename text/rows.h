// Which commands return rows and so open a cursor, written once for the
// library (which opens it) and the shell (which shows its rows): SELECT and
// WITH ... SELECT apart, the statements whose verb returns rows, and a
// statement that changes rows with a RETURNING clause.
#pragma once

#include <cstddef>

// True when the verb (n characters, any letter case) is one whose statement
// returns rows as a query does: SHOW, EXPLAIN, DESCRIBE, DESC, PRAGMA,
// VALUES, TABLE, CALL.
bool verb_returns_rows(const char* verb, size_t n);

// True when the verb (n characters, any letter case) changes rows and may
// return them with RETURNING: INSERT, UPDATE, DELETE, MERGE.
bool verb_may_return(const char* verb, size_t n);

// True when the text holds the word RETURNING (any letter case) outside
// quoted parts ('...', "...", `...`, [...], a doubled quote staying inside)
// and comments (-- to the end of the line, /* ... */).  Reads up to the
// terminator at most.
bool has_returning_clause(const char* text);

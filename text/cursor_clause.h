// The cursor clause: USING name or OF name, the cursor a command works on.
// Which commands take one, and where in their text it stands, written once
// here for the library (which takes the clause out) and the shell (which
// predicts the cursor a command opens or moves).
#pragma once

#include <cstddef>

#include "text/sql_scan.h"

// Where a command's cursor clause may stand.
enum class clause_rule : unsigned char {
  // The command works on no cursor: no clause is looked for, no cursor slot
  // claimed; its text reaches the data source as written.
  none,
  // The first clause anywhere in the text counts; a command without one
  // works on the cursor named table_cursor (SELECT, WITH ... SELECT, FETCH,
  // the verbs whose statements return rows).
  first_or_default,
  // The first clause anywhere counts, and a command without one works on no
  // cursor of preparation's (CLOSE, which names its cursor after the verb).
  first,
  // Only a clause that ends the text counts, white space after it aside:
  // the positioned UPDATE and DELETE ("... WHERE CURRENT OF name", "...
  // USING name").  A text with no such clause is an ordinary statement.
  at_end,
  // The first clause after the text's RETURNING word (text/rows.h) counts,
  // and a command without one works on table_cursor: INSERT, UPDATE, DELETE
  // and MERGE with a RETURNING clause, where a USING or OF before the word
  // is SQL's own (DELETE FROM o USING c ..., MERGE INTO a USING d ...).
  // Such a statement is never positioned.
  after_returning,
};

// True when a command of the rule without a clause works on table_cursor.
constexpr bool defaults_to_table_cursor(clause_rule rule) {
  return rule == clause_rule::first_or_default || rule == clause_rule::after_returning;
}

// What a statement of a verb sent to the data source whole gives back.
enum class verb_rows : unsigned char {
  // No rows, or a verb the library reads itself (SELECT, WITH, FETCH, CLOSE).
  none,
  // Rows as a query gives them: SHOW, EXPLAIN, DESCRIBE, DESC, PRAGMA,
  // VALUES, TABLE, CALL.
  always,
  // Rows when the statement has a RETURNING clause (text/rows.h finds it):
  // INSERT, UPDATE, DELETE, MERGE.
  returning,
};

// A verb's row of the verb table: where its command's cursor clause stands
// (for a statement without a RETURNING clause), and what its statement
// gives back.  A verb not listed has {none, none}.
struct verb_row {
  clause_rule rule = clause_rule::none;
  verb_rows rows = verb_rows::none;
};

// The row of the verb (the command's first word, in any letter case, n
// characters): one lookup that gives what clause_rule_of_verb and
// rows_of_verb give, for a caller that needs both.  Tuned: only the verbs
// with the same first letter are compared.  Twin: verb_row_of_plain;
// differential case VerbRowMatchesThePlainWay.
verb_row verb_row_of(const char* verb, size_t n);
// The same comparing every verb of the table in turn (built into the tests
// only).
verb_row verb_row_of_plain(const char* verb, size_t n);

// The rule of a command whose verb has row r, as clause_rule_of_verb gives it.
constexpr clause_rule clause_rule_of(verb_row r, bool returns_rows) {
  return returns_rows && r.rows == verb_rows::returning ? clause_rule::after_returning : r.rule;
}

// The rule of a verb: the command's first word, in any letter case, n
// characters (WITH: whose main statement is a SELECT, which the caller has
// checked).  SELECT, WITH, FETCH, BULK, PUT and SEND take the first clause or
// work on table_cursor, CLOSE the first clause; the verbs whose statements return
// rows (verb_rows::always) take theirs as SELECT does; UPDATE and DELETE a
// clause that ends the text, INSERT and MERGE none, unless returns_rows
// says the statement has a RETURNING clause: then they take the first
// clause after the RETURNING word or work on table_cursor
// (after_returning), and none is positioned.  Every other verb takes none.
clause_rule clause_rule_of_verb(const char* verb, size_t n, bool returns_rows = false);

// What a statement of the verb (n characters, any letter case) gives back.
verb_rows rows_of_verb(const char* verb, size_t n);

// The cursor of a command without a clause.
constexpr char default_cursor_name[] = "table_cursor";

// A clause found: the keyword starts at `start`, the name runs from
// name_start to name_end (the next space or the end of the text).
struct clause_span {
  size_t start, name_start, name_end;
};

// Finds the cursor clause of text (length characters) by rule, reading the
// text as dialect d does: a keyword counts outside quoted parts and
// comments (skip_hidden), where a word begins and followed by a space (a
// tab does not do), and not when the first character after its spaces is
// "(" (JOIN ... USING (id), SQL's own), and not inside parentheses (a
// subquery's or a WITH query's own USING: DELETE FROM o USING c ..., ORDER
// BY a USING <; an unmatched ")" closes nothing).  On PostgreSQL and MariaDB an OF
// right after a row lock's words (FOR UPDATE, FOR SHARE, FOR NO KEY UPDATE,
// FOR KEY SHARE, separated by white space) names the tables to lock, SQL's
// own as well.  Returns true and fills *span when
// there is one; rule none finds nothing.  The name may be empty or longer
// than a cursor name may be: the caller decides.  Tuned: the characters that
// matter found sixteen at a time.  Twin: find_cursor_clause_plain;
// differential case CursorClauseMatchesThePlainWay.
bool find_cursor_clause(const char* text, size_t length, sql_dialect d, clause_rule rule, clause_span* span);
// True when a MariaDB server would have the clause of text by rule stand
// elsewhere, or not at all, as it reads backslashes or not (mariadb against
// mariadb_no_backslash_escapes): only then does the mode of the moment
// matter.  False for a text without a backslash.
bool clause_depends_on_backslashes(const char* text, size_t length, clause_rule rule);
// The same one character per step (text/cursor_clause_plain.cpp, built into
// the tests only).
bool find_cursor_clause_plain(const char* text, size_t length, sql_dialect d, clause_rule rule, clause_span* span);

namespace clause_detail {
// An entry of the verb table: the verb in capitals, its length, its row.
struct verb_entry {
  const char* verb;
  size_t length;
  verb_row row;
};
// The verb table (text/cursor_clause.cpp), for the plain lookup.
extern const verb_entry* const verb_table;
extern const size_t verb_table_size;
// What the scan and its plain twin share: where the name of a clause that
// starts at i begins (0 when none starts there), and whether a clause found
// satisfies the rule.
size_t name_at(const char* text, size_t length, size_t i, sql_dialect d);
// True when the words that end just before i, white space between them and
// before i, are a row lock's FOR UPDATE, FOR SHARE, FOR NO KEY UPDATE or
// FOR KEY SHARE (any case) on a dialect that has them.
bool after_row_lock(const char* text, size_t i, sql_dialect d);
bool accept(const char* text, size_t length, size_t i, size_t j, clause_rule rule, clause_span* span);
// Where the scan of text by rule begins: 0, or for after_returning the end
// of the text's RETURNING word in dialect d, length when it has none.
size_t scan_start(const char* text, size_t length, sql_dialect d, clause_rule rule);
// The first letters of the keywords, either case, for the scan's jumps.
constexpr bool starts_keyword(char c) { return (c | 0x20) == 'u' || (c | 0x20) == 'o'; }
// The parentheses' depth after c outside hidden parts: "(" opens one, ")"
// closes one when one is open.
constexpr size_t depth_after(char c, size_t depth) {
  return c == '(' ? depth + 1 : c == ')' && depth > 0 ? depth - 1 : depth;
}
}  // namespace clause_detail

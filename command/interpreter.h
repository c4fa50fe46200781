// Shared by the command interpreter's files: the prepared command handed to
// the verb handlers, the handlers, and the preparation steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command/command.h"
#include "command/messages.h"
#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "text/cursor_clause.h"

// A verb handler's whole input, as preparation leaves it.
struct prepared_command {
  // The command variable, as the host passed it.
  const unsigned char* command;
  // The command text with its markers replaced and its cursor clause taken
  // out: command_capacity + 1 bytes, which the handler may change.
  char* text;
  // command_capacity + 1 bytes for the handler's own use.
  char* scratch;
  // The cursor clause's name ("table_cursor" when there was none), whether
  // there was one, and the slot of that name (0..max_cursors-1; -1 for a
  // command that works on no cursor: CONNECT, DISCONNECT, COMMIT, ROLLBACK,
  // an UPDATE or DELETE that is not positioned, a statement run directly).
  const char* cursor_name;
  bool has_clause;
  int slot;
  // The variable lists, each ended by a null pointer.
  unsigned char** inputs;
  unsigned char** outputs;
};

int connect_verb(const prepared_command& c);

int select_verb(const prepared_command& c);
int fetch_verb(const prepared_command& c);
// cursor_fetch's (or cursor_names') result as FETCH returns it:
// fetch_too_narrow and fetch_value_cut become 1, with the local message
// naming the column of the slot's cursor; cursor_not_open becomes -1, with
// the local message naming the cursor.
int fetch_result(int result, int slot);
int disconnect_verb(const prepared_command& c);
int close_verb(const prepared_command& c);
int transaction_verb(const prepared_command& c);    // COMMIT, ROLLBACK
int update_delete_verb(const prepared_command& c);  // UPDATE, DELETE: the row count too
int insert_merge_verb(const prepared_command& c);   // INSERT, MERGE: run directly, the row count
int direct_verb(const prepared_command& c);
int with_select_verb(const prepared_command& c);  // WITH ... SELECT
// Insert cursors (command/insert_cursor_verb.cpp): BULK declares one, PUT
// adds a row, SEND sends the rows held.
int bulk_verb(const prepared_command& c);
int put_verb(const prepared_command& c);
int send_verb(const prepared_command& c);
// CLOSE of an insert cursor: its rows sent, then the slot closed; the
// result of the send.
int close_insert_cursor(int slot);
// Before COMMIT (commit true: every insert cursor's rows sent; a failure
// is returned and the COMMIT not run) and ROLLBACK (the rows dropped).
int before_transaction_end(bool commit);
// SHOW, EXPLAIN, DESCRIBE, DESC, PRAGMA, VALUES, TABLE, CALL, and INSERT,
// UPDATE, DELETE or MERGE with RETURNING: a cursor on the whole statement.
int rows_verb(const prepared_command& c);

// cursor_open for SELECT and WITH, its failure for want of memory turned
// into the local message and -1.
int open_cursor(const char* statement_text, int slot, scroll_option scroll, lock_option lock);

// True when command, a text whose first word is WITH, holds a list of
// common table expressions (RECURSIVE allowed; each a name, an optional
// column list, AS, an optional [NOT] MATERIALIZED and the parenthesized
// query, separated by commas) followed by a main statement that begins with
// SELECT.  False for any other main statement and for a text the scan cannot
// read.  Reads up to the terminator at most.
bool with_main_is_select(const char* command);

// Copies the command text into the scratch text and returns the position
// after its first token, the verb, for the handlers that read the words that
// follow it.
char* words_after_verb(const prepared_command& c);

struct marker;

// Replaces the markers of command (text/markers.h; changed in place only on
// success) by the texts of inputs[k-1], a literal or a quoted name written
// as dialect d reads one.  Returns the new length, -1 when the text built
// would reach command_capacity characters or a variable's text cannot be
// had, or substitution_source_unread when the data source could not say how
// it reads a backslash (its diagnostic recorded).  Tuned: no copy for a
// command without markers, the spans between markers copied whole.  Twin:
// substitute_markers_plain; differential case SubstitutionMatchesThePlainWay.
// When mode is given, what the source said of backslashes goes there (1:
// escapes, 0: none, -1: not asked), for the rest of the command.
constexpr int substitution_source_unread = -2;
int substitute_markers(char* command, unsigned char* const* inputs, sql_dialect d = sql_dialect::generic,
                       int* mode = nullptr);
// The same one character per step (substitute_plain.cpp, built into the
// tests only).
int substitute_markers_plain(char* command, unsigned char* const* inputs, sql_dialect d = sql_dialect::generic);
// What both share: writes what marker m of command stands for at out + n
// (inputs: count variables; *backslash_escapes -1 until the source was
// asked) and returns the length built, or a failure as above.
long substitute_one(const marker& m, const char* command, unsigned char* const* inputs, long count, sql_dialect d,
                    int* backslash_escapes, char* out, size_t n);

// Clears the substitution buffers (CONNECT: no password stays behind).
void wipe_substitution_buffer();

// Takes the cursor clause that rule allows (text/cursor_clause.h) out of
// command, read as dialect d reads it, and puts its name into name
// (cursor_name_max + 1 bytes).  The text before the keyword, the blank
// before it included, stays, and so does the rest after the name.  Returns 1
// when a clause was taken out, 0 when there was none (name is then
// "table_cursor"), or a negative code when the clause names no usable
// cursor (the command then unchanged): clause_name_empty, clause_name_long.
constexpr int clause_name_empty = -1;
constexpr int clause_name_long = -2;
int extract_cursor_clause(char* command, char* name, sql_dialect d = sql_dialect::generic,
                          clause_rule rule = clause_rule::first_or_default);
// The reading of command for its clause by rule on connection dialect d: on
// MariaDB, when the server's backslash mode decides where the clause stands
// (text/cursor_clause.h), the mode of the moment is asked and the reading
// follows it; d otherwise.  *mode: what the source said earlier in the
// command (as substitute_markers leaves it; -1: not asked), and what it says
// now.  Returns false when the mode could not be read (the data source's
// diagnostic recorded).
bool clause_dialect(const char* command, clause_rule rule, sql_dialect d, int* mode, sql_dialect* reading);

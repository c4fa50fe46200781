// Shared by the command interpreter's files: the prepared command handed to
// the verb handlers, the handlers, and the preparation steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command/command.h"
#include "command/messages.h"
#include "datasource/cursor_table.h"
#include "datasource/datasource.h"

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
  // there was one, and the slot of that name (0..max_cursors-1).
  const char* cursor_name;
  bool has_clause;
  int slot;
  // The variable lists, each ended by a null pointer.
  unsigned char** inputs;
  unsigned char** outputs;
};

int connect_verb(const prepared_command& c);

// The fields of CONNECT, and one NAME=, PASSWORD=, SERVER= or STRING= pair
// of its text as the keyword scan reads it: the keyword as written (up to
// its "=") and the value, each a span of the text.
enum class connect_field { name, password, server, string };
struct connect_pair {
  const char* keyword;
  size_t keyword_length;
  connect_field field;
  const char* value;
  size_t value_length;
};
// The position after the verb of a CONNECT text (blanks before it passed).
const char* connect_verb_end(const char* text);
// Reads the keyword pairs of a CONNECT text, handing each to take in order
// (a keyword given twice comes twice); the text is not changed.  Pairs are
// separated by commas; the scan ends at the first word that is no pair.
// Returns where it ended: the terminator when every word was read, else the
// first word not read (after the verb, for a text without "=").
const char* read_connect_pairs(const char* text, void (*take)(const connect_pair& pair, void* context), void* context);
int select_verb(const prepared_command& c);
int fetch_verb(const prepared_command& c);
int disconnect_verb(const prepared_command& c);
int close_verb(const prepared_command& c);
int transaction_verb(const prepared_command& c);    // COMMIT, ROLLBACK
int update_delete_verb(const prepared_command& c);  // UPDATE, DELETE: the row count too
int insert_merge_verb(const prepared_command& c);   // INSERT, MERGE: run directly, the row count
int direct_verb(const prepared_command& c);
int with_select_verb(const prepared_command& c);  // WITH ... SELECT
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

// Replaces numbered markers :k in command (changed in place only on success)
// by the texts of inputs[k-1].  Returns the new length, or -1.  Tuned: no
// copy for a command without markers, the spans between markers copied
// whole.  Twin: substitute_markers_plain; differential case
// SubstitutionMatchesThePlainWay.
int substitute_markers(char* command, unsigned char* const* inputs);
// The same one character per step (substitute_plain.cpp, built into the
// tests only).
int substitute_markers_plain(char* command, unsigned char* const* inputs);

// Clears the substitution buffer (CONNECT: no password stays behind).
void wipe_substitution_buffer();

// Takes the first USING or OF clause out of command and puts its name into
// name (cursor_name_max + 1 bytes).  A keyword counts where a word begins and
// is followed by a space, outside '...', "...", `...` and [...]; one whose
// next character after the spaces is "(" is SQL's own (JOIN ... USING (id))
// and the scan goes on past it.  Returns 1 when a clause was taken out,
// 0 when there was none (name is then "table_cursor"), or a negative code
// when the clause names no usable cursor: clause_name_empty, clause_name_long.
constexpr int clause_name_empty = -1;
constexpr int clause_name_long = -2;
// Tuned: the characters that matter found sixteen at a time.  Twin:
// extract_cursor_clause_plain; differential case
// CursorClauseMatchesThePlainWay.
int extract_cursor_clause(char* command, char* name);
// The same one character per step (cursor_clause_plain.cpp, built into the
// tests only).
int extract_cursor_clause_plain(char* command, char* name);

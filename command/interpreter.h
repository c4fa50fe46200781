// Shared by the command interpreter's files: preparation state handed to the
// verb handlers, the tokenizer, and the local message texts.
#pragma once

#include "command/command.h"

extern char working_copy[command_capacity + 1];
extern char cursor_name_buffer[cursor_name_max + 1];
extern int cursor_clause_flag;

// What a verb handler receives besides the module buffers.
struct prepared_command {
  const unsigned char* command;  // the command variable, as the host passed it
  const char* verb;              // upper-cased, inside working_copy
  int slot;          // 0..max_cursors-1
  unsigned char** inputs;
  unsigned char** outputs;
};

int connect_verb(const prepared_command& c);
// The CONNECT command text as the trace shows it, written into out (capacity
// bytes, terminator included): every keyword value written as *** but
// SERVER's, in the STRING value every attribute value but DSN's, and *** for
// text after the pairs that the keyword scan does not read; an empty value
// stays empty.  Returns the length written.
size_t connect_text_for_trace(const char* text, char* out, size_t capacity);
// A FETCH repeated word for word, with no marker in it, prepares exactly as
// it did the last time; when the command is such a repetition and its cursor
// is still where it was, runs it and sets *result.  Returns false when the
// command must be prepared in full.
bool replay_fetch(const unsigned char* command, unsigned char* const* outputs, int* result);
int select_verb(const prepared_command& c);
int fetch_verb(const prepared_command& c);
int disconnect_verb(const prepared_command& c);
int close_verb(const prepared_command& c);
int transaction_verb(const prepared_command& c);  // COMMIT, ROLLBACK
int update_delete_verb(const prepared_command& c);
int direct_verb(const prepared_command& c);

// Replaces numbered markers :k in command (changed in place only on success)
// by the texts of inputs[k-1].  Returns the new length, or -1.
int substitute_markers(char* command, unsigned char* const* inputs);

// Takes the first USING or OF clause out of command and puts its name into
// name (cursor_name_max + 1 bytes).  A keyword counts where a word begins and
// is followed by a space, outside '...', "...", `...` and [...]; one whose
// next character after the spaces is "(" is SQL's own (JOIN ... USING (id))
// and the scan goes on past it.  Returns 1 when a clause was taken out,
// 0 when there was none (name is then "table_cursor"), or a negative code
// when the clause names no usable cursor: clause_name_empty, clause_name_long.
constexpr int clause_name_empty = -1;
constexpr int clause_name_long = -2;
int extract_cursor_clause(char* command, char* name);

// Copies the whole command buffer into the working copy and returns the
// position after its first token, the verb, for the handlers that read the
// words that follow it.
char* working_copy_after_verb();

// Splits like strtok: skips delimiters, ends the token with a NUL and leaves
// *cursor after it.  Returns null when only delimiters remain.
char* next_token(char** cursor, const char* delimiters);

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline void upper_in_place(char* s) {
  for (; *s; ++s) *s = ascii_upper(*s);
}
// Case-blind whole-text comparison on ASCII letters.
bool equal_nocase(const char* a, const char* b);

// Overwrites n bytes in a way the compiler may not drop.
void secure_wipe(void* p, size_t n);

// Local message texts.
namespace msg {
inline constexpr const char* build_1 = "[ZOLT]: Could not build command string: 1";
inline constexpr const char* build_2 = "[ZOLT]: Could not build command string: 2";
inline constexpr const char* build_3 = "[ZOLT]: Could not build command string: 3";
inline constexpr const char* cursors_full = "[ZOLT]: Exceeded maximum cursors";
inline constexpr const char* cursor_name_missing = "[ZOLT]: Missing cursor name after USING or OF";
inline constexpr const char* cursor_name_long = "[ZOLT]: Cursor name longer than 19 characters";
inline constexpr const char* close_parse = "[ZOLT]: Unable to parse close command";
inline constexpr const char* select_1 = "[ZOLT]: Unable to parse select statement : 1";
inline constexpr const char* select_2 = "[ZOLT]: Unable to parse select statement : 2";
inline constexpr const char* select_3 = "[ZOLT]: Unable to parse select statement : 3";
inline constexpr const char* select_4 = "[ZOLT]: Unable to parse select statement : 4";
inline constexpr const char* select_5 = "[ZOLT]: Unable to parse select statement : 5";
inline constexpr const char* illegal_lock = "[ZOLT]: Illegal LOCK Option";
inline constexpr const char* illegal_scroll = "[ZOLT]: Illegal SCROLL Option";
inline constexpr const char* fetch_1 = "[ZOLT]: Unable to parse fetch command : 1";
inline constexpr const char* fetch_2 = "[ZOLT]: Unable to parse fetch command : 2";
inline constexpr const char* fetch_3 = "[ZOLT]: Unable to parse fetch command : 3";
inline constexpr const char* fetch_4 = "[ZOLT]: Unable to parse fetch command : 4";
inline constexpr const char* fetch_5 = "[ZOLT]: Unable to parse fetch command : 5";
}  // namespace msg

// Clears the substitution buffer (CONNECT: no password stays behind).
void wipe_substitution_buffer();

// The preparation that every command goes through before its verb's handler
// runs, and the dispatch to the handler; a FETCH repeated word for word is
// replayed without them (command/fetch_replay.h).
#include <cassert>
#include <cstring>

#include "command/fetch_replay.h"
#include "command/interpreter.h"
#include "command/messages.h"
#include "command/trace.h"
#include "hostvar/hostvar.h"
#include "text/rows.h"
#include "text/text.h"

char command_buffer[command_capacity + 1];
char working_copy[command_capacity + 1];
char cursor_name_buffer[cursor_name_max + 1];
int cursor_clause_flag;
int connected_flag;

namespace {

// The verb is looked for in this many leading characters of the command.
constexpr int verb_window = 50;

using handler = int (*)(const prepared_command&);

struct verb_entry {
  const char* verb;
  const char* not_connected;  // null: the verb runs without a connection
  handler run;
  // For a verb that is this entry's only by what follows it: the test of the
  // command text as the caller wrote it; when it fails, the next entry of the
  // same verb is taken, or the command is run directly.  Null for the others.
  bool (*confirmed_by)(const char* command) = nullptr;
  // The verb reads the markers itself (BULK: they become parameters): no
  // substitution.
  bool keeps_markers = false;
};

// Candidates in the order they are compared; the first character selects them.
constexpr verb_entry verbs[] = {
    {"BULK", msg::bulk_not_connected, bulk_verb, nullptr, true},
    {"CONNECT", nullptr, connect_verb},
    {"CLOSE", msg::close_not_connected, close_verb},
    {"COMMIT", msg::commit_not_connected, transaction_verb},
    {"DISCONNECT", msg::disconnect_not_connected, disconnect_verb},
    {"DELETE", msg::delete_not_connected, update_delete_verb},
    {"FETCH", msg::fetch_not_connected, fetch_verb},
    {"INSERT", msg::statement_not_connected, insert_merge_verb},
    {"MERGE", msg::statement_not_connected, insert_merge_verb},
    {"PUT", msg::put_not_connected, put_verb},
    {"ROLLBACK", msg::rollback_not_connected, transaction_verb},
    {"SELECT", msg::select_not_connected, select_verb},
    {"SEND", msg::send_not_connected, send_verb},
    {"UPDATE", msg::update_not_connected, update_delete_verb},
    {"WITH", msg::select_not_connected, with_select_verb, with_main_is_select},
};
constexpr verb_entry direct_execution = {nullptr, msg::statement_not_connected, direct_verb};

// The entry of the verb whose test, if it has one, the command text as the
// caller wrote it passes.
const verb_entry& find_verb(const char* verb, const char* command) {
  for (const verb_entry& e : verbs)
    if (e.verb[0] == verb[0] && std::strcmp(e.verb, verb) == 0 &&
        (e.confirmed_by == nullptr || e.confirmed_by(command)))
      return e;
  return direct_execution;
}

int fail(const char* message, int result) {
  set_local_message(message);
  return result;
}

// A clause that names no usable cursor: the trace shows the command as
// preparation left it, with no cursor.
template <bool traced>
int fail_traced(const char* message) {
  if constexpr (traced) trace_note_command(command_buffer, nullptr);
  return fail(message, -1);
}

}  // namespace

namespace {

// The command prepared in full: read, split, substituted, its cursor clause
// taken out and its cursor found, then run by its verb's handler.  Apart from
// run_command so that a replayed FETCH does not pay for this one's frame.
template <bool traced>
[[gnu::noinline]] int prepare_and_run(unsigned char* command, unsigned char** inputs, unsigned char** outputs) {
  clear_local_message();
  if (hostvar_to_text(command, command_buffer, command_capacity) != 0) return fail(msg::command_unreadable, -1);
  if constexpr (traced) trace_note_command(command_buffer, nullptr);

  size_t head = strnlen(command_buffer, verb_window);
  std::memcpy(working_copy, command_buffer, head);
  working_copy[head] = '\0';
  char* cursor = working_copy;
  char* verb = next_token(&cursor, " \t");
  if (verb == nullptr) return fail(msg::command_empty, -1);
  upper_in_place(verb);
  // What follows the verb is read, where it decides, before substitution:
  // like the verb, it never comes from an input variable.
  const verb_entry* entry = &find_verb(verb, command_buffer);
  // A statement that returns rows (text/rows.h: the verb table's) opens a
  // cursor on its whole text, the message for want of a connection its
  // verb's.  One lookup of the verb's row gives that and the clause rule.
  const verb_row row = verb_row_of(verb, std::strlen(verb));
  const bool returns_rows = statement_returns_rows(row.rows, command_buffer, connection_dialect());

  int backslash_mode = -1;  // not asked yet
  if (!entry->keeps_markers) {
    const int substituted = substitute_markers(command_buffer, inputs, connection_dialect(), &backslash_mode);
    if (substituted == substitution_source_unread) return -1;  // the data source's diagnostic is recorded
    if (substituted < 0) return fail(msg::command_too_long, -1);
  }

  // Only a command that works on a cursor has a clause and a slot; every
  // other one reaches its handler, and the data source, as written.
  const clause_rule rule =
      entry == &direct_execution && !returns_rows ? clause_rule::none : clause_rule_of(row, returns_rows);
  int clause = 0;
  cursor_clause_flag = 0;
  if (rule != clause_rule::none) {
    sql_dialect reading;
    if (!clause_dialect(command_buffer, rule, connection_dialect(), &backslash_mode, &reading))
      return -1;  // the data source's diagnostic is recorded
    clause = extract_cursor_clause(command_buffer, cursor_name_buffer, reading, rule);
    if (clause == clause_name_empty) return fail_traced<traced>(msg::cursor_name_missing);
    if (clause == clause_name_long) return fail_traced<traced>(msg::cursor_name_long);
  } else {
    std::memcpy(cursor_name_buffer, default_cursor_name, sizeof default_cursor_name);
  }
  cursor_clause_flag = clause > 0 ? 1 : 0;
  int slot = -1;
  if (clause > 0 || defaults_to_table_cursor(rule)) {
    if constexpr (traced) trace_note_command(command_buffer, cursor_name_buffer);
    slot = lookup_cursor_slot(cursor_name_buffer);
    if (slot < 0) return fail(msg::cursors_full, -3);
    assert(slot < max_cursors && std::strcmp(cursor_table[slot].name, cursor_name_buffer) == 0);
  } else {
    if constexpr (traced) trace_note_command(command_buffer, nullptr);
  }

  assert(std::strlen(command_buffer) <= size_t(command_capacity));
  if (entry->not_connected != nullptr && !connected_flag) return fail(entry->not_connected, -1);
  const handler run = returns_rows ? rows_verb : entry->run;
  return run(prepared_command{command, command_buffer, working_copy, cursor_name_buffer, cursor_clause_flag != 0, slot,
                              inputs, outputs});
}

}  // namespace

int run_command(unsigned char* command, unsigned char** inputs, unsigned char** outputs) {
  if (const fetch_replay::remembered_fetch* r = fetch_replay::find(command)) return fetch_replay::replay(*r, outputs);
  return prepare_and_run<false>(command, inputs, outputs);
}

int run_command_traced(unsigned char* command, unsigned char** inputs, unsigned char** outputs) {
  if (const fetch_replay::remembered_fetch* r = fetch_replay::find(command)) {
    trace_note_command(r->prepared, r->name);
    return fetch_replay::replay(*r, outputs);
  }
  return prepare_and_run<true>(command, inputs, outputs);
}

char* words_after_verb(const prepared_command& c) {
  assert(c.text != c.scratch && std::strlen(c.text) <= size_t(command_capacity));
  std::memcpy(c.scratch, c.text, std::strlen(c.text) + 1);
  char* cursor = c.scratch;
  next_token(&cursor, " \t");
  return cursor;
}

void close_connection() {
  if (connected_flag) {
    sql_disconnect();
    connected_flag = 0;
  }
}

void module_reset() {
  datasource_reset();
  clear_local_message();
  connected_flag = 0;
  cursor_clause_flag = 0;
  cursor_name_buffer[0] = '\0';
  fetch_replay::forget();
}

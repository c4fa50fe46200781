// The exported entry points, the module state and the preparation that every
// command goes through before its verb's handler runs.
#include <cstdint>
#include <cstring>

#include "command/entry_lock.h"
#include "command/interpreter.h"
#include "command/trace.h"
#include "datasource/datasource.h"
#include "hostvar/hostvar.h"
#include "zoltsql.h"

#ifdef _WIN32
SRWLOCK entry_lock = SRWLOCK_INIT;
#else
std::mutex entry_lock;
#endif

char command_buffer[command_capacity + 1];
char working_copy[command_capacity + 1];
char cursor_name_buffer[cursor_name_max + 1];
int cursor_clause_flag;
int connected_flag;

namespace {

char local_message[local_message_max + 1];
int message_pending;

// The verb is looked for in this many leading characters of the command.
constexpr int verb_window = 50;

using handler = int (*)(const prepared_command&);

struct verb_entry {
  const char* verb;
  const char* not_connected;  // null: the verb runs without a connection
  handler run;
};

// Candidates in the order they are compared; the first character selects them.
constexpr verb_entry verbs[] = {
    {"CONNECT", nullptr, connect_verb},
    {"CLOSE", "[ZOLT]: Attempt to close when not connected", close_verb},
    {"COMMIT", "[ZOLT]: Attempt to commit when not connected", transaction_verb},
    {"DISCONNECT", "[ZOLT]: Attempt to disconnect when not connected", disconnect_verb},
    {"DELETE", "[ZOLT]: Attempt to delete when not connected", update_delete_verb},
    {"FETCH", "[ZOLT]: Attempt to fetch when not connected", fetch_verb},
    {"ROLLBACK", "[ZOLT]: Attempt to rollback when not connected", transaction_verb},
    {"SELECT", "[ZOLT]: Attempt to select when not connected", select_verb},
    {"UPDATE", "[ZOLT]: Attempt to update when not connected", update_delete_verb},
};
constexpr verb_entry direct_execution = {
    nullptr, "[ZOLT]: Attempt to execute an SQL statement when not connected", direct_verb};

const verb_entry& find_verb(const char* verb) {
  for (const verb_entry& e : verbs)
    if (e.verb[0] == verb[0] && std::strcmp(e.verb, verb) == 0) return e;
  return direct_execution;
}

int fail(const char* message, int result) {
  set_local_message(message);
  return result;
}

// The traced form notes the command for the trace as preparation leaves it,
// and prepares a repeated FETCH in full rather than replaying it, so that its
// line shows the command too; the result is the same.
template <bool traced>
int execute(unsigned char* command, unsigned char** inputs, unsigned char** outputs) {
  message_pending = 0;
  local_message[0] = '\0';

  if constexpr (!traced) {
    int result;
    if (replay_fetch(command, outputs, &result)) return result;
  }

  if (hostvar_to_text(command, command_buffer, command_capacity) != 0) return fail(msg::build_1, -1);
  if constexpr (traced) trace_note_command(command_buffer, nullptr);

  size_t head = strnlen(command_buffer, verb_window);
  std::memcpy(working_copy, command_buffer, head);
  working_copy[head] = '\0';
  char* cursor = working_copy;
  char* verb = next_token(&cursor, " \t");
  if (verb == nullptr) return fail(msg::build_2, -1);
  upper_in_place(verb);

  if (substitute_markers(command_buffer, inputs) < 0) return fail(msg::build_3, -1);

  int clause = extract_cursor_clause(command_buffer, cursor_name_buffer);
  cursor_clause_flag = clause > 0 ? 1 : 0;
  if constexpr (traced) trace_note_command(command_buffer, clause >= 0 ? cursor_name_buffer : nullptr);
  if (clause == clause_name_empty) return fail(msg::cursor_name_missing, -1);
  if (clause == clause_name_long) return fail(msg::cursor_name_long, -1);

  int slot = lookup_cursor_slot(cursor_name_buffer);
  if (slot < 0) return fail(msg::cursors_full, -3);

  const verb_entry& entry = find_verb(verb);
  if (entry.not_connected != nullptr && !connected_flag) return fail(entry.not_connected, -1);
  return entry.run(prepared_command{command, verb, slot, inputs, outputs});
}

}  // namespace

void set_local_message(const char* text) {
  size_t n = strnlen(text, local_message_max);
  std::memcpy(local_message, text, n);
  local_message[n] = '\0';
  message_pending = 1;
}

const char* take_local_message() {
  if (!message_pending) return nullptr;
  message_pending = 0;
  return local_message;
}

namespace {
// A delimiter set as a bitmap of the 256 character values: one test per
// character of the command instead of a search of the set.
struct delimiter_set {
  uint64_t bits[4] = {0, 0, 0, 0};
  explicit delimiter_set(const char* delimiters) {
    for (; *delimiters != '\0'; ++delimiters) {
      unsigned char d = static_cast<unsigned char>(*delimiters);
      bits[d >> 6] |= uint64_t(1) << (d & 63);
    }
  }
  bool has(char c) const {
    unsigned char u = static_cast<unsigned char>(c);
    return (bits[u >> 6] >> (u & 63)) & 1;
  }
};
}  // namespace

char* next_token(char** cursor, const char* delimiters) {
  const delimiter_set set(delimiters);
  char* p = *cursor;
  while (*p != '\0' && set.has(*p)) ++p;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* token = p;
  while (*p != '\0' && !set.has(*p)) ++p;
  if (*p != '\0') *p++ = '\0';
  *cursor = p;
  return token;
}

char* working_copy_after_verb() {
  std::memcpy(working_copy, command_buffer, std::strlen(command_buffer) + 1);
  char* cursor = working_copy;
  next_token(&cursor, " \t");
  return cursor;
}

namespace {
// What zoltsqlm returns: the pending local message, else the line of the
// last diagnostic, copied into the command buffer (consumed either way).
const char* message_text() {
  if (const char* local = take_local_message()) return local;
  const char* line = diagnostic_text();
  size_t n = strnlen(line, command_capacity);
  std::memmove(command_buffer, line, n);
  command_buffer[n] = '\0';
  return command_buffer;
}

// What zoltsqlm would return next, without consuming it: for the trace.
const char* pending_message() {
  if (message_pending) return local_message;
  return diagnostic_peek();
}
}  // namespace

bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_upper(*a) != ascii_upper(*b)) return false;
  return *a == *b;
}

void secure_wipe(void* p, size_t n) {
  volatile unsigned char* q = static_cast<volatile unsigned char*>(p);
  while (n-- > 0) *q++ = 0;
}

extern "C" {

ZOLTSQL_API int ZOLTSQL_CALL zoltsqlx(unsigned char* command, unsigned char** inputs,
                                      unsigned char** outputs) {
  // A host that passes no list at all is treated as passing an empty one.
  static unsigned char* const empty_list[1] = {nullptr};
  if (inputs == nullptr) inputs = const_cast<unsigned char**>(empty_list);
  if (outputs == nullptr) outputs = const_cast<unsigned char**>(empty_list);
  entry_guard guard;
  if (!trace_active) return execute<false>(command, inputs, outputs);
  const uint64_t started = trace_clock();
  trace_forget_command();
  int result = execute<true>(command, inputs, outputs);
  trace_zoltsqlx(result, started, pending_message());
  return result;
}

// The text returned stays valid until the next call into the library, from
// any thread.
ZOLTSQL_API const char* ZOLTSQL_CALL zoltsqlm(int) {
  entry_guard guard;
  if (!trace_active) return message_text();
  const uint64_t started = trace_clock();
  const char* text = message_text();
  trace_zoltsqlm(text, started);
  return text;
}

ZOLTSQL_API void zoltsqlc(void) {
  entry_guard guard;
  const uint64_t started = trace_active ? trace_clock() : 0;
  if (connected_flag) {
    sql_disconnect();
    connected_flag = 0;
  }
  if (trace_active) trace_zoltsqlc(started);
}

}  // extern "C"

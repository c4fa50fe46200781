// DISCONNECT, CLOSE, COMMIT, ROLLBACK, UPDATE, DELETE, INSERT, MERGE and
// direct execution of every other statement.
#include <cstring>

#include "command/interpreter.h"
#include "command/messages.h"
#include "datasource/insert_cursor.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

namespace {

// Runs a statement that changes rows, positioned (its text ends in "OF
// name") or not; with an output variable, the number of rows it affected
// goes into the first one (-1 when the driver cannot tell), through the
// store of its decimal text.  A statement that fails, or is refused, leaves
// the variable as it was.
int execute_counting(const prepared_command& c, int positioned) {
  unsigned char* const first = c.outputs[0];
  constexpr int64_t not_counted = INT64_MIN;
  int64_t rows = not_counted;
  int64_t* const count = first == nullptr ? nullptr : &rows;
  const int result = positioned ? execute_positioned(c.text, count) : execute_immediate(c.text, 0, count);
  if (first != nullptr && rows != not_counted) {
    char text[decimal_text_capacity];
    text_to_hostvar(text, static_cast<uint32_t>(decimal_text(rows, text)), first);
  }
  return result;
}

}  // namespace

int disconnect_verb(const prepared_command&) {
  sql_disconnect();
  connected_flag = 0;
  return 0;
}

// CLOSE names its cursor by the token after the verb; the cursor clause of
// the command plays no part.
int close_verb(const prepared_command& c) {
  char* cursor = words_after_verb(c);
  char* name = next_token(&cursor, " \t");
  if (name == nullptr) {
    set_local_message(msg::close_name_missing);
    return -1;
  }
  int slot = lookup_cursor_slot(name);
  if (slot < 0) return 0;  // table full, or a name no slot could hold
  if (insert_cursor_active(slot)) return close_insert_cursor(slot);
  return cursor_close(slot);
}

// An insert cursor's rows are sent before COMMIT (a failure is the result,
// and the COMMIT is not run) and dropped before ROLLBACK.
int transaction_verb(const prepared_command& c) {
  const char* verb = c.text;
  while (is_blank(*verb)) ++verb;
  const int sent = before_transaction_end(ascii_upper(*verb) == 'C');
  if (sent < 0) return sent;
  return execute_immediate(c.text, 0);
}

// A positioned UPDATE or DELETE gets its cursor back as "OF name" at the end
// of the text, and runs without the wait cursor.
int update_delete_verb(const prepared_command& c) {
  if (c.has_clause) {
    size_t n = std::strlen(c.text);
    size_t name_length = std::strlen(c.cursor_name);
    // The clause taken out was at least as long as what goes back in.
    if (n + 3 + name_length > size_t(command_capacity)) {
      set_local_message(msg::command_too_long);
      return -1;
    }
    std::memcpy(c.text + n, "OF ", 3);
    std::memcpy(c.text + n + 3, c.cursor_name, name_length + 1);
  }
  if (!c.has_clause) return execute_counting(c, 0);
  const int result = execute_counting(c, 1);
  if (result != positioned_without_key) return result;
  set_local_message(msg::positioned_without_key);
  return -1;
}

int insert_merge_verb(const prepared_command& c) { return execute_counting(c, 0); }

// A COPY that would stream its rows through the client never returns from
// the driver: refused before anything is sent.
int direct_verb(const prepared_command& c) {
  const sql_dialect d = connection_dialect();
  if (d == sql_dialect::postgresql && copy_through_client(c.text, std::strlen(c.text), d)) {
    set_local_message(msg::copy_through_client);
    return -1;
  }
  return execute_immediate(c.text, 0);
}

// DISCONNECT, CLOSE, COMMIT, ROLLBACK, UPDATE, DELETE and direct execution of
// every other statement.
#include <cstring>

#include "command/interpreter.h"
#include "datasource/datasource.h"

int disconnect_verb(const prepared_command&) {
  sql_disconnect();
  connected_flag = 0;
  return 0;
}

// CLOSE names its cursor by the token after the verb; the cursor clause of
// the command plays no part.
int close_verb(const prepared_command&) {
  char* cursor = working_copy_after_verb();
  char* name = next_token(&cursor, " \t");
  if (name == nullptr) {
    set_local_message(msg::close_parse);
    return -1;
  }
  int slot = lookup_cursor_slot(name);
  if (slot < 0) return 0;  // table full, or a name no slot could hold
  return cursor_close(slot);
}

int transaction_verb(const prepared_command&) { return execute_immediate(command_buffer, 0); }

// A positioned UPDATE or DELETE gets its cursor back as "OF name" at the end
// of the text, and runs without the wait cursor.
int update_delete_verb(const prepared_command&) {
  if (cursor_clause_flag) {
    size_t n = std::strlen(command_buffer);
    size_t name_length = std::strlen(cursor_name_buffer);
    // The clause taken out was at least as long as what goes back in.
    if (n + 3 + name_length > size_t(command_capacity)) {
      set_local_message(msg::build_3);
      return -1;
    }
    std::memcpy(command_buffer + n, "OF ", 3);
    std::memcpy(command_buffer + n + 3, cursor_name_buffer, name_length + 1);
  }
  return execute_immediate(command_buffer, cursor_clause_flag);
}

int direct_verb(const prepared_command&) { return execute_immediate(command_buffer, 0); }

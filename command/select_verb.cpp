// SELECT with its optional OPTIONS clause of LOCK and SCROLL options.
#include <cstring>

#include "command/interpreter.h"
#include "datasource/datasource.h"

namespace {

struct option_value {
  const char* word;
  int code;
};

constexpr option_value lock_values[] = {{"READONLY", 4}, {"OPTBYTIME", 2}, {"OPTBYVAL", 3}, {"FETCH", 1}};
constexpr option_value scroll_values[] = {{"FORWARD", 3}, {"DYNAMIC", 1}, {"KEYSET", 2}};

template <size_t N>
int option_code(const char* value, const option_value (&table)[N]) {
  for (const option_value& v : table)
    if (std::strcmp(v.word, value) == 0) return v.code;
  return 0;
}

}  // namespace

int select_verb(const prepared_command& c) {
  int lock_code = 0, scroll_code = 0;
  std::memcpy(working_copy, command_buffer, std::strlen(command_buffer) + 1);
  char* cursor = working_copy;
  next_token(&cursor, " \t");
  char* second = next_token(&cursor, " (\t");
  if (second == nullptr) {
    set_local_message(msg::select_1);
    return -1;
  }
  upper_in_place(second);
  if (std::strcmp(second, "OPTIONS") != 0) return cursor_open(command_buffer, c.slot, 0, 0);

  const char* paren = std::strchr(command_buffer, ')');
  if (paren == nullptr) {
    set_local_message(msg::select_2);
    return -1;
  }
  const size_t options_at = static_cast<size_t>(second - working_copy);

  const char* delimiters = " ,()=\t";
  for (;;) {
    char* word = next_token(&cursor, delimiters);
    delimiters = " ,=)\t";
    if (word == nullptr) {
      set_local_message(msg::select_3);
      return -1;
    }
    upper_in_place(word);
    if (std::strcmp(word, "LOCK") == 0) {
      char* value = next_token(&cursor, " =,)\t");
      if (value == nullptr) {
        set_local_message(msg::select_4);
        return -1;
      }
      upper_in_place(value);
      lock_code = option_code(value, lock_values);
      if (lock_code == 0) {
        set_local_message(msg::illegal_lock);
        return -1;
      }
    } else if (std::strcmp(word, "SCROLL") == 0) {
      char* value = next_token(&cursor, " =,)\t");
      if (value == nullptr) {
        set_local_message(msg::select_5);
        return -1;
      }
      upper_in_place(value);
      scroll_code = option_code(value, scroll_values);
      if (scroll_code == 0) {
        set_local_message(msg::illegal_scroll);
        return -1;
      }
    } else {
      break;
    }
    if (lock_code != 0 && scroll_code != 0) break;
  }

  // The statement without the clause: what stands before OPTIONS, then what
  // follows the first ")".
  std::memcpy(working_copy, command_buffer, options_at);
  const char* rest = paren + 1;
  std::memcpy(working_copy + options_at, rest, std::strlen(rest) + 1);
  return cursor_open(working_copy, c.slot, scroll_code, lock_code);
}

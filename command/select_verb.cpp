// SELECT with its optional OPTIONS clause of LOCK and SCROLL options.
#include <cstring>
#include <iterator>

#include "command/interpreter.h"
#include "datasource/datasource.h"

namespace {

struct option_value {
  const char* word;
  int code;
};

constexpr option_value lock_values[] = {{"READONLY", 4}, {"OPTBYTIME", 2}, {"OPTBYVAL", 3}, {"FETCH", 1}};
constexpr option_value scroll_values[] = {{"FORWARD", 3}, {"DYNAMIC", 1}, {"KEYSET", 2}};

// One option's kind: its word, its values, and the messages for a missing
// and for an unknown value.
struct option_kind {
  const char* word;
  const option_value* values;
  size_t value_count;
  const char* missing;
  const char* illegal;
};

constexpr option_kind lock_option = {"LOCK", lock_values, std::size(lock_values), msg::select_4, msg::illegal_lock};
constexpr option_kind scroll_option = {"SCROLL", scroll_values, std::size(scroll_values), msg::select_5,
                                       msg::illegal_scroll};

// Reads the value after an option word; its code, or 0 with the local
// message set.
int read_option_value(char** cursor, const option_kind& kind) {
  char* value = next_token(cursor, " =,)\t");
  if (value == nullptr) {
    set_local_message(kind.missing);
    return 0;
  }
  upper_in_place(value);
  for (size_t i = 0; i < kind.value_count; ++i)
    if (std::strcmp(kind.values[i].word, value) == 0) return kind.values[i].code;
  set_local_message(kind.illegal);
  return 0;
}

}  // namespace

int select_verb(const prepared_command& c) {
  int lock_code = 0, scroll_code = 0;
  char* cursor = working_copy_after_verb();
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
    int* code = std::strcmp(word, lock_option.word) == 0     ? &lock_code
                : std::strcmp(word, scroll_option.word) == 0 ? &scroll_code
                                                             : nullptr;
    if (code == nullptr) break;
    *code = read_option_value(&cursor, code == &lock_code ? lock_option : scroll_option);
    if (*code == 0) return -1;
    if (lock_code != 0 && scroll_code != 0) break;
  }

  // The statement without the clause: what stands before OPTIONS, then what
  // follows the first ")".
  std::memcpy(working_copy, command_buffer, options_at);
  const char* rest = paren + 1;
  std::memcpy(working_copy + options_at, rest, std::strlen(rest) + 1);
  return cursor_open(working_copy, c.slot, scroll_code, lock_code);
}

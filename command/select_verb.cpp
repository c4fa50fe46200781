// SELECT with its optional OPTIONS clause of LOCK and SCROLL options.
#include <cstring>
#include <iterator>

#include "command/interpreter.h"
#include "command/messages.h"
#include "datasource/insert_cursor.h"
#include "text/text.h"

namespace {

// An option value's word and its code: a lock_option or a scroll_option.
struct option_value {
  const char* word;
  int code;
};

constexpr option_value lock_values[] = {{"READONLY", int(lock_option::read_only)},
                                        {"OPTBYTIME", int(lock_option::by_time)},
                                        {"OPTBYVAL", int(lock_option::by_value)},
                                        {"FETCH", int(lock_option::fetch)}};
constexpr option_value scroll_values[] = {{"FORWARD", int(scroll_option::forward)},
                                          {"DYNAMIC", int(scroll_option::dynamic)},
                                          {"KEYSET", int(scroll_option::keyset)}};
// 0 stands for no value in both kinds.
static_assert(int(lock_option::none) == 0 && int(scroll_option::none) == 0);

// One option's kind: its word, its values, and the messages for a missing
// and for an unknown value.
struct option_kind {
  const char* word;
  const option_value* values;
  size_t value_count;
  const char* missing;
  const char* illegal;
};

constexpr option_kind lock_kind = {"LOCK", lock_values, std::size(lock_values), msg::lock_value_missing,
                                   msg::lock_value_unknown};
constexpr option_kind scroll_kind = {"SCROLL", scroll_values, std::size(scroll_values), msg::scroll_value_missing,
                                     msg::scroll_value_unknown};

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
  char* cursor = words_after_verb(c);
  char* second = next_token(&cursor, " (\t");
  if (second == nullptr) {
    set_local_message(msg::select_text_missing);
    return -1;
  }
  upper_in_place(second);
  if (std::strcmp(second, "OPTIONS") != 0) return open_cursor(c.text, c.slot, scroll_option::none, lock_option::none);

  const char* paren = std::strchr(c.text, ')');
  if (paren == nullptr) {
    set_local_message(msg::options_unclosed);
    return -1;
  }
  const size_t options_at = static_cast<size_t>(second - c.scratch);

  const char* delimiters = " ,()=\t";
  for (;;) {
    char* word = next_token(&cursor, delimiters);
    delimiters = " ,=)\t";
    if (word == nullptr) {
      set_local_message(msg::option_missing);
      return -1;
    }
    upper_in_place(word);
    int* code = std::strcmp(word, lock_kind.word) == 0     ? &lock_code
                : std::strcmp(word, scroll_kind.word) == 0 ? &scroll_code
                                                           : nullptr;
    if (code == nullptr) break;
    *code = read_option_value(&cursor, code == &lock_code ? lock_kind : scroll_kind);
    if (*code == 0) return -1;
    if (lock_code != 0 && scroll_code != 0) break;
  }

  // The statement without the clause: what stands before OPTIONS, then what
  // follows the first ")".
  std::memcpy(c.scratch, c.text, options_at);
  const char* rest = paren + 1;
  std::memcpy(c.scratch + options_at, rest, std::strlen(rest) + 1);
  return open_cursor(c.scratch, c.slot, scroll_option(scroll_code), lock_option(lock_code));
}

namespace {

// True when the text's first word is the upper-case word (any letter case
// in the text), words cut at blanks and tabs as the verb is.
bool first_word_is(const char* text, const char* word) {
  while (*text == ' ' || *text == '\t') ++text;
  for (; *word != '\0'; ++text, ++word)
    if (ascii_upper(*text) != *word) return false;
  return *text == '\0' || *text == ' ' || *text == '\t';
}

}  // namespace

// The statement as written, its cursor clause taken out, with the driver's
// cursor defaults: no OPTIONS clause is read.  Two statements are MariaDB
// Connector/ODBC's own case:
// - VALUES: the driver gives it no result columns and leaves its rows on
//   the connection, so that the next statement fails ("Commands out of
//   sync") and a later call may crash inside the driver.  It is refused
//   before it is sent; the message names the query that gives its rows.
// - CALL of a procedure that returns rows: the procedure's status result
//   follows the rows, and until it is read the connection takes no other
//   statement; the fetch that reaches the end of the rows reads it.
int rows_verb(const prepared_command& c) {
  if (first_word_is(c.text, "VALUES") && connection_driver_is_mariadb()) {
    set_local_message(msg::values_on_mariadb);
    return -1;
  }
  const int result = open_cursor(c.text, c.slot, scroll_option::none, lock_option::none);
  if ((result == 0 || result == 1) && first_word_is(c.text, "CALL") && connection_driver_is_mariadb())
    cursor_free_at_end(c.slot);
  return result;
}

int open_cursor(const char* statement_text, int slot, scroll_option scroll, lock_option lock) {
  // An insert cursor's rows are never dropped by a SELECT on its name.
  if (insert_cursor_active(slot)) {
    set_local_message(msg::is_insert_cursor);
    return -1;
  }
  const int result = cursor_open(statement_text, slot, scroll, lock);
  if (result != columns_out_of_memory) return result;
  set_local_message(msg::column_memory_exhausted);
  return -1;
}

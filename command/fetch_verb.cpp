// FETCH with its direction word and row count, and FETCH NAMES, TYPES and
// INDICATORS.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "command/fetch_replay.h"
#include "command/interpreter.h"
#include "command/messages.h"
#include "datasource/insert_cursor.h"
#include "text/text.h"

namespace {

struct direction_word {
  const char* word;
  fetch_direction direction;
};

constexpr direction_word directions[] = {
    {"FIRST", fetch_direction::first},       {"NEXT", fetch_direction::next},
    {"LAST", fetch_direction::last},         {"RELATIVE", fetch_direction::relative},
    {"ABSOLUTE", fetch_direction::absolute}, {"RANDOM", fetch_direction::absolute},
    {"PRIOR", fetch_direction::prior},       {"PREV", fetch_direction::prior},
    {"PREVIOUS", fetch_direction::prior},
};

// The forms of FETCH that store what the cursor's columns are, or what the
// row just fetched held, without moving it.
struct column_facts {
  const char* word;
  int (*store)(int slot, unsigned char* const* outputs);
};

constexpr column_facts facts[] = {
    {"NAMES", cursor_names},
    {"TYPES", cursor_types},
    {"INDICATORS", cursor_indicators},
};

// The row count after RELATIVE or ABSOLUTE, as atol reads it; a leading "-"
// is taken off first and negates what follows, so "--5" counts 5.
int32_t read_count(const char* number) {
  const bool negate = number[0] == '-';
  if (negate) ++number;
  int32_t value = parse_int32(number, std::strlen(number));
  if (value == INT32_MIN) value = -INT32_MAX;  // so that the "-" can negate it
  return negate ? -value : value;
}

}  // namespace

int fetch_verb(const prepared_command& c) {
  char* cursor = words_after_verb(c);
  char* word = next_token(&cursor, " \t");
  fetch_direction direction = fetch_direction::next;
  int32_t count = 0;
  if (word != nullptr) {
    upper_in_place(word);
    // What the columns are and what the row held, not a move: never
    // remembered for a replay.
    for (const column_facts& f : facts)
      if (std::strcmp(f.word, word) == 0) return fetch_result(f.store(c.slot, c.outputs), c.slot);
    const direction_word* found = nullptr;
    for (const direction_word& d : directions)
      if (std::strcmp(d.word, word) == 0) {
        found = &d;
        break;
      }
    if (found == nullptr) {
      set_local_message(msg::direction_unknown);
      return -1;
    }
    direction = found->direction;
    const bool relative = direction == fetch_direction::relative;
    if (relative || direction == fetch_direction::absolute) {
      char* number = next_token(&cursor, " \t");
      if (number == nullptr) {
        set_local_message(relative ? msg::relative_count_missing : msg::absolute_count_missing);
        return -1;
      }
      count = read_count(number);
      if (count == 0) {
        set_local_message(relative ? msg::relative_count_zero : msg::absolute_count_zero);
        return -1;
      }
    }
  }
  fetch_replay::remember(c, direction, count);
  return fetch_result(cursor_fetch(c.slot, direction, count, c.outputs), c.slot);
}

int fetch_result(int result, int slot) {
  // A cursor that is not open: -1 and the message naming it, so that a host
  // never takes a cursor lost with its connection for the end of its rows.
  if (result == cursor_not_open) {
    // An insert cursor holds rows to send, none to read.
    if (insert_cursor_active(slot))
      set_local_message(msg::is_insert_cursor);
    else
      set_local_message_naming(msg::cursor_not_open, cursor_table[slot].name);
    return -1;
  }
  if (result != fetch_too_narrow && result != fetch_value_cut) return result;
  // "[ZOLT]: Variable too narrow for column 3 (NAME)", the name left out
  // when it does not fit the local message; "[ZOLT]: Value cut without a
  // warning in column 3 (NAME)" alike.
  const char* start = result == fetch_too_narrow ? msg::variable_too_narrow : msg::value_cut;
  char text[local_message_max + 1];
  size_t n = std::strlen(start);
  std::memcpy(text, start, n);
  const int column = fetch_too_narrow_column();
  char digits[8];
  const int d = std::snprintf(digits, sizeof digits, "%d", column);
  std::memcpy(text + n, digits, static_cast<size_t>(d));
  n += static_cast<size_t>(d);
  char name[local_message_max + 1];
  const size_t room = local_message_max - n;  // for " (" name ")"
  if (room > 3) {
    const size_t length = cursor_column_name(slot, column, name, room - 3 + 2);
    if (length <= room - 3 && !(length == size_t(d) && std::memcmp(name, digits, length) == 0)) {
      text[n++] = ' ';
      text[n++] = '(';
      std::memcpy(text + n, name, length);
      n += length;
      text[n++] = ')';
    }
  }
  text[n] = '\0';
  set_local_message(text);
  return SQL_SUCCESS_WITH_INFO;
}

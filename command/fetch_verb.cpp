// FETCH with its direction word and row count.
#include <cstdint>
#include <cstring>

#include "command/interpreter.h"
#include "datasource/datasource.h"
#include "hostvar/hostvar.h"

namespace {

enum direction_code { next = 1, prior = 2, first = 3, last = 4, relative = 5, absolute = 6 };

struct direction_word {
  const char* word;
  int code;
};

constexpr direction_word directions[] = {
    {"FIRST", first},       {"NEXT", next},   {"LAST", last},   {"RELATIVE", relative}, {"ABSOLUTE", absolute},
    {"RANDOM", absolute},   {"PRIOR", prior}, {"PREV", prior},  {"PREVIOUS", prior},
};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atol: white space, a sign, digits up to the first other character.  A count
// beyond 32 bits is clamped to the range.
int32_t read_count(const char* t) {
  while (is_space(*t)) ++t;
  bool negative = false;
  if (*t == '+' || *t == '-') negative = *t++ == '-';
  int64_t value = 0;
  for (; *t >= '0' && *t <= '9'; ++t)
    if (value <= INT32_MAX) value = value * 10 + (*t - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < -INT32_MAX) value = -INT32_MAX;  // so that a leading "-" can negate it
  return static_cast<int32_t>(value);
}

// The last FETCH prepared in full, to be replayed when the host repeats it:
// the loop of FETCH NEXT USING C1 that reads a result set.  Its text holds no
// marker, so what preparation made of it depends on nothing but the text, the
// cursor table and the connection, which a replay checks again.
constexpr size_t remembered_max = 64;

struct remembered_fetch {
  bool valid;
  char text[remembered_max];
  size_t length;
  int slot;
  char name[cursor_name_max + 1];
  int clause;
  int direction;
  int32_t count;
};

remembered_fetch remembered;

bool has_marker(const char* text, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i)
    if (text[i] == ':' && text[i + 1] >= '0' && text[i + 1] <= '9') return true;
  return false;
}

void remember(const prepared_command& c, int direction, int32_t count) {
  const char* text;
  size_t length;
  remembered.valid = hostvar_text_view(c.command, &text, &length) && length <= remembered_max &&
                     !has_marker(text, length);
  if (!remembered.valid) return;
  std::memcpy(remembered.text, text, length);
  remembered.length = length;
  remembered.slot = c.slot;
  std::memcpy(remembered.name, cursor_name_buffer, sizeof remembered.name);
  remembered.clause = cursor_clause_flag;
  remembered.direction = direction;
  remembered.count = count;
}

}  // namespace

bool replay_fetch(const unsigned char* command, unsigned char* const* outputs, int* result) {
  if (!remembered.valid || !connected_flag) return false;
  const char* text;
  size_t length;
  if (!hostvar_text_view(command, &text, &length) || length != remembered.length ||
      std::memcmp(text, remembered.text, length) != 0)
    return false;
  // The name is still in the same slot, so a lookup would find that slot.
  if (std::strcmp(cursor_table[remembered.slot].name, remembered.name) != 0) return false;
  std::memcpy(cursor_name_buffer, remembered.name, sizeof remembered.name);
  cursor_clause_flag = remembered.clause;
  *result = cursor_fetch(remembered.slot, remembered.direction, remembered.count, outputs);
  return true;
}

int fetch_verb(const prepared_command& c) {
  char* cursor = working_copy_after_verb();
  char* word = next_token(&cursor, " \t");
  int code = next;
  int32_t count = 0;
  if (word != nullptr) {
    upper_in_place(word);
    code = 0;
    for (const direction_word& d : directions)
      if (std::strcmp(d.word, word) == 0) {
        code = d.code;
        break;
      }
    if (code == 0) {
      set_local_message(msg::fetch_5);
      return -1;
    }
    if (code == relative || code == absolute) {
      char* number = next_token(&cursor, " \t");
      if (number == nullptr) {
        set_local_message(code == relative ? msg::fetch_1 : msg::fetch_3);
        return -1;
      }
      count = number[0] == '-' ? -read_count(number + 1) : read_count(number);
      if (count == 0) {
        set_local_message(code == relative ? msg::fetch_2 : msg::fetch_4);
        return -1;
      }
    }
  }
  remember(c, code, count);
  return cursor_fetch(c.slot, code, count, c.outputs);
}

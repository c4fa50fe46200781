// The cursor table and the cursor clause (USING name, OF name).
#include <cstring>

#include "command/interpreter.h"

cursor_slot cursor_table[max_cursors];

namespace {
constexpr char default_cursor_name[] = "table_cursor";

bool keyword_at(const char* p, const char* keyword) {
  for (; *keyword; ++p, ++keyword) {
    if (*keyword == ' ') {
      if (*p != ' ') return false;  // a tab does not end the keyword
    } else if (ascii_upper(*p) != *keyword) {
      return false;
    }
  }
  return true;
}

// Characters that can belong to an identifier; bytes above ASCII are taken
// as parts of letters in the text's encoding.
bool is_identifier_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
         u == '#' || u == '@' || u >= 0x80;
}
}  // namespace

int extract_cursor_clause(char* command, char* name) {
  size_t length = std::strlen(command);
  char closer = 0;  // while inside a quoted part: the character that ends it
  size_t i = 0, j = 0;
  bool found = false;
  for (; i < length; ++i) {
    // Jump to the next character that matters: inside a quoted part the one
    // that ends it, outside a character that starts one or a letter that can
    // start a keyword.
    if (closer != 0) {
      const char end[2] = {closer, '\0'};
      i += std::strcspn(command + i, end);
      if (i < length) closer = 0;
      continue;
    }
    i += std::strcspn(command + i, "\"'`[UuOo");
    if (i >= length) break;
    char c = command[i];
    if (c == '"' || c == '\'' || c == '`') {
      closer = c;
      continue;
    }
    if (c == '[') {
      closer = ']';
      continue;
    }
    // A keyword counts only where a word begins.
    if (i > 0 && is_identifier_char(command[i - 1])) continue;
    size_t after = 0;
    char u = ascii_upper(c);
    if (u == 'U' && keyword_at(command + i, "USING "))
      after = i + 6;
    else if (u == 'O' && keyword_at(command + i, "OF "))
      after = i + 3;
    if (after == 0) continue;
    while (command[after] == ' ') ++after;
    // USING (...) and OF (...) are SQL's own clauses: the scan goes on.
    if (command[after] == '(') continue;
    j = after;
    found = true;
    break;
  }
  if (!found) {
    std::memcpy(name, default_cursor_name, sizeof default_cursor_name);
    return 0;
  }
  size_t k = j;
  while (command[k] != '\0' && command[k] != ' ') ++k;
  size_t name_length = k - j;
  if (name_length == 0) return clause_name_empty;
  if (name_length > size_t(cursor_name_max)) return clause_name_long;
  std::memcpy(name, command + j, name_length);
  name[name_length] = '\0';
  std::memmove(command + i, command + k, length - k + 1);
  return 1;
}

int lookup_cursor_slot(const char* name) {
  size_t n = strnlen(name, cursor_name_max + 1);
  if (n == 0 || n > size_t(cursor_name_max)) return -1;
  int free_slot = -1;
  for (int s = 0; s < max_cursors; ++s) {
    if (cursor_table[s].name[0] == '\0') {
      if (free_slot < 0) free_slot = s;
    } else if (cursor_table[s].name[0] == name[0] && std::strcmp(cursor_table[s].name, name) == 0) {
      return s;
    }
  }
  if (free_slot < 0) return -1;
  std::memcpy(cursor_table[free_slot].name, name, n + 1);
  return free_slot;
}

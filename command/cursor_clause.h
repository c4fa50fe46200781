// What the cursor clause scan and its plain twin share: the characters that
// open and close a quoted part, the keywords, and the tests made where a
// clause may start.  Written once here, read by cursor_clause.cpp (the
// tuned scan) and cursor_clause_plain.cpp (its twin, built into the tests).
#pragma once

#include <cstddef>
#include <cstring>

#include "datasource/cursor_table.h"
#include "text/text.h"

namespace clause {

// The cursor of a command without a clause.
constexpr char default_name[] = "table_cursor";

// A quoted part: the character that opens it and the one that closes it.
// Inside one nothing but its closer counts.
struct quote_pair {
  char opens, closes;
};
constexpr quote_pair quotes[] = {{'"', '"'}, {'\'', '\''}, {'`', '`'}, {'[', ']'}};

// The keywords, in the order they are tried, each ending in the space that
// must follow it (a tab does not do).
constexpr const char* keywords[] = {"USING ", "OF "};

// The character that closes the quoted part c opens, 0 when c opens none.
constexpr char closer_of(char c) {
  for (const quote_pair& q : quotes)
    if (q.opens == c) return q.closes;
  return 0;
}

// True when c, in either letter case, is the first letter of a keyword.
constexpr bool starts_keyword(char c) {
  for (const char* k : keywords)
    if ((c | 0x20) == (k[0] | 0x20)) return true;
  return false;
}

// The characters the scan stops at outside quotes: those that open a quoted
// part and the first letters of the keywords.
constexpr bool matters(char c) { return closer_of(c) != 0 || starts_keyword(c); }

// Characters that can belong to an identifier; bytes above ASCII are taken
// as parts of letters in the text's encoding.
inline bool is_identifier_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
         u == '#' || u == '@' || u >= 0x80;
}

// True when the keyword stands at p, its letters in either case.
inline bool keyword_at(const char* p, const char* keyword) {
  for (; *keyword; ++p, ++keyword) {
    if (*keyword == ' ') {
      if (*p != ' ') return false;
    } else if (ascii_upper(*p) != *keyword) {
      return false;
    }
  }
  return true;
}

// Where the name of a clause starting at i (outside quotes) begins, after
// the keyword and its spaces; 0 when no clause starts there: no keyword, a
// keyword inside a longer word, or USING ( / OF (, which are SQL's own.
inline size_t name_at(const char* command, size_t i) {
  if (i > 0 && is_identifier_char(command[i - 1])) return 0;
  for (const char* k : keywords) {
    if (!keyword_at(command + i, k)) continue;
    size_t after = i + std::strlen(k);
    while (command[after] == ' ') ++after;
    return command[after] == '(' ? 0 : after;
  }
  return 0;
}

// Takes the clause from i, whose name begins at j, out of the command
// (length characters): the name, up to the next space or the end, goes to
// name.  Returns 1, or clause_name_empty or clause_name_long (the command
// then unchanged).
int take(char* command, size_t length, size_t i, size_t j, char* name);

}  // namespace clause

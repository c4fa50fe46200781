// Which commands return rows (text/rows.h).
#include "text/rows.h"

#include <cstring>

#include "text/text.h"

namespace {

bool is_word_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
         u == '#' || u == '@' || u >= 0x80;
}

// True when the n characters at word are one of the upper-case words.
template <size_t count>
bool one_of(const char* word, size_t n, const char* const (&words)[count]) {
  for (const char* w : words) {
    if (std::strlen(w) != n) continue;
    size_t i = 0;
    while (i < n && ascii_upper(word[i]) == w[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

constexpr const char* rows_verbs[] = {"SHOW", "EXPLAIN", "DESCRIBE", "DESC", "PRAGMA", "VALUES", "TABLE", "CALL"};
constexpr const char* changing_verbs[] = {"INSERT", "UPDATE", "DELETE", "MERGE"};

}  // namespace

bool verb_returns_rows(const char* verb, size_t n) { return one_of(verb, n, rows_verbs); }

bool verb_may_return(const char* verb, size_t n) { return one_of(verb, n, changing_verbs); }

bool has_returning_clause(const char* text) {
  static constexpr char keyword[] = "RETURNING";
  constexpr size_t keyword_length = sizeof keyword - 1;
  const char* p = text;
  bool after_word = false;  // the character before p belongs to a word
  while (*p != '\0') {
    const char c = *p;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char closer = c == '[' ? ']' : c;
      ++p;
      for (;;) {
        const char* end = std::strchr(p, closer);
        if (end == nullptr) return false;
        p = end + 1;
        if (*p != closer) break;
        ++p;  // a doubled quote: still inside
      }
      after_word = false;
    } else if (c == '-' && p[1] == '-') {
      while (*p != '\0' && *p != '\n') ++p;
      after_word = false;
    } else if (c == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (end == nullptr) return false;
      p = end + 2;
      after_word = false;
    } else if (is_word_char(c)) {
      if (!after_word) {
        size_t n = 0;
        while (n < keyword_length && ascii_upper(p[n]) == keyword[n]) ++n;
        if (n == keyword_length && !is_word_char(p[n])) return true;
      }
      after_word = true;
      ++p;
    } else {
      after_word = false;
      ++p;
    }
  }
  return false;
}

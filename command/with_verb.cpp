// WITH: a query written with common table expressions opens a cursor as
// SELECT does when its main statement is a SELECT; WITH ... INSERT, UPDATE
// or DELETE is run directly.
#include <cstring>

#include "command/interpreter.h"
#include "text/text.h"

namespace {

// Characters of an unquoted name or keyword; bytes above ASCII are taken as
// parts of letters in the text's encoding.
bool is_word_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
         u == '#' || u == '@' || u >= 0x80;
}

size_t word_length(const char* p) {
  size_t n = 0;
  while (is_word_char(p[n])) ++n;
  return n;
}

// True when the word at p is `keyword` (upper case), whole, in any case.
bool keyword_at(const char* p, const char* keyword) {
  size_t n = word_length(p);
  if (n != std::strlen(keyword)) return false;
  for (size_t i = 0; i < n; ++i)
    if (ascii_upper(p[i]) != keyword[i]) return false;
  return true;
}

// Each step below takes the position it starts at and returns the position
// after what it read, or null when the text cannot be read there (a quote,
// comment or parenthesis left open, or something else than what must
// stand there).  Every step stops at the terminator.

// Past white space and comments (-- to the end of the line, /* ... */).
const char* skip_blanks(const char* p) {
  for (;;) {
    if (is_space(*p)) {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p != '\0' && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (end == nullptr) return nullptr;
      p = end + 2;
    } else {
      return p;
    }
  }
}

// Past a quoted part that starts at p ('...', "...", `...` or [...]); a
// doubled quote inside closes the part and opens it again at once.
const char* skip_quoted(const char* p) {
  const char closer = *p == '[' ? ']' : *p;
  for (;;) {
    const char* end = std::strchr(p + 1, closer);
    if (end == nullptr) return nullptr;
    if (end[1] != closer) return end + 1;
    p = end + 1;
  }
}

bool opens_quote(char c) { return c == '\'' || c == '"' || c == '`' || c == '['; }

// Past a parenthesized part that starts at p, with the parentheses nested in
// it; parentheses inside quotes and comments do not count.
const char* skip_parenthesized(const char* p) {
  int depth = 0;
  while (*p != '\0') {
    if (opens_quote(*p)) {
      p = skip_quoted(p);
    } else if ((p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '*')) {
      p = skip_blanks(p);
    } else {
      if (*p == '(') ++depth;
      if (*p == ')' && --depth == 0) return p + 1;
      ++p;
    }
    if (p == nullptr) return nullptr;
  }
  return nullptr;
}

// Past a name: a word, or a quoted name.
const char* skip_name(const char* p) {
  if (*p == '"' || *p == '`' || *p == '[') return skip_quoted(p);
  size_t n = word_length(p);
  return n > 0 ? p + n : nullptr;
}

// Past one common table expression: name [(columns)] AS [[NOT] MATERIALIZED]
// (query), and the blanks after it.
const char* skip_table_expression(const char* p) {
  p = skip_name(p);
  if (p != nullptr) p = skip_blanks(p);
  if (p != nullptr && *p == '(') {
    p = skip_parenthesized(p);
    if (p != nullptr) p = skip_blanks(p);
  }
  if (p == nullptr || !keyword_at(p, "AS")) return nullptr;
  p = skip_blanks(p + 2);
  if (p != nullptr && keyword_at(p, "NOT")) {
    p = skip_blanks(p + 3);
    if (p == nullptr || !keyword_at(p, "MATERIALIZED")) return nullptr;
  }
  if (p != nullptr && keyword_at(p, "MATERIALIZED")) p = skip_blanks(p + std::strlen("MATERIALIZED"));
  if (p == nullptr || *p != '(') return nullptr;
  p = skip_parenthesized(p);
  return p != nullptr ? skip_blanks(p) : nullptr;
}

}  // namespace

bool with_main_is_select(const char* command) {
  const char* p = skip_blanks(command);
  if (p == nullptr || !keyword_at(p, "WITH")) return false;
  p = skip_blanks(p + 4);
  // RECURSIVE is the keyword unless it is the name of the first expression,
  // which AS or its column list follows.
  if (p != nullptr && keyword_at(p, "RECURSIVE")) {
    const char* after = skip_blanks(p + std::strlen("RECURSIVE"));
    if (after != nullptr && *after != '(' && !keyword_at(after, "AS")) p = after;
  }
  while (p != nullptr) {
    p = skip_table_expression(p);
    if (p == nullptr || *p != ',') break;
    p = skip_blanks(p + 1);
  }
  return p != nullptr && keyword_at(p, "SELECT");
}

// The whole command is the statement, cursor clause taken out; there is no
// OPTIONS clause, so the driver's cursor defaults hold.
int with_select_verb(const prepared_command& c) {
  return open_cursor(c.text, c.slot, scroll_option::none, lock_option::none);
}

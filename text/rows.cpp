// Which commands return rows (text/rows.h).
#include "text/rows.h"

#include "text/cursor_clause.h"
#include "text/text.h"

bool verb_returns_rows(const char* verb, size_t n) { return rows_of_verb(verb, n) == verb_rows::always; }

bool verb_may_return(const char* verb, size_t n) { return rows_of_verb(verb, n) == verb_rows::returning; }

size_t returning_word_end(const char* text, size_t length, sql_dialect d) {
  static constexpr char keyword[] = "RETURNING";
  constexpr size_t keyword_length = sizeof keyword - 1;
  size_t i = 0;
  while (i < length) {
    const size_t after = skip_hidden(text, i, length, d);
    if (after != i) {
      i = after;
      continue;
    }
    if (ascii_upper(text[i]) == 'R' && (i == 0 || !is_identifier_char(text[i - 1])) && length - i >= keyword_length) {
      size_t n = 1;
      while (n < keyword_length && ascii_upper(text[i + n]) == keyword[n]) ++n;
      if (n == keyword_length && (i + n == length || !is_identifier_char(text[i + n]))) return i + n;
    }
    ++i;
  }
  return 0;
}

bool has_returning_clause(const char* text, size_t length, sql_dialect d) {
  return returning_word_end(text, length, d) != 0;
}

bool statement_returns_rows(const char* verb, size_t n, const char* text, size_t length, sql_dialect d) {
  switch (rows_of_verb(verb, n)) {
    case verb_rows::always:
      return true;
    case verb_rows::returning:
      return has_returning_clause(text, length, d);
    case verb_rows::none:
      break;
  }
  return false;
}

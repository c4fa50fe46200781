// Quoted parts and comments as each data source reads them (text/sql_scan.h).
#include "text/sql_scan.h"

#include <cstring>

#include "text/text.h"

namespace {

bool starts_word(const char* text, size_t length, size_t i, const char* upper_word) {
  size_t n = std::strlen(upper_word);
  if (length - i < n) return false;
  for (size_t k = 0; k < n; ++k)
    if (ascii_upper(text[i + k]) != upper_word[k]) return false;
  return i + n == length || !is_identifier_char(text[i + n]);
}

// The end of a part quoted by q that starts at i (text[i] == q), a doubled q
// inside continuing it; with escapes, a backslash takes the next character
// whatever it is.
size_t past_quoted(const char* text, size_t i, size_t length, char q, bool escapes) {
  size_t k = i + 1;
  while (k < length) {
    if (escapes) {
      while (k < length && text[k] != q && text[k] != '\\') ++k;
      if (k < length && text[k] == '\\') {
        k += 2;
        continue;
      }
    } else {
      const void* end = std::memchr(text + k, q, length - k);
      k = end == nullptr ? length : size_t(static_cast<const char*>(end) - text);
    }
    if (k >= length) return length;
    // text[k] is the closing quote, unless a second one follows it.
    if (k + 1 < length && text[k + 1] == q) {
      k += 2;
      continue;
    }
    return k + 1;
  }
  return length;
}

size_t past_line(const char* text, size_t i, size_t length) {
  const void* end = std::memchr(text + i, '\n', length - i);
  return end == nullptr ? length : size_t(static_cast<const char*>(end) - text);
}

size_t past_block_comment(const char* text, size_t i, size_t length, bool nests) {
  size_t depth = 1;
  size_t k = i + 2;
  while (k + 1 < length) {
    if (text[k] == '*' && text[k + 1] == '/') {
      k += 2;
      if (--depth == 0) return k;
    } else if (nests && text[k] == '/' && text[k + 1] == '*') {
      k += 2;
      ++depth;
    } else {
      ++k;
    }
  }
  return length;
}

// A PostgreSQL dollar quote starting at i: the position after its closing
// tag, length when unclosed, i when no dollar quote starts there.
size_t past_dollar_quote(const char* text, size_t i, size_t length) {
  if (i > 0 && is_identifier_char(text[i - 1])) return i;  // a "$" inside a word, or $1
  size_t k = i + 1;
  if (k < length && is_digit(text[k])) return i;
  while (k < length && text[k] != '$') {
    if (!is_identifier_char(text[k]) || text[k] == '#' || text[k] == '@') return i;
    ++k;
  }
  if (k >= length) return i;
  const size_t tag_length = k + 1 - i;  // "$tag$"
  for (size_t p = k + 1; p + tag_length <= length; ++p) {
    const void* next = std::memchr(text + p, '$', length - p);
    if (next == nullptr) break;
    p = size_t(static_cast<const char*>(next) - text);
    if (p + tag_length <= length && std::memcmp(text + p, text + i, tag_length) == 0) return p + tag_length;
  }
  return length;
}

bool mariadb_dash_comment(const char* text, size_t i, size_t length) {
  if (i + 2 >= length) return i + 2 == length;
  const unsigned char after = static_cast<unsigned char>(text[i + 2]);
  return after <= ' ';
}

}  // namespace

sql_dialect dialect_of_dbms(const char* dbms_name) {
  if (dbms_name == nullptr) return sql_dialect::generic;
  if (equal_nocase(dbms_name, "SQLite")) return sql_dialect::sqlite;
  if (equal_nocase(dbms_name, "PostgreSQL")) return sql_dialect::postgresql;
  if (equal_nocase(dbms_name, "MariaDB") || equal_nocase(dbms_name, "MySQL")) return sql_dialect::mariadb;
  return sql_dialect::generic;
}

bool sql_mode_holds(const char* modes, const char* name) {
  if (modes == nullptr) return false;
  const size_t n = std::strlen(name);
  for (const char* entry = modes;;) {
    const char* comma = std::strchr(entry, ',');
    const size_t length = comma == nullptr ? std::strlen(entry) : size_t(comma - entry);
    if (length == n && upper_at(entry, length, 0, name, n)) return true;
    if (comma == nullptr) return false;
    entry = comma + 1;
  }
}

sql_dialect mariadb_dialect_of_mode(const char* modes) {
  return sql_mode_holds(modes, "NO_BACKSLASH_ESCAPES") ? sql_dialect::mariadb_no_backslash_escapes
                                                       : sql_dialect::mariadb;
}

const char* dialect_name(sql_dialect d) {
  switch (d) {
    case sql_dialect::sqlite:
      return "sqlite";
    case sql_dialect::postgresql:
      return "postgresql";
    case sql_dialect::mariadb:
    case sql_dialect::mariadb_no_backslash_escapes:
      return "mariadb";
    case sql_dialect::generic:
      break;
  }
  return "generic";
}

size_t skip_hidden(const char* text, size_t i, size_t length, sql_dialect d) {
  const char c = text[i];
  const bool mariadb = is_mariadb(d);
  const bool escapes = d == sql_dialect::mariadb;
  const bool names_quoted = d == sql_dialect::generic || d == sql_dialect::sqlite;
  switch (c) {
    case '\'': {
      bool backslash = escapes;
      if (d == sql_dialect::postgresql && i > 0 && (text[i - 1] == 'E' || text[i - 1] == 'e'))
        backslash = i < 2 || !is_identifier_char(text[i - 2]);
      return past_quoted(text, i, length, '\'', backslash);
    }
    case '"':
      return past_quoted(text, i, length, '"', escapes);
    case '`':
      return names_quoted || mariadb ? past_quoted(text, i, length, '`', false) : i;
    case '[': {
      if (!names_quoted) return i;
      const void* end = std::memchr(text + i + 1, ']', length - i - 1);
      return end == nullptr ? length : size_t(static_cast<const char*>(end) - text) + 1;
    }
    case '$':
      return d == sql_dialect::postgresql ? past_dollar_quote(text, i, length) : i;
    case '-':
      if (i + 1 >= length || text[i + 1] != '-') return i;
      if (mariadb && !mariadb_dash_comment(text, i, length)) return i;
      return past_line(text, i, length);
    case '#':
      return mariadb ? past_line(text, i, length) : i;
    case '/':
      if (i + 1 >= length || text[i + 1] != '*') return i;
      return past_block_comment(text, i, length, d == sql_dialect::postgresql);
    default:
      return i;
  }
}

bool copy_through_client(const char* text, size_t length, sql_dialect d) {
  size_t i = 0;
  while (i < length && is_space(text[i])) ++i;
  if (!starts_word(text, length, i, "COPY")) return false;
  i += 4;
  int depth = 0;
  // The last word read outside parentheses: FROM or TO, waiting for its
  // STDIN or STDOUT.
  enum { other, from, to } last = other;
  while (i < length) {
    const size_t after = skip_hidden(text, i, length, d);
    if (after != i) {
      // A literal or a comment: a quoted part ends the wait for a stream.
      if (text[i] != '-' && text[i] != '/' && text[i] != '#') last = other;
      i = after;
      continue;
    }
    const char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (depth == 0 && is_identifier_char(c) && (i == 0 || !is_identifier_char(text[i - 1]))) {
      if (last == from && starts_word(text, length, i, "STDIN")) return true;
      if (last == to && starts_word(text, length, i, "STDOUT")) return true;
      last = starts_word(text, length, i, "FROM") ? from : starts_word(text, length, i, "TO") ? to : other;
      while (i < length && is_identifier_char(text[i])) ++i;
      continue;
    } else if (!is_space(c)) {
      last = other;
    }
    ++i;
  }
  return false;
}

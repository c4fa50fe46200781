// Markers and quoting (text/markers.h).
#include "text/markers.h"

#include <cstring>

#include "text/text.h"

namespace {

// Reads the digits from p (before length) into *number, saturated at
// marker_number_beyond; returns the position after them.
size_t read_number(const char* text, size_t length, size_t p, unsigned long* number) {
  unsigned long k = 0;
  for (; p < length && is_digit(text[p]); ++p)
    if (k < marker_number_beyond) k = k * 10 + static_cast<unsigned long>(text[p] - '0');
  *number = k < marker_number_beyond ? k : marker_number_beyond;
  return p;
}

}  // namespace

bool marker_at(const char* text, size_t length, size_t i, size_t last_end, marker* m) {
  if (i > 0 && is_digit(text[i - 1]) && last_end != i) return false;
  if (i + 1 >= length) return false;
  const char c = text[i + 1];
  unsigned long number = 0;
  if (is_digit(c)) {
    const size_t end = read_number(text, length, i + 1, &number);
    *m = marker{i, end - i, marker_form::text, number};
    return true;
  }
  if (c != '\'' && c != '"') return false;
  if (i + 2 >= length || !is_digit(text[i + 2])) return false;
  const size_t end = read_number(text, length, i + 2, &number);
  if (end >= length || text[end] != c) return false;
  *m = marker{i, end + 1 - i, c == '\'' ? marker_form::literal : marker_form::name, number};
  return true;
}

bool marker_scan::next(marker* m) {
  while (position < length) {
    const void* colon = std::memchr(text + position, ':', length - position);
    if (colon == nullptr) break;
    const size_t i = size_t(static_cast<const char*>(colon) - text);
    if (marker_at(text, length, i, last_end, m)) {
      position = last_end = i + m->length;
      return true;
    }
    position = i + 1;
  }
  position = length;
  return false;
}

bool marker_scan::next_plain(marker* m) {
  for (; position < length; ++position) {
    if (text[position] == ':' && marker_at(text, length, position, last_end, m)) {
      position = last_end = position + m->length;
      return true;
    }
  }
  return false;
}

literal_style literal_style_for(sql_dialect d, bool backslash, bool backslash_escapes) {
  if (!backslash) return literal_style::doubled;
  if (d == sql_dialect::postgresql) return literal_style::escape_string;
  if (d == sql_dialect::mariadb && backslash_escapes) return literal_style::doubled_backslashes;
  return literal_style::doubled;
}

char name_quote(sql_dialect d) { return is_mariadb(d) ? '`' : '"'; }

size_t literal_length(const char* value, size_t n, literal_style style) {
  size_t length = 2 + n + (style == literal_style::escape_string ? 1 : 0);
  for (size_t i = 0; i < n; ++i)
    if (value[i] == '\'' || (value[i] == '\\' && style != literal_style::doubled)) ++length;
  return length;
}

size_t name_length(const char* value, size_t n, char quote) {
  size_t length = 2 + n;
  for (size_t i = 0; i < n; ++i)
    if (value[i] == quote) ++length;
  return length;
}

long write_literal(const char* value, size_t n, literal_style style, char* out, size_t room) {
  const size_t length = literal_length(value, n, style);
  if (length > room) return -1;
  char* p = out;
  if (style == literal_style::escape_string) *p++ = 'E';
  *p++ = '\'';
  for (size_t i = 0; i < n; ++i) {
    const char c = value[i];
    if (c == '\'' || (c == '\\' && style != literal_style::doubled)) *p++ = c;
    *p++ = c;
  }
  *p++ = '\'';
  *p = '\0';
  return static_cast<long>(length);
}

long write_name(const char* value, size_t n, char quote, char* out, size_t room) {
  const size_t length = name_length(value, n, quote);
  if (length > room) return -1;
  char* p = out;
  *p++ = quote;
  for (size_t i = 0; i < n; ++i) {
    if (value[i] == quote) *p++ = quote;
    *p++ = value[i];
  }
  *p++ = quote;
  *p = '\0';
  return static_cast<long>(length);
}

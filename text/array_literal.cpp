// PostgreSQL's array literal elements (text/array_literal.h).
#include "text/array_literal.h"

#include <cstring>

namespace {
bool needs_backslash(char c) { return c == '"' || c == '\\'; }
}  // namespace

size_t array_element_length(const char* value, size_t n) {
  if (value == nullptr) return 4;
  size_t length = n + 2;
  for (size_t i = 0; i < n; ++i)
    if (needs_backslash(value[i])) ++length;
  return length;
}

size_t write_array_element(const char* value, size_t n, char* out) {
  if (value == nullptr) {
    std::memcpy(out, "NULL", 4);
    return 4;
  }
  size_t at = 0;
  out[at++] = '"';
  size_t run = 0;  // bytes copied as they are since the last escape
  for (size_t i = 0; i < n; ++i) {
    if (!needs_backslash(value[i])) continue;
    std::memcpy(out + at, value + run, i - run);
    at += i - run;
    out[at++] = '\\';
    run = i;
  }
  std::memcpy(out + at, value + run, n - run);
  at += n - run;
  out[at++] = '"';
  return at;
}

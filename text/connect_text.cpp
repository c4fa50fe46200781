// The text of a CONNECT command (text/connect_text.h).
#include "text/connect_text.h"

#include <cstring>

#include "text/connection_string.h"
#include "text/text.h"

namespace {

void skip_blanks(const char** p) {
  while (is_blank(**p)) ++*p;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The keyword and its "=" that start at p, read strictly (no blank before
// the "="): true with the field and the position after the "=".
bool keyword_at(const char* p, connect_field* field, const char** after) {
  const char* q = p;
  while (is_ascii_letter(*q)) ++q;
  if (*q != '=' || !connect_keyword(p, size_t(q - p), field)) return false;
  *after = q + 1;
  return true;
}

// The length of a STRING value: see connect_value_length.
size_t string_value_length(const char* value) {
  const char* p = value;
  while (*p != '\0') {
    if (*p == '{') {
      const char* after = past_braces(p);
      if (after != p) {
        p = after;
        continue;
      }
    }
    if (*p == ',') {
      const char* next = p + 1;
      skip_blanks(&next);
      connect_field field;
      const char* after;
      if (keyword_at(next, &field, &after)) break;
    }
    ++p;
  }
  while (p > value && is_blank(p[-1])) --p;
  return size_t(p - value);
}

}  // namespace

const char* connect_verb_end(const char* text) {
  const char* p = text;
  skip_blanks(&p);
  while (*p != '\0' && !is_blank(*p)) ++p;
  return p;
}

bool connect_keyword(const char* keyword, size_t n, connect_field* field) {
  static constexpr struct {
    const char* word;
    connect_field field;
  } keywords[] = {{"NAME", connect_field::name},
                  {"PASSWORD", connect_field::password},
                  {"SERVER", connect_field::server},
                  {"STRING", connect_field::string}};
  for (const auto& k : keywords) {
    size_t i = 0;
    while (i < n && k.word[i] != '\0' && ascii_upper(keyword[i]) == k.word[i]) ++i;
    if (i == n && k.word[i] == '\0') {
      *field = k.field;
      return true;
    }
  }
  return false;
}

size_t connect_value_length(const char* value, connect_field field) {
  if (field == connect_field::string) return string_value_length(value);
  const char* p = value;
  while (*p != '\0' && !is_blank(*p) && *p != ',') ++p;
  return size_t(p - value);
}

const char* read_connect_pairs(const char* text, void (*take)(const connect_pair& pair, void* context), void* context) {
  const char* p = connect_verb_end(text);
  skip_blanks(&p);
  while (*p != '\0') {
    const char* equals = std::strchr(p, '=');
    if (equals == nullptr) break;
    connect_field field;
    // The keyword is everything up to the "=", untrimmed.
    if (!connect_keyword(p, size_t(equals - p), &field)) break;
    const char* value = equals + 1;
    const size_t n = connect_value_length(value, field);
    take(connect_pair{p, size_t(equals - p), field, value, n}, context);
    p = value + n;
    skip_blanks(&p);
    if (*p != ',') break;  // the end, or text after the value
    ++p;
    skip_blanks(&p);
  }
  return p;
}

namespace {

struct secret_walk {
  void (*take)(const char* start, size_t n, void* context);
  void* context;
};

void take_whole_value(const secret_value& secret, void* context) {
  const secret_walk& w = *static_cast<const secret_walk*>(context);
  if (secret.whole_length > 0) w.take(secret.whole, secret.whole_length, w.context);
}

// A keyword read loosely at p: letters, blanks, "=", blanks.  True with the
// field and where its value starts.
bool loose_keyword_at(const char* p, connect_field* field, const char** value) {
  const char* q = p;
  while (is_ascii_letter(*q)) ++q;
  if (!connect_keyword(p, size_t(q - p), field)) return false;
  skip_blanks(&q);
  if (*q != '=') return false;
  ++q;
  skip_blanks(&q);
  *value = q;
  return true;
}

}  // namespace

void for_each_connect_secret(const char* text, void (*take)(const char* start, size_t n, void* context),
                             void* context) {
  secret_walk walk{take, context};
  const char* p = connect_verb_end(text);
  bool word_start = true;
  while (*p != '\0') {
    if (!word_start) {
      word_start = is_blank(*p) || *p == ',';
      ++p;
      continue;
    }
    connect_field field;
    const char* value;
    if (loose_keyword_at(p, &field, &value)) {
      const size_t n = connect_value_length(value, field);
      if (field == connect_field::password && n > 0) take(value, n, context);
      if (field == connect_field::string) for_each_secret_in(value, n, take_whole_value, &walk);
      // The value of NAME or SERVER holds no secret; the scan goes on after it.
      p = value + n;
      word_start = false;
      continue;
    }
    if (const size_t k = secret_keyword(p)) {
      // An attribute outside a STRING value: its value as a connection
      // string's, ended also by a blank, tab or comma when unbraced.
      const char* v = p + k;
      const char* end = v;
      if (*v == '{' && past_braces(v) != v) {
        end = past_braces(v);
      } else {
        while (*end != '\0' && *end != ';' && !is_blank(*end) && *end != ',') ++end;
      }
      if (end > v) take(v, size_t(end - v), context);
      p = end;
      word_start = false;
      continue;
    }
    word_start = is_blank(*p) || *p == ',';
    ++p;
  }
}

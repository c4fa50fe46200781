// Name patterns, matched by the shell on the names a listing reads: nothing
// of the pattern reaches the data source.
#include "pattern.h"

#include "display.h"

namespace shell {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the character at name[at]: a UTF-8 character whole, else one
// byte.
size_t character_at(std::string_view name, size_t at) {
  size_t n = utf8_length(name, at);
  return n == 0 ? 1 : n;
}

// Whether one step that is not * takes the character at name[at], and how
// many bytes it takes.
bool step_takes(const pattern_step& s, std::string_view name, size_t at, size_t& length) {
  length = 1;
  if (s.what == pattern_step::any_character) {
    length = character_at(name, at);
    return true;
  }
  return s.what == pattern_step::exact ? name[at] == s.c : lower(name[at]) == lower(s.c);
}

}  // namespace

bool read_pattern(std::string_view text, name_pattern& out, std::string& error) {
  out.clear();
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        out.push_back({pattern_step::exact, '"'});
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (quoted) {
      out.push_back({pattern_step::exact, c});
    } else if (c == '*') {
      out.push_back({pattern_step::any_text, 0});
    } else if (c == '?') {
      out.push_back({pattern_step::any_character, 0});
    } else if (c == '.') {
      error = "a pattern names objects of the schemas the listing shows, without SCHEMA.";
      return false;
    } else {
      out.push_back({pattern_step::folded, c});
    }
  }
  if (quoted) {
    error = "a pattern's double quote is not closed";
    return false;
  }
  return true;
}

// The usual matching of * patterns: on a mismatch only the last * takes one
// character more, so the work stays within pattern length times name
// length, whatever the pattern.
bool pattern_matches(const name_pattern& pattern, std::string_view name) {
  constexpr size_t none = static_cast<size_t>(-1);
  size_t p = 0, at = 0, star = none, resume = 0, length = 0;
  while (at < name.size()) {
    if (p < pattern.size() && pattern[p].what == pattern_step::any_text) {
      star = p++;
      resume = at;
    } else if (p < pattern.size() && step_takes(pattern[p], name, at, length)) {
      ++p;
      at += length;
    } else if (star != none) {
      p = star + 1;
      resume += character_at(name, resume);
      at = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p].what == pattern_step::any_text) ++p;
  return p == pattern.size();
}

}  // namespace shell

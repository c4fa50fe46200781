// What the shell reads in a command before it sends it, the way the library
// will read it: the markers (a ":" followed by digits, found everywhere,
// inside quotes and comments too) and the cursor clause.
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace shell {
namespace {

// Each marker of the text: its position, length and number (0 for a number
// too large for any count, which selects nothing).
struct marker {
  size_t at, length;
  unsigned long long number;
};

std::vector<marker> markers_of(std::string_view text) {
  std::vector<marker> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ':' || i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') continue;
    size_t j = i + 1;
    unsigned long long k = 0;
    bool huge = false;
    for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
      if (k > 1000000) huge = true;
      k = k * 10 + static_cast<unsigned>(text[j] - '0');
    }
    out.push_back(marker{i, j - i, huge ? 0 : k});
    i = j - 1;
  }
  return out;
}

}  // namespace

bool upper_equals(std::string_view text, size_t at, std::string_view word) {
  if (at > text.size() || word.size() > text.size() - at) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

std::vector<std::string> unset_markers(const session& s, std::string_view text) {
  std::vector<std::string> out;
  for (const marker& m : markers_of(text)) {
    if (m.number >= 1 && m.number <= s.inputs.size() && s.inputs[m.number - 1]) continue;
    std::string name(text.substr(m.at, m.length));
    bool seen = false;
    for (const auto& o : out) seen = seen || o == name;
    if (!seen) out.push_back(name);
  }
  return out;
}

size_t substituted_length(const session& s, std::string_view text) {
  size_t n = text.size();
  for (const marker& m : markers_of(text)) {
    n -= m.length;
    if (m.number >= 1 && m.number <= s.inputs.size() && s.inputs[m.number - 1])
      n += variable_text(s.inputs[m.number - 1]->bytes.data()).size();
  }
  return n;
}

std::string cursor_of(std::string_view text) {
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    size_t keyword = 0;
    if (upper_equals(text, i, "USING "))
      keyword = 6;
    else if (upper_equals(text, i, "OF "))
      keyword = 3;
    if (keyword == 0) continue;
    size_t j = i + keyword;
    while (j < text.size() && text[j] == ' ') ++j;
    size_t end = text.find(' ', j);
    return std::string(text.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j));
  }
  return "table_cursor";
}

}  // namespace shell

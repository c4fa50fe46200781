// Passwords kept out of the history: a CONNECT line is stored with each
// PASSWORD= and PWD= value masked.
#include <string>
#include <string_view>

#include "input.h"

namespace shell {
namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string mask_passwords(std::string_view line) {
  size_t verb = line.find_first_not_of(" \t");
  size_t after = verb == std::string_view::npos ? 0 : verb + 7;
  if (verb == std::string_view::npos || !upper_equals(line, verb, "CONNECT") ||
      (after < line.size() && line[after] != ' ' && line[after] != '\t'))
    return std::string(line);
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    bool at_word = i == 0 || !is_name_char(line[i - 1]);
    size_t keyword = 0;
    bool in_string = false;
    if (at_word && upper_equals(line, i, "PASSWORD=")) {
      keyword = 9;
    } else if (at_word && upper_equals(line, i, "PWD=")) {
      keyword = 4;
      in_string = true;
    }
    if (keyword == 0) {
      out += line[i++];
      continue;
    }
    out.append(line.substr(i, keyword));
    i += keyword;
    // A PASSWORD value ends where the library ends it, at a blank, a tab or
    // a comma; a PWD value in a connection string also at ';', or it is
    // enclosed in braces.
    if (in_string && i < line.size() && line[i] == '{') {
      size_t close = line.find('}', i);
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' && !(in_string && line[i] == ';'))
        ++i;
    }
    out += "***";
  }
  return out;
}

}  // namespace shell

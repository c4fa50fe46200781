// Name patterns of \dt, \dv, \di and \df (pattern.cpp), as psql reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One step of a pattern: a character compared exactly or without regard to
// ASCII letter case, any text, or any one character.
struct pattern_step {
  enum { exact, folded, any_text, any_character } what;
  char c = 0;
};
using name_pattern = std::vector<pattern_step>;

// Reads psql's pattern: * any text, ? any one character, a part in double
// quotes as written ("" a quote inside it, * and ? themselves); the rest
// compared without regard to letter case.  A "." outside quotes would name
// a schema, which the listings do not reach: refused, as is an open quote,
// with the reason in `error`.
bool read_pattern(std::string_view text, name_pattern& out, std::string& error);

// True when the whole name matches (a ? takes one UTF-8 character).
bool pattern_matches(const name_pattern& pattern, std::string_view name);

}  // namespace shell

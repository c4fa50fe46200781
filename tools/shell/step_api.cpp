// StepAPI=1 for SQLite.  The SQLite ODBC driver reads a whole result into
// memory when the statement executes, unless the connection string says
// StepAPI=1; then it steps through the rows as they are fetched.  A shell
// that shows a million rows should not hold them: it adds the setting to a
// connection string that names an SQLite driver and leaves it out, and
// leaves every other string as written (one that says StepAPI=0 keeps it).
#include "step_api.h"

#include "session.h"

namespace shell {
namespace {

// One attribute of a connection string: KEY=VALUE up to the ";" that ends
// it, a braced value ({...}, "}}" inside for one brace) read whole.
struct attribute {
  std::string_view key, value;
  size_t end;  // the position after its ";", or the string's end
};

attribute attribute_at(std::string_view text, size_t at) {
  attribute a;
  size_t equals = text.find_first_of("=;", at);
  if (equals == std::string_view::npos || text[equals] == ';') {
    a.key = text.substr(at, equals == std::string_view::npos ? std::string_view::npos : equals - at);
    a.end = equals == std::string_view::npos ? text.size() : equals + 1;
    return a;
  }
  a.key = text.substr(at, equals - at);
  size_t i = equals + 1;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '{') {
    for (++i; i < text.size(); ++i) {
      if (text[i] != '}') continue;
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      ++i;
      break;
    }
  }
  size_t semicolon = text.find(';', i);
  size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
  a.value = text.substr(equals + 1, end - equals - 1);
  a.end = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
  return a;
}

bool key_is(std::string_view key, std::string_view upper) {
  while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.remove_prefix(1);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  return key.size() == upper.size() && upper_equals(key, 0, upper);
}

}  // namespace

std::string_view step_api_suffix(std::string_view command) {
  size_t start = command.find_first_not_of(" \t");
  if (start == std::string_view::npos || !upper_equals(command, start, "CONNECT")) return {};
  size_t at = command.find_first_not_of(" \t", start + 7);
  if (at == std::string_view::npos || !upper_equals(command, at, "STRING=")) return {};
  std::string_view string = command.substr(at + 7);
  bool sqlite = false;
  for (size_t p = 0; p < string.size();) {
    attribute a = attribute_at(string, p);
    if (key_is(a.key, "STEPAPI")) return {};
    if (key_is(a.key, "DRIVER")) {
      sqlite = false;
      for (size_t c = 0; c + 6 <= a.value.size() && !sqlite; ++c) sqlite = upper_equals(a.value, c, "SQLITE");
    }
    p = a.end;
  }
  if (!sqlite) return {};
  size_t last = command.find_last_not_of(" \t");
  return command[last] == ';' ? "StepAPI=1" : ";StepAPI=1";
}

std::string with_step_api(std::string_view command) {
  std::string_view suffix = step_api_suffix(command);
  if (suffix.empty()) return std::string(command);
  return std::string(command.substr(0, command.find_last_not_of(" \t") + 1)) + std::string(suffix);
}

}  // namespace shell

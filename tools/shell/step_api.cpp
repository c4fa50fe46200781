// What the shell adds to a connection string that names a driver it knows.
//
// SQLite: the driver reads a whole result into memory when the statement
// executes, unless the connection string says StepAPI=1; then it steps
// through the rows as they are fetched.  A shell that shows a million rows
// should not hold them.
//
// PostgreSQL: psqlODBC describes a varchar without a length as
// VARCHAR(MaxVarcharSize), 255 unless set, and a text as
// LONGVARCHAR(MaxLongVarcharSize), 8190 unless set; the library sizes each
// column's buffer from that, so longer values would arrive cut.  With
// MaxVarcharSize=65535 and MaxLongVarcharSize=65536 every value up to the
// library's column limit (65535 bytes) arrives whole.
//
// A setting the string makes itself stays as written (StepAPI=0 keeps it),
// and every other string is left as it is.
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

bool holds(std::string_view value, std::string_view upper) {
  for (size_t c = 0; c + upper.size() <= value.size(); ++c)
    if (upper_equals(value, c, upper)) return true;
  return false;
}

}  // namespace

std::string added_attributes(std::string_view command) {
  size_t start = command.find_first_not_of(" \t");
  if (start == std::string_view::npos || !upper_equals(command, start, "CONNECT")) return {};
  size_t at = command.find_first_not_of(" \t", start + 7);
  if (at == std::string_view::npos || !upper_equals(command, at, "STRING=")) return {};
  std::string_view string = command.substr(at + 7);
  bool sqlite = false, postgresql = false;
  bool step_api = false, max_varchar = false, max_long_varchar = false;
  for (size_t p = 0; p < string.size();) {
    attribute a = attribute_at(string, p);
    step_api = step_api || key_is(a.key, "STEPAPI");
    max_varchar = max_varchar || key_is(a.key, "MAXVARCHARSIZE");
    max_long_varchar = max_long_varchar || key_is(a.key, "MAXLONGVARCHARSIZE");
    if (key_is(a.key, "DRIVER")) {
      sqlite = holds(a.value, "SQLITE");
      postgresql = holds(a.value, "POSTGRES") || holds(a.value, "PSQLODBC");
    }
    p = a.end;
  }
  std::string added;
  if (sqlite && !step_api) added += ";StepAPI=1";
  if (postgresql && !max_varchar) added += ";MaxVarcharSize=65535";
  if (postgresql && !max_long_varchar) added += ";MaxLongVarcharSize=65536";
  if (added.empty()) return added;
  size_t last = command.find_last_not_of(" \t");
  return command[last] == ';' ? added.substr(1) : added;
}

std::string with_added_attributes(std::string_view command) {
  std::string suffix = added_attributes(command);
  if (suffix.empty()) return std::string(command);
  return std::string(command.substr(0, command.find_last_not_of(" \t") + 1)) + std::string(suffix);
}

}  // namespace shell

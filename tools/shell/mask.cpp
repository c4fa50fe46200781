// Passwords kept out of the history: a CONNECT line is stored with each
// login secret masked, found by the library's own CONNECT and connection
// string rules (text/connect_text.h).
#include <string>
#include <string_view>

#include "input.h"
#include "text/connect_text.h"

namespace shell {
namespace {

struct masking {
  const char* line;
  std::string out;
  size_t copied = 0;  // characters of line already in out
};

void mask_span(const char* start, size_t n, void* context) {
  masking& m = *static_cast<masking*>(context);
  const size_t at = size_t(start - m.line);
  m.out.append(m.line + m.copied, at - m.copied);
  m.out += "***";
  m.copied = at + n;
}

}  // namespace

std::string mask_passwords(std::string_view line) {
  size_t verb = line.find_first_not_of(" \t");
  size_t after = verb == std::string_view::npos ? 0 : verb + 7;
  if (verb == std::string_view::npos || !upper_equals(line, verb, "CONNECT") ||
      (after < line.size() && line[after] != ' ' && line[after] != '\t'))
    return std::string(line);
  // The rules read NUL-terminated text: what follows a NUL is not kept.
  std::string text(line);
  const bool cut = text.find('\0') != std::string::npos;
  if (cut) text.resize(text.find('\0'));
  masking m{text.c_str(), {}};
  for_each_connect_secret(text.c_str(), mask_span, &m);
  m.out.append(text, m.copied);
  if (cut) m.out += "***";
  return m.out;
}

}  // namespace shell

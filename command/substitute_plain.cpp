// The plain twin of substitute_markers (substitute.cpp): the command read
// one character per step, each marker handed to substitute_one, with the
// limit tested after every step.  Built into the tests only (tests/unit):
// the differential test holds the tuned substitution equal to this one.
#include <cstring>

#include "command/interpreter.h"
#include "text/markers.h"

namespace {
char plain_buffer[command_capacity + 1];
}  // namespace

int substitute_markers_plain(char* command, unsigned char* const* inputs, sql_dialect d) {
  long count = 0;
  while (inputs[count] != nullptr) ++count;
  constexpr size_t limit = command_capacity;  // neither side may reach it
  const size_t length = strnlen(command, limit);
  marker_scan scan{command, length};
  int backslash_escapes = -1;
  size_t i = 0, n = 0;
  marker m;
  bool more = scan.next_plain(&m);
  while (command[i] != '\0') {
    if (more && i == m.at) {
      const long next = substitute_one(m, command, inputs, count, d, &backslash_escapes, plain_buffer, n);
      if (next < 0) return static_cast<int>(next);
      n = static_cast<size_t>(next);
      i += m.length;
      more = scan.next_plain(&m);
    } else {
      plain_buffer[n++] = command[i++];
    }
    if (i >= limit || n >= limit) return -1;
  }
  plain_buffer[n] = '\0';
  std::memcpy(command, plain_buffer, n + 1);
  return static_cast<int>(n);
}

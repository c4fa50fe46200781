// The plain twin of substitute_markers (substitute.cpp): the command read
// one character per step, every marker :digits replaced by the text of its
// input when it names one and dropped when not, with the limit tested after
// every step.  Built into the tests only (tests/unit): the differential test
// holds the tuned substitution equal to this one.
#include <cstring>

#include "command/interpreter.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

namespace {
char plain_buffer[command_capacity + 1];
}  // namespace

int substitute_markers_plain(char* command, unsigned char* const* inputs) {
  long count = 0;
  while (inputs[count] != nullptr) ++count;
  constexpr int limit = command_capacity;  // neither side may reach it
  size_t i = 0, n = 0;
  while (command[i] != '\0') {
    if (command[i] == ':' && is_digit(command[i + 1])) {
      ++i;
      long k = 0;
      for (; is_digit(command[i]); ++i)
        if (k <= count) k = k * 10 + (command[i] - '0');
      if (k >= 1 && k <= count) {
        if (hostvar_to_text(inputs[k - 1], plain_buffer + n, limit - 1 - int(n)) != 0) return -1;
        n += std::strlen(plain_buffer + n);
      }
    } else {
      plain_buffer[n++] = command[i++];
    }
    if (i >= size_t(limit) || n >= size_t(limit)) return -1;
  }
  plain_buffer[n] = '\0';
  std::memcpy(command, plain_buffer, n + 1);
  return int(n);
}

// Numbered markers :1, :2, ... replaced by the texts of the input variables.
#include <cassert>
#include <cstring>

#include "command/interpreter.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

namespace {
// The built text, at most command_capacity - 1 characters and a terminator.
char substitution_buffer[command_capacity];
}  // namespace

int substitute_markers(char* command, unsigned char* const* inputs) {
  long count = 0;
  while (inputs[count] != nullptr) ++count;

  constexpr int limit = command_capacity;  // neither side may reach it

  // A text that reaches the limit fails whatever it holds, and one without
  // markers (most FETCH commands) comes out as it went in: no copy.
  const size_t length = strnlen(command, limit);
  if (length >= size_t(limit)) return -1;
  const char* marker = static_cast<const char*>(std::memchr(command, ':', length));
  while (marker != nullptr && !(marker[1] >= '0' && marker[1] <= '9'))
    marker = static_cast<const char*>(std::memchr(marker + 1, ':', length - size_t(marker + 1 - command)));
  if (marker == nullptr) return static_cast<int>(length);

  int i = 0, n = 0;
  while (command[i] != '\0') {
    if (command[i] == ':' && command[i + 1] >= '0' && command[i + 1] <= '9') {
      ++i;
      // Markers beyond any possible count are simply out of range; saturate
      // rather than overflow.
      long k = 0;
      while (command[i] >= '0' && command[i] <= '9') {
        if (k <= count) k = k * 10 + (command[i] - '0');
        ++i;
        if (i >= limit) return -1;
      }
      if (k >= 1 && k <= count) {
        if (hostvar_to_text(inputs[k - 1], substitution_buffer + n, limit - 1 - n) != 0) return -1;
        n += static_cast<int>(std::strlen(substitution_buffer + n));
      }
    } else {
      substitution_buffer[n++] = command[i++];
    }
    if (i >= limit || n >= limit) return -1;
  }
  assert(n < limit);
  substitution_buffer[n] = '\0';
  std::memcpy(command, substitution_buffer, static_cast<size_t>(n) + 1);
  return n;
}

// Clears what a substitution left behind; CONNECT calls it so that no
// password stays in module storage.
void wipe_substitution_buffer() { secure_wipe(substitution_buffer, sizeof substitution_buffer); }

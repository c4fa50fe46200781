// Numbered markers :1, :2, ... replaced by the texts of the input variables.
#include <cassert>
#include <cstring>

#include "command/interpreter.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

namespace {
// The built text, at most command_capacity - 1 characters and a terminator.
char substitution_buffer[command_capacity];

// The first ':' in p..end that a digit follows, null when there is none;
// end[0] is the text's terminator, so a ':' at the very end has none.
const char* next_marker(const char* p, const char* end) {
  const char* marker = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
  while (marker != nullptr && !is_digit(marker[1]))
    marker = static_cast<const char*>(std::memchr(marker + 1, ':', static_cast<size_t>(end - marker - 1)));
  return marker;
}
}  // namespace

// Tuned against substitute_markers_plain (substitute_plain.cpp): a command
// without markers is left where it is, and the spans between markers are
// copied whole.  Differential case SubstitutionMatchesThePlainWay.

int substitute_markers(char* command, unsigned char* const* inputs) {
  long count = 0;
  while (inputs[count] != nullptr) ++count;

  constexpr int limit = command_capacity;  // neither side may reach it

  // A text that reaches the limit fails whatever it holds, and one without
  // markers (most FETCH commands) comes out as it went in: no copy.
  const size_t length = strnlen(command, limit);
  if (length >= size_t(limit)) return -1;
  const char* const end = command + length;
  const char* marker = next_marker(command, end);
  if (marker == nullptr) return static_cast<int>(length);

  // The spans between markers are copied whole; a ':' not followed by a
  // digit is part of its span.
  const char* p = command;
  size_t n = 0;
  while (marker != nullptr) {
    const size_t span = static_cast<size_t>(marker - p);
    if (n + span >= size_t(limit)) return -1;
    std::memcpy(substitution_buffer + n, p, span);
    n += span;
    p = marker + 1;
    // Markers beyond any possible count are simply out of range; saturate
    // rather than overflow.
    long k = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
      if (k <= count) k = k * 10 + (*p - '0');
    if (k >= 1 && k <= count) {
      if (hostvar_to_text(inputs[k - 1], substitution_buffer + n, limit - 1 - static_cast<int>(n)) != 0) return -1;
      n += std::strlen(substitution_buffer + n);
    }
    marker = next_marker(p, end);
  }
  const size_t rest = static_cast<size_t>(end - p);
  if (rest > 0 && n + rest >= size_t(limit)) return -1;
  std::memcpy(substitution_buffer + n, p, rest);
  n += rest;
  assert(n < size_t(limit));
  substitution_buffer[n] = '\0';
  std::memcpy(command, substitution_buffer, n + 1);
  return static_cast<int>(n);
}

// Clears what a substitution left behind; CONNECT calls it so that no
// password stays in module storage.
void wipe_substitution_buffer() { secure_wipe(substitution_buffer, sizeof substitution_buffer); }

// Numbered markers :k, :'k' and :"k" replaced by the texts of the input
// variables (where a marker stands: text/markers.h).
#include <cassert>
#include <cstring>

#include "command/interpreter.h"
#include "hostvar/hostvar.h"
#include "text/markers.h"
#include "text/text.h"

namespace {
// The built text, at most command_capacity - 1 characters and a terminator.
char substitution_buffer[command_capacity];
// A value on its way to becoming a literal or a quoted name.
char value_buffer[command_capacity];
}  // namespace

long substitute_one(const marker& m, const char* command, unsigned char* const* inputs, long count, sql_dialect d,
                    int* backslash_escapes, char* out, size_t n) {
  constexpr size_t limit = command_capacity;  // the text built may not reach it
  if (m.number < 1 || m.number > static_cast<unsigned long>(count)) {
    // Selects no variable: stays as written.
    if (n + m.length >= limit) return -1;
    std::memcpy(out + n, command + m.at, m.length);
    return static_cast<long>(n + m.length);
  }
  const unsigned char* v = inputs[m.number - 1];
  const int32_t room = static_cast<int32_t>(limit - 1 - n);
  if (m.form == marker_form::text) {
    if (hostvar_to_text(v, out + n, room) != 0) return -1;
    return static_cast<long>(n + std::strlen(out + n));
  }
  if (m.form == marker_form::literal && hostvar_has_no_value(v)) {
    if (n + 4 >= limit) return -1;
    std::memcpy(out + n, "NULL", 4);
    return static_cast<long>(n + 4);
  }
  if (hostvar_to_text(v, value_buffer, room) != 0) return -1;
  const size_t length = std::strlen(value_buffer);
  long written;
  if (m.form == marker_form::name) {
    written = write_name(value_buffer, length, name_quote(d), out + n, size_t(room));
  } else {
    const bool backslash = std::memchr(value_buffer, '\\', length) != nullptr;
    if (backslash && d == sql_dialect::mariadb && *backslash_escapes < 0) {
      *backslash_escapes = source_reads_backslash_escapes();
      if (*backslash_escapes < 0) return substitution_source_unread;
    }
    written = write_literal(value_buffer, length, literal_style_for(d, backslash, *backslash_escapes > 0), out + n,
                            size_t(room));
  }
  return written < 0 ? -1 : static_cast<long>(n + size_t(written));
}

// Tuned against substitute_markers_plain (substitute_plain.cpp): a command
// without markers is left where it is, and the spans between markers are
// copied whole.  Differential case SubstitutionMatchesThePlainWay.
int substitute_markers(char* command, unsigned char* const* inputs, sql_dialect d, int* mode) {
  long count = 0;
  while (inputs[count] != nullptr) ++count;

  constexpr size_t limit = command_capacity;  // neither side may reach it

  // A text that reaches the limit fails whatever it holds, and one without
  // markers (most FETCH commands) comes out as it went in: no copy.
  const size_t length = strnlen(command, limit);
  if (length >= limit) return -1;
  marker_scan scan{command, length};
  marker m;
  if (!scan.next(&m)) return static_cast<int>(length);

  int backslash_escapes = -1;  // not asked yet
  size_t p = 0, n = 0;
  do {
    const size_t span = m.at - p;
    if (n + span >= limit) return -1;
    std::memcpy(substitution_buffer + n, command + p, span);
    n += span;
    const long next = substitute_one(m, command, inputs, count, d, &backslash_escapes, substitution_buffer, n);
    if (mode != nullptr) *mode = backslash_escapes;
    if (next < 0) return static_cast<int>(next);
    n = static_cast<size_t>(next);
    p = m.at + m.length;
  } while (scan.next(&m));
  const size_t rest = length - p;
  if (rest > 0 && n + rest >= limit) return -1;
  std::memcpy(substitution_buffer + n, command + p, rest);
  n += rest;
  assert(n < limit);
  substitution_buffer[n] = '\0';
  std::memcpy(command, substitution_buffer, n + 1);
  return static_cast<int>(n);
}

// Clears what a substitution left behind; CONNECT calls it so that no
// password stays in module storage.
void wipe_substitution_buffer() {
  secure_wipe(substitution_buffer, sizeof substitution_buffer);
  secure_wipe(value_buffer, sizeof value_buffer);
}

// The replay of a FETCH repeated word for word: the loop of FETCH NEXT
// USING C1 that reads a result set runs cursor_fetch again without the
// preparation of its command.
//
// What must hold for a replay to come out as the command prepared afresh:
//   - Only a FETCH that preparation and its handler accepted, and that moves
//     the cursor, is remembered: never one that was refused, never FETCH
//     NAMES (which moves nothing and is always prepared in full).
//   - Its text holds no marker and is read from the command variable as it
//     stands (a character kind, a numeric or a literal): what preparation
//     made of it depends on nothing but those bytes, the names in the cursor
//     table and the connection.
//   - A replay needs the same bytes, a connection, and the remembered slot
//     still holding the remembered name.  Names in the table are unique, so
//     the lookup of preparation would find that very slot and claim nothing.
//     That test is the whole invalidation: CLOSE and a reset empty the name,
//     a claim elsewhere changes no answer of the lookup, DISCONNECT clears
//     the connection, and a SELECT that opens the cursor again leaves its
//     slot where it was, for cursor_fetch to read as it finds it.
//   - A replay does what preparation and the handler would leave behind: no
//     local message, the cursor name and clause flag of the command, and
//     cursor_fetch with the same slot, direction and count.  The command
//     buffer and the working copy are not rewritten: nothing reads them
//     between calls.
//   - A traced replay tells the trace the command as preparation left it, so
//     the trace shows the same line whichever path ran.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "command/interpreter.h"
#include "hostvar/hostvar.h"
#include "text/bytes.h"

namespace fetch_replay {

// Longer commands are always prepared in full.
constexpr size_t text_max = 64;

struct remembered_fetch {
  bool valid;
  // The command variable's text, and the text as preparation left it (the
  // cursor clause taken out): no longer than the first.
  char text[text_max];
  size_t length;
  char prepared[text_max + 1];
  int slot;
  char name[cursor_name_max + 1];  // zeros after the name, to the end
  int clause;
  fetch_direction direction;
  int32_t count;
};

extern remembered_fetch remembered;

// The remembered FETCH when command repeats it and its cursor is still
// where it was, else null: the command must be prepared in full.  Changes
// nothing.
inline const remembered_fetch* find(const unsigned char* command) {
  if (!remembered.valid || !connected_flag) return nullptr;
  const char* text;
  size_t length;
  if (!hostvar_text_view(command, &text, &length) || length != remembered.length ||
      !bytes::same_bytes(text, remembered.text, length))
    return nullptr;
  assert(remembered.slot >= 0 && remembered.slot < max_cursors);
  // Both names are zero to the end of their arrays: one fixed-size compare.
  if (std::memcmp(cursor_table[remembered.slot].name, remembered.name, sizeof remembered.name) != 0) return nullptr;
  return &remembered;
}

// Runs the remembered FETCH r that find returned: the command's result.
inline int replay(const remembered_fetch& r, unsigned char* const* outputs) {
  clear_local_message();
  // The whole array, zeros after the name: a fixed-size move the compiler
  // makes inline, where the name's own length would call the library's.
  static_assert(sizeof cursor_name_buffer == sizeof r.name);
  std::memcpy(cursor_name_buffer, r.name, sizeof r.name);
  cursor_clause_flag = r.clause;
  const int result = cursor_fetch(r.slot, r.direction, r.count, outputs);
  // Every ODBC return code is SQL_INVALID_HANDLE (-2) or more; the
  // library's own results of a fetch lie below.
  return result >= SQL_INVALID_HANDLE ? result : fetch_result(result, r.slot);
}

// Notes a FETCH that the handler accepted as prepared in full (c as the
// handler received it), to be replayed when its text comes again; one that
// cannot be replayed is forgotten instead.
void remember(const prepared_command& c, fetch_direction direction, int32_t count);

// Nothing to replay: the library as it loads.
void forget();

}  // namespace fetch_replay

// What the replay of a repeated FETCH remembers (command/fetch_replay.h).
#include "command/fetch_replay.h"

#include "text/text.h"

namespace fetch_replay {

remembered_fetch remembered;

namespace {
bool has_marker(const char* text, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i)
    if (text[i] == ':' && is_digit(text[i + 1])) return true;
  return false;
}
}  // namespace

void remember(const prepared_command& c, fetch_direction direction, int32_t count) {
  const char* text;
  size_t length;
  remembered.valid = hostvar_text_view(c.command, &text, &length) && length <= text_max && !has_marker(text, length);
  if (!remembered.valid) return;
  // Without markers the prepared text is the command with its clause taken
  // out, never longer.
  const size_t prepared_length = std::strlen(c.text);
  assert(prepared_length <= length);
  std::memcpy(remembered.text, text, length);
  remembered.length = length;
  std::memcpy(remembered.prepared, c.text, prepared_length + 1);
  remembered.slot = c.slot;
  // Zeros to the end, as the table keeps its names.
  std::memset(remembered.name, 0, sizeof remembered.name);
  std::memcpy(remembered.name, c.cursor_name, strnlen(c.cursor_name, cursor_name_max));
  remembered.clause = c.has_clause ? 1 : 0;
  remembered.direction = direction;
  remembered.count = count;
}

void forget() { remembered.valid = false; }

}  // namespace fetch_replay

// The plain twin of extract_cursor_clause (cursor_clause.cpp): every
// character looked at in turn, the quoted parts followed one character at a
// time.  Built into the tests only (tests/unit): the differential test holds
// the tuned scan equal to this one.
#include <cstring>

#include "command/cursor_clause.h"
#include "command/interpreter.h"

int extract_cursor_clause_plain(char* command, char* name) {
  const size_t length = std::strlen(command);
  char closer = 0;  // while inside a quoted part: the character that ends it
  for (size_t i = 0; i < length; ++i) {
    if (closer != 0) {
      if (command[i] == closer) closer = 0;
      continue;
    }
    closer = clause::closer_of(command[i]);
    if (closer != 0) continue;
    if (const size_t j = clause::name_at(command, i)) return clause::take(command, length, i, j, name);
  }
  std::memcpy(name, clause::default_name, sizeof clause::default_name);
  return 0;
}

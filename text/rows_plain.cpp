// The plain twin of returning_word_end (text/rows.cpp), every character
// looked at in turn.  Built into the tests only: the differential test holds
// the tuned scan equal to this one.
#include "text/rows.h"

size_t returning_word_end_plain(const char* text, size_t length, sql_dialect d) {
  for (size_t i = 0; i < length;) {
    const size_t after = skip_hidden(text, i, length, d);
    if (after != i) {
      i = after;
      continue;
    }
    if (const size_t end = returning_detail::word_end_at(text, length, i)) return end;
    ++i;
  }
  return 0;
}

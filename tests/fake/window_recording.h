// The windowing layer of the unit tests: it changes nothing on screen and
// counts what the library asks of it, so that tests can see where the wait
// cursor is shown and that every showing is taken down again.
#pragma once

#include <sql.h>

namespace window_recording {

struct counts {
  int showings = 0;       // wait_cursor_show calls
  int restorations = 0;   // wait_cursor_restore calls
  int depth = 0;          // showings not yet taken down
  int deepest = 0;        // the largest depth seen: more than 1 means nesting
  int unmatched = 0;      // restorations with nothing showing
};

// Counters back to zero; the dialog owner back to null.
void reset();
const counts& current();
// The window dialog_owner() names from now on.
void set_dialog_owner(SQLHWND window);

}  // namespace window_recording

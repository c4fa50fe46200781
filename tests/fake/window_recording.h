// The windowing layer of the unit tests: it changes nothing on screen and
// counts what the library asks of it, so that tests can see where the wait
// cursor is shown and that every showing is taken down again.  The owner
// window and the completion it names are set by the test: by default those
// of a host without a window system (no owner, SQL_DRIVER_NOPROMPT).
#pragma once

#include <sql.h>

namespace window_recording {

struct counts {
  int showings = 0;      // wait_cursor_show calls
  int restorations = 0;  // wait_cursor_restore calls
  int depth = 0;         // showings not yet taken down
  int deepest = 0;       // the largest depth seen: more than 1 means nesting
  int unmatched = 0;     // restorations with nothing showing
};

// Counters back to zero; no dialog owner, SQL_DRIVER_NOPROMPT.
void reset();
const counts& current();
// The window dialog_owner() names from now on.
void set_dialog_owner(SQLHWND window);
// The completion dialog_completion() gives from now on.
void set_dialog_completion(SQLUSMALLINT completion);

}  // namespace window_recording

// Windowing operations for the unit tests: counted, with no effect.
#include "window_recording.h"

#include <sqlext.h>

#include "datasource/window.h"

namespace window_recording {
namespace {
counts state;
SQLHWND owner = nullptr;
SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT;
}  // namespace

void reset() {
  state = counts{};
  owner = nullptr;
  completion = SQL_DRIVER_NOPROMPT;
}

// The reference is to the live counters, so later calls and reset() change what a caller holds;
// copy it to compare before and after.
const counts& current() { return state; }

void set_dialog_owner(SQLHWND window) { owner = window; }

void set_dialog_completion(SQLUSMALLINT c) { completion = c; }

}  // namespace window_recording

void wait_cursor_show() {
  window_recording::counts& c = window_recording::state;
  ++c.showings;
  // Raised before the comparison, so two showings in a row leave deepest at 2.
  if (++c.depth > c.deepest) c.deepest = c.depth;
}

void wait_cursor_restore() {
  window_recording::counts& c = window_recording::state;
  ++c.restorations;
  // A restoration with nothing showing leaves depth at 0, never negative.
  if (c.depth == 0)
    ++c.unmatched;
  else
    --c.depth;
}

SQLHWND dialog_owner() { return window_recording::owner; }

SQLUSMALLINT dialog_completion() { return window_recording::completion; }

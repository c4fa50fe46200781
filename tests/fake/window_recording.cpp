// Windowing operations for the unit tests: counted, with no effect.
#include "window_recording.h"

#include "datasource/window.h"

namespace window_recording {
namespace {
counts state;
SQLHWND owner = nullptr;
}  // namespace

void reset() {
  state = counts{};
  owner = nullptr;
}

const counts& current() { return state; }

void set_dialog_owner(SQLHWND window) { owner = window; }

}  // namespace window_recording

void wait_cursor_show() {
  window_recording::counts& c = window_recording::state;
  ++c.showings;
  if (++c.depth > c.deepest) c.deepest = c.depth;
}

void wait_cursor_restore() {
  window_recording::counts& c = window_recording::state;
  ++c.restorations;
  if (c.depth == 0)
    ++c.unmatched;
  else
    --c.depth;
}

SQLHWND dialog_owner() { return window_recording::owner; }

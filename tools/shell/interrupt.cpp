// Ctrl-C.  The library's calls are synchronous and cannot be cancelled from
// outside, so the handler only records the signal: a \fetchall or a script
// looks at it between rows and between lines and stops there, leaving the
// cursor where it was.  A single long call into the library (one slow FETCH,
// a long statement) runs to its end first.
#include <csignal>

#include "session.h"

namespace shell {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

}  // namespace

void catch_interrupts(bool restart) {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(SIGINT, &action, nullptr);
}

bool interrupt_requested() { return interrupted != 0; }

void clear_interrupt() { interrupted = 0; }

}  // namespace shell

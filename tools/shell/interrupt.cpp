// Ctrl-C.  The handler does only what is safe in a signal handler: it
// records the signal and writes one byte to a pipe.  The main thread looks
// at the record between rows of a \fetchall and between commands of a
// script, and stops there, leaving the cursor where it was.  The pipe is
// for a thread of the shell that waits on it while the main thread is
// inside the library, so that a running statement can be acted on from
// outside the call; until the library offers a way to cancel one, a single
// long call (a slow statement, a FETCH that waits for the server) runs to
// its end first.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "session.h"

namespace shell {
namespace {

volatile std::sig_atomic_t interrupted = 0;
int wakeup[2] = {-1, -1};

void on_interrupt(int) {
  int saved = errno;
  interrupted = 1;
  // Non-blocking: with nobody reading, a full pipe drops the byte.
  if (wakeup[1] >= 0) {
    char byte = 1;
    if (write(wakeup[1], &byte, 1) < 0) {
    }
  }
  errno = saved;
}

}  // namespace

void catch_interrupts(bool restart) {
  if (wakeup[0] < 0 && pipe2(wakeup, O_CLOEXEC | O_NONBLOCK) != 0) wakeup[0] = wakeup[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(SIGINT, &action, nullptr);
}

bool interrupt_requested() { return interrupted != 0; }

void clear_interrupt() {
  interrupted = 0;
  // Bytes of earlier Ctrl-Cs are of no more use to a waiting thread.
  char bytes[64];
  if (wakeup[0] >= 0)
    while (read(wakeup[0], bytes, sizeof bytes) > 0) {
    }
}

int interrupt_wakeup_fd() { return wakeup[0]; }

}  // namespace shell

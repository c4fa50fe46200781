// Ctrl-C.  The handler does only what is safe in a signal handler: it
// records the signal and writes one byte to a pipe.  The main thread looks
// at the record between rows of a \fetchall and between commands of a
// script, and stops there, leaving the cursor where it was.
//
// A statement that the data source is running is cancelled from a thread
// of the shell's own, the cancel thread: it waits on the pipe and, while
// the main thread is inside a cancellable call, asks the library to cancel
// it with zoltsqli.  The library cancels only the execution of a statement
// (a SELECT's or one run directly), never a FETCH: a Ctrl-C that finds no
// statement executing is tried again every cancel_retry until the call
// ends, since the call may be just about to execute its statement.
// zoltsqli is never called in the handler: drivers ignore a cancel sent
// from a handler on the executing thread, or deadlock in it.
//
// A data source that does not answer (a stopped server) leaves a cancel
// pending for ever: the third Ctrl-C within one call ends the shell at once
// with status 130, the second one saying so, rather than leaving the
// terminal stuck.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "interrupt.h"
#include "render.h"
#include "zoltsql.h"

namespace shell {
namespace {

constexpr int cancel_retry_ms = 20;

volatile std::sig_atomic_t interrupted = 0;
int wakeup[2] = {-1, -1};

// Ctrl-Cs within the cancellable call that runs; the handler alone counts
// them, the call starts them again from 0.
constexpr int presses_to_quit = 3;
volatile std::sig_atomic_t presses_in_call = 0;

// Which call the main thread is inside, if a cancellable one, in one word
// that the handler and the cancel thread read without a lock: the call's
// serial times two (0: no call), plus `held` while the cancel thread sends
// and announces a cancel for that call, or the handler ends the shell in
// it.  Whoever sets `held` (a compare-and-swap on the running call's word)
// may write the rows gathered for output; the main thread cannot leave the
// call (and go on to print, or to the next command) until it is cleared.
constexpr unsigned long held = 1;
std::atomic<unsigned long> call_state{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free);
unsigned long call_serial = 0;  // the main thread's alone

void say(const char* text, size_t n) {
  if (write(STDERR_FILENO, text, n) < 0) {
  }
}

void on_interrupt(int) {
  int saved = errno;
  interrupted = 1;
  unsigned long state = call_state.load();
  if (state != 0) {
    presses_in_call = presses_in_call + 1;
    if (presses_in_call == presses_to_quit - 1) {
      static const char again[] = "zoltsql: the data source has not answered yet; Ctrl-C once more ends the shell\n";
      say(again, sizeof again - 1);
    } else if (presses_in_call >= presses_to_quit) {
      // The rows gathered before the call go out first, unless the cancel
      // thread holds the call (it writes them itself).
      state &= ~held;
      if (call_state.compare_exchange_strong(state, state | held)) write_rows_now();
      static const char bye[] = "zoltsql: the data source does not answer the cancel: ending the shell\n";
      say(bye, sizeof bye - 1);
      _exit(exit_interrupted);
    }
  }
  // Non-blocking: with nobody reading, a full pipe drops the byte.
  if (wakeup[1] >= 0) {
    char byte = 1;
    if (write(wakeup[1], &byte, 1) < 0) {
    }
  }
  errno = saved;
}

bool drain(int fd) {
  char bytes[64];
  bool any = false;
  while (read(fd, bytes, sizeof bytes) > 0) any = true;
  return any;
}

void cancel_loop(int fd) {
  bool pending = false;        // a Ctrl-C not yet turned into a cancel
  unsigned long for_call = 0;  // the call it was meant for (its state word)
  while (true) {
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, pending ? cancel_retry_ms : -1);
    if (n < 0 && errno != EINTR) return;
    bool woken = n > 0 && drain(fd);
    if (woken) {
      for_call = call_state.load() & ~held;
      pending = for_call != 0;
    }
    // A Ctrl-C between calls is the main thread's to act on; a call that
    // ended took its Ctrl-C with it.
    unsigned long expected = for_call;
    if (!pending || !call_state.compare_exchange_strong(expected, for_call | held)) {
      pending = false;
      continue;
    }
    if (zoltsqli() == ZOLTSQL_SUCCESS) {
      flush_rows();
      std::fflush(stdout);
      std::fputs("Cancel request sent\n", stderr);
      std::fflush(stderr);
      pending = false;
    }
    call_state.store(for_call);
    call_state.notify_all();
  }
}

void start_cancel_thread() {
  // The thread never takes SIGINT: delivered there, it would not interrupt
  // the main thread's read at the prompt.
  sigset_t block, saved;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &saved);
  std::thread(cancel_loop, wakeup[0]).detach();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

void catch_interrupts(bool restart) {
  if (wakeup[0] < 0) {
    if (pipe2(wakeup, O_CLOEXEC | O_NONBLOCK) != 0) {
      wakeup[0] = wakeup[1] = -1;
    } else {
      start_cancel_thread();
    }
  }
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
  if (wakeup[0] >= 0) drain(wakeup[0]);
}

int interrupt_wakeup_fd() { return wakeup[0]; }

namespace {

// Made around one call of the main thread into the library: a store and a
// compare-and-swap, no lock, when no Ctrl-C comes.
class cancellable_call {
 public:
  cancellable_call() : state_((++call_serial) * 2) {
    presses_in_call = 0;
    // A plain store: nobody else writes the word while it is 0, and the
    // compare-and-swap at the end of the call settles any race with a
    // cancel.
    call_state.store(state_, std::memory_order_release);
  }
  ~cancellable_call() {
    unsigned long expected = state_;
    // Held: a cancel for this call is being sent; it is over when the word
    // is the call's own again.
    while (!call_state.compare_exchange_strong(expected, 0)) {
      call_state.wait(expected);
      expected = state_;
    }
  }
  cancellable_call(const cancellable_call&) = delete;
  cancellable_call& operator=(const cancellable_call&) = delete;

 private:
  const unsigned long state_;
};

}  // namespace

int call_zoltsqlx(unsigned char* command, unsigned char** inputs, unsigned char** outputs) {
  cancellable_call call;
  return zoltsqlx(command, inputs, outputs);
}

void call_zoltsqlc() {
  cancellable_call call;
  zoltsqlc();
}

}  // namespace shell

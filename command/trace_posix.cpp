// The command trace's sink, clocks and environment on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "command/trace_platform.h"

namespace {
int sink = -1;
bool sink_owned;
bool sink_is_pipe;
bool sink_is_socket;
}  // namespace

// Every descriptor the trace writes to through write() is its own and
// non-blocking: a FIFO without a reader fails to open (ENXIO) instead of
// waiting for one, and a full pipe refuses a write instead of holding the
// call.  A FIFO or pipe on stderr is opened again for the trace alone, so
// that the host's own descriptor keeps its mode; a socket on stderr is
// written with send(), which can refuse to wait without changing the
// descriptor.
bool trace_sink_open(const char* destination) {
  int fd;
  if (std::strcmp(destination, "stderr") == 0) {
    fd = STDERR_FILENO;
    sink_owned = false;
  } else {
    fd = open(destination, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    sink_owned = true;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (sink_owned) close(fd);
    return false;
  }
  sink_is_pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  sink_is_socket = S_ISSOCK(st.st_mode);
  if (!sink_owned && S_ISFIFO(st.st_mode)) {
    fd = open("/proc/self/fd/2", O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    sink_owned = true;
  }
  sink = fd;
  return true;
}

void trace_sink_close() {
  if (sink_owned && sink >= 0) close(sink);
  sink = -1;
  sink_owned = false;
}

// Writes what the sink takes at once: one write for the whole line, the rest
// after a short write while the pipe keeps taking it, never waiting.
// Returns the number of bytes written.  A reader that went away must not end
// the host with SIGPIPE: the signal is blocked around the write and one it
// raised is taken back.  Errors change nothing else, and errno is left as it
// was.
size_t trace_sink_write(const char* text, size_t n) {
  const size_t whole = n;
  int saved_errno = errno;
  sigset_t pipe_signal, previous;
  bool guard = sink_is_pipe;
  bool was_pending = false;
  if (guard) {
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigset_t pending;
    sigpending(&pending);
    was_pending = sigismember(&pending, SIGPIPE) == 1;
  }
  while (n > 0) {
    ssize_t w = sink_is_socket ? send(sink, text, n, MSG_DONTWAIT | MSG_NOSIGNAL) : write(sink, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    text += w;
    n -= size_t(w);
  }
  if (guard) {
    if (errno == EPIPE && !was_pending) {
      const struct timespec no_wait = {0, 0};
      sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  errno = saved_errno;
  return whole - n;
}

uint64_t trace_unix_microseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

uint64_t trace_monotonic_microseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

const char* trace_destination(char*, size_t) { return std::getenv("ZOLTSQL_TRACE"); }

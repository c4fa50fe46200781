// The library's locks on POSIX systems, the cancel's thread and bounded
// wait, and the fork handler that gives a child fresh locks.
#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>

#include "datasource/cancel.h"
#include "datasource/lock.h"

namespace {

std::mutex locks[lock_count];
// A plain condition variable, which no destructor ends at exit while a
// delivering thread, never joined, may still have touched it.
pthread_cond_t cancel_woken = PTHREAD_COND_INITIALIZER;

std::mutex& cancel_mutex() { return locks[static_cast<int>(lock_id::cancel)]; }

// A child forked while another thread was inside a call inherits locks held
// by a thread that does not exist in the child: its first call would wait
// forever.  The child starts with every lock fresh, and executes nothing: a
// cancel there finds no statement rather than one of the parent's.  What
// the parent's call left half done (the connection, the cursors, the
// buffers) is the parent's: a child must not use that connection.
void after_fork_in_child() {
  for (std::mutex& m : locks) new (&m) std::mutex;
  cancel_woken = PTHREAD_COND_INITIALIZER;
  cancel_after_fork();
}

[[maybe_unused]] const int fork_handler_registered = pthread_atfork(nullptr, nullptr, after_fork_in_child);

struct thread_start {
  void (*run)(void*);
  void* argument;
};
thread_start started;  // read by the new thread before it is written again

void* thread_main(void* start) {
  const thread_start s = *static_cast<thread_start*>(start);
  s.run(s.argument);
  return nullptr;
}

}  // namespace

void lock_acquire(lock_id id) { locks[static_cast<int>(id)].lock(); }
void lock_release(lock_id id) { locks[static_cast<int>(id)].unlock(); }

bool cancel_lock_wait(const bool* flag, int milliseconds) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  while (!*flag)
    if (pthread_cond_timedwait(&cancel_woken, cancel_mutex().native_handle(), &deadline) == ETIMEDOUT) break;
  return *flag;
}

void cancel_lock_wake() { pthread_cond_broadcast(&cancel_woken); }

bool start_detached_thread(void (*run)(void*), void* argument) {
  // One start at a time: the callers hold the cancel lock.
  started = {run, argument};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool ok = pthread_create(&thread, &attributes, thread_main, &started) == 0;
  pthread_attr_destroy(&attributes);
  return ok;
}

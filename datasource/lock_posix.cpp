// The library's locks on POSIX systems, and the fork handler that gives a
// child fresh ones.
#include <pthread.h>

#include <mutex>
#include <new>

#include "datasource/lock.h"
#include "datasource/odbc.h"

namespace {

std::mutex locks[lock_count];

// A child forked while another thread was inside a call inherits locks held
// by a thread that does not exist in the child: its first call would wait
// forever.  The child starts with every lock fresh, and executes nothing: a
// cancel there finds no statement rather than one of the parent's.  What
// the parent's call left half done (the connection, the cursors, the
// buffers) is the parent's: a child must not use that connection.
void after_fork_in_child() {
  for (std::mutex& m : locks) new (&m) std::mutex;
  odbc::withdraw_executing();
}

[[maybe_unused]] const int fork_handler_registered = pthread_atfork(nullptr, nullptr, after_fork_in_child);

}  // namespace

void lock_acquire(lock_id id) { locks[static_cast<int>(id)].lock(); }
void lock_release(lock_id id) { locks[static_cast<int>(id)].unlock(); }

// The small lock that guards the statement being executed, which zoltsqli
// may cancel from another thread while the entry lock is held by the call
// that executes it.  Held only for a few instructions: to publish the
// handle, to withdraw it, and around SQLCancel.
#pragma once

#ifdef _WIN32
#include <windows.h>
extern SRWLOCK execution_lock;
inline void execution_lock_acquire() { AcquireSRWLockExclusive(&execution_lock); }
inline void execution_lock_release() { ReleaseSRWLockExclusive(&execution_lock); }
#else
#include <mutex>
extern std::mutex execution_lock;
inline void execution_lock_acquire() { execution_lock.lock(); }
inline void execution_lock_release() { execution_lock.unlock(); }
#endif

// Holds the lock for the lifetime of the object.
struct execution_guard {
  execution_guard() { execution_lock_acquire(); }
  ~execution_guard() { execution_lock_release(); }
  execution_guard(const execution_guard&) = delete;
  execution_guard& operator=(const execution_guard&) = delete;
};

// The one lock of the process around zoltsqlx, zoltsqlm and zoltsqlc
// (zoltsqli, which cancels a statement another thread runs, stays out).
// The library's state is one connection, one cursor table and one set of
// buffers, so calls from several threads run one after another, never
// overlapping.  Not recursive: nothing inside the library calls an entry
// point.
#pragma once

#ifdef _WIN32
#include <windows.h>
extern SRWLOCK entry_lock;
inline void entry_lock_acquire() { AcquireSRWLockExclusive(&entry_lock); }
inline void entry_lock_release() { ReleaseSRWLockExclusive(&entry_lock); }
#else
#include <mutex>
extern std::mutex entry_lock;
inline void entry_lock_acquire() { entry_lock.lock(); }
inline void entry_lock_release() { entry_lock.unlock(); }
#endif

// Holds the lock for the lifetime of the object.
struct entry_guard {
  entry_guard() { entry_lock_acquire(); }
  ~entry_guard() { entry_lock_release(); }
  entry_guard(const entry_guard&) = delete;
  entry_guard& operator=(const entry_guard&) = delete;
};

// The library's two locks, not recursive, one implementation per platform
// (lock_posix.cpp, lock_win32.cpp):
//   - the entry lock, around zoltsqlx, zoltsqlm and zoltsqlc: the library's
//     state is one connection, one cursor table and one set of buffers, so
//     calls from several threads run one after another, never overlapping;
//   - the execution lock, around the statement being executed, which
//     zoltsqli may cancel from another thread while the entry lock is held
//     by the call that executes it (datasource/cancel.cpp).
//   - the cancel lock, around the state of the one cancel being delivered
//     (datasource/cancel.cpp).
// Nothing inside the library calls an entry point.  The execution lock is
// only ever taken inside the entry lock, inside the cancel lock, or alone
// (the thread that delivers a cancel); the cancel lock is never taken with
// the execution lock held.
//
// Beside them, the two things the cancel needs of the platform: a thread of
// the library's own, and a bounded wait on the cancel lock.
//
// On POSIX systems a child just forked starts with every lock free, no
// statement executing and no cancel being delivered, whatever the parent's
// threads were doing.
#pragma once

enum class lock_id { entry, execution, cancel };
constexpr int lock_count = 3;

void lock_acquire(lock_id id);
void lock_release(lock_id id);

// With the cancel lock held: releases it until *flag is true (set by
// another thread holding the lock, which then calls cancel_lock_wake) or
// milliseconds have passed, and takes it again.  Returns *flag.
bool cancel_lock_wait(const bool* flag, int milliseconds);
// With the cancel lock held: wakes every cancel_lock_wait.
void cancel_lock_wake();

// Runs run(argument) on a new thread that nobody joins.  False when no
// thread can be started; then run is not called.
bool start_detached_thread(void (*run)(void*), void* argument);

// Holds the lock for the lifetime of the object.
template <lock_id id>
struct lock_guard {
  lock_guard() { lock_acquire(id); }
  ~lock_guard() { lock_release(id); }
  lock_guard(const lock_guard&) = delete;
  lock_guard& operator=(const lock_guard&) = delete;
};
using entry_guard = lock_guard<lock_id::entry>;
using execution_guard = lock_guard<lock_id::execution>;

// The library's two locks, not recursive, one implementation per platform
// (lock_posix.cpp, lock_win32.cpp):
//   - the entry lock, around zoltsqlx, zoltsqlm and zoltsqlc: the library's
//     state is one connection, one cursor table and one set of buffers, so
//     calls from several threads run one after another, never overlapping;
//   - the execution lock, around the statement being executed, which
//     zoltsqli may cancel from another thread while the entry lock is held
//     by the call that executes it (datasource/cancel.cpp).
// Nothing inside the library calls an entry point, and the execution lock
// is only ever taken inside the entry lock or alone (zoltsqli).
//
// On POSIX systems a child just forked starts with both locks free and no
// statement executing, whatever the parent's threads were doing.
#pragma once

enum class lock_id { entry, execution };
constexpr int lock_count = 2;

void lock_acquire(lock_id id);
void lock_release(lock_id id);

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

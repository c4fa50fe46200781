// The library's locks on Windows: slim reader/writer locks, taken
// exclusively; the cancel's thread and its bounded wait on a condition
// variable.  A Windows process does not fork.
#include <windows.h>

#include "datasource/lock.h"

namespace {
SRWLOCK locks[lock_count] = {SRWLOCK_INIT, SRWLOCK_INIT, SRWLOCK_INIT};
CONDITION_VARIABLE cancel_woken = CONDITION_VARIABLE_INIT;

struct thread_start {
  void (*run)(void*);
  void* argument;
};
thread_start started;  // read by the new thread before it is written again

DWORD WINAPI thread_main(LPVOID start) {
  const thread_start s = *static_cast<thread_start*>(start);
  s.run(s.argument);
  return 0;
}
}  // namespace

void lock_acquire(lock_id id) { AcquireSRWLockExclusive(&locks[static_cast<int>(id)]); }
void lock_release(lock_id id) { ReleaseSRWLockExclusive(&locks[static_cast<int>(id)]); }

bool cancel_lock_wait(const bool* flag, int milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (!*flag) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    SleepConditionVariableSRW(&cancel_woken, &locks[static_cast<int>(lock_id::cancel)], DWORD(deadline - now), 0);
  }
  return *flag;
}

void cancel_lock_wake() { WakeAllConditionVariable(&cancel_woken); }

bool start_detached_thread(void (*run)(void*), void* argument) {
  // One start at a time: the callers hold the cancel lock.
  started = {run, argument};
  HANDLE thread = CreateThread(nullptr, 0, thread_main, &started, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

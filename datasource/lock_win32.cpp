// The library's locks on Windows: slim reader/writer locks, taken
// exclusively.  A Windows process does not fork.
#include <windows.h>

#include "datasource/lock.h"

namespace {
SRWLOCK locks[lock_count] = {SRWLOCK_INIT, SRWLOCK_INIT};
}  // namespace

void lock_acquire(lock_id id) { AcquireSRWLockExclusive(&locks[static_cast<int>(id)]); }
void lock_release(lock_id id) { ReleaseSRWLockExclusive(&locks[static_cast<int>(id)]); }

// The entry lock around zoltsqlx, zoltsqlm and zoltsqlc (zoltsqli, which
// cancels a statement another thread runs, stays out): calls from several
// threads run one after another.  The lock itself is the platform's
// (datasource/lock.h).
#pragma once

#include "datasource/lock.h"

inline void entry_lock_acquire() { lock_acquire(lock_id::entry); }
inline void entry_lock_release() { lock_release(lock_id::entry); }

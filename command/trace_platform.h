// What the command trace needs of the platform: its sink, the clocks, and
// the environment variable that names it.  One implementation per platform:
// trace_posix.cpp and trace_win32.cpp.  None of them waits.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the sink named by destination ("stderr", or a path created with
// mode 0600 and appended to), never waiting for a reader: false when it
// cannot be opened so.  A sink still open must be closed first.
bool trace_sink_open(const char* destination);
// Closes the sink (stderr itself stays open).
void trace_sink_close();
// Writes what the sink takes of n bytes at once, never waiting; returns the
// number written.  The host's error state (errno, the last error) and its
// signals are left as they were.
size_t trace_sink_write(const char* text, size_t n);

// Microseconds since 1970-01-01 UTC, and of a monotonic clock.
uint64_t trace_unix_microseconds();
uint64_t trace_monotonic_microseconds();

// The value of ZOLTSQL_TRACE, or null when it is not set (or, where it must
// be copied into buffer, does not fit its capacity bytes).
const char* trace_destination(char* buffer, size_t capacity);

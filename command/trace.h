// The command trace: one line per entry-point call, turned on by the
// environment variable ZOLTSQL_TRACE when the library loads (a file path,
// opened for appending, or "stderr").  The entry points call these with the
// entry lock held, so lines are written whole, one write each; the trace is
// started before any entry point can be called.  Nothing of the trace waits:
// a FIFO without a reader is not opened, and a line that the sink does not
// take at once (a pipe whose reader stopped) is dropped, the next line
// written ending with " dropped=n".
#pragma once

#include <cstddef>
#include <cstdint>

// True while a trace is open.  Set when the library loads; read once per
// call: with tracing off, that test is all the trace costs.
extern bool trace_active;

// Opens the trace named by destination ("stderr", or a path created with mode 0600
// and appended to), without waiting.  A trace that cannot be opened so (a
// FIFO without a reader among them) leaves tracing off.  An open trace is
// closed first, and the count of dropped lines starts again.  Returns
// trace_active.
bool trace_start(const char* destination);
// Closes the trace (stderr stays open); tracing is off afterwards.
void trace_stop();

// Microseconds of a monotonic clock, for the elapsed time of a call.
uint64_t trace_clock();

// The command of the current zoltsqlx call as preparation left it, and its
// cursor name (null before the cursor clause is read).  The text is copied
// and masked at once: a CONNECT's values and every PWD= value.
void trace_note_command(const char* text, const char* cursor_name);
// The CONNECT text as the trace notes it, written into out (capacity bytes,
// terminator included) from the pairs its keyword scan reads: every value
// written as *** but SERVER's, in the STRING value every attribute value but
// DSN's, and *** for text after the pairs that the scan does not read; an
// empty value stays empty.  Returns the length written.
size_t connect_text_for_trace(const char* text, char* out, size_t capacity);
// Forgets the noted command: the start of every traced zoltsqlx call.
void trace_forget_command();

// The lines: a timestamp, the call, and its fields.  pending is the text
// zoltsqlm would return next (null or empty: none).
void trace_zoltsqlx(int result, uint64_t started, const char* pending);
void trace_zoltsqlm(const char* text, uint64_t started);
void trace_zoltsqlc(uint64_t started);

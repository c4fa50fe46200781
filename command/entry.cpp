// The exported entry points: zoltsqlx, zoltsqlm and zoltsqlc each take the
// entry lock, hand their work to the interpreter, and write their line of
// the command trace when one is open; zoltsqli, which cancels what another
// thread's zoltsqlx is executing, takes neither the lock nor part in the
// trace.
#include <cstdint>

#include "command/command.h"
#include "command/entry_lock.h"
#include "command/messages.h"
#include "command/trace.h"
#include "datasource/cancel.h"
#include "datasource/datasource.h"
#include "zoltsql.h"

extern "C" {

ZOLTSQL_API int ZOLTSQL_CALL zoltsqlx(unsigned char* command, unsigned char** inputs, unsigned char** outputs) {
  // A host that passes no list at all is treated as passing an empty one.
  static unsigned char* const empty_list[1] = {nullptr};
  if (inputs == nullptr) inputs = const_cast<unsigned char**>(empty_list);
  if (outputs == nullptr) outputs = const_cast<unsigned char**>(empty_list);
  entry_guard guard;
  const unsigned diagnostics = diagnostic_serial(), cancels = cancel_serial();
  if (!trace_active) {
    const int result = run_command(command, inputs, outputs);
    if (result == ZOLTSQL_ERROR) explain_silent_failure(result, diagnostics, cancels);
    return result;
  }
  const uint64_t started = trace_clock();
  trace_forget_command();
  int result = run_command_traced(command, inputs, outputs);
  if (result == ZOLTSQL_ERROR) explain_silent_failure(result, diagnostics, cancels);
  trace_zoltsqlx(result, started, pending_failure_text());
  return result;
}

// The text returned stays valid until the next call into the library, from
// any thread.
ZOLTSQL_API const char* ZOLTSQL_CALL zoltsqlm(int) {
  entry_guard guard;
  if (!trace_active) return failure_text();
  const uint64_t started = trace_clock();
  const char* text = failure_text();
  trace_zoltsqlm(text, started);
  return text;
}

ZOLTSQL_API void zoltsqlc(void) {
  entry_guard guard;
  const uint64_t started = trace_active ? trace_clock() : 0;
  close_connection();
  if (trace_active) trace_zoltsqlc(started);
}

// Called while another thread is inside zoltsqlx: no entry lock, or it would
// wait for the very statement it is to end.
ZOLTSQL_API int ZOLTSQL_CALL zoltsqli(void) { return cancel_executing(); }

}  // extern "C"

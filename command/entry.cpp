// The exported entry points: each takes the entry lock and hands its work to
// the interpreter.
#include "command/command.h"
#include "command/entry_lock.h"
#include "zoltsql.h"

#ifdef _WIN32
SRWLOCK entry_lock = SRWLOCK_INIT;
#else
std::mutex entry_lock;
#endif

extern "C" {

ZOLTSQL_API int ZOLTSQL_CALL zoltsqlx(unsigned char* command, unsigned char** inputs,
                                      unsigned char** outputs) {
  // A host that passes no list at all is treated as passing an empty one.
  static unsigned char* const empty_list[1] = {nullptr};
  if (inputs == nullptr) inputs = const_cast<unsigned char**>(empty_list);
  if (outputs == nullptr) outputs = const_cast<unsigned char**>(empty_list);
  entry_guard guard;
  return run_command(command, inputs, outputs);
}

// The text returned stays valid until the next call into the library, from
// any thread.
ZOLTSQL_API const char* ZOLTSQL_CALL zoltsqlm(int) {
  entry_guard guard;
  return failure_text();
}

ZOLTSQL_API void zoltsqlc(void) {
  entry_guard guard;
  close_connection();
}

}  // extern "C"

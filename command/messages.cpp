// The local message and its pending flag, and the text zoltsqlm returns: the
// pending local message first, else the line of the last diagnostic.
#include "command/messages.h"

#include <cassert>
#include <cstring>

#include "command/command.h"
#include "datasource/cancel.h"
#include "datasource/datasource.h"

namespace {
char local_message[local_message_max + 1];
bool message_pending;
}  // namespace

void set_local_message(const char* text) {
  // Only the texts of messages.h, which all fit.
  assert(std::strncmp(text, "[ZOLT]: ", 8) == 0 && strnlen(text, local_message_max + 1) <= size_t(local_message_max));
  size_t n = strnlen(text, local_message_max);
  std::memcpy(local_message, text, n);
  local_message[n] = '\0';
  message_pending = true;
}

void set_local_message_naming(const char* text, const char* name) {
  const char* mark = std::strstr(text, "%s");
  assert(mark != nullptr && std::strncmp(text, "[ZOLT]: ", 8) == 0);
  const size_t before = static_cast<size_t>(mark - text);
  const size_t named = strnlen(name, msg::detail::name_max);
  const size_t after = std::strlen(mark + 2);
  assert(before + msg::detail::name_max + after <= size_t(local_message_max));
  std::memcpy(local_message, text, before);
  std::memcpy(local_message + before, name, named);
  std::memcpy(local_message + before + named, mark + 2, after + 1);
  message_pending = true;
}

const char* take_local_message() {
  if (!message_pending) return nullptr;
  message_pending = false;
  return local_message;
}

const char* peek_local_message() { return message_pending ? local_message : nullptr; }

void clear_local_message() {
  message_pending = false;
  local_message[0] = '\0';
}

void explain_silent_failure(int result, unsigned diagnostics, unsigned cancels) {
  if (result != SQL_ERROR) return;
  if (message_pending || diagnostic_recorded_since(diagnostics)) return;
  set_local_message(cancel_serial() != cancels ? msg::cancelled_without_diagnostic : msg::failed_without_diagnostic);
}

const char* failure_text() {
  if (const char* local = take_local_message()) return local;
  const char* line = diagnostic_text();
  size_t n = strnlen(line, command_capacity);
  std::memmove(command_buffer, line, n);
  command_buffer[n] = '\0';
  return command_buffer;
}

const char* pending_failure_text() {
  if (const char* local = peek_local_message()) return local;
  return diagnostic_peek();
}

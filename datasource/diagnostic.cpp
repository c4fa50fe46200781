// The record of the last ODBC diagnostic, and the line zoltsqlm makes of it.
#include <cstring>

#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "text/connection_string.h"
#include "text/limits.h"

unsigned diagnostic_detail::captures;

namespace {

// message_length not 0: recorded and not yet returned.
using diagnostic_record = saved_diagnostic;
constexpr int message_capacity = sizeof(diagnostic_record::message);  // offered to SQLError, terminator included

diagnostic_record record;
unsigned& captures = diagnostic_detail::captures;
// The value of captures when a well-formed diagnostic was last recorded.
unsigned last_recorded;
// As long as a command: zoltsqlm hands the line out in the command buffer.
char diagnostic_line[command_capacity];

size_t append(size_t at, const char* text) {
  size_t n = strnlen(text, sizeof diagnostic_line - 1 - at);
  std::memcpy(diagnostic_line + at, text, n);
  return at + n;
}

// "%ld" of a 32-bit value, minus sign included.
size_t append_number(size_t at, long value) {
  char digits[24];
  int n = 0;
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[n++] = '-';
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  return append(at, text);
}

}  // namespace

void diagnostic_clear() {
  record.message_length = 0;
  record.native_error = 0;
}

namespace {

bool is_state_character(SQLCHAR c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Takes what SQLError gave into d (r: its result) as a record when it is one:
// SQLError succeeded, and the SQLSTATE is five letters or digits other than
// 00000 (success).  A driver with no record left, or one that wrote part of
// one (a cancelled statement's driver, seen giving "00000" with the native
// error of another record, or a four-character SQLSTATE), gives none, and
// the line zoltsqlm builds is never made of such parts.  A message of
// length 0 records nothing either.
bool well_formed(SQLRETURN r, diagnostic_record& d) {
  if (!odbc::succeeded(r) || d.message_length <= 0) return false;
  for (int i = 0; i < 5; ++i)
    if (!is_state_character(d.sqlstate[i])) return false;
  if (std::memcmp(d.sqlstate, "00000", 5) == 0) return false;
  d.sqlstate[5] = '\0';
  d.message[message_capacity - 1] = '\0';
  return true;
}

SQLRETURN take_diagnostic(SQLHSTMT statement, diagnostic_record& d) {
  d.sqlstate[0] = '\0';
  d.native_error = 0;
  d.message[0] = '\0';
  d.message_length = 0;
  return ODBC_CALL(SQLError, odbc::record::never, statement, environment_handle, connection_handle, statement,
                   d.sqlstate, &d.native_error, d.message, message_capacity, &d.message_length);
}

}  // namespace

void capture_diagnostic(SQLHSTMT statement) {
  diagnostic_record taken;
  const SQLRETURN r = take_diagnostic(statement, taken);
  ++captures;
  if (!well_formed(r, taken)) return;  // the previous record stays
  record = taken;
  last_recorded = captures;
}

// A saved diagnostic whose SQLError gave nothing: restoring it leaves the
// record as it is, as that capture would have.
constexpr SQLSMALLINT nothing_saved = -1;

void saved_diagnostic_none(saved_diagnostic* saved) {
  saved->sqlstate[0] = '\0';  // no SQLSTATE a caller could take for one
  saved->message_length = nothing_saved;
}

bool capture_diagnostic_into(SQLHSTMT statement, saved_diagnostic* saved) {
  const SQLRETURN r = take_diagnostic(statement, *saved);
  if (!well_formed(r, *saved)) {
    saved_diagnostic_none(saved);
    return false;
  }
  return true;
}

void restore_diagnostic(const saved_diagnostic& saved) {
  ++captures;
  if (saved.message_length == nothing_saved) return;
  record = saved;
  last_recorded = captures;
}

bool diagnostic_recorded_since(unsigned serial) { return last_recorded - serial - 1 < captures - serial; }


bool capture_diagnostic_unless_unsupported(SQLHSTMT statement) {
  diagnostic_record previous = record;
  const unsigned before = captures;
  capture_diagnostic(statement);
  if (!diagnostic_recorded_since(before) || std::memcmp(record.sqlstate, "IM001", 6) != 0) return false;
  record = previous;
  return true;
}

namespace {
// Builds the line of the recorded diagnostic into diagnostic_line.
void build_line() {
  record.sqlstate[5] = '\0';
  record.message[message_capacity - 1] = '\0';
  size_t at = append(0, reinterpret_cast<const char*>(record.sqlstate));
  at = append(at, ": ");
  at = append(at, reinterpret_cast<const char*>(record.message));
  if (record.native_error != 0) {
    at = append(at, ": (#");
    at = append_number(at, static_cast<long>(record.native_error));
    at = append(at, ")");
  }
  diagnostic_line[at] = '\0';
}
}  // namespace

const char* diagnostic_text() {
  if (record.message_length == 0) {
    diagnostic_line[0] = '\0';
    return diagnostic_line;
  }
  build_line();
  record.native_error = 0;
  record.message_length = 0;
  return diagnostic_line;
}

const char* diagnostic_peek() {
  if (record.message_length == 0) return "";
  build_line();
  return diagnostic_line;
}

void diagnostic_mask(const char* password) {
  record.message[message_capacity - 1] = '\0';
  mask_secrets(reinterpret_cast<char*>(record.message), password);
}

// The command trace: what a host sent, what came back and how long it took,
// one line per entry-point call, with every login secret masked.  The sink
// and the clocks are the platform's (command/trace_platform.h).
#include "command/trace.h"

#include <cstring>

#include "command/interpreter.h"
#include "command/trace_platform.h"
#include "text/connect_text.h"
#include "text/connection_string.h"
#include "text/text.h"

bool trace_active;

namespace {

// A command or message longer than this is cut in its line, with its full
// length noted.
constexpr size_t traced_text_max = 1000;
// Every character escaped takes 4 bytes (\xHH).
constexpr size_t line_capacity = 160 + 2 * 4 * traced_text_max + 64;
// Room that the fields never take: a newline before the line, and the count
// of dropped lines with the line's own newline after it.
constexpr size_t line_lead = 1;
constexpr size_t dropped_field_max = sizeof " dropped=18446744073709551615\n";

char noted_command[command_capacity + 1];
size_t noted_length;
bool command_noted;
char noted_cursor[cursor_name_max + 1];
bool cursor_noted;
// line_lead bytes, then the fields (at most line_capacity - 1 bytes), then
// the dropped count and the newline.
char line_storage[line_lead + line_capacity + dropped_field_max];
char* const line = line_storage + line_lead;
// Lines that could not be written at once since the last one written, and
// whether the sink took only part of a line (the next line then starts with
// a newline, so that the part is a line of its own).
uint64_t dropped_lines;
bool line_broken;

// Read when the library is loaded, before any entry point can be called.
__attribute__((constructor)) void trace_from_environment() {
  char buffer[1024];
  const char* destination = trace_destination(buffer, sizeof buffer);
  if (destination != nullptr && destination[0] != '\0') trace_start(destination);
}

// ---- the line ----
size_t at;

void put(const char* text) {
  size_t n = strnlen(text, line_capacity - 1 - at);
  std::memcpy(line + at, text, n);
  at += n;
}

void put_number(uint64_t value, int min_digits = 1) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < min_digits);
  while (n > 0 && at < line_capacity - 1) line[at++] = digits[--n];
}

void put_signed(long value) {
  if (value < 0) {
    put("-");
    put_number(0ul - static_cast<unsigned long>(value));
  } else {
    put_number(static_cast<unsigned long>(value));
  }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// 2026-12-22T11:30:05.123456Z
void put_timestamp() {
  uint64_t us = trace_unix_microseconds();
  uint64_t seconds = us / 1000000;
  int64_t year;
  unsigned month, day;
  civil_from_days(static_cast<int64_t>(seconds / 86400), &year, &month, &day);
  uint64_t in_day = seconds % 86400;
  put_number(static_cast<uint64_t>(year), 4);
  put("-");
  put_number(month, 2);
  put("-");
  put_number(day, 2);
  put("T");
  put_number(in_day / 3600, 2);
  put(":");
  put_number(in_day / 60 % 60, 2);
  put(":");
  put_number(in_day % 60, 2);
  put(".");
  put_number(us % 1000000, 6);
  put("Z");
}

// name="text", characters outside printable ASCII as \xHH and the quote and
// backslash escaped; cut at traced_text_max characters, with " full_length=n"
// after the closing quote when cut.
void put_text_field(const char* name, const char* text, size_t length) {
  static const char hex[] = "0123456789abcdef";
  put(" ");
  put(name);
  put("=\"");
  size_t shown = length < traced_text_max ? length : traced_text_max;
  for (size_t i = 0; i < shown && at + 4 < line_capacity - 1; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      line[at++] = '\\';
      line[at++] = static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      line[at++] = static_cast<char>(c);
    } else {
      line[at++] = '\\';
      line[at++] = 'x';
      line[at++] = hex[c >> 4];
      line[at++] = hex[c & 15];
    }
  }
  put("\"");
  if (shown < length) {
    put(" full_length=");
    put_number(length);
  }
}

void begin_line(const char* call) {
  at = 0;
  put_timestamp();
  put(" ");
  put(call);
}

void put_elapsed(uint64_t started) {
  put(" us=");
  put_number(trace_clock() - started);
}

// A message as zoltsqlm hands it out, with every PWD= value masked.
void put_message(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  static char masked[command_capacity + 1];
  size_t n = strnlen(text, command_capacity);
  std::memcpy(masked, text, n);
  masked[n] = '\0';
  mask_secrets(masked, nullptr);
  put_text_field("message", masked, n);
}

// Writes the line, never waiting for the sink: a line that the sink does not
// take at once is dropped, and the next line written says how many were.
void end_line() {
  if (dropped_lines > 0) {
    static const char field[] = " dropped=";
    std::memcpy(line + at, field, sizeof field - 1);
    at += sizeof field - 1;
    char digits[24];
    int n = 0;
    uint64_t count = dropped_lines;
    do {
      digits[n++] = static_cast<char>('0' + count % 10);
      count /= 10;
    } while (count != 0);
    while (n > 0) line[at++] = digits[--n];
  }
  line[at++] = '\n';
  char* start = line;
  if (line_broken) {
    *--start = '\n';
    ++at;
  }
  const size_t written = trace_sink_write(start, at);
  if (written == at) {
    dropped_lines = 0;
    line_broken = false;
  } else {
    ++dropped_lines;
    if (written > 0) line_broken = true;
  }
}

// Writes a pair of a CONNECT as the trace shows it: SERVER's value as it
// is, the STRING value with its attribute values masked, every other value
// as *** (an empty one stays empty).
struct connect_rendering {
  bounded_text& out;
  bool first = true;
};

void render_pair(const connect_pair& pair, void* context) {
  connect_rendering& r = *static_cast<connect_rendering*>(context);
  r.out.add(r.first ? " " : ", ");
  r.first = false;
  r.out.add(pair.keyword, pair.keyword_length + 1);  // with its "="
  if (pair.field == connect_field::server)
    r.out.add(pair.value, pair.value_length);
  else if (pair.field == connect_field::string)
    add_masked_connection_string(r.out, pair.value, pair.value_length);
  else if (pair.value_length > 0)
    r.out.add("***");
}

bool starts_with_connect(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const char* verb = "CONNECT";
  for (; *verb != '\0'; ++verb, ++text)
    if (ascii_upper(*text) != *verb) return false;
  return *text == '\0' || *text == ' ' || *text == '\t';
}

}  // namespace

bool trace_start(const char* destination) {
  trace_stop();
  dropped_lines = 0;
  line_broken = false;
  trace_active = trace_sink_open(destination);
  return trace_active;
}

void trace_stop() {
  trace_sink_close();
  trace_active = false;
}

uint64_t trace_clock() { return trace_monotonic_microseconds(); }

void trace_forget_command() {
  command_noted = false;
  cursor_noted = false;
}

size_t connect_text_for_trace(const char* text, char* out, size_t capacity) {
  bounded_text t{out, capacity};
  out[0] = '\0';
  t.add(text, size_t(connect_verb_end(text) - text));  // the verb as written
  connect_rendering r{t};
  const char* unread = read_connect_pairs(text, render_pair, &r);
  if (*unread != '\0') t.add(" ***");  // text the keyword scan does not read
  return t.length;
}

void trace_note_command(const char* text, const char* cursor_name) {
  if (starts_with_connect(text)) {
    // Every value is masked there already, but SERVER's and a DSN.
    noted_length = connect_text_for_trace(text, noted_command, sizeof noted_command);
  } else {
    noted_length = strnlen(text, command_capacity);
    std::memcpy(noted_command, text, noted_length);
    noted_command[noted_length] = '\0';
    mask_secrets(noted_command, nullptr);
  }
  command_noted = true;
  cursor_noted = cursor_name != nullptr;
  if (cursor_noted) {
    size_t n = strnlen(cursor_name, cursor_name_max);
    std::memcpy(noted_cursor, cursor_name, n);
    noted_cursor[n] = '\0';
  }
}

void trace_zoltsqlx(int result, uint64_t started, const char* pending) {
  begin_line("zoltsqlx");
  put(" result=");
  put_signed(result);
  put_elapsed(started);
  if (cursor_noted) {
    put_text_field("cursor", noted_cursor, std::strlen(noted_cursor));
  }
  if (command_noted) put_text_field("command", noted_command, noted_length);
  put_message(pending);
  end_line();
}

void trace_zoltsqlm(const char* text, uint64_t started) {
  begin_line("zoltsqlm");
  put_elapsed(started);
  put_message(text);
  end_line();
}

void trace_zoltsqlc(uint64_t started) {
  begin_line("zoltsqlc");
  put_elapsed(started);
  end_line();
}

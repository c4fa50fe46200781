// Showing results and fetched rows in the four output formats: aligned (for
// people), csv, plain (tab-separated, no decoration) and json (one object
// per row).  Status goes apart from data: in aligned mode the result line is
// on stdout and the library's message on stderr; in the other formats stdout
// carries data only and every status line goes to stderr.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "display.h"
#include "session.h"
#include "zoltsql.h"
#include "columns.h"
#include "render.h"

namespace shell {
namespace {

std::string message_place;
std::FILE* results = nullptr;  // \o FILE; null: standard output

void put_place() {
  if (!message_place.empty()) std::fputs(message_place.c_str(), stderr);
}

// Appends the value as a CSV field to out: quoted when it is empty, holds a
// comma, quote or line break, or begins or ends with a blank.  Appended
// rather than returned: a row's fields go into one line that is reused.
void csv_field(std::string& out, std::string_view v) {
  // The characters that make a field quoted, looked up in one load each:
  // fields are short, and most need no quotes.
  static constexpr auto needs_quotes = [] {
    std::array<bool, 256> table{};
    for (const unsigned char ch : {',', '"', '\r', '\n'}) table[ch] = true;
    return table;
  }();
  bool quote = v.empty() || v.front() == ' ' || v.back() == ' ';
  for (const char ch : v) quote |= needs_quotes[static_cast<unsigned char>(ch)];
  if (!quote) {
    out.append(v);
    return;
  }
  out += '"';
  for (char ch : v) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

bool is_number_kind(kind k) { return k == kind::numeric || k == kind::integer || k == kind::floating; }

// Tab-separated values: a tab, line break or backslash inside a value would
// break the row or read as an escape, so they are written as \t, \n, \\.
void plain_field(std::string& out, std::string_view v) {
  for (char ch : v) {
    if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\\') {
      out += "\\\\";
    } else {
      out += ch;
    }
  }
}

// The value of a numeric, integer or float variable as a JSON number: blanks
// trimmed, "0" put before a bare point, a trailing point and leading zeros
// dropped.  False when the text is no number (it is then written as a string).
bool json_number(std::string_view text, std::string& out) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  out.clear();
  size_t i = 0;
  if (i < text.size() && text[i] == '-') out += text[i++];
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  std::string_view integer = text.substr(digits, i - digits);
  while (integer.size() > 1 && integer[0] == '0') integer.remove_prefix(1);
  std::string_view fraction;
  bool point = i < text.size() && text[i] == '.';
  if (point) {
    size_t from = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    fraction = text.substr(from, i - from);
  }
  if (integer.empty() && fraction.empty()) return false;
  out += integer.empty() ? "0" : std::string(integer);
  if (!fraction.empty()) out += "." + std::string(fraction);
  // An exponent, as the shortest form of a double may carry one.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t from = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == exponent_digits) return false;
    out += text.substr(from, i - from);
  }
  return i == text.size();
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

const char* result_meaning(int result) {
  switch (result) {
    case ZOLTSQL_SUCCESS:
      return "success";
    case ZOLTSQL_SUCCESS_WITH_INFO:
      return "success with information";
    case ZOLTSQL_NO_DATA:
      return "no data";
    case ZOLTSQL_ERROR:
      return "error";
    case ZOLTSQL_INVALID_HANDLE:
      return "invalid handle";
    case ZOLTSQL_CURSORS_FULL:
      return "cursor table full";
    default:
      return "ODBC return code";
  }
}

void set_message_place(std::string place) { message_place = std::move(place); }
const std::string& message_place_now() { return message_place; }

std::FILE* results_file() { return results != nullptr ? results : stdout; }

std::FILE* swap_results_file(std::FILE* file) {
  flush_rows();
  std::FILE* before = results;
  results = file;
  return before;
}

void set_results_file(std::FILE* file) {
  flush_rows();
  if (results != nullptr) std::fclose(results);
  results = file;
}

std::FILE* status_file(const session& s) {
  switch (s.status) {
    case status_output::results:
      return results_file();
    case status_output::error:
      return stderr;
    case status_output::none:
      break;
  }
  return nullptr;
}

bool table_format(output_format f) { return f == output_format::aligned || f == output_format::unaligned; }

void print_result(const session& s, int result, const char* message) {
  flush_rows();
  std::FILE* status = status_file(s);
  std::fflush(stdout);
  std::fflush(results_file());
  if (table_format(s.format)) {
    if (status != nullptr) std::fprintf(status, "=> %d %s\n", result, result_meaning(result));
  } else if (result != ZOLTSQL_SUCCESS && status != nullptr) {
    put_place();
    std::fprintf(stderr, "result %d %s\n", result, result_meaning(result));
  }
  if (status != nullptr) std::fflush(status);
  if (result != ZOLTSQL_SUCCESS) {
    if (message == nullptr) message = zoltsqlm(0);
    // The end of the rows comes without a message: nothing to say then.
    if (message[0] == '\0' && result == ZOLTSQL_NO_DATA) return;
    put_place();
    std::fprintf(stderr, "zoltsqlm: %s\n", message[0] != '\0' ? message : "(empty)");
    std::fflush(stderr);
  }
}

void print_row_count(const session& s, std::string_view verb, long long rows) {
  flush_rows();
  // Status goes apart from data: in CSV, JSON and plain output never where
  // the rows go.
  std::FILE* status = status_file(s);
  if (status == nullptr) return;
  if (!table_format(s.format)) status = stderr;
  std::fflush(stdout);
  std::fflush(results_file());
  std::fprintf(status, "%.*s %s%lld\n", static_cast<int>(verb.size()), verb.data(), verb == "INSERT" ? "0 " : "", rows);
  std::fflush(status);
}

void print_error(std::string_view text) {
  flush_rows();
  std::fflush(stdout);
  std::fflush(results_file());
  put_place();
  std::fprintf(stderr, "zoltsql: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

void print_warning(std::string_view text) {
  flush_rows();
  std::fflush(stdout);
  put_place();
  std::fprintf(stderr, "zoltsql: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

std::string null_shown(const session& s) { return s.null_text ? *s.null_text : "(null)"; }

void print_note(const session& s, std::string_view text) {
  flush_rows();
  std::FILE* status = status_file(s);
  if (!table_format(s.format) || status == nullptr) return;
  std::fflush(stdout);
  std::fprintf(status, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(status);
}

std::vector<cell> fetched_cells(const session& s) {
  std::optional<size_t> columns = column_count(s);
  std::vector<cell> row;
  row.reserve(s.outputs.size());
  for (size_t i = 0; i < s.outputs.size(); ++i) {
    const variable& v = s.outputs[i];
    cell c;
    // A variable past the last column shows empty whatever it holds (an
    // int variable cannot tell that no store reached it).
    c.stored = was_stored(v) && (!columns || i < *columns);
    if (c.stored) c.value = stored_value(v);
    row.push_back(std::move(c));
  }
  // With the default variables only the columns the row has are shown.
  if (s.default_outputs) {
    if (columns && *columns < row.size()) row.resize(*columns);
    while (!row.empty() && !row.back().stored) row.pop_back();
  }
  return row;
}

void check_column_count(const session& s) {
  std::optional<size_t> columns = column_count(s);
  if (!columns) return;
  size_t n = s.outputs.size(), m = *columns;
  auto plural = [](size_t k, const char* what) { return std::to_string(k) + " " + what + (k == 1 ? "" : "s"); };
  if (s.default_outputs) {
    if (m > n)
      print_warning("the result has " + plural(m, "column") + "; columns past the " + std::to_string(n) +
                    "th are not shown (\\into names more variables)");
  } else if (n > m) {
    print_warning("\\into has " + plural(n, "variable") + " and the result " + plural(m, "column") + ": the last " +
                  std::to_string(n - m) + " show empty");
  } else if (n < m) {
    print_warning("the result has " + plural(m, "column") + " and \\into " + plural(n, "variable") +
                  ": the remaining " + std::to_string(m - n) + " are not shown");
  }
}

std::string column_name(const session& s, size_t c) {
  if (c < s.outputs.size() && !s.outputs[c].label.empty()) return s.outputs[c].label;
  if (c < s.column_names.size()) return s.column_names[c];
  return std::to_string(c + 1);
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  char hex[8];
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // JSON text is UTF-8: a byte that forms no character becomes U+FFFD.
      size_t n = utf8_length(text, i);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string data_line(const session& s, const std::vector<cell>& row) {
  std::string line;
  if (s.format == output_format::json) {
    line = "{";
    bool first = true;
    std::string number;
    for (size_t i = 0; i < row.size(); ++i) {
      // A variable the row did not reach (or a literal) has no member.
      if (!row[i].stored) continue;
      line += first ? "" : ",";
      first = false;
      line += json_string(column_name(s, i)) + ":";
      if (!row[i].value) {
        line += "null";
      } else if (i < s.outputs.size() && (is_number_kind(s.outputs[i].form.k) || s.outputs[i].number_column) &&
                 json_number(*row[i].value, number)) {
        line += number;
      } else {
        line += json_string(*row[i].value);
      }
    }
    return line + "}";
  }
  bool csv = s.format == output_format::csv;
  // Unaligned, as psql writes it: "|" between values, each as it stands.
  bool unaligned = s.format == output_format::unaligned;
  auto field = [&](std::string_view v) {
    if (csv)
      csv_field(line, v);
    else if (unaligned)
      line.append(v);
    else
      plain_field(line, v);
  };
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += csv ? ',' : unaligned ? '|' : '\t';
    if (!row[i].stored) continue;
    if (!row[i].value) {
      if (s.null_text) field(*s.null_text);
      continue;
    }
    std::string_view value = *row[i].value;
    if (i < s.outputs.size() && is_number_kind(s.outputs[i].form.k)) value = trimmed(value);
    field(value);
  }
  return line;
}

namespace {

// The value in column c as the store left it: false for no value (NULL or
// empty, which only the indicators tell apart) and a value that may have
// been cut (it fills its variable).  `readable`: the variable's bytes from
// the value's start on.
inline bool column_value(const quick_columns::column& c, std::string_view& value, size_t& readable) {
  const unsigned char* b = c.bytes;
  // The value's positions, 1-based and inclusive, as the store left them
  // (hv::read_small_char, hv::read_large_char).
  size_t first, end, text;
  if (c.large) {
    first = hv::get16(b + 1);
    end = hv::get16(b + 3);
    text = 6;
  } else {
    first = b[0];
    end = b[1];
    text = 2;
  }
  if (first == 0 || end + 1 <= first || end + 1 - first >= c.capacity || text + first > c.size) return false;
  value = std::string_view(reinterpret_cast<const char*>(b + text + first), end + 1 - first);
  readable = c.size - text - first;
  return value.size() <= readable;
}

// A short value is copied as two words and looked over a word at a time.
constexpr size_t short_value = 16;

// The room a field of n bytes may take in a quick line: every byte doubled,
// a quote each side, the separator or line break, and the words a short
// value's copy writes past its end.
constexpr size_t field_room(size_t n) { return 2 * n + 3 + short_value; }

// What each byte asks of a field, one bit a format, looked up once a byte
// while the field is copied.
constexpr unsigned char quoted_in_csv = 1, escaped_in_plain = 2, nul_byte = 4;
constexpr auto byte_asks = [] {
  std::array<unsigned char, 256> table{};
  for (const unsigned char ch : {',', '"', '\r', '\n'}) table[ch] |= quoted_in_csv;
  for (const unsigned char ch : {'\t', '\n', '\\'}) table[ch] |= escaped_in_plain;
  table[0] |= nul_byte;
  return table;
}();

// The bytes of w (8 of them) equal to b, each as its top bit.  A byte above
// one equal to b may be marked too; a word without such a byte has none.
constexpr uint64_t ones = 0x0101010101010101ull;
constexpr uint64_t bytes_equal(uint64_t w, unsigned char b) {
  const uint64_t x = w ^ (ones * b);
  return (x - ones) & ~x & (ones << 7);
}

// The marks of the bytes a format must look at twice: quoted or escaped
// ones, and NUL.
template <output_format F>
constexpr uint64_t asking_bytes(uint64_t w) {
  if constexpr (F == output_format::csv)
    return bytes_equal(w, ',') | bytes_equal(w, '"') | bytes_equal(w, '\r') | bytes_equal(w, '\n') |
           bytes_equal(w, '\0');
  else if constexpr (F == output_format::plain)
    return bytes_equal(w, '\t') | bytes_equal(w, '\n') | bytes_equal(w, '\\') | bytes_equal(w, '\0');
  else
    return bytes_equal(w, '\0');
}

// The marks of the first n bytes of a word in memory order (n from 0 to 8).
constexpr uint64_t first_bytes(uint64_t marks, size_t n) {
  if (n >= 8) return marks;
  return marks & ((uint64_t{1} << (8 * n)) - 1);
}

// One field of a quick line at p, after its separator, into room made with
// field_room.  A short value with the bytes to read past it is copied as
// two words and looked over as such; another is copied while each byte is
// looked up.  The rare value that needs quotes or escapes (csv_field,
// plain_field) is written again, byte by byte.  Null for a value holding a
// NUL byte (the plain way writes a line up to that byte only): the row is
// refused.
template <output_format F>
inline char* field_as(char* p, std::string_view v, size_t readable) {
  bool asks_more = true;
  if constexpr (std::endian::native == std::endian::little) {
    if (v.size() <= short_value && readable >= short_value) {
      uint64_t w0, w1;
      std::memcpy(&w0, v.data(), 8);
      std::memcpy(&w1, v.data() + 8, 8);
      std::memcpy(p, &w0, 8);
      std::memcpy(p + 8, &w1, 8);
      const size_t n = v.size();
      asks_more = (first_bytes(asking_bytes<F>(w0), n) | first_bytes(asking_bytes<F>(w1), n < 8 ? 0 : n - 8)) != 0;
    }
  }
  unsigned char asks = 0;
  if (asks_more) {
    for (size_t i = 0; i < v.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(v[i]);
      p[i] = static_cast<char>(ch);
      asks |= byte_asks[ch];
    }
    if (asks & nul_byte) return nullptr;
  }
  if constexpr (F == output_format::unaligned) {
    return p + v.size();
  } else if constexpr (F == output_format::plain) {
    if (!(asks & escaped_in_plain)) return p + v.size();
    for (const char ch : v) {
      if (ch == '\t' || ch == '\n' || ch == '\\') {
        *p++ = '\\';
        *p++ = ch == '\t' ? 't' : ch == '\n' ? 'n' : '\\';
      } else {
        *p++ = ch;
      }
    }
    return p;
  } else {
    if (!(asks & quoted_in_csv) && !v.empty() && v.front() != ' ' && v.back() != ' ') return p + v.size();
    *p++ = '"';
    for (const char ch : v) {
      if (ch == '"') *p++ = '"';
      *p++ = ch;
    }
    *p++ = '"';
    return p;
  }
}

template <output_format F>
constexpr char separator_as = F == output_format::csv         ? ','
                              : F == output_format::unaligned ? '|'
                                                              : '\t';

// The block of quick rows not yet written, and where they go.  Fixed
// storage: a row that does not fit in a block of its own goes the plain way.
constexpr size_t row_block_size = 64 * 1024;
char row_block[row_block_size];
size_t row_block_used = 0;
std::FILE* row_block_file = nullptr;
int row_block_fd = -1;
// A terminal sees each row as it arrives: the block is written at each
// row's end.
bool row_block_each_row = false;

bool write_whole(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

template <output_format F>
bool quick_line_as(const quick_columns& c, std::string& line) {
  size_t room = 0, readable = 0;
  std::string_view value;
  for (const auto& column : c.columns) {
    if (!column_value(column, value, readable)) return false;
    room += field_room(value.size());
  }
  line.resize(room);
  char* p = line.data();
  for (size_t i = 0; i < c.columns.size(); ++i) {
    column_value(c.columns[i], value, readable);
    if (i > 0) *p++ = separator_as<F>;
    p = field_as<F>(p, value, readable);
    if (p == nullptr) return false;
  }
  line.resize(static_cast<size_t>(p - line.data()));
  return true;
}

// The row and its line break straight into the block, in one pass over the
// columns: each field makes its room first, and a field that finds too
// little writes out the whole rows before it and moves its own row's start
// to the front.  A row refused half-way leaves the block as it was before
// the row (or emptied by such a write).
template <output_format F>
quick_row put_row_as(const quick_columns& c, std::FILE* out) {
  if (row_block_used > 0 && out != row_block_file && !flush_rows()) return quick_row::failed;
  if (row_block_used == 0) {
    // What the file holds goes before the block: the header, the first row.
    // Asked again at each block: a file closed by \o can leave its address
    // to the next one.
    row_block_fd = fileno(out);
    if (std::fflush(out) != 0 || row_block_fd < 0) return quick_row::failed;
    row_block_each_row = isatty(row_block_fd) == 1;
    row_block_file = out;
  }
  size_t start = row_block_used;
  char* p = row_block + start;
  std::string_view value;
  size_t readable = 0;
  for (size_t i = 0; i < c.columns.size(); ++i) {
    if (!column_value(c.columns[i], value, readable)) return quick_row::refused;
    const size_t room = field_room(value.size()) + 1;
    if (static_cast<size_t>(row_block + row_block_size - p) < room) {
      // A row longer than a block goes the plain way.
      const size_t partial = static_cast<size_t>(p - (row_block + start));
      if (start == 0 || partial + room > row_block_size) return quick_row::refused;
      row_block_used = start;
      if (!flush_rows()) return quick_row::failed;
      std::memmove(row_block, row_block + start, partial);
      start = 0;
      p = row_block + partial;
    }
    if (i > 0) *p++ = separator_as<F>;
    p = field_as<F>(p, value, readable);
    if (p == nullptr) return quick_row::refused;
  }
  *p++ = '\n';
  row_block_used = static_cast<size_t>(p - row_block);
  if (row_block_each_row && !flush_rows()) return quick_row::failed;
  return quick_row::written;
}

}  // namespace

quick_columns quick_columns_of(const session& s) {
  quick_columns c;
  c.format = s.format;
  if (s.format != output_format::csv && s.format != output_format::unaligned && s.format != output_format::plain)
    return c;
  if (!s.default_outputs || s.column_names.size() != s.outputs.size()) return c;
  for (const variable& v : s.outputs) {
    if (v.form.k != kind::large_char && v.form.k != kind::small_char) {
      c.columns.clear();
      return c;
    }
    c.columns.push_back({v.bytes.data(), v.bytes.size(), v.form.capacity, v.form.k == kind::large_char});
  }
  return c;
}

bool quick_data_line(const session& s, std::string& line) {
  const quick_columns c = quick_columns_of(s);
  if (c.columns.empty()) return false;
  switch (c.format) {
    case output_format::csv:
      return quick_line_as<output_format::csv>(c, line);
    case output_format::plain:
      return quick_line_as<output_format::plain>(c, line);
    default:
      return quick_line_as<output_format::unaligned>(c, line);
  }
}

quick_row put_quick_row(const quick_columns& c, std::FILE* out) {
  if (c.columns.empty()) return quick_row::refused;
  switch (c.format) {
    case output_format::csv:
      return put_row_as<output_format::csv>(c, out);
    case output_format::plain:
      return put_row_as<output_format::plain>(c, out);
    default:
      return put_row_as<output_format::unaligned>(c, out);
  }
}

bool flush_rows() {
  if (row_block_used == 0) return true;
  const bool written = write_whole(row_block_fd, row_block, row_block_used);
  row_block_used = 0;
  return written;
}

void write_rows_now() {
  const int saved = errno;
  if (row_block_used > 0) write_whole(row_block_fd, row_block, row_block_used);
  row_block_used = 0;
  errno = saved;
}

void print_fetched_row(const session& s, const std::vector<cell>& row) {
  flush_rows();
  if (s.format != output_format::aligned) {
    std::fprintf(results_file(), "%s\n", data_line(s, row).c_str());
    std::fflush(results_file());
    return;
  }
  size_t name_width = 0, label_width = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    name_width = std::max(name_width, layout_name(s.outputs[i].form).size());
    label_width = std::max(label_width, display_width(visible(s.outputs[i].label)));
  }
  size_t index_width = std::to_string(row.size()).size() + 2;
  for (size_t i = 0; i < row.size(); ++i) {
    const variable& v = s.outputs[i];
    std::string shown;
    if (v.form.k == kind::literal) {
      shown = "(literal: never written)";
    } else if (!row[i].stored) {
      shown = "(no column)";
    } else if (!row[i].value) {
      shown = null_shown(s);
    } else if (v.form.k == kind::integer) {
      shown = *row[i].value;
    } else if (v.form.k == kind::floating) {
      shown = *row[i].value + "  text '" + variable_text(v.bytes.data()) + "'";
    } else {
      shown = "'" + visible(*row[i].value) + "'";
    }
    std::string index = "[" + std::to_string(i + 1) + "]";
    index.resize(std::max(index.size(), index_width), ' ');
    std::string name = layout_name(v.form);
    name.resize(std::max(name.size(), name_width), ' ');
    std::string label;
    if (label_width > 0) {
      label = visible(v.label);
      label += std::string(label_width - display_width(label), ' ') + "  ";
    }
    std::fprintf(results_file(), "  %s %s%s  %s\n", index.c_str(), label.c_str(), name.c_str(), shown.c_str());
  }
  if (row.empty()) std::fprintf(results_file(), "  (no column)\n");
  std::fflush(results_file());
}

}  // namespace shell

// Showing results and fetched rows in the four output formats: aligned (for
// people), csv, plain (tab-separated, no decoration) and json (one object
// per row).  Status goes apart from data: in aligned mode the result line is
// on stdout and the library's message on stderr; in the other formats stdout
// carries data only and every status line goes to stderr.
#include <algorithm>
#include <array>
#include <cstdio>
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
  std::FILE* before = results;
  results = file;
  return before;
}

void set_results_file(std::FILE* file) {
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
  std::fflush(stdout);
  std::fflush(results_file());
  put_place();
  std::fprintf(stderr, "zoltsql: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

void print_warning(std::string_view text) {
  std::fflush(stdout);
  put_place();
  std::fprintf(stderr, "zoltsql: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

std::string null_shown(const session& s) { return s.null_text ? *s.null_text : "(null)"; }

void print_note(const session& s, std::string_view text) {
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

bool quick_data_line(const session& s, std::string& line) {
  const bool csv = s.format == output_format::csv;
  const bool unaligned = s.format == output_format::unaligned;
  if (!csv && !unaligned && s.format != output_format::plain) return false;
  if (!s.default_outputs || s.column_names.size() != s.outputs.size()) return false;
  line.clear();
  for (size_t i = 0; i < s.outputs.size(); ++i) {
    const variable& v = s.outputs[i];
    const unsigned char* b = v.bytes.data();
    // The value's positions, 1-based and inclusive, as the store left them
    // (hv::read_small_char, hv::read_large_char): no value (NULL or empty,
    // which only the indicators tell apart) and a value that may have been
    // cut go the plain way.
    size_t first, end;
    if (v.form.k == kind::large_char) {
      first = hv::get16(b + 1);
      end = hv::get16(b + 3);
      b += 6;
    } else if (v.form.k == kind::small_char) {
      first = b[0];
      end = b[1];
      b += 2;
    } else {
      return false;
    }
    if (first == 0 || end + 1 <= first || end + 1 - first >= v.form.capacity) return false;
    const std::string_view value(reinterpret_cast<const char*>(b + first), end + 1 - first);
    if (i > 0) line += csv ? ',' : unaligned ? '|' : '\t';
    if (csv)
      csv_field(line, value);
    else if (unaligned)
      line.append(value);
    else
      plain_field(line, value);
  }
  return true;
}

void print_fetched_row(const session& s, const std::vector<cell>& row) {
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

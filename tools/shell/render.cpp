// Showing results, fetched rows and tables in the three output formats:
// aligned (for people), csv, and plain (tab-separated, no decoration).
// Status goes apart from data: in aligned mode the result line is on
// stdout and the library's message on stderr; in csv and plain mode stdout
// carries data only and every status line goes to stderr.
#include <algorithm>
#include <cstdio>
#include <string>

#include "session.h"
#include "zoltsql.h"

namespace shell {
namespace {

// Longest cell shown in an aligned table; longer values end in "...".
constexpr size_t aligned_cell_max = 40;

// Control characters made visible, so that one value stays on one line.
std::string visible(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string csv_field(const cell& c) {
  if (!c.stored || !c.value) return "";
  const std::string& v = *c.value;
  bool quote = v.empty() || v.find_first_of(",\"\r\n") != std::string::npos || v.front() == ' ' || v.back() == ' ';
  if (!quote) return v;
  std::string out = "\"";
  for (char ch : v) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

void print_data_line(const session& s, const std::vector<cell>& row) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += s.format == output_format::csv ? "," : "\t";
    if (s.format == output_format::csv) {
      line += csv_field(row[i]);
    } else if (row[i].stored && row[i].value) {
      line += *row[i].value;
    }
  }
  std::printf("%s\n", line.c_str());
}

bool right_aligned(kind k) { return k == kind::numeric || k == kind::integer || k == kind::floating; }

std::string aligned_text(const cell& c) {
  if (!c.stored) return "";
  if (!c.value) return "(null)";
  std::string v = visible(*c.value);
  if (v.size() > aligned_cell_max) v = v.substr(0, aligned_cell_max - 3) + "...";
  return v;
}

std::string pad(const std::string& text, size_t width, bool right) {
  std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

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

void print_result(const session& s, int result, const char* message) {
  if (s.format == output_format::aligned) {
    std::printf("=> %d %s\n", result, result_meaning(result));
  } else if (result != ZOLTSQL_SUCCESS) {
    std::fflush(stdout);
    std::fprintf(stderr, "result %d %s\n", result, result_meaning(result));
  }
  std::fflush(stdout);
  if (result != ZOLTSQL_SUCCESS) {
    if (message == nullptr) message = zoltsqlm(0);
    std::fprintf(stderr, "zoltsqlm: %s\n", message[0] != '\0' ? message : "(empty)");
    std::fflush(stderr);
  }
}

void print_error(std::string_view text) {
  std::fflush(stdout);
  std::fprintf(stderr, "zoltsql: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

void print_note(const session& s, std::string_view text) {
  if (s.format != output_format::aligned) return;
  std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

std::vector<cell> fetched_cells(const session& s) {
  std::vector<cell> row;
  for (const variable& v : s.outputs) {
    cell c;
    c.stored = was_stored(v);
    if (c.stored) c.value = stored_value(v);
    row.push_back(c);
  }
  // With the default variables only the columns the row reached are shown.
  if (s.default_outputs)
    while (!row.empty() && !row.back().stored) row.pop_back();
  return row;
}

void print_fetched_row(const session& s) {
  std::vector<cell> row = fetched_cells(s);
  if (s.format != output_format::aligned) {
    print_data_line(s, row);
    return;
  }
  size_t name_width = 0;
  for (size_t i = 0; i < row.size(); ++i) name_width = std::max(name_width, layout_name(s.outputs[i].form).size());
  size_t index_width = std::to_string(row.size()).size() + 2;
  for (size_t i = 0; i < row.size(); ++i) {
    const variable& v = s.outputs[i];
    std::string shown;
    if (v.form.k == kind::literal) {
      shown = "(literal: never written)";
    } else if (!row[i].stored) {
      shown = "(no column)";
    } else if (!row[i].value) {
      shown = "(null)";
    } else if (v.form.k == kind::integer) {
      shown = *row[i].value;
    } else if (v.form.k == kind::floating) {
      shown = *row[i].value + "  text '" + variable_text(v.bytes.data()) + "'";
    } else {
      shown = "'" + visible(*row[i].value) + "'";
    }
    std::string index = "[" + std::to_string(i + 1) + "]";
    std::printf("  %s %s  %s\n", pad(index, index_width, false).c_str(), pad(layout_name(v.form), name_width, false).c_str(),
                shown.c_str());
  }
  if (row.empty()) std::printf("  (no column)\n");
}

void print_table(const session& s, const std::vector<std::vector<cell>>& rows) {
  size_t columns = s.default_outputs ? 0 : s.outputs.size();
  for (const auto& r : rows) columns = std::max(columns, r.size());
  if (s.format != output_format::aligned) {
    for (auto r : rows) {
      r.resize(columns);
      print_data_line(s, r);
    }
    return;
  }
  std::vector<size_t> width(columns);
  for (size_t c = 0; c < columns; ++c) width[c] = std::to_string(c + 1).size();
  for (const auto& r : rows)
    for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], aligned_text(r[c]).size());
  std::string header, rule;
  for (size_t c = 0; c < columns; ++c) {
    header += (c > 0 ? " | " : " ") + pad(std::to_string(c + 1), width[c], false);
    rule += (c > 0 ? "-+-" : "-") + std::string(width[c], '-');
  }
  while (!header.empty() && header.back() == ' ') header.pop_back();
  std::printf("%s\n%s-\n", header.c_str(), rule.c_str());
  for (const auto& r : rows) {
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
      std::string text = c < r.size() ? aligned_text(r[c]) : "";
      line += (c > 0 ? " | " : " ") + pad(text, width[c], right_aligned(s.outputs[c].form.k));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
  std::printf("(%zu row%s)\n", rows.size(), rows.size() == 1 ? "" : "s");
  std::fflush(stdout);
}

}  // namespace shell

// Rows of \fetchall as they arrive.  An aligned table measures its columns
// over a first batch of rows (at most first_batch_rows of them are held),
// prints that batch and goes on with the same widths: a later, wider value
// pushes its own line out of line rather than keeping every row in memory.
// Widths count terminal columns (UTF-8, wcwidth), so a cut never splits a
// character.  The other formats print each row at once, bytes unchanged.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

#include "display.h"
#include "session.h"
#include "columns.h"
#include "render.h"
#include "table.h"

namespace shell {
namespace {

constexpr size_t first_batch_rows = 500;

bool right_aligned(const session& s, size_t c) {
  if (c >= s.outputs.size()) return false;
  kind k = s.outputs[c].form.k;
  return k == kind::numeric || k == kind::integer || k == kind::floating;
}

// A cell as an aligned table shows it: cut to the session's cell width
// (0: never cut), a cut value ending in "...".
std::string aligned_text(const session& s, const cell& c) {
  if (!c.stored) return "";
  if (!c.value) return null_shown(s);
  std::string v = visible(*c.value);
  size_t max = s.cell_width;
  if (max > 0 && display_width(v) > max) v = std::string(cut_to_width(v, max > 3 ? max - 3 : 0)) + "...";
  return v;
}

// The columns a header names: those the names say the result has, as far
// as there are default variables to show them, else every column of the
// row (or every output variable the user chose).
size_t header_columns(const session& s, size_t row_size) {
  std::optional<size_t> known = column_count(s);
  if (s.default_outputs) return known ? std::min(*known, s.outputs.size()) : row_size;
  return std::max(row_size, s.outputs.size());
}

std::string pad(const std::string& text, size_t width, bool right) {
  size_t w = display_width(text);
  std::string fill(width > w ? width - w : 0, ' ');
  return right ? fill + text : text + fill;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (true) {
    size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (folder.empty()) folder = ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// $PAGER as the shell runs it; "less" (or "more") when it is not set; empty,
// no pager, when it is set to nothing.
std::string pager_command() {
  const char* pager = std::getenv("PAGER");
  if (pager != nullptr) return std::string(pager).find_first_not_of(" \t") == std::string::npos ? "" : pager;
  if (on_path("less")) return "less";
  if (on_path("more")) return "more";
  return "";
}

size_t screen_rows() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return 24;
  return size.ws_row;
}

// The width \x auto measures a table against: the terminal's, else
// $COLUMNS, as psql has it; 0 when neither is known (never expanded).
size_t screen_columns() {
  struct winsize size {};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  if (columns == nullptr) return 0;
  char* end = nullptr;
  unsigned long n = std::strtoul(columns, &end, 10);
  return end != columns && *end == '\0' ? n : 0;
}

}  // namespace

row_stream::row_stream(const session& s) : s_(s), out_(results_file()) {}

// A stream left without finish() (the fetch failed before its first row)
// prints nothing more; only the pager is closed.
row_stream::~row_stream() {
  if (pager_ != nullptr) {
    pclose(pager_);
    std::signal(SIGPIPE, SIG_DFL);
  }
}

void row_stream::put(const std::string& line) {
  if (broken_) return;
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  if (std::ferror(out_)) broken_ = true;
}

bool row_stream::header_row() const {
  if (s_.tuples_only) return false;
  return s_.format == output_format::unaligned || (s_.format == output_format::csv && s_.header);
}

void row_stream::add(std::vector<cell> row) {
  ++rows_;
  if (s_.format != output_format::aligned) {
    if (!started_) {
      started_ = true;
      // The header row names every column this first row has (or every
      // output variable the user chose).
      size_t columns = header_columns(s_, row.size());
      width_.assign(columns, 0);
      if (header_row() && columns > 0) {
        std::vector<cell> names(columns);
        for (size_t c = 0; c < columns; ++c) names[c] = cell{true, column_name(s_, c)};
        put(data_line(s_, names));
      }
    }
    if (s_.format != output_format::json && row.size() < width_.size()) row.resize(width_.size());
    put(data_line(s_, row));
    return;
  }
  if (s_.expanded) {
    std::vector<std::string> texts;
    for (const cell& c : row) texts.push_back(aligned_text(s_, c));
    put_expanded(texts, rows_);
    return;
  }
  // Only the shown text is kept, cut to the cell width: a batch of long
  // values takes no more room than a screenful of them.
  std::vector<std::string> texts;
  texts.reserve(row.size());
  for (const cell& c : row) texts.push_back(aligned_text(s_, c));
  if (expanded_) {
    put_expanded(texts, rows_);
    return;
  }
  if (started_) {
    put_aligned(texts);
    return;
  }
  batch_.push_back(std::move(texts));
  if (batch_.size() >= first_batch_rows) start();
}

// Expanded display: a header line per row, then one "name | value" line
// per column, the names padded to the widest header.
// With -t the records go without their header lines, a blank line between
// two of them.
void row_stream::put_expanded(const std::vector<std::string>& row, unsigned long long record) {
  size_t columns = header_columns(s_, row.size());
  size_t name_width = 0;
  for (size_t c = 0; c < columns; ++c) name_width = std::max(name_width, display_width(visible(column_name(s_, c))));
  if (s_.tuples_only) {
    if (record > 1) put("");
  } else {
    std::string title = "-[ RECORD " + std::to_string(record) + " ]";
    size_t rule = name_width + 3 + 10;
    if (title.size() < rule) title += std::string(rule - title.size(), '-');
    put(title);
  }
  for (size_t c = 0; c < columns; ++c) {
    std::string value = c < row.size() ? row[c] : "";
    std::string line = pad(visible(column_name(s_, c)), name_width, false) + " | " + value;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    put(line);
  }
}

void row_stream::start() {
  started_ = true;
  size_t columns = header_columns(s_, 0);
  for (const auto& r : batch_) columns = std::max(columns, r.size());
  width_.assign(columns, 0);
  for (size_t c = 0; c < columns; ++c) width_[c] = s_.tuples_only ? 0 : display_width(visible(column_name(s_, c)));
  for (const auto& r : batch_)
    for (size_t c = 0; c < r.size(); ++c) width_[c] = std::max(width_[c], display_width(r[c]));

  // \x auto: a table of several columns wider than the screen shows each
  // row as a record instead.
  if (s_.expanded_auto && columns > 1) {
    size_t total = 1;
    for (size_t c = 0; c < columns; ++c) total += width_[c] + 3;
    size_t screen = screen_columns();
    if (screen > 0 && total - 1 > screen) expanded_ = true;
  }

  // Header, rule, rows, the row count and the result line: longer than the
  // screen, or more rows to come, and it goes through the pager.
  if (s_.pager && out_ == stdout && (batch_.size() >= first_batch_rows || batch_.size() + 4 > screen_rows())) {
    std::string command = pager_command();
    if (!command.empty()) {
      std::fflush(stdout);
      pager_ = popen(command.c_str(), "w");
      if (pager_ != nullptr) {
        // A pager that quits early closes the pipe: writes then fail with
        // EPIPE and the fetch stops, instead of the signal ending the shell.
        std::signal(SIGPIPE, SIG_IGN);
        out_ = pager_;
      }
    }
  }

  if (expanded_) {
    unsigned long long record = 0;
    for (const auto& r : batch_) put_expanded(r, ++record);
    batch_.clear();
    batch_.shrink_to_fit();
    return;
  }
  std::string header, rule;
  for (size_t c = 0; c < columns; ++c) {
    header += (c > 0 ? " | " : " ") + pad(visible(column_name(s_, c)), width_[c], false);
    rule += (c > 0 ? "-+-" : "-") + std::string(width_[c], '-');
  }
  while (!header.empty() && header.back() == ' ') header.pop_back();
  // With no column known and no row there is no header to show.
  if (!s_.tuples_only && columns > 0) {
    put(header);
    put(rule + "-");
  }
  for (const auto& r : batch_) put_aligned(r);
  batch_.clear();
  batch_.shrink_to_fit();
}

void row_stream::put_aligned(const std::vector<std::string>& r) {
  std::string line;
  size_t columns = std::max(width_.size(), r.size());
  static const std::string none;
  for (size_t c = 0; c < columns; ++c) {
    const std::string& text = c < r.size() ? r[c] : none;
    line += (c > 0 ? " | " : " ") + pad(text, c < width_.size() ? width_[c] : 0, right_aligned(s_, c));
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  put(line);
}

void row_stream::finish() {
  if (finished_) return;
  finished_ = true;
  if (table_format(s_.format)) {
    if (s_.format == output_format::aligned && !started_ && !s_.expanded) start();
    if (!started_ && s_.format == output_format::unaligned && header_row() &&
        (!s_.default_outputs || column_count(s_))) {
      std::vector<cell> names(header_columns(s_, 0));
      for (size_t c = 0; c < names.size(); ++c) names[c] = cell{true, column_name(s_, c)};
      put(data_line(s_, names));
    }
    if (!s_.tuples_only) put("(" + std::to_string(rows_) + " row" + (rows_ == 1 ? "" : "s") + ")");
  } else if (!started_ && header_row() && (!s_.default_outputs || column_count(s_))) {
    // No rows, but the columns are known: the header row alone.
    std::vector<cell> names(header_columns(s_, 0));
    for (size_t c = 0; c < names.size(); ++c) names[c] = cell{true, column_name(s_, c)};
    put(data_line(s_, names));
  }
  std::fflush(out_);
  if (pager_ != nullptr) {
    pclose(pager_);
    std::signal(SIGPIPE, SIG_DFL);
    pager_ = nullptr;
    out_ = results_file();
  }
}

}  // namespace shell

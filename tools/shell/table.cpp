// Rows of \fetchall as they arrive.  An aligned table, and an expanded one,
// measures its columns over a first batch of rows (at most
// first_batch_rows of them are held), prints that batch and goes on with
// the same widths: a later, wider value pushes its own line out of line
// rather than keeping every row in memory.  The layout is psql's (numbers
// right-aligned, headers centred, a value over several lines marked with
// "+"), and widths count terminal columns (UTF-8, wcwidth), so a cut never
// splits a character.  The other formats print each row at once, bytes
// unchanged.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display.h"
#include "session.h"
#include "columns.h"
#include "render.h"
#include "table.h"

namespace shell {
namespace {

constexpr size_t first_batch_rows = 500;

// The lines of a laid-out cell (cell_layout): at least one, empty for an
// empty text.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Numbers stand right-aligned, as psql shows them: a numeric, integer or
// float variable, or a default variable of a column FETCH TYPES calls a
// number.  Everything else stands left-aligned.
bool right_aligned(const session& s, size_t c) {
  if (c >= s.outputs.size()) return false;
  kind k = s.outputs[c].form.k;
  return k == kind::numeric || k == kind::integer || k == kind::floating || s.outputs[c].number_column;
}

// A cell of column `column` as an aligned table shows it, line by line
// (cell_layout): each line cut to the session's cell width (0: never cut),
// a cut line ending in "...".  A numeric variable's value goes without the
// blanks of its layout: the column aligns it.
std::string aligned_text(const session& s, const cell& c, size_t column) {
  if (!c.stored) return "";
  if (!c.value) return null_shown(s);
  std::string_view value = *c.value;
  if (column < s.outputs.size()) {
    kind k = s.outputs[column].form.k;
    if (k == kind::numeric || k == kind::integer || k == kind::floating) value = trimmed(value);
  }
  std::string v = cell_layout(value);
  size_t max = s.cell_width;
  if (max == 0) return v;
  std::string out;
  bool first = true;
  for (std::string_view line : lines_of(v)) {
    if (!first) out += '\n';
    first = false;
    if (display_width(line) > max) {
      out.append(cut_to_width(line, max > 3 ? max - 3 : 0));
      out += "...";
    } else {
      out.append(line);
    }
  }
  return out;
}

// The columns a header names: those the names say the result has, as far
// as there are default variables to show them, else every column of the
// row (or every output variable the user chose).
size_t header_columns(const session& s, size_t row_size) {
  std::optional<size_t> known = column_count(s);
  if (s.default_outputs) return known ? std::min(*known, s.outputs.size()) : row_size;
  return std::max(row_size, s.outputs.size());
}

// The widest line of a laid-out cell, in terminal columns.
size_t widest_line(const std::string& text) {
  size_t w = 0;
  for (std::string_view line : lines_of(text)) w = std::max(w, display_width(line));
  return w;
}

std::string pad(std::string_view text, size_t width, bool right) {
  size_t w = display_width(text);
  std::string fill(width > w ? width - w : 0, ' ');
  return right ? fill + std::string(text) : std::string(text) + fill;
}

// Centred as psql centres a header: an odd blank goes to the right.
std::string centre(std::string_view text, size_t width) {
  size_t w = display_width(text);
  size_t fill = width > w ? width - w : 0;
  return std::string(fill / 2, ' ') + std::string(text) + std::string(fill - fill / 2, ' ');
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
  flush_rows();
  if (pager_ != nullptr) {
    pclose(pager_);
    std::signal(SIGPIPE, SIG_DFL);
  }
}

void row_stream::put(const std::string& line) {
  if (broken_) return;
  // The quick rows before it go first.
  if (!flush_rows()) {
    broken_ = true;
    return;
  }
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  if (std::ferror(out_)) broken_ = true;
}

bool row_stream::add_quick() {
  if (broken_) return false;
  if (!quick_taken_) {
    quick_ = quick_columns_of(s_);
    quick_taken_ = true;
  }
  switch (put_quick_row(quick_, out_)) {
    case quick_row::refused:
      return false;
    case quick_row::failed:
      broken_ = true;
      break;
    case quick_row::written:
      break;
  }
  ++rows_;
  return true;
}

bool row_stream::header_row() const {
  if (s_.tuples_only) return false;
  return s_.format == output_format::unaligned || (s_.format == output_format::csv && s_.header);
}

void row_stream::add(std::vector<cell> row) {
  ++rows_;
  if (unaligned_records()) {
    // psql's unaligned records: "name|value" per column, values as they
    // stand, a blank line between two records.
    if (rows_ > 1) put("");
    size_t columns = header_columns(s_, row.size());
    for (size_t c = 0; c < columns; ++c) {
      std::string value;
      if (c < row.size() && row[c].stored) value = row[c].value ? *row[c].value : s_.null_text.value_or("");
      put(column_name(s_, c) + "|" + value);
    }
    return;
  }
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
  // Only the shown text is kept, cut to the cell width: a batch of long
  // values takes no more room than a screenful of them.
  std::vector<std::string> texts;
  texts.reserve(row.size());
  for (size_t c = 0; c < row.size(); ++c) texts.push_back(aligned_text(s_, row[c], c));
  if (started_) {
    if (expanded_) {
      put_expanded(texts, rows_);
    } else {
      put_aligned(texts, false);
    }
    return;
  }
  batch_.push_back(std::move(texts));
  if (batch_.size() >= first_batch_rows) start();
}

// Expanded display, as psql lays it out: a record line per row ("-[ RECORD
// 3 ]" over a rule as wide as the names, " | " and the values), then one
// "name | value" line per line of each column, a name or value that goes
// on to another line marked with "+".  With -t the records go without
// their record lines, a bare rule between two of them.
void row_stream::put_expanded(const std::vector<std::string>& row, unsigned long long record) {
  std::string rule = std::string(name_width_ + 1, '-') + "+" + std::string(value_width_ + 1, '-');
  if (s_.tuples_only) {
    if (record > 1) put(rule);
  } else {
    std::string title = "-[ RECORD " + std::to_string(record) + " ]";
    if (title.size() < rule.size()) title += rule.substr(title.size());
    put(title);
  }
  for (size_t c = 0; c < names_.size(); ++c) {
    std::vector<std::string_view> name = lines_of(names_[c]);
    std::vector<std::string_view> value = lines_of(c < row.size() ? std::string_view(row[c]) : std::string_view());
    for (size_t l = 0; l < std::max(name.size(), value.size()); ++l) {
      std::string line = pad(l < name.size() ? name[l] : "", name_width_, false);
      line += l + 1 < name.size() ? "+| " : " | ";
      std::string_view v = l < value.size() ? value[l] : "";
      if (l + 1 < value.size()) {
        line += pad(v, value_width_, false) + "+";
      } else {
        line += v;
      }
      put(line);
    }
  }
}

void row_stream::start() {
  started_ = true;
  size_t columns = header_columns(s_, 0);
  for (const auto& r : batch_) columns = std::max(columns, r.size());
  names_.assign(columns, "");
  for (size_t c = 0; c < columns; ++c) names_[c] = cell_layout(column_name(s_, c));
  width_.assign(columns, 0);
  for (size_t c = 0; c < columns; ++c) width_[c] = s_.tuples_only ? 0 : widest_line(names_[c]);
  for (const auto& r : batch_)
    for (size_t c = 0; c < r.size(); ++c) width_[c] = std::max(width_[c], widest_line(r[c]));

  // \x auto: a table of several columns wider than the screen (its header
  // line, one blank each side of a column and a bar between two) shows
  // each row as a record instead.
  expanded_ = s_.expanded;
  if (s_.expanded_auto && columns > 1) {
    size_t total = 0;
    for (size_t c = 0; c < columns; ++c) total += width_[c] + 3;
    size_t screen = screen_columns();
    if (screen > 0 && total - 1 > screen) expanded_ = true;
  }
  if (expanded_) {
    // The names' width, and the values' widened so that the lines fill the
    // record line ("-[ RECORD n ]", n as long as the row count), as psql
    // widens them; a column of "+" marks counts as a column.
    bool name_lines = false, value_lines = false;
    name_width_ = value_width_ = 0;
    for (const std::string& n : names_) {
      name_width_ = std::max(name_width_, widest_line(n));
      name_lines = name_lines || n.find('\n') != std::string::npos;
    }
    for (const auto& r : batch_)
      for (const std::string& v : r) {
        value_width_ = std::max(value_width_, widest_line(v));
        value_lines = value_lines || v.find('\n') != std::string::npos;
      }
    size_t record_width = s_.tuples_only ? 0 : 12 + std::to_string(batch_.size()).size();
    size_t separators = 3 + (name_lines ? 1 : 0) + (value_lines ? 1 : 0);
    if (name_width_ + separators + value_width_ < record_width) value_width_ = record_width - name_width_ - separators;
  }

  // Header, rule, rows (a record line and a line per column, expanded), the
  // row count and the result line: longer than the screen, or more rows to
  // come, and it goes through the pager.
  size_t lines = expanded_ ? batch_.size() * (columns + 1) + 2 : batch_.size() + 4;
  if (s_.pager && out_ == stdout && (batch_.size() >= first_batch_rows || lines > screen_rows())) {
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
  // With no column known and no row there is no header to show.
  if (!s_.tuples_only && columns > 0) {
    put_aligned(names_, true);
    std::string rule;
    for (size_t c = 0; c < columns; ++c) rule += (c > 0 ? "+" : "") + std::string(width_[c] + 2, '-');
    put(rule);
  }
  for (const auto& r : batch_) put_aligned(r, false);
  batch_.clear();
  batch_.shrink_to_fit();
}

// One row of an aligned table (or its header), as psql lays it out: a blank
// before each value and after it, a bar between two; numbers right-aligned,
// headers centred; a value that goes on to another line marked with "+" in
// the blank after it.  The last column of a row is not padded out.
void row_stream::put_aligned(const std::vector<std::string>& r, bool header) {
  size_t columns = std::max(width_.size(), r.size());
  std::vector<std::vector<std::string_view>> cells(columns);
  size_t height = 1;
  for (size_t c = 0; c < columns; ++c) {
    cells[c] = lines_of(c < r.size() ? std::string_view(r[c]) : std::string_view());
    height = std::max(height, cells[c].size());
  }
  for (size_t l = 0; l < height; ++l) {
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
      std::string_view text = l < cells[c].size() ? cells[c][l] : "";
      bool more = l + 1 < cells[c].size();
      bool last = c + 1 == columns;
      size_t width = c < width_.size() ? width_[c] : 0;
      line += c > 0 ? "| " : " ";
      if (l >= cells[c].size() && last && !header) {
        // Past the lines of the last column's value: nothing more.
      } else if (header) {
        line += centre(text, width);
      } else if (right_aligned(s_, c)) {
        line += pad(text, width, true);
      } else if (last && !more) {
        line += text;
      } else {
        line += pad(text, width, false);
      }
      if (more) {
        line += '+';
      } else if (!last || header) {
        line += ' ';
      }
    }
    put(line);
  }
}

void row_stream::finish() {
  if (finished_) return;
  finished_ = true;
  if (unaligned_records()) {
    // No header and no row count, as psql has them.
  } else if (table_format(s_.format)) {
    if (s_.format == output_format::aligned && !started_) start();
    if (!started_ && s_.format == output_format::unaligned && header_row() &&
        (!s_.default_outputs || column_count(s_))) {
      std::vector<cell> names(header_columns(s_, 0));
      for (size_t c = 0; c < names.size(); ++c) names[c] = cell{true, column_name(s_, c)};
      put(data_line(s_, names));
    }
    // An expanded table has no row count, but for a result without rows.
    if (!s_.tuples_only && s_.footer && (!expanded_ || rows_ == 0))
      put("(" + std::to_string(rows_) + " row" + (rows_ == 1 ? "" : "s") + ")");
  } else if (!started_ && header_row() && (!s_.default_outputs || column_count(s_))) {
    // No rows, but the columns are known: the header row alone.
    std::vector<cell> names(header_columns(s_, 0));
    for (size_t c = 0; c < names.size(); ++c) names[c] = cell{true, column_name(s_, c)};
    put(data_line(s_, names));
  }
  if (!flush_rows()) broken_ = true;
  std::fflush(out_);
  if (pager_ != nullptr) {
    pclose(pager_);
    std::signal(SIGPIPE, SIG_DFL);
    pager_ = nullptr;
    out_ = results_file();
  }
}

}  // namespace shell

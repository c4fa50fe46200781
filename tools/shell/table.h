// Rows as they arrive (table.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "render.h"
#include "session.h"

namespace shell {

// Aligned tables take their column widths
// from a first batch of rows, then go on with them, so that memory does not
// grow with the number of rows; on a terminal a table longer than the screen
// goes through the pager.
class row_stream {
 public:
  explicit row_stream(const session& s);
  ~row_stream();
  row_stream(const row_stream&) = delete;
  row_stream& operator=(const row_stream&) = delete;
  void add(std::vector<cell> row);
  // The row now in the default output variables, after the first row was
  // added: csv, plain and unaligned output only.  Gathered into the block of
  // quick rows (put_quick_row), written as add() would write it; false when
  // the row must be add()ed.
  bool add_quick();
  // The columns the first row set (csv, plain, unaligned).
  size_t columns() const { return width_.size(); }
  // True once the output is gone (the pager quit): fetching more is pointless.
  bool broken() const { return broken_; }
  // Prints what is still held and the row count (aligned), closes the pager.
  // Without it, the stream prints nothing more.
  void finish();
  unsigned long long rows() const { return rows_; }

 private:
  void start();
  void put_aligned(const std::vector<std::string>& texts, bool header);
  void put_expanded(const std::vector<std::string>& row, unsigned long long record);
  bool header_row() const;  // csv and unaligned: a line of column names first
  // \x with unaligned output: each row as "name|value" lines.
  bool unaligned_records() const { return s_.format == output_format::unaligned && s_.expanded; }
  void put(const std::string& line);
  const session& s_;
  std::FILE* out_;
  std::FILE* pager_ = nullptr;
  std::vector<std::vector<std::string>> batch_;  // aligned: the first rows' shown texts
  std::vector<size_t> width_;
  std::vector<std::string> names_;  // aligned: the columns' headers, laid out as cells
  size_t name_width_ = 0;           // expanded: the names' width and the values'
  size_t value_width_ = 0;
  bool started_ = false;
  bool expanded_ = false;  // \x on, or \x auto found the table wider than the screen
  bool finished_ = false;
  bool broken_ = false;
  unsigned long long rows_ = 0;
  quick_columns quick_;  // taken at the first quick row
  bool quick_taken_ = false;
};

}  // namespace shell

// Output (render.cpp): results, messages and the text of fetched rows.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace shell {

// Where results go: rows, fetched values and result lines.  Standard output
// unless \o named a file; messages go to stderr, notes and echoed lines to
// standard output, whatever \o says.
std::FILE* results_file();
// Takes over an open file (null: back to standard output), closing the
// one before.
void set_results_file(std::FILE* file);
// Puts `file` in the place of the results file for a while, closing
// nothing, and returns the one it replaces (null: standard output).
std::FILE* swap_results_file(std::FILE* file);
// Shows the result line and, when the result is not 0, the message: the one
// given, or else what zoltsqlm returns now.  An empty message is shown only
// when the result is an error or a warning, not for 100 at the end of rows.
void print_result(const session& s, int result, const char* message = nullptr);
// The status line of a change of rows, as psql writes it: "UPDATE 7",
// "INSERT 0 1", "DELETE 3", "MERGE 2".
void print_row_count(const session& s, std::string_view verb, long long rows);
void print_error(std::string_view text);                   // a one-line message about bad input
void print_warning(std::string_view text);                 // "zoltsql: warning: ..." on stderr, the command goes on
void print_note(const session& s, std::string_view text);  // commentary, aligned and unaligned only
// Where status lines go (s.status): the results, stderr, or nowhere (null).
std::FILE* status_file(const session& s);
// The formats with a header line and a row count: aligned and unaligned.
bool table_format(output_format f);
// Messages on stderr start with this place ("FILE:LINE: ") while a script
// line runs; empty otherwise.
void set_message_place(std::string place);
// The place messages start with now ("FILE:LINE: " or empty).
const std::string& message_place_now();
// The cells of one fetched row: nullopt for no value; `stored` false when
// the row did not reach the variable.  A character variable holds no value
// for NULL and for an empty text alike: the indicators of the row tell them
// apart (rows.h), and an empty text then becomes "".
struct cell {
  bool stored = false;
  std::optional<std::string> value;
};
std::vector<cell> fetched_cells(const session& s);
// Shows the row of one FETCH, variable by variable.
void print_fetched_row(const session& s, const std::vector<cell>& row);
// Warns when the output variables and the result's columns (when known) do
// not pair up: extra variables show empty, extra columns are not shown.
void check_column_count(const session& s);
// The header of column c (from 0): its label, else the column's name, else
// its number from 1.
std::string column_name(const session& s, size_t c);
// One row in csv, plain or json form, as one line without its line break.
std::string data_line(const session& s, const std::vector<cell>& row);
// A numeric variable's text without the blanks of its layout (it is laid
// out right-justified in its width): as data formats write it and as an
// aligned column aligns it.
std::string_view trimmed(std::string_view text);
// The quick twin of data_line(s, fetched_cells(s)) for the rows of a query
// shown at once in csv, plain or unaligned form: the line straight from the
// default output variables' bytes, without cells.  It covers the common row
// only: character variables, one a column, each holding a value shorter
// than the variable (so that no indicator need be asked, rows.h) and without
// a NUL byte; for any other row it returns false and the plain pair is used.
// Where it returns true, line equals what the plain pair gives
// (tests/shell/unit_test.cpp holds them equal).
bool quick_data_line(const session& s, std::string& line);
// The default output variables as the quick rows read them (csv, plain or
// unaligned output, character variables one a column): taken once for the
// rows of a query, while the variables stay where they are.  No columns: no
// row of this session takes the quick way.
struct quick_columns {
  struct column {
    const unsigned char* bytes;
    size_t size;
    size_t capacity;
    bool large;
  };
  output_format format = output_format::csv;
  std::vector<column> columns;
};
quick_columns quick_columns_of(const session& s);
// The row now in the variables as its quick_data_line and line break, into
// the block of rows bound for `out` (a results file or the pager): blocks go
// to out's descriptor one write each, after what out itself holds.
// `refused`: the row is one for the plain pair (or larger than a block);
// nothing was written.  `failed`: a write failed (the output is gone).
enum class quick_row { written, refused, failed };
quick_row put_quick_row(const quick_columns& c, std::FILE* out);
// Writes the block of quick rows gathered so far; false when the write
// failed (the block is dropped all the same).  Whatever else writes where
// the rows go, or a message beside them, calls it first: every print_*
// function here, a \o switch, the end of a row_stream, the cancel thread's
// note.
bool flush_rows();
// flush_rows for the Ctrl-C handler when it ends the shell: write(2) alone.
// Only while the main thread is inside a library call (it then touches no
// row), and only from the one holder of that call (interrupt.cpp).
void write_rows_now();
// A string as a JSON string literal.
std::string json_string(std::string_view text);


// What a cell without a value shows in aligned output.
std::string null_shown(const session& s);

// The meaning of a result code of zoltsqlx.
const char* result_meaning(int result);

}  // namespace shell

// The shell's session: its input and output variables, how it shows results,
// and the one place where it calls the library.
#pragma once

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "interrupt.h"
#include "variables.h"

namespace shell {

enum class output_format { aligned, csv, plain, json };

// What became of one line of input.
enum class line_result { ok, failed, quit, interrupted };

// The default output variables: this many large character variables of the
// largest capacity, one per column, enough for any row the library fetches
// (it binds at most 65535 characters per column).  Columns past the 64th are
// not shown.
constexpr unsigned default_output_count = 64;

// Longest cell shown in an aligned table, in terminal columns, unless
// \pset columns sets another; longer values end in "...".
constexpr size_t default_cell_width = 40;

struct session {
  output_format format = output_format::aligned;
  bool echo = false;                            // print each line before running it
  bool header = true;                           // csv: a header row before the rows of \fetchall
  bool pager = false;                           // long aligned tables go through $PAGER
  bool timing = false;                          // show each command's elapsed time
  bool keep_going = false;                      // scripts (and \i) go on after a failing command
  bool expanded = false;                        // \x: aligned tables as one line per column
  size_t cell_width = default_cell_width;       // \pset columns; 0: no cut
  std::optional<std::string> null_text;         // \pset null: how a value-less column shows
  std::vector<std::optional<variable>> inputs;  // inputs[k - 1] feeds marker :k
  std::vector<variable> outputs;                // what FETCH fills, in column order
  bool default_outputs = true;
  // The names of the result columns of the cursor being shown, in order, as
  // learn_columns found them; empty when they are not known, and the
  // columns are then numbered.  Their count is the column count.
  std::vector<std::string> column_names;
  std::set<std::string> opened_cursors;  // every cursor a SELECT of this session opened
  std::string column_warning_given;      // the cursor check_column_count last spoke about
  std::string last_command;              // what \g sends again
  // What kind of data source the connection reaches, for \dt and \d;
  // empty until asked, cleared by every CONNECT and DISCONNECT.
  std::string source_kind;
  bool connected = false;                // a CONNECT of this session succeeded since the last DISCONNECT
  std::vector<std::string> table_names;  // for completion, read once per connection
  bool table_names_read = false;
};

// Starts a session with the default output variables.
void session_start(session& s);

struct piece;
// Runs one piece of input (statement.h): a meta-command, a word of the shell
// (quit, exit, help) or a command for zoltsqlx.  A command whose result is
// negative, one the shell refused and a meta-command that could not be
// carried out give line_result::failed; a \fetchall stopped by Ctrl-C gives
// line_result::interrupted.
line_result run_piece(session& s, const piece& p);

// Calls zoltsqlx with the session's variables and shows the result; FETCH
// also shows the row it stored.  Returns the result of zoltsqlx, or
// `shell_refused` when the shell did not send the command (too long for a
// command variable, or a marker that selects no variable).
constexpr int shell_refused = -1000;
int run_command(session& s, std::string_view text);

// The markers of a command that select no variable set with \set (":3"),
// each once, in the order they first appear: the library finds markers
// everywhere, inside quotes too, and drops those without a variable.
std::vector<std::string> unset_markers(const session& s, std::string_view text);
// The length of the command once the library has replaced its markers.
size_t substituted_length(const session& s, std::string_view text);
// The cursor a command works on, found as the library finds it: the word
// after the first "USING " or "OF " outside quotes, else "table_cursor".
std::string cursor_of(std::string_view text);
// True when `word` (upper case) stands at `at` in `text`, ASCII letters
// compared without regard to case.
bool upper_equals(std::string_view text, size_t at, std::string_view word);

// The result columns (columns.cpp).  Asks the library for the names of the
// cursor's columns and keeps them in s.column_names (empty when it cannot
// tell), for the headers, the CSV header row and the JSON keys.
void learn_columns(session& s, const std::string& cursor);
// How many columns the row has, when the names say it.
std::optional<size_t> column_count(const session& s);
// check_column_count once per cursor and set of output variables, not at
// every FETCH or \fetchall: a SELECT that opens the cursor again, or \into,
// lets it speak again.
void warn_column_count_once(session& s, const std::string& cursor);


// Output (render.cpp).
// Where results go: rows, fetched values and result lines.  Standard output
// unless \o named a file; messages go to stderr, notes and echoed lines to
// standard output, whatever \o says.
std::FILE* results_file();
// Takes over an open file (null: back to standard output), closing the
// one before.
void set_results_file(std::FILE* file);
// Shows the result line and, when the result is not 0, the message: the one
// given, or else what zoltsqlm returns now.  An empty message is shown only
// when the result is an error or a warning, not for 100 at the end of rows.
void print_result(const session& s, int result, const char* message = nullptr);
void print_error(std::string_view text);                   // a one-line message about bad input
void print_warning(std::string_view text);                 // "zoltsql: warning: ..." on stderr, the command goes on
void print_note(const session& s, std::string_view text);  // commentary, aligned mode only
// Messages on stderr start with this place ("FILE:LINE: ") while a script
// line runs; empty otherwise.
void set_message_place(std::string place);
void print_fetched_row(const session& s);
// The cells of one fetched row: nullopt for no value; `stored` false when
// the row did not reach the variable.
struct cell {
  bool stored = false;
  std::optional<std::string> value;
};
std::vector<cell> fetched_cells(const session& s);
// Warns when the output variables and the result's columns (when known) do
// not pair up: extra variables show empty, extra columns are not shown.
void check_column_count(const session& s);
// The header of column c (from 0): its label, else the column's name, else
// its number from 1.
std::string column_name(const session& s, size_t c);
// One row in csv, plain or json form, as one line without its line break.
std::string data_line(const session& s, const std::vector<cell>& row);
// A string as a JSON string literal.
std::string json_string(std::string_view text);

// Rows as they arrive (table.cpp).  Aligned tables take their column widths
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
  // True once the output is gone (the pager quit): fetching more is pointless.
  bool broken() const { return broken_; }
  // Prints what is still held and the row count (aligned), closes the pager.
  // Without it, the stream prints nothing more.
  void finish();
  unsigned long long rows() const { return rows_; }

 private:
  void start();
  void put_aligned(const std::vector<std::string>& texts);
  void put_expanded(const std::vector<cell>& row);
  void put(const std::string& line);
  const session& s_;
  std::FILE* out_;
  std::FILE* pager_ = nullptr;
  std::vector<std::vector<std::string>> batch_;  // aligned: the first rows' shown texts
  std::vector<size_t> width_;
  bool started_ = false;
  bool finished_ = false;
  bool broken_ = false;
  unsigned long long rows_ = 0;
};

// What a cell without a value shows in aligned output.
std::string null_shown(const session& s);

// The meaning of a result code of zoltsqlx.
const char* result_meaning(int result);

}  // namespace shell

// The shell's session: its input and output variables, how it shows results,
// and the one place where it calls the library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "variables.h"

namespace shell {

enum class output_format { aligned, csv, plain };

// What became of one line of input.
enum class line_result { ok, failed, quit };

// The default output variables: this many large character variables of the
// largest capacity, one per column, enough for any row the library fetches
// (it binds at most 65535 characters per column).  Columns past the 64th are
// not shown.
constexpr unsigned default_output_count = 64;

struct session {
  output_format format = output_format::aligned;
  bool echo = false;            // print each line before running it
  std::vector<std::optional<variable>> inputs;  // inputs[k - 1] feeds marker :k
  std::vector<variable> outputs;                // what FETCH fills, in column order
  bool default_outputs = true;
};

// Starts a session with the default output variables.
void session_start(session& s);

// Runs one complete line (continuations already joined): a meta-command, a
// comment, or a command for zoltsqlx.  A command whose result is negative and
// a meta-command that could not be carried out give line_result::failed.
line_result run_line(session& s, const std::string& line);

// Calls zoltsqlx with the session's variables and shows the result; FETCH
// also shows the row it stored.  Returns the result of zoltsqlx, or
// `shell_refused` when the shell could not build the command variable.
constexpr int shell_refused = -1000;
int run_command(session& s, std::string_view text);

// Meta-commands (meta.cpp).  `line` starts with the backslash.
line_result run_meta(session& s, std::string_view line);

// Output (render.cpp).
// Shows the result line and, when the result is not 0, the message: the one
// given, or else what zoltsqlm returns now.
void print_result(const session& s, int result, const char* message = nullptr);
void print_error(std::string_view text);  // a one-line message about bad input
void print_note(const session& s, std::string_view text);  // commentary, aligned mode only
void print_fetched_row(const session& s);
// The cells of one fetched row: nullopt for no value; `stored` false when
// the row did not reach the variable.
struct cell {
  bool stored = false;
  std::optional<std::string> value;
};
std::vector<cell> fetched_cells(const session& s);
void print_table(const session& s, const std::vector<std::vector<cell>>& rows);

// The meaning of a result code of zoltsqlx.
const char* result_meaning(int result);

}  // namespace shell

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
#include "markers.h"
#include "variables.h"

namespace shell {

// aligned: a table for people; unaligned: "|" between values, header and
// row count as in aligned (psql's -A); csv; plain: tab-separated values, no
// header; json: one object per row.
enum class output_format { aligned, unaligned, csv, plain, json };

// Where status lines go: the result line of each command ("=> 0 success")
// and the notes of meta-commands ("Timing is on.").
enum class status_output { results, error, none };

// What became of one line of input.
enum class line_result { ok, failed, quit, interrupted };

// Where the commands being run come from, for what \copy ... FROM stdin
// reads: a terminal or a script give the lines after the \copy; the text
// of -c gives none, and stdin is then the process's standard input.
enum class command_input { terminal, script, command_text };

// The default output variables before a cursor's columns are known: this
// many large character variables of the largest capacity.  Once a cursor's
// columns are known they are replaced by one variable per column, sized
// from the column's display size (columns.h), so that no column is left out.
constexpr unsigned default_output_count = 64;

// Longest cell shown in an aligned table, in terminal columns: no cut (0)
// unless \pset columns sets one; longer values then end in "...".
constexpr size_t default_cell_width = 0;

struct session {
  output_format format = output_format::aligned;
  bool echo = false;           // print each line before running it
  bool header = true;          // csv: a header row before the rows of \fetchall
  bool pager = false;          // long aligned tables go through $PAGER
  bool timing = false;         // show each command's elapsed time
  bool keep_going = false;     // scripts (and \i) go on after a failing command
  bool expanded = false;       // \x: aligned tables as one line per column
  bool expanded_auto = false;  // \x auto: expanded when a table is wider than the screen
  bool tuples_only = false;    // -t, \t: rows only, no header, no row count
  bool footer = true;          // \pset footer: the row count under a table
  // Where status lines go: on a terminal where results go; in -c, -f and
  // piped scripts to stderr; -q: nowhere.
  status_output status = status_output::results;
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
  // On MariaDB, how the session's sql_mode has the server read quotes:
  // asked with the kind after each CONNECT and again after each statement
  // that names sql_mode (statement.h changes_reading), never per statement
  // while it is known.  When it could not be read, the default reading
  // holds and it is asked again after each statement until it is read.
  bool no_backslash_escapes = false;     // a backslash is a character in '...' and "..."
  bool ansi_quotes = false;              // "..." is a name
  bool sql_mode_known = true;            // the last question about it was answered
  bool connected = false;                // a CONNECT of this session succeeded since the last DISCONNECT
  std::vector<std::string> table_names;  // for completion, read once per connection
  bool table_names_read = false;
  // The last CONNECT that succeeded, as sent (secrets masked), for \conninfo.
  std::string connection_text;
  // The last failure the shell showed, and the command that met it, for
  // \errverbose.
  std::string last_error, last_error_command;
  // Values of the command running now that arrived cut (longer than the
  // 65535 bytes a variable holds, or than the driver's column): each was
  // warned about, and the command counts as failed.
  unsigned long long cut_values = 0;
  // \set COPY_COMMIT_ROWS N: a \copy load commits after every N rows; 0,
  // the default, commits once at the end of the data.
  unsigned long long copy_commit_rows = 0;
  command_input input = command_input::script;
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
// command variable, or a marker that would change its text: markers.h).
constexpr int shell_refused = -1000;
int run_command(session& s, std::string_view text);
// run_command with the results going to `file` (created, or emptied) for
// this command only, as \g FILE sends them; an empty name: where results go.
line_result run_command_to(session& s, std::string_view text, const std::string& file);

}  // namespace shell

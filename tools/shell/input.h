// Where the shell's lines come from, and the user's folders.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "session.h"

namespace shell {

class statement_reader;

// Runs every command of a script.  Stops at the first command that fails
// and returns 1, unless s.keep_going, which runs every one and returns 0.
// Ctrl-C cancels the statement that runs, or stops the script after the
// command (or the row of \fetchall) that runs: 130.  A statement still open at the end is not run: an error, 1; with
// one_command (the text of -c) it runs without its ";".  With a name,
// messages on stderr start with "NAME:LINE: ", LINE being the line where
// the command starts.
int run_script(session& s, std::istream& in, const std::string& name, bool one_command = false);

// Reads one line of input: echoes it when s.echo, then runs each command it
// completes, in order.  Line numbers and the name place messages.
line_result feed_line(session& s, statement_reader& reader, const std::string& line, unsigned long number,
                      const std::string& name);

// Reads lines from the terminal with line editing until \q or end of input.
// The history lives in $XDG_STATE_HOME/zoltsql/history (default
// ~/.local/state/zoltsql/history).
int run_interactive(session& s);

// The line as the history keeps it: in a CONNECT, each login secret (a
// PASSWORD value, a PWD= or PASSWORD= attribute value) replaced by "***".
std::string mask_passwords(std::string_view line);

// $XDG_xxx/zoltsql when that variable holds an absolute path, else
// $HOME/<fallback>/zoltsql; empty when neither is known.
std::string user_folder(const char* xdg_variable, const char* fallback);
// Creates the folder and its parents as needed; false when that fails.
bool ensure_folder(const std::string& path);

}  // namespace shell

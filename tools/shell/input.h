// Where the shell's lines come from, and the user's folders.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "session.h"

namespace shell {

// Runs every line of a script.  Stops at the first line that fails and
// returns 1, unless keep_going, which runs every line and returns 0.  Ctrl-C
// stops it after the line (or the row of \fetchall) that runs: 130.  With a
// name, messages on stderr start with "NAME:LINE: ", LINE being the line
// where the failing command starts.
int run_script(session& s, std::istream& in, bool keep_going, const std::string& name);

// Reads lines from the terminal with line editing until \q or end of input.
// The history lives in $XDG_STATE_HOME/zoltsql/history (default
// ~/.local/state/zoltsql/history).
int run_interactive(session& s);

// The line as the history keeps it: in a CONNECT, each PASSWORD= and PWD=
// value replaced by "***".
std::string mask_passwords(std::string_view line);

// $XDG_xxx/zoltsql when that variable holds an absolute path, else
// $HOME/<fallback>/zoltsql; empty when neither is known.
std::string user_folder(const char* xdg_variable, const char* fallback);
// Creates the folder and its parents as needed; false when that fails.
bool ensure_folder(const std::string& path);

// The guided tour (demo.cpp).  data_dir: where the sample database lives;
// empty for the user's data folder.
int run_demo(session& s, const std::string& data_dir);

}  // namespace shell

// Meta-commands (meta.cpp): lines that start with a backslash, run by the
// shell itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace shell {

// Runs one; `line` starts with the backslash.
line_result run_meta(session& s, std::string_view line);
// \help: every meta-command, how it is written and what it does.
void print_help();
// The meta-commands' names, each with its backslash, for completion.
std::vector<std::string> meta_command_names();
// -v N=KIND:VALUE: an input variable from the command line.  The value is
// what follows the kind's colon, unquoted (the command line has quoted it);
// numeric and float take their layout first: numeric:6.2:12.5.  psql's
// ON_ERROR_STOP=on|off and QUIET=on|off are taken as \set takes them.
bool set_from_option(session& s, std::string_view text, std::string& error);

}  // namespace shell

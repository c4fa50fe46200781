// The guided tour (demo.cpp).
#pragma once

#include <string>

#include "session.h"

namespace shell {

// data_dir: where the sample database lives; empty for the user's data
// folder.  invoked: argv[0], to name the program in the closing lines.
int run_demo(session& s, const std::string& data_dir, const std::string& invoked);

}  // namespace shell

// Connecting at start: zoltsql [CONNSTRING | -d DSN [-U USER]] [-W].
#pragma once

#include <string>

#include "session.h"

namespace shell {

// Exit status when the connection at start cannot be made.
constexpr int connect_failed = 2;

struct connect_request {
  std::string connection_string;  // the CONNSTRING argument, or empty
  std::string dsn;                // -d, or empty
  std::string user;               // -U, or empty
  bool prompt = false;            // -W: ask for the password on the terminal
};

// Runs the CONNECT for the request before anything else: a DSN with user
// and password through the three input variables of a plain CONNECT (the
// library then connects directly); otherwise CONNECT STRING= with the
// connection string, or DSN=, and UID= and PWD= added.  The password comes
// from the prompt (-W) or from ZOLTSQL_PASSWORD, and is wiped from the
// shell's memory once the library has it.  Returns 0 when connected, else
// connect_failed (or exit_interrupted when Ctrl-C ended the prompt).
int connect_at_start(session& s, const connect_request& request);

// Reads one line from the terminal with echo off, after "Password: ".
// False when there is no terminal or Ctrl-C ended the read.
bool read_password(std::string& out);

}  // namespace shell

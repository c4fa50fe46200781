// One table for the two readers of a CONNECT text's secrets: the library,
// which masks them in the driver's message that its CONNECT recorded (the
// PASSWORD value and each secret of the STRING value as the driver reads
// it), and the shell, which keeps the line in its history with each secret
// written as ***.  Both read the text by the rules of text/connect_text.h
// and text/connection_string.h; tests/unit/mask_test.cpp checks the first,
// tests/shell/unit_test.cpp the second, case by case.
#pragma once

#include <string>
#include <vector>

namespace connect_secret_cases {

struct connect_secret_case {
  std::string line;                  // a CONNECT command as written
  std::vector<std::string> secrets;  // what the library masks in a driver's message
  std::string history;               // the line as the shell's history keeps it
};

inline const std::vector<connect_secret_case>& all() {
  static const std::vector<connect_secret_case> cases = {
      {"CONNECT NAME=ann, PASSWORD=s3cret, SERVER=dsn", {"s3cret"}, "CONNECT NAME=ann, PASSWORD=***, SERVER=dsn"},
      {"  connect password=s3cret", {"s3cret"}, "  connect password=***"},
      {"CONNECT PASSWORD=a,PASSWORD=b", {"b"}, "CONNECT PASSWORD=***,PASSWORD=***"},  // the later one is used
      {"CONNECT PASSWORD=", {}, "CONNECT PASSWORD="},
      {"CONNECT STRING=DSN=x;UID=ann;PWD=s3cret", {"s3cret"}, "CONNECT STRING=DSN=x;UID=ann;PWD=***"},
      {"CONNECT STRING=DSN=x;PWD=s3cret;UID=ann", {"s3cret"}, "CONNECT STRING=DSN=x;PWD=***;UID=ann"},
      {"CONNECT STRING=DSN=x;pwd=s3cret", {"s3cret"}, "CONNECT STRING=DSN=x;pwd=***"},
      {"CONNECT STRING=DSN=x;Password=s3cret", {"s3cret"}, "CONNECT STRING=DSN=x;Password=***"},
      // Braces: a ";" inside belongs to the value, "}}" is one brace of it.
      {"CONNECT STRING=PWD={a;b}c;UID=ann", {"a;b"}, "CONNECT STRING=PWD=***;UID=ann"},
      {"CONNECT STRING=DSN=x;PWD={ab}}cd}", {"ab}}cd"}, "CONNECT STRING=DSN=x;PWD=***"},
      {"CONNECT STRING=DSN=x;PWD={ab}}cd};UID=u", {"ab}}cd"}, "CONNECT STRING=DSN=x;PWD=***;UID=u"},
      {"CONNECT STRING=DSN=x;PWD={a}}}}b}}};UID=u", {"a}}}}b}}"}, "CONNECT STRING=DSN=x;PWD=***;UID=u"},
      {"CONNECT STRING=Driver={x;PWD=y};PWD=z", {"z"}, "CONNECT STRING=Driver={x;PWD=y};PWD=***"},
      {"CONNECT STRING=PWD={open;UID=u", {"{open"}, "CONNECT STRING=PWD=***;UID=u"},  // no closing brace
      // A STRING value holds blanks and commas; another keyword ends it.
      {"CONNECT STRING=Server=a,b;PWD=p q, r;UID=u", {"p q, r"}, "CONNECT STRING=Server=a,b;PWD=***;UID=u"},
      {"CONNECT STRING=DSN=x;PWD=p, PASSWORD=q", {"p", "q"}, "CONNECT STRING=DSN=x;PWD=***, PASSWORD=***"},
      {"CONNECT STRING=DSN=x; PWD=p", {"p"}, "CONNECT STRING=DSN=x; PWD=***"},
      // Only the keywords themselves, and only in CONNECT lines.
      {"CONNECT STRING=DSN=x;XPWD=kept", {}, "CONNECT STRING=DSN=x;XPWD=kept"},
      {"CONNECT NAME=PWD, SERVER=PASSWORD", {}, "CONNECT NAME=PWD, SERVER=PASSWORD"},
  };
  return cases;
}

}  // namespace connect_secret_cases

// The guided tour: a sample SQLite database reached without a data source
// name, and one short session through every kind of command, each step with
// a line that says what it shows.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "input.h"
#include "demo.h"
#include "session.h"
#include "statement.h"

namespace shell {
namespace {

// The database is named relative to the folder the demo works in, so the
// CONNECT line reads the same wherever that folder is (and a folder with a
// blank or comma in its path cannot end the value early).
constexpr const char* database_file = "demo.db";

struct step {
  const char* explanation;  // null: no explanation line
  const char* line;
  bool fails = false;  // the step shows a failure on purpose
};

const step steps[] = {
    {"CONNECT with a STRING value hands a connection string to the driver manager: no data source name needed.",
     "CONNECT STRING=Driver=SQLite3;Database=demo.db"},
    {"A statement whose first word is no verb of the library goes to the data source as written.",
     "CREATE TABLE people (name VARCHAR(20), age INTEGER, salary NUMERIC(8,2), height REAL);"},
    {"Input variables: marker :N in a command is replaced by the text of variable N.", "\\set 1 char 'Ann'"},
    {nullptr, "\\set 2 int 31"},
    {nullptr, "\\set 3 numeric 8.2 4200.5"},
    {nullptr, "\\set 4 float 3.2 1.68"},
    {"\\vars shows each variable's bytes and the text the library reads from it (note the leading blanks).", "\\vars"},
    {"Substitution is plain text, no quotes added: the quotes around :1 come from the command.",
     "INSERT INTO people VALUES (':1', :2, :3, :4);"},
    {"Without markers the statement is sent unchanged.",
     "INSERT INTO people VALUES ('Bob', 45, 5100.25, 1.8), ('Cy', 28, NULL, 1.75), ('Dee', 52, 6000, NULL);"},
    {"SELECT opens the cursor named by USING; OPTIONS (SCROLL=KEYSET) asks for a scrollable one and is cut out "
     "of the statement.",
     "SELECT OPTIONS (SCROLL=KEYSET) name, age FROM people ORDER BY age USING c1;"},
    {"Output variables for FETCH: column 1 into a 20-character variable, column 2 into an integer; the labels "
     "name the columns in the shell's output.",
     "\\into name=char:20 age=int"},
    {"FETCH FIRST moves to the first row and stores it into the output variables.", "FETCH FIRST USING c1;"},
    {"The next row: once a cursor has scrolled, the driver manager refuses FETCH NEXT (a function sequence "
     "error), so RELATIVE 1 steps on.",
     "FETCH RELATIVE 1 USING c1;"},
    {"FETCH LAST: the last row.", "FETCH LAST USING c1;"},
    {"FETCH PRIOR: one row back.", "FETCH PRIOR USING c1;"},
    {"FETCH ABSOLUTE 2: the second row of the result.", "FETCH ABSOLUTE 2 USING c1;"},
    {"A second cursor, forward only, its condition from a marker.", "\\set 1 int 30"},
    {nullptr, "SELECT name, salary, height FROM people WHERE age > :1 ORDER BY age USING c2;"},
    {"A numeric variable keeps its own layout (width 10, 2 fraction digits); a float holds a double and a display "
     "form.",
     "\\into name=char:20 salary=numeric:10.2 height=float:6.3"},
    {"FETCH NEXT on a cursor that never scrolled.", "FETCH NEXT USING c2;"},
    {"The remaining rows as a table. A column without a value leaves a float at 0: only character variables can "
     "show that.",
     "\\fetchall c2"},
    {"A failing statement: the result is -1 and zoltsqlm returns the data source's message.", "SELECT * FROM nosuch;",
     true},
    {"zoltsqlm hands out each failure once: asked again, it has nothing.", "\\zoltsqlm"},
    {"CLOSE drops a cursor and frees its slot in the table of 50.", "CLOSE c1;"},
    {nullptr, "CLOSE c2;"},
    {"DISCONNECT ends the connection.", "DISCONNECT;"},
};

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : "";
}

// The program as the user can run it again: "zoltsql" when that name on
// $PATH is this program (an installed shell), else the path it was run by
// (build/zoltsql in a source tree).
std::string program_name(const std::string& invoked) {
  if (invoked.find('/') == std::string::npos) return invoked;
  std::string self = real_path(invoked);
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (!folder.empty() && !self.empty() && real_path(folder + "/zoltsql") == self) return "zoltsql";
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return invoked;
}

}  // namespace

int run_demo(session& s, const std::string& data_dir, const std::string& invoked) {
  std::string program = program_name(invoked);
  // On a terminal the tour waits for Enter between sections; in a pipe it
  // runs through.
  bool pause = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  std::string folder = data_dir.empty() ? user_folder("XDG_DATA_HOME", ".local/share") : data_dir;
  if (!ensure_folder(folder) || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "zoltsql: cannot use the folder '%s' for the sample database: %s\n", folder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // Each tour starts from a new database.
  if (std::remove(database_file) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "zoltsql: cannot remove the old %s/%s: %s\n", folder.c_str(), database_file,
                 std::strerror(errno));
    return 1;
  }

  s.format = output_format::aligned;
  s.echo = true;
  std::printf(
      "zoltsql demo: a guided session against a sample SQLite database.\n"
      "The database is %s/%s; the shell works in that folder, so the\n"
      "CONNECT below names the file alone.\n"
      "Each result line shows the code zoltsqlx returned; messages come on stderr.\n",
      folder.c_str(), database_file);
  statement_reader reader;
  unsigned long number = 0;
  bool first = true;
  for (const step& st : steps) {
    if (st.explanation != nullptr) {
      if (pause && !first) {
        std::printf("(Enter to go on)");
        std::fflush(stdout);
        std::string answer;
        if (!std::getline(std::cin, answer)) {
          std::printf("\n");
          pause = false;
        }
      }
      first = false;
      std::printf("\n-- %s\n", st.explanation);
    }
    std::fflush(stdout);
    line_result r = feed_line(s, reader, st.line, ++number, "");
    if (r == line_result::failed && !st.fails) {
      std::fprintf(stderr,
                   "zoltsql: the demo stopped: this step should have worked.  It needs unixODBC and the SQLite3 "
                   "ODBC driver (Debian: unixodbc libsqliteodbc); scripts/demo.sh installs them.\n");
      return 1;
    }
  }
  std::printf(
      "\nThat was the tour.  Run %s for your own session (\\help lists the\n"
      "shell's commands), or -f FILE for a script.  To reach the sample database again:\n",
      program.c_str());
  if (folder.find_first_of(" \t,") == std::string::npos)
    std::printf("  %s \"Driver=SQLite3;Database=%s/%s\"\n", program.c_str(), folder.c_str(), database_file);
  else
    std::printf("  start the shell in %s and run\n  CONNECT STRING=Driver=SQLite3;Database=%s\n", folder.c_str(),
                database_file);
  return 0;
}

}  // namespace shell

// zoltsql: an interactive and scriptable host for the library.  It calls the
// library only through zoltsqlx, zoltsqlm and zoltsqlc, with host variables
// laid out byte by byte as a host runtime lays them out.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "input.h"
#include "session.h"
#include "zoltsql.h"

namespace {

constexpr int exit_usage = 2;

const char usage[] =
    "usage: zoltsql [--csv | --plain] [--echo] [--continue] [-f FILE | -c TEXT]\n"
    "       zoltsql --demo [--data-dir DIR]\n"
    "\n"
    "  -f FILE      run the lines of FILE (- for standard input)\n"
    "  -c TEXT      run TEXT (its lines, like a script)\n"
    "  --csv        rows as CSV; status lines on stderr only\n"
    "  --plain      rows as tab-separated values; status lines on stderr only\n"
    "  -e, --echo   print each line before running it\n"
    "  --continue   go on after a failing line, and exit 0\n"
    "  --demo       create a sample SQLite database and run a guided session\n"
    "  --data-dir   folder of the sample database (default $XDG_DATA_HOME/zoltsql\n"
    "               or ~/.local/share/zoltsql)\n"
    "\n"
    "Without -f or -c the shell reads the terminal, with line editing and history;\n"
    "when standard input is no terminal it is read as a script.  A script stops at\n"
    "the first line that fails (result below 0, or bad input) and exits 1.\n";

int bad_usage(const char* text) {
  std::fprintf(stderr, "zoltsql: %s\n%s", text, usage);
  return exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
  shell::session s;
  shell::session_start(s);
  bool keep_going = false, demo = false;
  std::string file, text, data_dir;
  bool have_file = false, have_text = false;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--csv") {
      s.format = shell::output_format::csv;
    } else if (a == "--plain") {
      s.format = shell::output_format::plain;
    } else if (a == "-e" || a == "--echo") {
      s.echo = true;
    } else if (a == "--continue") {
      keep_going = true;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--data-dir") {
      if (!value(data_dir)) return bad_usage("--data-dir needs a folder");
    } else if (a == "-f") {
      if (!value(file)) return bad_usage("-f needs a file");
      have_file = true;
    } else if (a == "-c") {
      if (!value(text)) return bad_usage("-c needs a command");
      have_text = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("%s", usage);
      return 0;
    } else {
      return bad_usage(("unknown option " + a).c_str());
    }
  }
  if (have_file && have_text) return bad_usage("give -f or -c, not both");
  if (demo && (have_file || have_text)) return bad_usage("--demo runs on its own");

  int status;
  if (demo) {
    status = shell::run_demo(s, data_dir);
  } else if (have_text) {
    std::istringstream in(text);
    status = shell::run_script(s, in, keep_going);
  } else if (have_file && file != "-") {
    std::ifstream in(file);
    if (!in) {
      std::fprintf(stderr, "zoltsql: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
      return exit_usage;
    }
    status = shell::run_script(s, in, keep_going);
  } else if (!have_file && isatty(STDIN_FILENO)) {
    status = shell::run_interactive(s);
  } else {
    status = shell::run_script(s, std::cin, keep_going);
  }
  // A host closes the connection when it is done with the library.
  zoltsqlc();
  return status;
}

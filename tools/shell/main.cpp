// zoltsql: an interactive and scriptable host for the library.  It calls the
// library only through zoltsqlx, zoltsqlm and zoltsqlc (and zoltsqli, from
// its cancel thread), with host variables laid out byte by byte as a host
// runtime lays them out.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "connect.h"
#include "input.h"
#include "meta.h"
#include "demo.h"
#include "session.h"
#include "zoltsql.h"
#include "render.h"

namespace {

constexpr int exit_usage = 2;

const char usage[] =
    "usage: zoltsql [OPTION]... [CONNSTRING | -d DSN [-U USER]] [-W]\n"
    "       zoltsql --demo [--data-dir=DIR]\n"
    "\n"
    "Connection (made before anything else runs):\n"
    "  CONNSTRING          an ODBC connection string: CONNECT STRING=CONNSTRING\n"
    "  -d, --dsn=DSN       a data source name from odbc.ini\n"
    "  -U, --username=USER the user for -d or CONNSTRING\n"
    "  -W, --password      ask for the password (no echo); else ZOLTSQL_PASSWORD is used\n"
    "\n"
    "Input:\n"
    "  -f, --file=FILE     run the commands of FILE (- for standard input)\n"
    "  -c, --command=TEXT  run TEXT (its lines, like a script; the last command\n"
    "                      may leave out its ';')\n"
    "                      (several -f and -c run in the order given)\n"
    "  -v, --set=N=KIND:VALUE  input variable for marker :N, as \\set sets it:\n"
    "                      -v 1=int:42, -v 2=char:Ann, -v 3=numeric:6.2:12.5 (no quoting)\n"
    "                      -v ON_ERROR_STOP=on|off, -v QUIET=on|off: as \\set takes them\n"
    "  -e, --echo          print each line before running it\n"
    "      --continue      go on after a failing command, and exit 0\n"
    "\n"
    "Output:\n"
    "      --csv           rows as CSV with a header row; status lines on stderr only\n"
    "      --no-header     no header row in CSV\n"
    "      --plain         rows as tab-separated values; status lines on stderr only\n"
    "      --json          rows as JSON objects, one per line; status lines on stderr only\n"
    "  -A, --no-align      unaligned rows: | between values, the header and the row count\n"
    "  -t, --tuples-only   rows only: no header, no row count\n"
    "  -x, --expanded      expanded tables, one \"name | value\" line per column (\\x)\n"
    "  -q, --quiet         no status lines\n"
    "      --status=WHERE  status lines to stdout, stderr or none (default: stdout on\n"
    "                      a terminal, else stderr)\n"
    "      --no-pager      never send long tables through $PAGER\n"
    "\n"
    "  --demo              create a sample SQLite database and run a guided session\n"
    "  --data-dir=DIR      folder of the sample database (default $XDG_DATA_HOME/zoltsql\n"
    "                      or ~/.local/share/zoltsql)\n"
    "  -V, --version       print the version and exit\n"
    "  -h, --help          print this help and exit\n"
    "\n"
    "A SELECT without USING shows its rows at once and closes its cursor;\n"
    "with USING name it opens that cursor for FETCH.\n"
    "A statement ends at ';' (outside quotes and comments); CONNECT and\n"
    "meta-commands end at the end of their line.  Without -f or -c the shell reads\n"
    "the terminal, with line editing and history; when standard input is no\n"
    "terminal it is read as a script.  A script stops at the first command that\n"
    "fails (result below 0, or bad input) and exits 1, as does a statement left\n"
    "without its ';' at the end; Ctrl-C stops it with exit status 130.  A failed\n"
    "connection at start exits 2.  Ctrl-C while a statement runs cancels it.\n";

int bad_usage(const std::string& text) {
  std::fprintf(stderr, "zoltsql: %s\nTry 'zoltsql --help' for more information.\n", text.c_str());
  return exit_usage;
}

enum long_only {
  opt_csv = 256,
  opt_plain,
  opt_json,
  opt_no_header,
  opt_no_pager,
  opt_continue,
  opt_demo,
  opt_data_dir,
  opt_status
};

const option long_options[] = {
    {"file", required_argument, nullptr, 'f'},
    {"command", required_argument, nullptr, 'c'},
    {"set", required_argument, nullptr, 'v'},
    {"dsn", required_argument, nullptr, 'd'},
    {"username", required_argument, nullptr, 'U'},
    {"password", no_argument, nullptr, 'W'},
    {"echo", no_argument, nullptr, 'e'},
    {"continue", no_argument, nullptr, opt_continue},
    {"csv", no_argument, nullptr, opt_csv},
    {"plain", no_argument, nullptr, opt_plain},
    {"json", no_argument, nullptr, opt_json},
    {"no-header", no_argument, nullptr, opt_no_header},
    {"no-pager", no_argument, nullptr, opt_no_pager},
    {"demo", no_argument, nullptr, opt_demo},
    {"data-dir", required_argument, nullptr, opt_data_dir},
    {"no-align", no_argument, nullptr, 'A'},
    {"tuples-only", no_argument, nullptr, 't'},
    {"expanded", no_argument, nullptr, 'x'},
    {"quiet", no_argument, nullptr, 'q'},
    {"status", required_argument, nullptr, opt_status},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  // Line editing follows the user's character set; widths in aligned
  // output are measured as UTF-8 whatever it is (display.cpp).
  std::setlocale(LC_CTYPE, "");
  shell::session s;
  shell::session_start(s);
  bool demo = false, no_pager = false;
  std::string status_to;  // --status, -q
  std::string data_dir;
  // Each -f and -c in the order given, run one after the other, as psql does.
  struct source {
    bool is_file;
    std::string text;
  };
  std::vector<source> sources;
  std::vector<const char*> settings;  // -v, in order
  shell::connect_request connection;

  opterr = 0;  // the messages below say what was wrong
  int option;
  while ((option = getopt_long(argc, argv, ":f:c:v:d:U:WeAtxqVh", long_options, nullptr)) != -1) {
    switch (option) {
      case 'f':
      case 'c':
        sources.push_back(source{option == 'f', optarg});
        break;
      case 'v':
        // Set once the session's defaults are (QUIET changes one of them).
        settings.push_back(optarg);
        break;
      case 'd':
        connection.dsn = optarg;
        break;
      case 'U':
        connection.user = optarg;
        break;
      case 'W':
        connection.prompt = true;
        break;
      case 'e':
        s.echo = true;
        break;
      case opt_continue:
        s.keep_going = true;
        break;
      case opt_csv:
        s.format = shell::output_format::csv;
        break;
      case opt_plain:
        s.format = shell::output_format::plain;
        break;
      case opt_json:
        s.format = shell::output_format::json;
        break;
      case 'A':
        s.format = shell::output_format::unaligned;
        break;
      case 't':
        s.tuples_only = true;
        break;
      case 'x':
        s.expanded = true;
        break;
      case 'q':
        status_to = "none";
        break;
      case opt_status:
        status_to = optarg;
        if (status_to != "stdout" && status_to != "stderr" && status_to != "none")
          return bad_usage("--status takes stdout, stderr or none, not '" + status_to + "'");
        break;
      case opt_no_header:
        s.header = false;
        break;
      case opt_no_pager:
        no_pager = true;
        break;
      case opt_demo:
        demo = true;
        break;
      case opt_data_dir:
        data_dir = optarg;
        break;
      case 'V':
        std::printf("zoltsql %s\n", ZOLTSQL_VERSION);
        return 0;
      case 'h':
        std::printf("%s", usage);
        return 0;
      case ':':
        return bad_usage(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        if (optopt != 0) return bad_usage(std::string("unknown option -") + static_cast<char>(optopt));
        return bad_usage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (optind < argc) connection.connection_string = argv[optind++];
  if (optind < argc)
    return bad_usage(std::string("one connection string at most; '") + argv[optind] + "' is one too many");
  if (!connection.connection_string.empty() && !connection.dsn.empty())
    return bad_usage("give a connection string or -d DSN, not both");
  bool connect = !connection.connection_string.empty() || !connection.dsn.empty();
  if (!connect && (connection.prompt || !connection.user.empty()))
    return bad_usage(std::string(connection.prompt ? "-W" : "-U") + " needs a connection: CONNSTRING or -d DSN");
  if (demo && (!sources.empty() || connect)) return bad_usage("--demo runs on its own");

  bool interactive = !demo && sources.empty() && isatty(STDIN_FILENO);
  // As psql: a script's output is its rows; what happened goes to stderr.
  if (status_to == "none")
    s.status = shell::status_output::none;
  else if (status_to == "stderr" || (status_to.empty() && !interactive && !demo))
    s.status = shell::status_output::error;
  for (const char* setting : settings) {
    std::string error;
    if (!shell::set_from_option(s, setting, error)) return bad_usage("-v " + std::string(setting) + ": " + error);
  }
  // psql's habit: long tables of a session on a terminal go through the pager.
  s.pager = !no_pager && s.format == shell::output_format::aligned && isatty(STDOUT_FILENO);

  // Ctrl-C is recorded, not fatal: it cancels a running statement, stops a
  // \fetchall, or a script.
  shell::catch_interrupts(!connection.prompt);
  if (connect) {
    int status = shell::connect_at_start(s, connection);
    shell::catch_interrupts(true);
    if (status != 0) {
      shell::call_zoltsqlc();
      return status;
    }
  }

  int status = 0;
  if (demo) {
    status = shell::run_demo(s, data_dir, argv[0]);
  } else if (interactive) {
    status = shell::run_interactive(s);
  } else if (sources.empty()) {
    status = shell::run_script(s, std::cin, "<stdin>");
  }
  for (const source& from : sources) {
    if (!from.is_file) {
      std::istringstream in(from.text);
      status = shell::run_script(s, in, "", true);
    } else if (from.text == "-") {
      status = shell::run_script(s, std::cin, "<stdin>");
    } else {
      std::ifstream in(from.text);
      if (!in) {
        std::fprintf(stderr, "zoltsql: cannot read %s: %s\n", from.text.c_str(), std::strerror(errno));
        status = exit_usage;
      } else {
        status = shell::run_script(s, in, from.text);
      }
    }
    if (status != 0) break;
  }
  shell::set_results_file(nullptr);
  // A host closes the connection when it is done with the library.
  shell::call_zoltsqlc();
  return status;
}

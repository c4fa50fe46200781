// Reading lines: from a script (a file, standard input or the text of -c), or
// from a terminal with line editing and a history kept across sessions.
#include "copy.h"
#include "input.h"
#include "complete.h"

#include "describe.h"
#include "statement.h"
#include "render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <string>

// libedit's readline-compatible interface.
#include <editline/readline.h>

namespace shell {
namespace {

constexpr int history_size = 1000;

// The rules the statement reader follows: the connected data source's.
dialect reading_rules(const session& s) {
  if (!s.connected) return dialect::any;
  if (s.source_kind == "postgresql") return dialect::postgresql;
  if (s.source_kind == "mariadb") return dialect::mariadb;
  if (s.source_kind == "sqlite") return dialect::sqlite;
  return dialect::any;
}

// A script ended inside a statement or a /* comment: nothing of it runs.
void unterminated_at_end(statement_reader& reader, const std::string& name) {
  if (reader.open()) {
    if (!name.empty()) set_message_place(name + ":" + std::to_string(reader.pending_line()) + ": ");
    print_error("command not ended by '" + reader.delimiter() + "'");
  } else {
    if (!name.empty()) set_message_place(name + ":" + std::to_string(reader.comment_line()) + ": ");
    print_error("a /* comment is not closed at the end of the input: what follows it is not run");
  }
  set_message_place("");
}

// The lines of one statement as one history entry: joined by blanks when
// that reads the same (no comment to the end of a line, no line break
// inside a quote), else by the line breaks typed.
std::string history_entry(const std::vector<std::string>& lines) {
  statement_reader probe;
  std::vector<piece> ignored;
  bool blanks = true;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    probe.feed(lines[i], i + 1, ignored);
    std::string_view mark = probe.mark();
    if (lines[i].find("--") != std::string::npos || lines[i].find('#') != std::string::npos ||
        (mark != "-" && mark != "(" && !mark.empty()))
      blanks = false;
  }
  std::string entry;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) entry += blanks ? " " : "\n";
    std::string_view line = lines[i];
    if (blanks) {
      size_t first = line.find_first_not_of(" \t");
      line = first == std::string_view::npos ? std::string_view() : line.substr(i > 0 ? first : 0);
    }
    entry += line;
  }
  return entry;
}

bool make_directories(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The history file is the user's alone: created with mode 600, and put back
// to it if it was made otherwise.
void write_history_file(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  fchmod(fd, 0600);
  close(fd);
  write_history(path.c_str());
}

}  // namespace

std::string user_folder(const char* xdg_variable, const char* fallback) {
  const char* xdg = std::getenv(xdg_variable);
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/zoltsql";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return "";
  return std::string(home) + "/" + fallback + "/zoltsql";
}

bool ensure_folder(const std::string& path) { return !path.empty() && make_directories(path); }

line_result feed_line(session& s, statement_reader& reader, const std::string& line, unsigned long number,
                      const std::string& name) {
  if (s.echo) {
    size_t start = line.find_first_not_of(" \t");
    bool open = reader.open();
    if (start == std::string::npos) {
      if (open) std::printf("zoltsql-> \n");
    } else if (!open && (line.compare(start, 2, "--") == 0 || line[start] == '#')) {
      std::printf("%s\n", line.c_str());
    } else {
      std::printf("%s%s\n", open ? "zoltsql-> " : "zoltsql> ", line.c_str());
    }
    std::fflush(stdout);
  }
  // The data lines of a COPY ... FROM STDIN, up to "\.".
  if (copy_data_wanted()) {
    if (!name.empty()) set_message_place(name + ":" + std::to_string(number) + ": ");
    line_result r = copy_data_line(s, line, number);
    set_message_place("");
    if (r == line_result::failed && !s.keep_going) reader.clear();
    return r;
  }
  std::vector<piece> pieces;
  line_result result = line_result::ok;
  // The reader stops after a statement that may change the session's
  // sql_mode; the rest of the line is read once it has run, by the mode it
  // left.
  size_t from = 0;
  do {
    pieces.clear();
    reader.set_dialect(reading_rules(s));
    reader.set_mariadb_mode(!s.no_backslash_escapes, s.ansi_quotes);
    from += reader.feed(std::string_view(line).substr(from), number, pieces);
    for (const piece& p : pieces) {
      if (!name.empty()) set_message_place(name + ":" + std::to_string(p.line) + ": ");
      line_result r = p.what == piece::kind::command && is_copy_from_stdin(p.text) ? start_copy_from_stdin(s, p.text)
                                                                                   : run_piece(s, p);
      set_message_place("");
      if (r == line_result::quit) return r;
      // Ctrl-C (a cancelled statement, a stopped \fetchall): what follows on
      // the line, and a statement it began, never run.
      if (r == line_result::interrupted || interrupt_requested()) {
        reader.clear();
        return line_result::interrupted;
      }
      if (r == line_result::failed) {
        result = r;
        if (!s.keep_going) {
          // What follows on the line, and a statement it began, never run.
          reader.clear();
          return r;
        }
      }
    }
  } while (from < line.size());
  return result;
}

int run_script(session& s, std::istream& in, const std::string& name, bool one_command) {
  // What \copy ... FROM stdin reads while this script runs (\i nests scripts).
  struct input_kind {
    session& s;
    command_input was;
    ~input_kind() { s.input = was; }
  } kind{s, s.input};
  s.input = one_command ? command_input::command_text : command_input::script;
  statement_reader reader;
  std::string line;
  bool failed = false;
  unsigned long number = 0;
  while (!interrupt_requested() && std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line_result r = feed_line(s, reader, line, number, name);
    if (r == line_result::quit) return failed && !s.keep_going ? 1 : 0;
    if (r == line_result::interrupted) return exit_interrupted;
    if (r == line_result::failed) {
      failed = true;
      if (!s.keep_going) return 1;
    }
  }
  if (interrupt_requested()) return exit_interrupted;
  if (copy_data_wanted()) {
    copy_data_missing_end(s);
    return 1;
  }
  if (reader.open() && one_command && !reader.in_comment()) {
    // -c takes one command with or without its ";".
    if (!name.empty()) set_message_place(name + ":" + std::to_string(reader.pending_line()) + ": ");
    line_result r = run_piece(s, piece{piece::kind::command, reader.pending(), reader.pending_line()});
    set_message_place("");
    if (r == line_result::interrupted || interrupt_requested()) return exit_interrupted;
    if (r == line_result::failed) failed = true;
  } else if (reader.open() || reader.in_comment()) {
    unterminated_at_end(reader, name);
    return 1;
  }
  return failed && !s.keep_going ? 1 : 0;
}

int run_interactive(session& s) {
  std::string folder = user_folder("XDG_STATE_HOME", ".local/state");
  std::string history = ensure_folder(folder) ? folder + "/history" : "";
  using_history();
  stifle_history(history_size);
  if (!history.empty()) read_history(history.c_str());

  std::printf(
      "zoltsql shell: commands go to the library and end with ';', \\help lists the shell's own, \\q "
      "quits.\n");
  start_completion(s);
  s.input = command_input::terminal;
  statement_reader reader;
  std::vector<std::string> statement_lines;  // the lines of the statement being typed
  unsigned long number = 0;
  while (true) {
    // Ctrl-C at the prompt throws the line being typed away instead of
    // ending the shell: the read it interrupts returns, and the loop starts
    // a new line.  While a command runs, it stops a \fetchall.
    catch_interrupts(false);
    clear_interrupt();
    // As psql shows it: "zoltsql->" while a statement is open, the open
    // quote or comment in its place.
    std::string_view mark = reader.mark();
    bool data = copy_data_wanted();  // the rows of a \copy ... FROM stdin, as psql prompts for them
    std::string prompt = data ? ">> " : mark.empty() ? "zoltsql> " : "zoltsql" + std::string(mark) + "> ";
    char* input = readline(prompt.c_str());
    catch_interrupts(true);
    if (input == nullptr && interrupt_requested()) {
      std::printf("\n");
      if (data) copy_data_interrupted(s);
      reader.clear();
      continue;
    }
    if (input == nullptr && data) {
      // Ctrl-D ends the data; the session goes on.
      std::printf("\n");
      copy_data_end_of_input(s);
      continue;
    }
    if (input == nullptr) {
      std::printf("\n");
      if (reader.open())
        print_error("command not ended by '" + reader.delimiter() + "' at the end of input: not run");
      else if (reader.in_comment())
        print_error("a /* comment is not closed at the end of input");
      break;
    }
    std::string typed(input);
    std::free(input);
    clear_interrupt();
    // A statement recalled from the history comes back with its line
    // breaks: each of its lines is read as typed.
    bool quit = false;
    size_t from = 0;
    while (!quit) {
      size_t end = typed.find('\n', from);
      std::string line = typed.substr(from, end == std::string::npos ? std::string::npos : end - from);
      ++number;
      bool was_open = reader.open();
      bool data_line = copy_data_wanted();  // rows of data stay out of the history
      if (!data_line && (line.find_first_not_of(" \t") != std::string::npos || was_open)) {
        if (!was_open) statement_lines.clear();
        statement_lines.push_back(line);
      }
      quit = feed_line(s, reader, line, number, "") == line_result::quit;
      if (!data_line && copy_data_wanted())
        std::printf("Enter the rows, one a line; end them with \\. alone on a line, or Ctrl-D.\n");
      // The history keeps whole statements: a statement of three lines comes
      // back with Up as one entry.
      if (!reader.open() && !statement_lines.empty()) {
        add_history(mask_passwords(history_entry(statement_lines)).c_str());
        statement_lines.clear();
        // Written at once, so that a session that ends abruptly keeps it.
        if (!history.empty()) write_history_file(history);
      }
      if (end == std::string::npos) break;
      from = end + 1;
    }
    if (quit) break;
  }
  return 0;
}

}  // namespace shell

// Reading lines: from a script (a file, standard input or the text of -c), or
// from a terminal with line editing and a history kept across sessions.
#include "input.h"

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

// A line whose last non-blank character is a backslash goes on on the next
// one.  The pieces are joined with one blank, never a line break: the library
// separates words by blanks and tabs only, so a verb followed by a line break
// would not be recognised.
bool continues(std::string& line) {
  size_t end = line.find_last_not_of(" \t\r");
  if (end == std::string::npos || line[end] != '\\') return false;
  line.erase(end);
  return true;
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

int run_script(session& s, std::istream& in, bool keep_going, const std::string& name) {
  std::string line, piece;
  bool failed = false;
  unsigned long number = 0, first = 0;
  auto run = [&]() {
    if (!name.empty()) set_message_place(name + ":" + std::to_string(first) + ": ");
    line_result r = run_line(s, line);
    set_message_place("");
    line.clear();
    return r;
  };
  while (!interrupt_requested() && std::getline(in, piece)) {
    ++number;
    if (line.empty()) first = number;
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    line += piece;
    if (continues(line)) {
      line += ' ';
      continue;
    }
    line_result r = run();
    if (r == line_result::quit) break;
    if (r == line_result::interrupted) return exit_interrupted;
    if (r == line_result::failed) {
      failed = true;
      if (!keep_going) break;
    }
  }
  if (interrupt_requested()) return exit_interrupted;
  if (!line.empty() && !failed) {
    line_result r = run();
    if (r == line_result::interrupted || interrupt_requested()) return exit_interrupted;
    if (r == line_result::failed) failed = true;
  }
  return failed && !keep_going ? 1 : 0;
}

int run_interactive(session& s) {
  std::string folder = user_folder("XDG_STATE_HOME", ".local/state");
  std::string history = ensure_folder(folder) ? folder + "/history" : "";
  using_history();
  stifle_history(history_size);
  if (!history.empty()) read_history(history.c_str());

  std::printf("zoltsql shell: commands go to the library, \\help lists the shell's own, \\q quits.\n");
  std::string line;
  while (true) {
    // Ctrl-C at the prompt throws the line being typed away instead of
    // ending the shell: the read it interrupts returns, and the loop starts
    // a new line.  While a command runs, it stops a \fetchall.
    catch_interrupts(false);
    clear_interrupt();
    char* input = readline(line.empty() ? "zoltsql> " : "   ...> ");
    catch_interrupts(true);
    if (input == nullptr && interrupt_requested()) {
      std::printf("\n");
      line.clear();
      continue;
    }
    if (input == nullptr) {
      std::printf("\n");
      break;
    }
    std::string piece(input);
    std::free(input);
    line += piece;
    if (continues(line)) {
      line += ' ';
      continue;
    }
    if (line.find_first_not_of(" \t") != std::string::npos) {
      add_history(mask_passwords(line).c_str());
      // Written at once, so that a session that ends abruptly keeps it.
      if (!history.empty()) write_history_file(history);
    }
    clear_interrupt();
    line_result r = run_line(s, line);
    line.clear();
    if (r == line_result::quit) break;
  }
  return 0;
}

}  // namespace shell

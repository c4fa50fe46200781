// Connecting from the command line: the CONNECT that runs before anything
// else, and the password read from the terminal without echo.  The password
// never comes from the command line, where other users could read it.
#include "connect.h"
#include "step_api.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "describe.h"
#include "input.h"
#include "text/connect_text.h"
#include "zoltsql.h"
#include "render.h"

namespace shell {
namespace {

// The most characters the library takes for a NAME, PASSWORD or SERVER
// value, and for a connection string (the command's own limit less
// "CONNECT STRING=").
constexpr size_t connect_value_max = 50;
constexpr size_t connection_string_max = 10240 - 15;

// Whether a connection string would end early in the library: before a
// comma followed by another CONNECT keyword and its "=", or with blanks at
// its end (the library's own rule, text/connect_text.h).
bool ends_early(const std::string& value) {
  return connect_value_length(value.c_str(), connect_field::string) != value.size() ||
         value.find('\0') != std::string::npos;
}

void wipe(std::string& text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void wipe(hv::bytes& bytes) { explicit_bzero(bytes.data(), bytes.size()); }

bool refuse(std::string_view text) {
  print_error(text);
  return false;
}

}  // namespace

bool read_password(std::string& out) {
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0)
    return refuse("-W reads the password from the terminal, and there is none (set ZOLTSQL_PASSWORD instead)");
  struct termios saved {};
  bool have_terminal = tcgetattr(tty, &saved) == 0;
  if (have_terminal) {
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  const char prompt[] = "Password: ";
  if (write(tty, prompt, sizeof prompt - 1) < 0) {
    // The prompt is a courtesy; the password is read all the same.
  }
  // Ctrl-C interrupts the read (the handler is installed without restart):
  // the terminal gets its echo back before the shell ends.
  out.clear();
  bool ok = true;
  char c;
  while (true) {
    ssize_t n = read(tty, &c, 1);
    if (n == 1 && c != '\n' && c != '\r') {
      out += c;
      continue;
    }
    if (n < 0 || interrupt_requested()) ok = false;
    break;
  }
  if (have_terminal) tcsetattr(tty, TCSAFLUSH, &saved);
  if (write(tty, "\n", 1) < 0) {
  }
  close(tty);
  explicit_bzero(&c, sizeof c);
  if (!ok) wipe(out);
  return ok;
}

int connect_at_start(session& s, const connect_request& request) {
  std::string password;
  if (request.prompt) {
    if (!read_password(password)) return interrupt_requested() ? exit_interrupted : connect_failed;
  } else if (const char* from_environment = std::getenv("ZOLTSQL_PASSWORD")) {
    password = from_environment;
  }

  std::string text;
  std::vector<hv::bytes> values;
  if (!request.dsn.empty() && !request.user.empty() && !password.empty()) {
    // Data source, user and password as the three input variables of a
    // CONNECT without keywords: the library connects with them directly.
    const std::string* parts[] = {&request.dsn, &request.user, &password};
    for (const std::string* v : parts) {
      if (v->size() > connect_value_max) {
        wipe(password);
        for (auto& b : values) wipe(b);
        const char* what = v == &request.dsn ? "data source name" : v == &request.user ? "user name" : "password";
        print_error(std::string("the ") + what + " is " + std::to_string(v->size()) +
                    " characters; a CONNECT value holds at most 50");
        return connect_failed;
      }
      values.push_back(hv::small_char(*v));
    }
    text = "CONNECT";
    s.connection_text = "CONNECT (data source " + request.dsn + ", user " + request.user + ")";
    if (std::FILE* to = s.echo ? stdout : table_format(s.format) ? status_file(s) : nullptr)
      std::fprintf(to, "zoltsql> CONNECT (data source %s, user %s, password from %s)\n", request.dsn.c_str(),
                   request.user.c_str(), request.prompt ? "the prompt" : "ZOLTSQL_PASSWORD");
  } else {
    std::string value = request.dsn.empty() ? request.connection_string : "DSN=" + request.dsn;
    if (!request.user.empty()) value += ";UID=" + request.user;
    if (!password.empty()) value += ";PWD=" + password;
    wipe(password);
    std::string shown = mask_passwords("CONNECT STRING=" + value);
    if (ends_early(value) || value.size() > connection_string_max) {
      wipe(value);
      print_error(
          "a connection string ends before a comma followed by NAME=, PASSWORD=, SERVER= or STRING=, "
          "and holds no blanks at its end: '" +
          shown.substr(15) + "' does not fit (brace the value, or name the data source in odbc.ini and use -d DSN)");
      return connect_failed;
    }
    // Sent with no input variables: a marker (":5432") stays as written.
    text = "CONNECT STRING=" + value;
    wipe(value);
    std::string_view step_api = step_api_suffix(text);
    if (!step_api.empty()) {
      text += step_api;
      shown += step_api;
    }
    if (std::FILE* to = s.echo ? stdout : table_format(s.format) ? status_file(s) : nullptr)
      std::fprintf(to, "zoltsql> %s\n", shown.c_str());
    s.connection_text = shown;
  }
  wipe(password);
  std::fflush(stdout);
  std::fflush(stderr);

  hv::bytes command = hv::large_char(text);
  wipe(text);
  std::vector<unsigned char*> inputs, outputs{nullptr};
  for (auto& b : values) inputs.push_back(b.data());
  inputs.push_back(nullptr);
  int result = call_zoltsqlx(command.data(), inputs.data(), outputs.data());
  wipe(command);
  for (auto& b : values) wipe(b);
  print_result(s, result);
  s.connected = result >= 0;
  if (!s.connected) s.connection_text.clear();
  if (s.connected) source_kind(s);
  return result < 0 ? connect_failed : 0;
}

}  // namespace shell

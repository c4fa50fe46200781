// A host for the trace tests: a process of its own, so that the library
// reads ZOLTSQL_TRACE as it loads.  Runs the SETUP commands once, then the
// COMMANDs on THREADS threads ROUNDS times each ("%t" in a command becomes
// the thread's number, from 0).  On one thread it prints each result, and
// what zoltsqlm then returns when the result is not 0, one line per command;
// the setup is printed always.  Ends with zoltsqlc.
//
//   trace_host THREADS ROUNDS SETUP... -- COMMAND...
//
// Input variables: :1 is the integer 30, :2 the characters ANNA.  FETCH
// stores into two character variables of 100.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/hostvar_build.h"
#include "zoltsql.h"

namespace {

std::string with_thread(std::string command, int k) {
  for (size_t at; (at = command.find("%t")) != std::string::npos;) command.replace(at, 2, std::to_string(k));
  return command;
}

void session(int k, int rounds, const std::vector<std::string>& commands, bool print) {
  hv::bytes age = hv::integer(30), name = hv::small_char("ANNA");
  hv::bytes a = hv::large_char("", 100), b = hv::large_char("", 100);
  hv::list inputs{&age, &name}, outputs{&a, &b};
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& c : commands) {
      hv::bytes command = hv::large_char(with_thread(c, k));
      int r = zoltsqlx(command.data(), inputs.get(), outputs.get());
      if (!print) continue;
      std::string line = std::to_string(r);
      if (r != 0) line += std::string("\t") + zoltsqlm(0);
      std::printf("%s\n", line.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: trace_host THREADS ROUNDS SETUP... -- COMMAND...\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]), rounds = std::atoi(argv[2]);
  std::vector<std::string> setup, commands;
  bool after = false;
  for (int i = 3; i < argc; ++i) {
    if (!after && std::string(argv[i]) == "--")
      after = true;
    else
      (after ? commands : setup).push_back(argv[i]);
  }
  session(0, 1, setup, true);
  if (threads <= 1) {
    session(0, rounds, commands, true);
  } else {
    std::vector<std::thread> running;
    for (int k = 0; k < threads; ++k) running.emplace_back(session, k, rounds, std::cref(commands), false);
    for (std::thread& t : running) t.join();
  }
  zoltsqlc();
  return 0;
}

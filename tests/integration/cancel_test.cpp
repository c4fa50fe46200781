// zoltsqli from a second host thread while the first is inside zoltsqlx: a
// statement that would run for 30 seconds ends soon after the cancel, as a
// SELECT and run directly, and the connection goes on; with nothing
// executing (idle, or a FETCH) the cancel does nothing; and a cancel racing
// with the end of short statements, round after round, never crashes nor
// reaches a dropped handle; a child forked during a call is not stuck.  The same tests run under ThreadSanitizer
// (scripts/stage-tsan.sh).  Each cancelled statement prints how long the
// interrupted call took to return after the cancel, for doc/host.md.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

using steady = std::chrono::steady_clock;

class Cancel : public on_source {
 protected:
  struct interrupted {
    int cancel_result;  // what zoltsqli returned
    int result;         // what the interrupted zoltsqlx returned
    double ms;          // from zoltsqli to the return of zoltsqlx
    std::string line;   // zoltsqlm afterwards
  };

  // Runs the command on a thread of its own and cancels it from this one,
  // once the statement has had time to reach the server.
  interrupted run_and_cancel(const std::string& command) {
    int result = -99;
    steady::time_point ended;
    std::thread caller([&] {
      result = run(command);
      ended = steady::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const steady::time_point sent = steady::now();
    const int cancel_result = zoltsqli();
    caller.join();
    const double ms = std::chrono::duration<double, std::milli>(ended - sent).count();
    return {cancel_result, result, ms, message()};
  }

  void report(const char* how, const interrupted& i) {
    std::printf("cancel timing: %s %s: zoltsqli %d, zoltsqlx %d after %.1f ms: %s\n", src().name(), how,
                i.cancel_result, i.result, i.ms, i.line.c_str());
    RecordProperty(std::string(how) + "_ms", std::to_string(i.ms));
  }
};

// Correctness, not speed: a cancel that did not reach the statement would
// let it run its full 30 seconds.
constexpr double bound_ms = 10000;

// What zoltsqli returns for a statement that is executing: 0 once the
// driver's SQLCancel has returned, 2 while it is still delivering the
// cancel after 50 ms (MariaDB's first cancel of a connection, under a
// sanitizer).
bool cancel_sent(int c) { return c == 0 || c == ZOLTSQL_STILL_EXECUTING; }

TEST_P(Cancel, LongStatementEndsSoonAfterTheCancel) {
  struct cancel_case {
    const char* how;
    std::string command;
  };
  const cancel_case cases[] = {{"SELECT", src().long_select() + " USING C1"}, {"direct", src().long_direct()}};
  for (const cancel_case& k : cases) {
    SCOPED_TRACE(k.how);
    const interrupted i = run_and_cancel(k.command);
    report(k.how, i);
    EXPECT_TRUE(cancel_sent(i.cancel_result)) << i.cancel_result << ": the statement was executing";
    EXPECT_EQ(i.result, -1);
    EXPECT_LT(i.ms, bound_ms);
    EXPECT_NE(i.line.find(src().cancelled_says()), std::string::npos) << i.line;
    EXPECT_EQ(zoltsqli(), 100) << "nothing executes any more";
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT 1 AS N) T"), 1) << "the connection goes on";
  }
  hv::bytes n = hv::integer(-1);
  EXPECT_EQ(fetch("FETCH USING C1", {&n}), -1) << "the cancelled SELECT opened no cursor";
  EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
}

// MariaDB ends DO SLEEP and SELECT BENCHMARK early when cancelled, and the
// driver reports success.
TEST_P(Cancel, MariadbStatementsThatEndEarlyWithSuccess) {
  if (std::string(src().name()) != "mariadb") GTEST_SKIP() << "MariaDB's statements";
  struct cancel_case {
    const char* how;
    std::string command;
  };
  const cancel_case cases[] = {{"DO_SLEEP", "DO SLEEP(30)"},
                               {"BENCHMARK", "SELECT BENCHMARK(200000000, MD5('x')) USING C1"}};
  for (const cancel_case& k : cases) {
    SCOPED_TRACE(k.how);
    const interrupted i = run_and_cancel(k.command);
    report(k.how, i);
    EXPECT_TRUE(cancel_sent(i.cancel_result)) << i.cancel_result;
    EXPECT_EQ(i.result, 0) << i.line;
    EXPECT_LT(i.ms, bound_ms);
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT 1 AS N) T"), 1);
  }
}

// Idle, and all through a fetch loop, the cancel finds nothing executing:
// 100 every time, and every row arrives.
TEST_P(Cancel, NothingExecutingIdleOrDuringFetch) {
  EXPECT_EQ(zoltsqli(), 100) << "connected, idle";
  make_people();
  // 4^5 rows.
  ASSERT_EQ(run("SELECT A.ID FROM PEOPLE A, PEOPLE B, PEOPLE C, PEOPLE D, PEOPLE E USING C1"), 0) << message();
  std::atomic<bool> fetching{true};
  std::atomic<long> cancels{0};
  long sent = 0;
  std::thread canceller([&] {
    while (fetching) {
      if (zoltsqli() != 100) ++sent;
      ++cancels;
    }
  });
  while (cancels == 0) std::this_thread::yield();  // cancelling before the first FETCH
  hv::bytes id = hv::integer(0);
  long rows = 0;
  int r;
  while ((r = fetch("FETCH NEXT USING C1", {&id})) == 0) {
    const int32_t v = hv::read_integer(id.data());
    if (v < 1 || v > 4) break;
    ++rows;
  }
  fetching = false;
  canceller.join();
  EXPECT_EQ(r, 100) << message();
  EXPECT_EQ(rows, 1024);
  EXPECT_GT(cancels, 0);
  EXPECT_EQ(sent, 0) << "a cancel found a statement executing during FETCH";
  EXPECT_EQ(zoltsqli(), 100) << "idle again";
}

// Short statements round after round, as a SELECT and run directly, while
// another thread cancels with pauses of varying length: a cancel arrives
// before, during or just after each execution.  Nothing crashes, no dropped
// handle reaches the driver manager (that would be -2), and no success is
// reported for a cancelled statement: every -1 comes with a well-formed
// line, and a SELECT that returns 0 has its row (its FETCH gives the row or
// a failure with its line, never 100).  The connection goes on.  Rounds:
// ZOLTSQL_CANCEL_ROUNDS (2000 by default; scripts/stage-cancel.sh runs more),
// each run bounded to ZOLTSQL_CANCEL_SECONDS (20).
TEST_P(Cancel, CancelRacingWithTheEndOfTheStatement) {
  // SQLite's driver corrupts its heap now and then when SQLCancel meets a
  // statement that is starting or ending on another thread: with plain ODBC
  // calls and the same lock around publishing and cancelling, a few runs in
  // ten of 20000 rounds end in "double free or corruption".
  if (std::string(src().name()) == "sqlite") GTEST_SKIP() << "SQLite's driver races with its own SQLCancel";
  make_people();
  const char* rounds_text = std::getenv("ZOLTSQL_CANCEL_ROUNDS");
  const char* seconds_text = std::getenv("ZOLTSQL_CANCEL_SECONDS");
  const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 2000;
  const int seconds = seconds_text != nullptr ? std::atoi(seconds_text) : 20;
  const steady::time_point until = steady::now() + std::chrono::seconds(seconds);
  std::atomic<bool> running{true};
  long sent = 0, idle = 0, pending = 0, other = 0;
  int other_result = 0;
  std::thread canceller([&] {
    long pause = 0;
    while (running) {
      const int c = zoltsqli();
      if (c == 0)
        ++sent;
      else if (c == 100)
        ++idle;
      else if (c == ZOLTSQL_STILL_EXECUTING)
        ++pending;
      else if (other++ == 0)
        other_result = c;
      // Pauses of varying length, up to 1.5 ms, move the cancel across the
      // statement's life.  They also keep the run short: a statement's
      // start and end wait for a cancel in flight, which PostgreSQL's and
      // MariaDB's drivers send on a connection of their own (a few ms).
      std::this_thread::sleep_for(std::chrono::microseconds(pause++ * 37 % 1500));
    }
  });
  static const std::regex well_formed("^([0-9A-Z]{5}: |\\[ZOLT\\]: )[\\s\\S]+$");
  int done = 0, failed = 0, local = 0, fetch_failed = 0, unexpected = 0;
  std::string unexpected_what;
  auto unexpected_is = [&](const std::string& what) {
    if (unexpected++ == 0) unexpected_what = what;
  };
  hv::bytes id = hv::integer(0);
  for (; done < rounds && steady::now() < until; ++done) {
    const bool select = done % 2 == 0;
    const int r =
        select ? run("SELECT ID FROM PEOPLE WHERE ID = 2 USING C1") : run("UPDATE PEOPLE SET AGE = 35 WHERE ID = 0");
    if (r == -1) {
      ++failed;
      const std::string line = message();
      if (!std::regex_search(line, well_formed)) unexpected_is("a failure without a well-formed line: '" + line + "'");
      if (line.rfind("[ZOLT]: ", 0) == 0) ++local;
      message();  // an older line the local message came before
    } else if (r != 0) {
      unexpected_is("result " + std::to_string(r));
    } else if (select) {
      // A SELECT that succeeded has its row, or fails with a line when a
      // cancel that arrived as it ended closed its cursor.
      hv::bytes got = hv::integer(0);
      const int f = fetch("FETCH NEXT USING C1", {&got});
      if (f == -1) {
        ++fetch_failed;
        const std::string line = message();
        if (!std::regex_search(line, well_formed)) unexpected_is("a FETCH failure without a line: '" + line + "'");
      } else if (f != 0 || hv::read_integer(got.data()) != 2) {
        unexpected_is("a SELECT that returned 0, then FETCH " + std::to_string(f) + " '" + message() + "'");
      }
    }
  }
  running = false;
  canceller.join();
  message();
  std::printf(
      "cancel race: %s: %d rounds, %d interrupted (%d with a local message), %d fetches failed; cancels sent "
      "%ld, still being delivered %ld, found nothing %ld\n",
      src().name(), done, failed, local, fetch_failed, sent, pending, idle);
  RecordProperty("rounds", std::to_string(done));
  EXPECT_GT(done, 0);
  EXPECT_EQ(other, 0) << "zoltsqli returned " << other_result;
  EXPECT_EQ(unexpected, 0) << unexpected << " times; the first: " << unexpected_what;
  EXPECT_GT(idle, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 4) << "the connection goes on";
}

// A child forked while the parent's thread is inside a call (a statement
// the server runs) makes its own first calls at once: the locks are fresh
// in the child, and no statement executes there.  It leaves the parent's
// connection alone; the parent then cancels its statement and goes on.
TEST_P(Cancel, ChildForkedDuringACallMakesItsFirstCall) {
  int result = -99;
  std::thread caller([&] { result = run(src().long_select() + " USING C1"); });
  // The child allocates nothing: another thread may hold the allocator's
  // lock at the fork (a sanitizer's allocator has no fork handler for it).
  hv::bytes empty = command_var("");
  unsigned char* none[] = {nullptr};
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);  // a deadlocked child ends by the signal, which the parent sees
    int status = 0;
    if (zoltsqli() != 100) status |= 1;
    if (zoltsqlx(empty.data(), none, none) != -1) status |= 2;
    if (std::strcmp(zoltsqlm(0), "[ZOLT]: Could not build command string: 2") != 0) status |= 4;
    _exit(status);
  }
  int status = 0;
  const pid_t waited = child > 0 ? waitpid(child, &status, 0) : -1;
  const int cancelled = zoltsqli();
  EXPECT_TRUE(cancel_sent(cancelled)) << cancelled << ": the parent's statement was still executing";
  caller.join();
  ASSERT_GT(child, 0);
  ASSERT_EQ(waited, child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a cancel found a statement, 2: wrong result, 4: wrong message";
  EXPECT_EQ(result, -1);
  message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT 1 AS N) T"), 1) << "the parent's connection goes on";
}

INTEG_ON_EVERY_SOURCE(Cancel);

}  // namespace
}  // namespace integ

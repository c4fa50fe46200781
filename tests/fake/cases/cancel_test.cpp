// zoltsqli over the fake driver manager: what it cancels and when, what it
// returns, and that it changes nothing else; and a child forked while a call
// is in progress.  The fake's during() stands in for the other thread: it
// runs while the library is inside one ODBC call.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "datasource/cancel.h"
#include "fixture.h"

namespace fake_test {
namespace {

using fake_cancel = fixture;

// While a statement executes, the cancel reaches exactly that statement:
// the cursor's own handle for a SELECT, the handle that the statement
// before kept for a statement run directly.  The interrupted call returns
// the driver's failure, and the connection goes on.
TEST_F(fake_cancel, a_cancel_during_execution_reaches_the_executing_statement) {
  const char* const commands[] = {"SELECT A FROM T USING C1", "SELECT A FROM T", "UPDATE T SET A = 1",
                                  "CREATE TABLE X (A INTEGER)", "COMMIT"};
  connect();
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    const bool direct = std::string(command).rfind("SELECT", 0) != 0;
    ASSERT_EQ(run("DELETE FROM T"), 0);
    const long long kept = since("SQLExecDirect").back().args.at(0);
    forget();
    int cancelled = -99;
    fake::during("SQLExecDirect", [&] { cancelled = zoltsqli(); });
    EXPECT_EQ(run(command), -1);
    EXPECT_EQ(cancelled, 0);
    ASSERT_EQ(since("SQLCancel").size(), 1u);
    EXPECT_EQ(since("SQLCancel").at(0).args.at(0), since("SQLExecDirect").at(0).args.at(0));
    if (direct) {
      EXPECT_EQ(since("SQLCancel").at(0).args.at(0), kept);
    }
    EXPECT_EQ(message().rfind("HY008: ", 0), 0u) << "the driver's failure, as the interrupted call returns it";

    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"7"}));
    ASSERT_EQ(run("SELECT A FROM T USING C2"), 0) << message();
    hv::bytes a = hv::integer(0);
    EXPECT_EQ(run("FETCH NEXT USING C2", {}, {&a}), 0);
    EXPECT_EQ(hv::read_integer(a.data()), 7);
    EXPECT_EQ(since("SQLCancel").size(), 1u) << "nothing more cancelled";
  }
}

// Outside the driver's SQLExecDirect nothing executes: before it (the
// handle being allocated), after it (the columns being counted, a handle
// being dropped) and during a FETCH, the cancel returns 100 and makes no
// ODBC call; the command goes on undisturbed.
TEST_F(fake_cancel, nothing_is_cancelled_outside_the_execution) {
  const char* const functions[] = {"SQLAllocStmt", "SQLNumResultCols", "SQLFreeStmt"};
  connect();
  for (const char* function : functions) {
    SCOPED_TRACE(function);
    forget();
    int cancelled = -99;
    fake::during(function, [&] { cancelled = zoltsqli(); });
    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"1", "2"}));
    // A second SELECT on C1 drops the first one's handle before it starts.
    ASSERT_EQ(run("SELECT A FROM T USING C1"), 0) << message();
    EXPECT_EQ(cancelled, 100);
    EXPECT_TRUE(since("SQLCancel").empty());
  }
  // Nor while a statement run directly has its handle closed for the next.
  forget();
  int closing_cancelled = -99;
  fake::during("SQLFreeStmt", [&] { closing_cancelled = zoltsqli(); });
  ASSERT_EQ(run("UPDATE T SET A = 1"), 0) << message();
  EXPECT_EQ(closing_cancelled, 100);
  EXPECT_EQ(since("SQLFreeStmt").at(0).args.at(1), SQL_CLOSE);
  EXPECT_TRUE(since("SQLCancel").empty());

  struct fetch_case {
    const char* command;
    const char* function;
  };
  const fetch_case fetches[] = {{"FETCH NEXT USING C1", "SQLFetch"}, {"FETCH FIRST USING C1", "SQLExtendedFetch"}};
  for (const fetch_case& k : fetches) {
    SCOPED_TRACE(k.command);
    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"1", "2"}));
    ASSERT_EQ(run("SELECT A FROM T USING C1"), 0) << message();
    forget();
    int cancelled = -99;
    fake::during(k.function, [&] { cancelled = zoltsqli(); });
    hv::bytes a = hv::integer(0);
    EXPECT_EQ(run(k.command, {}, {&a}), 0);
    EXPECT_EQ(cancelled, 100);
    EXPECT_EQ(hv::read_integer(a.data()), 1) << "the row arrives as without the cancel";
    EXPECT_EQ(run("FETCH NEXT USING C1", {}, {&a}), 0) << "the cursor stays open";
    EXPECT_TRUE(since("SQLCancel").empty());
  }
}

// Between calls, connected or not, the cancel does nothing and keeps the
// failure that zoltsqlm is still to report: the host's own.
TEST_F(fake_cancel, between_calls_the_cancel_returns_100_and_keeps_the_pending_failure) {
  EXPECT_EQ(zoltsqli(), 100) << "not connected";
  EXPECT_EQ(run("COMMIT"), -1);
  EXPECT_EQ(zoltsqli(), 100);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to commit when not connected");

  connect();
  fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table", 7);
  EXPECT_EQ(run("DROP TABLE NOSUCH"), -1);
  EXPECT_EQ(zoltsqli(), 100);
  EXPECT_EQ(message(), "42S02: no such table: (#7)");
  EXPECT_TRUE(fake::calls_of("SQLCancel").empty());
}

// SQLCancel's own result is returned as it is, and its diagnostic is
// recorded nowhere: the statement's outcome is what zoltsqlm reports.
TEST_F(fake_cancel, the_result_of_SQLCancel_is_returned_and_its_diagnostic_not_kept) {
  struct result_case {
    SQLRETURN scripted;
    int statement_result;  // a refused cancel lets the statement run on
  };
  const result_case cases[] = {{SQL_ERROR, 0}, {SQL_INVALID_HANDLE, 0}, {SQL_SUCCESS_WITH_INFO, -1}};
  connect();
  for (const result_case& k : cases) {
    SCOPED_TRACE(k.scripted);
    fake::script("SQLCancel", k.scripted, "HY000", "the cancel's own text");
    int cancelled = -99;
    fake::during("SQLExecDirect", [&] { cancelled = zoltsqli(); });
    EXPECT_EQ(run("UPDATE T SET A = 1"), k.statement_result);
    EXPECT_EQ(cancelled, k.scripted);
    EXPECT_EQ(message().find("the cancel's own text"), std::string::npos);
  }
}

// A driver whose SQLCancel waits (its server stopped): zoltsqli returns
// SQL_STILL_EXECUTING once it has waited cancel_wait_ms, and at once while
// that cancel is still being delivered, sending no second one.  When the
// driver's SQLCancel returns, the statement ends with the driver's failure.
TEST_F(fake_cancel, a_cancel_that_waits_for_its_server_returns_at_once) {
  connect();
  std::promise<void> resumed;
  std::shared_future<void> server = resumed.get_future().share();
  int first = -99, second = -99;
  bool cancel_waited = false;
  fake::during("SQLCancel",
               [&] { cancel_waited = server.wait_for(std::chrono::seconds(30)) == std::future_status::ready; });
  fake::during("SQLExecDirect", [&] {
    first = zoltsqli();
    second = zoltsqli();
    resumed.set_value();
    // The driver's SQLCancel ends on the library's own thread; the fake is
    // one thread's at a time.
    for (int i = 0; i < 30000 && cancel_delivering(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(run("SELECT A FROM T USING C1"), -1);
  EXPECT_EQ(first, SQL_STILL_EXECUTING);
  EXPECT_EQ(second, SQL_STILL_EXECUTING);
  EXPECT_TRUE(cancel_waited) << "zoltsqli waited for the driver's SQLCancel";
  EXPECT_EQ(since("SQLCancel").size(), 1u);
  EXPECT_EQ(message().rfind("HY008: ", 0), 0u);
  EXPECT_FALSE(cancel_delivering());
  EXPECT_EQ(zoltsqli(), 100);
}

// A cancel whose SQLCancel returns only after the statement it reached has
// ended with success (MariaDB's driver ends DO SLEEP and SELECT BENCHMARK
// early and reports success; its SQLCancel waits for the server's answer to
// KILL QUERY), through a driver manager that then closes the handle it gave
// SQLCancel.  On MariaDB's driver the cancel is sent on a spare statement
// of the connection, the same one each time and never the statement
// executing: that statement keeps its result, the SELECT's rows arrive, and
// the statements after it run.
TEST_F(fake_cancel, a_cancel_returning_after_its_statement_ended_leaves_that_statement_alone) {
  fake::driver_name("libmaodbc.so");
  fake::cancel_model(true, true, true);
  connect();
  struct ended_case {
    const char* command;
    const char* fetch;  // null: no cursor
  };
  const ended_case cases[] = {{"SELECT BENCHMARK(200000000, MD5('x')) USING C1", "FETCH NEXT USING C1"},
                              {"DO SLEEP(30)", nullptr},
                              {"SELECT SLEEP(30) USING C2", "FETCH NEXT USING C2"}};
  long long spare = 0;
  for (const ended_case& k : cases) {
    SCOPED_TRACE(k.command);
    forget();
    if (k.fetch != nullptr) fake::result_set({{SQL_INTEGER, 10}}, rows_of({"0"}));
    int cancelled = -99;
    fake::during("SQLExecDirect", [&] {
      cancelled = zoltsqli();
      for (int i = 0; i < 10000 && !fake::cancel_reached(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(run(k.command), 0) << message();
    EXPECT_EQ(cancelled, SQL_STILL_EXECUTING) << "SQLCancel returned after the statement";
    // The library's cancel thread records its call when the driver's
    // SQLCancel returns, which on a loaded machine can be after the
    // statement's own return.
    for (int i = 0; i < 10000 && cancel_delivering(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(since("SQLCancel").size(), 1u);
    const long long used = since("SQLCancel").at(0).args.at(0);
    EXPECT_NE(used, since("SQLExecDirect").at(0).args.at(0)) << "the cancel went to the executing statement";
    if (spare == 0) spare = used;
    EXPECT_EQ(used, spare) << "one spare statement for the connection";
    if (k.fetch != nullptr) {
      hv::bytes n = hv::integer(-1);
      EXPECT_EQ(run(k.fetch, {}, {&n}), 0) << message();
      EXPECT_EQ(hv::read_integer(n.data()), 0);
    }
    EXPECT_EQ(run("UPDATE T SET A = 1"), 0) << message();
    EXPECT_EQ(zoltsqli(), 100);
  }
  // The spare goes with the connection.
  const int live = fake::live_handles();
  zoltsqlc();
  bool dropped = false;
  for (const fake::call& c : fake::calls_of("SQLFreeStmt"))
    dropped = dropped || (c.args.at(0) == spare && c.args.at(1) == SQL_DROP);
  EXPECT_TRUE(dropped) << "the spare statement dropped at disconnect";
  EXPECT_LT(fake::live_handles(), live);
  EXPECT_EQ(fake::invalid_handle_calls(), 0);
}

// Other drivers cancel the statement that executes, on its own handle, and
// no spare statement is allocated.
TEST_F(fake_cancel, other_drivers_are_cancelled_on_the_executing_statement) {
  for (const char* driver : {"psqlodbcw.so", "sqlite3odbc.so", "fake_odbc.so"}) {
    SCOPED_TRACE(driver);
    zoltsqlc();
    fake::driver_name(driver);
    connect();
    forget();
    fake::during("SQLExecDirect", [] { zoltsqli(); });
    EXPECT_EQ(run("SELECT A FROM T USING C1"), -1);
    ASSERT_EQ(since("SQLCancel").size(), 1u);
    EXPECT_EQ(since("SQLCancel").at(0).args.at(0), since("SQLExecDirect").at(0).args.at(0));
    EXPECT_EQ(since("SQLAllocStmt").size(), 1u) << "the cursor's own handle only";
  }
}

// A failure always comes with a well-formed line.  Whatever SQLError gives
// besides a five-character SQLSTATE (none, "00000", four characters, a
// message of length 0) is no record: the failure is told by a local message,
// which says that the statement was cancelled when a cancel reached it.  A
// record left unread before stays, and comes after the local message.
TEST_F(fake_cancel, a_failure_without_a_well_formed_record_is_told_by_a_local_message) {
  struct record_case {
    const char* label;
    const char* sqlstate;  // null: SQLError gives nothing
    const char* text;
    bool cancel;
    const char* says;
  };
  const char* const cancelled = "[ZOLT]: Statement cancelled; the driver gave no message";
  const char* const failed = "[ZOLT]: The driver failed and gave no message";
  const record_case cases[] = {
      {"no record", nullptr, "", false, failed},
      {"no record after a cancel", nullptr, "", true, cancelled},
      {"success state", "00000", "Query execution was interrupted", true, cancelled},
      {"four characters", "2400", "Invalid cursor state", false, failed},
      {"lower case", "hy008", "Operation canceled", true, cancelled},
      {"empty message", "HY008", "", true, cancelled},
      {"a record after a cancel", "70100", "Query execution was interrupted", true,
       "70100: Query execution was interrupted: (#1317)"},
  };
  connect();
  for (const record_case& k : cases) {
    for (const char* command : {"SELECT A FROM T USING C1", "UPDATE T SET A = 1"}) {
      SCOPED_TRACE(std::string(k.label) + ": " + command);
      fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table", 7);
      EXPECT_EQ(run("DROP TABLE NOSUCH"), -1);  // left unread
      if (k.sqlstate == nullptr)
        fake::script("SQLExecDirect", SQL_ERROR, nullptr);
      else
        fake::script("SQLExecDirect", SQL_ERROR, k.sqlstate, k.text, 1317);
      if (k.cancel) fake::during("SQLExecDirect", [] { zoltsqli(); });
      EXPECT_EQ(run(command), -1);
      EXPECT_EQ(message(), k.says);
      if (std::string(k.says).rfind("[ZOLT]", 0) == 0) {
        EXPECT_EQ(message(), "42S02: no such table: (#7)");
      }
      EXPECT_EQ(message(), "");
    }
  }
}

// A child forked while another thread is inside a call starts with the
// entry lock free: its first call returns rather than waiting for a thread
// that the child does not have.  Nothing executes in the child, so a cancel
// there finds no statement, not the parent's.
TEST_F(fake_cancel, a_child_forked_during_a_call_makes_its_first_call) {
  connect();
  std::promise<void> inside, go_on;
  std::shared_future<void> released = go_on.get_future().share();
  fake::during("SQLExecDirect", [&] {
    inside.set_value();
    released.wait();
  });
  std::thread caller([&] { run("UPDATE T SET A = 1"); });
  inside.get_future().wait();

  const pid_t child = fork();
  if (child == 0) {
    alarm(10);  // a deadlocked child ends by the signal, which the parent sees
    int status = 0;
    if (zoltsqli() != 100) status |= 1;
    hv::bytes empty = hv::large_char("");
    unsigned char* none[] = {nullptr};
    if (zoltsqlx(empty.data(), none, none) != -1) status |= 2;
    if (std::string(zoltsqlm(0)) != "[ZOLT]: Could not build command string: 2") status |= 4;
    _exit(status);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  const pid_t waited = waitpid(child, &status, 0);
  go_on.set_value();
  caller.join();
  ASSERT_EQ(waited, child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a cancel found a statement, 2: wrong result, 4: wrong message";
}

}  // namespace
}  // namespace fake_test

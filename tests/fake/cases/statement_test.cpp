// Statements run on a temporary handle, and the diagnostic line that
// zoltsqlm builds, over the fake driver manager.
#include <climits>
#include <cstdlib>
#include <regex>

#include "fixture.h"

namespace fake_test {
namespace {

using fake_statement = fixture;

// A statement naming a cursor (positioned UPDATE or DELETE) runs without the
// wait cursor; every other statement shows it.  The handle is dropped.
TEST_F(fake_statement, statements_run_on_a_dropped_handle_with_or_without_the_wait_cursor) {
  struct statement_case {
    const char* command;
    const char* sent;
    int showings;
  };
  const statement_case cases[] = {
      {"UPDATE T SET A = 1 WHERE CURRENT OF C1", "UPDATE T SET A = 1 WHERE CURRENT OF C1", 0},
      {"update T set A = 1 where current of C1", "update T set A = 1 where current OF C1", 0},
      {"DELETE FROM T USING C1", "DELETE FROM T OF C1", 0},
      {"UPDATE T SET A = 1", "UPDATE T SET A = 1", 1},
      {"DELETE FROM T", "DELETE FROM T", 1},
      {"COMMIT", "COMMIT", 1},
      {"ROLLBACK WORK", "ROLLBACK WORK", 1},
      {"COMMITTED WORK", "COMMITTED WORK", 1},
      {"INSERT INTO T VALUES (:1)", "INSERT INTO T VALUES (42)", 1},
  };
  connect();
  hv::bytes forty_two = hv::integer(42);
  for (const statement_case& k : cases) {
    SCOPED_TRACE(k.command);
    forget();
    window_recording::reset();
    EXPECT_EQ(run(k.command, {&forty_two}), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"SQLAllocStmt", "SQLExecDirect", "SQLFreeStmt"}));
    const long long stmt = since("SQLAllocStmt").at(0).args[1];
    EXPECT_EQ(since("SQLAllocStmt").at(0).args[0], handle_of(connection_handle));
    EXPECT_EQ(since("SQLExecDirect").at(0).args, (std::vector<long long>{stmt, SQL_NTS}));
    EXPECT_EQ(since("SQLExecDirect").at(0).text, k.sent);
    EXPECT_EQ(since("SQLFreeStmt").at(0).args[0], stmt);
    EXPECT_EQ(window_recording::current().showings, k.showings);
    EXPECT_EQ(window_recording::current().restorations, k.showings);
    EXPECT_EQ(fake::live_handles(), 2);
  }
}

// Every result but SQL_SUCCESS is captured from the temporary handle before
// it is dropped, and passed on.
TEST_F(fake_statement, execution_results_are_passed_on_and_captured_first) {
  struct result_case {
    SQLRETURN scripted;
    const char* sqlstate;
    SQLINTEGER native;
    const char* line;
  };
  const result_case cases[] = {
      {SQL_ERROR, "42S02", 1, "42S02: no such table: T: (#1)"},
      {SQL_SUCCESS_WITH_INFO, "01000", 0, "01000: no such table: T"},
      {SQL_NO_DATA, nullptr, 0, ""},
      {SQL_INVALID_HANDLE, "HY000", -1, "HY000: no such table: T: (#-1)"},
  };
  connect();
  for (const result_case& k : cases) {
    SCOPED_TRACE(k.scripted);
    forget();
    window_recording::reset();
    fake::script("SQLExecDirect", k.scripted, k.sqlstate, "no such table: T", k.native);
    EXPECT_EQ(run("DELETE FROM T WHERE A = 1"), k.scripted);
    EXPECT_EQ(names(), (std::vector<std::string>{"SQLAllocStmt", "SQLExecDirect", "SQLError", "SQLFreeStmt"}));
    const fake::call e = since("SQLError").at(0);
    EXPECT_EQ(e.args[0], handle_of(environment_handle));
    EXPECT_EQ(e.args[1], handle_of(connection_handle));
    EXPECT_EQ(e.args[2], since("SQLAllocStmt").at(0).args[1]);
    EXPECT_EQ(message(), k.line);
    EXPECT_EQ(window_recording::current().restorations, 1);
  }
}

TEST_F(fake_statement, statement_allocation_failure_restores_the_cursor) {
  struct allocation_case {
    const char* command;
    int showings;  // a positioned UPDATE runs without the wait cursor
  };
  for (const allocation_case& k : {allocation_case{"INSERT INTO T VALUES (1)", 1},
                                   allocation_case{"UPDATE T SET A = 2 WHERE CURRENT OF C1", 0}}) {
    const char* command = k.command;
    SCOPED_TRACE(command);
    zoltsqlc();
    connect();
    window_recording::reset();
    fake::script("SQLAllocStmt", SQL_ERROR, "HY001", "Memory allocation error", 0);
    EXPECT_EQ(run(command), -1);
    EXPECT_EQ(window_recording::current().showings, k.showings);
    EXPECT_EQ(window_recording::current().restorations, k.showings);
    EXPECT_EQ(window_recording::current().depth, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"SQLAllocStmt", "SQLError"}));
    EXPECT_EQ(since("SQLError").at(0).args[2], 0);
    EXPECT_EQ(message(), "HY001: Memory allocation error");
  }
}

// The line: SQLSTATE, ": ", the message, and ": (#n)" only when the native
// error is not 0.  The message is cut to the 510 characters offered.
TEST_F(fake_statement, diagnostic_line_format) {
  struct line_case {
    std::string message;
    SQLINTEGER native;
    std::string line;
  };
  const line_case cases[] = {
      {"syntax error", 0, "42000: syntax error"},
      {"syntax error", 1, "42000: syntax error: (#1)"},
      {"syntax error", -1, "42000: syntax error: (#-1)"},
      {"syntax error", INT32_MAX, "42000: syntax error: (#2147483647)"},
      {"syntax error", INT32_MIN, "42000: syntax error: (#-2147483648)"},
      {"", 7, ""},  // a message of length 0 records nothing
      {std::string(600, 'm'), 3, "42000: " + std::string(510, 'm') + ": (#3)"},
  };
  connect();
  for (const line_case& k : cases) {
    SCOPED_TRACE(k.line);
    fake::script("SQLExecDirect", SQL_ERROR, "42000", k.message.c_str(), k.native);
    ASSERT_EQ(run("SELEC 1"), -1);
    EXPECT_EQ(message(), k.line);
    EXPECT_EQ(message(), "");
  }
}

// Each text once; a local message before the diagnostic; only the last of
// two diagnostics; the argument of zoltsqlm plays no part.
TEST_F(fake_statement, messages_are_handed_out_once_local_first_latest_only) {
  EXPECT_EQ(message(), "");
  connect();

  fake::script("SQLExecDirect", SQL_ERROR, "42000", "first failure", 1);
  fake::script("SQLExecDirect", SQL_ERROR, "23000", "second failure", 2);
  EXPECT_EQ(run("INSERT INTO T VALUES (1)"), -1);
  EXPECT_EQ(run("INSERT INTO T VALUES (2)"), -1);
  EXPECT_EQ(std::string(zoltsqlm(12345)), "23000: second failure: (#2)");
  EXPECT_EQ(std::string(zoltsqlm(-1)), "");

  fake::script("SQLExecDirect", SQL_ERROR, "42000", "unread", -5);
  EXPECT_EQ(run("INSERT INTO T VALUES (3)"), -1);
  EXPECT_EQ(run("FETCH RELATIVE"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Unable to parse fetch command : 1");
  EXPECT_EQ(message(), "42000: unread: (#-5)");
  EXPECT_EQ(message(), "");

  // A diagnostic left unread survives successful commands and a disconnect.
  fake::script("SQLExecDirect", SQL_ERROR, "40001", "deadlock", 0);
  EXPECT_EQ(run("INSERT INTO T VALUES (4)"), -1);
  EXPECT_EQ(run("INSERT INTO T VALUES (5)"), 0);
  EXPECT_EQ(run("DISCONNECT"), 0);
  EXPECT_EQ(message(), "40001: deadlock");
  EXPECT_EQ(message(), "");
}

// A debug build traces every ODBC call to stderr while ZOLTSQL_ODBC_TRACE is
// set: the function and its result, in the order of the calls.
TEST_F(fake_statement, debug_build_traces_each_odbc_call) {
#ifdef NDEBUG
  GTEST_SKIP() << "the ODBC call trace is built into debug builds only";
#else
  connect();
  fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table: T", 0);
  setenv("ZOLTSQL_ODBC_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("DELETE FROM T"), -1);
  const std::string traced = testing::internal::GetCapturedStderr();
  unsetenv("ZOLTSQL_ODBC_TRACE");
  const std::regex line("odbc: (SQL[A-Za-z]+) -> (-?[0-9]+) statement=[^\\s]+\n");
  std::vector<std::string> seen;
  for (std::sregex_iterator i(traced.begin(), traced.end(), line), end; i != end; ++i)
    seen.push_back((*i)[1].str() + " " + (*i)[2].str());
  EXPECT_EQ(seen, (std::vector<std::string>{"SQLAllocStmt 0", "SQLExecDirect -1", "SQLError 0", "SQLFreeStmt 0"}))
      << traced;
  // Off again: nothing more is written.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("DELETE FROM T"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
#endif
}

}  // namespace
}  // namespace fake_test

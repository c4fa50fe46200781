// Statements run directly on the handle they share, and the diagnostic line that
// zoltsqlm builds, over the fake driver manager.
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <regex>

#include "fixture.h"

namespace fake_test {
namespace {

using fake_statement = fixture;

// A statement naming a cursor (positioned UPDATE or DELETE) runs without the
// wait cursor; every other statement shows it.  The first statement
// allocates the handle; each is closed after it and the next runs on it.
TEST_F(fake_statement, statements_share_one_kept_handle_with_or_without_the_wait_cursor) {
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
  long long stmt = 0;
  for (const statement_case& k : cases) {
    SCOPED_TRACE(k.command);
    forget();
    window_recording::reset();
    EXPECT_EQ(run(k.command, {&forty_two}), 0);
    if (stmt == 0) {
      // A positioned statement, the first of the connection: the driver's
      // name, asked as the connection opened, is not asked again (MariaDB's
      // driver has positioned statements checked before they run).
      EXPECT_EQ(names(), (std::vector<std::string>{"SQLAllocStmt", "SQLExecDirect", "SQLFreeStmt"}));
      stmt = since("SQLAllocStmt").at(0).args[1];
      EXPECT_EQ(since("SQLAllocStmt").at(0).args[0], handle_of(connection_handle));
    } else {
      EXPECT_EQ(names(), (std::vector<std::string>{"SQLExecDirect", "SQLFreeStmt"}));
    }
    EXPECT_EQ(since("SQLExecDirect").at(0).args, (std::vector<long long>{stmt, SQL_NTS}));
    EXPECT_EQ(since("SQLExecDirect").at(0).text, k.sent);
    EXPECT_EQ(since("SQLFreeStmt").at(0).args, (std::vector<long long>{stmt, SQL_CLOSE}));
    EXPECT_EQ(window_recording::current().showings, k.showings);
    EXPECT_EQ(window_recording::current().restorations, k.showings);
    EXPECT_EQ(fake::live_handles(), 3);  // environment, connection, the kept statement
  }
}

// Every result but SQL_SUCCESS is captured from the handle before it is
// closed or dropped, and passed on.  A failure drops the handle and the next
// statement allocates a fresh one; a warning or no rows affected keeps it.
TEST_F(fake_statement, execution_results_are_passed_on_and_captured_first) {
  struct result_case {
    SQLRETURN scripted;
    const char* sqlstate;
    SQLINTEGER native;
    const char* line;
    SQLUSMALLINT release;  // how the handle is given up after the statement
  };
  const result_case cases[] = {
      {SQL_ERROR, "42S02", 1, "42S02: no such table: T: (#1)", SQL_DROP},
      {SQL_SUCCESS_WITH_INFO, "01000", 0, "01000: no such table: T", SQL_CLOSE},
      {SQL_NO_DATA, nullptr, 0, "", SQL_CLOSE},
      {SQL_INVALID_HANDLE, "HY000", -1, "HY000: no such table: T: (#-1)", SQL_DROP},
      {SQL_ERROR, "HY008", 0, "HY008: no such table: T", SQL_DROP},
  };
  for (const result_case& k : cases) {
    SCOPED_TRACE(k.scripted);
    zoltsqlc();
    connect();
    window_recording::reset();
    fake::script("SQLExecDirect", k.scripted, k.sqlstate, "no such table: T", k.native);
    EXPECT_EQ(run("DELETE FROM T WHERE A = 1"), k.scripted);
    EXPECT_EQ(names(), (std::vector<std::string>{"SQLAllocStmt", "SQLExecDirect", "SQLError", "SQLFreeStmt"}));
    const long long stmt = since("SQLAllocStmt").at(0).args[1];
    const fake::call e = since("SQLError").at(0);
    EXPECT_EQ(e.args[0], handle_of(environment_handle));
    EXPECT_EQ(e.args[1], handle_of(connection_handle));
    EXPECT_EQ(e.args[2], stmt);
    EXPECT_EQ(since("SQLFreeStmt").at(0).args, (std::vector<long long>{stmt, k.release}));
    EXPECT_EQ(message(), k.line);
    EXPECT_EQ(window_recording::current().restorations, 1);

    forget();
    EXPECT_EQ(run("DELETE FROM T WHERE A = 2"), 0);
    const std::vector<fake::call> executed = since("SQLExecDirect");
    ASSERT_EQ(executed.size(), 1u);
    if (k.release == SQL_CLOSE) {
      EXPECT_TRUE(since("SQLAllocStmt").empty());
      EXPECT_EQ(executed[0].args[0], stmt);
    } else {
      ASSERT_EQ(since("SQLAllocStmt").size(), 1u);
      EXPECT_EQ(executed[0].args[0], since("SQLAllocStmt")[0].args[1]);
    }
  }
}

// What reusing the handle could get wrong.  A statement that leaves a result
// set has it closed, so the next finds no cursor open (the driver answers
// 24000 otherwise).  A close that the driver refuses costs the command
// nothing: no result changes, no diagnostic is left, the handle is dropped
// and the next statement runs on a fresh one.
TEST_F(fake_statement, a_kept_handle_is_closed_and_a_refused_close_falls_back_to_a_fresh_handle) {
  struct reuse_case {
    const char* name;
    bool leaves_result;
    bool close_refused;
  };
  const reuse_case cases[] = {
      {"a CHECK TABLE that returns rows, then a statement", true, false},
      {"a refused close", false, true},
      {"a result set and a refused close", true, true},
  };
  for (const reuse_case& k : cases) {
    SCOPED_TRACE(k.name);
    zoltsqlc();
    connect();
    if (k.leaves_result) fake::result_set({{SQL_VARCHAR, 10, 10, "journal_mode"}}, rows_of({"wal", "x"}));
    if (k.close_refused) fake::script("SQLFreeStmt", SQL_ERROR, "HY000", "cannot close", 0);
    EXPECT_EQ(run("CHECK TABLE T"), 0);
    EXPECT_EQ(message(), "");
    const long long first = since("SQLAllocStmt").at(0).args[1];
    std::vector<fake::call> released = since("SQLFreeStmt");
    if (k.close_refused) {
      ASSERT_EQ(released.size(), 2u);
      EXPECT_EQ(released[0].args, (std::vector<long long>{first, SQL_CLOSE}));
      EXPECT_EQ(released[1].args, (std::vector<long long>{first, SQL_DROP}));
    } else {
      ASSERT_EQ(released.size(), 1u);
      EXPECT_EQ(released[0].args, (std::vector<long long>{first, SQL_CLOSE}));
    }
    EXPECT_EQ(fake::live_handles(), k.close_refused ? 2 : 3);

    forget();
    EXPECT_EQ(run("INSERT INTO T VALUES (1)"), 0) << message();
    ASSERT_EQ(since("SQLExecDirect").size(), 1u);
    const long long second = since("SQLExecDirect")[0].args[0];
    EXPECT_EQ(since("SQLAllocStmt").empty(), !k.close_refused);
    if (!k.close_refused) {
      EXPECT_EQ(second, first);
    }
  }
}

// The kept handle belongs to its connection: DISCONNECT, zoltsqlc and a
// CONNECT while connected drop it before the connection ends, and the next
// statement allocates one on the new connection.
TEST_F(fake_statement, the_kept_handle_is_dropped_before_its_connection_ends) {
  enum class ending { disconnect, close_entry, connect_again };
  struct ending_case {
    const char* name;
    ending end;
  };
  const ending_case cases[] = {
      {"DISCONNECT", ending::disconnect},
      {"zoltsqlc", ending::close_entry},
      {"CONNECT while connected", ending::connect_again},
  };
  for (const ending_case& k : cases) {
    SCOPED_TRACE(k.name);
    zoltsqlc();
    connect();
    ASSERT_EQ(run("INSERT INTO T VALUES (1)"), 0);
    const long long kept = since("SQLAllocStmt").at(0).args[1];
    const long long old_connection = handle_of(connection_handle);
    forget();
    if (k.end == ending::disconnect) {
      EXPECT_EQ(run("DISCONNECT"), 0);
    } else if (k.end == ending::close_entry) {
      zoltsqlc();
    }
    ASSERT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DB1"), 0);
    const std::vector<std::string> n = names();
    const auto drop = std::find(n.begin(), n.end(), "SQLFreeStmt");
    const auto disconnect = std::find(n.begin(), n.end(), "SQLDisconnect");
    ASSERT_NE(drop, n.end());
    EXPECT_LT(drop, disconnect);
    EXPECT_EQ(since("SQLFreeStmt").at(0).args, (std::vector<long long>{kept, SQL_DROP}));
    EXPECT_EQ(since("SQLDisconnect").at(0).args[0], old_connection);
    EXPECT_EQ(fake::live_handles(), 2);

    forget();
    ASSERT_EQ(run("INSERT INTO T VALUES (2)"), 0);
    ASSERT_EQ(since("SQLAllocStmt").size(), 1u);
    EXPECT_EQ(since("SQLAllocStmt")[0].args[0], handle_of(connection_handle));
    EXPECT_EQ(since("SQLExecDirect").at(0).args[0], since("SQLAllocStmt")[0].args[1]);
  }
}

TEST_F(fake_statement, statement_allocation_failure_restores_the_cursor) {
  struct allocation_case {
    const char* command;
    int showings;  // a positioned UPDATE runs without the wait cursor
  };
  for (const allocation_case& k :
       {allocation_case{"INSERT INTO T VALUES (1)", 1}, allocation_case{"UPDATE T SET A = 2 WHERE CURRENT OF C1", 0}}) {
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
      // A message of length 0 records nothing, and the failure says so.
      {"", 7, "[ZOLT]: The driver failed and gave no message"},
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

// On MariaDB's driver a positioned UPDATE or DELETE is prepared first: the
// driver builds its own WHERE with one parameter per cursor column, and a
// statement it prepares without any (its cursor lacks the table's key)
// would change every row, so it is refused and never executed.  With
// parameters it is executed as prepared.  The text is the statement as
// written, byte for byte; other statements and other drivers go straight
// to SQLExecDirect.
TEST_F(fake_statement, mariadb_positioned_statement_without_key_is_refused_before_it_runs) {
  struct positioned_case {
    const char* command;
    const char* driver;
    SQLSMALLINT parameters;
    SQLRETURN prepare;  // scripted result of SQLPrepare
    int result;
    std::vector<std::string> calls;  // the driver's name was asked as the connection opened
    const char* text;                // what SQLPrepare or SQLExecDirect received
    const char* says;
  };
  const std::vector<std::string> refused = {"SQLPrepare", "SQLNumParams", "SQLFreeStmt"};
  const std::vector<std::string> executed = {"SQLPrepare", "SQLNumParams", "SQLExecute", "SQLFreeStmt"};
  const std::vector<std::string> direct = {"SQLExecDirect", "SQLFreeStmt"};
  const char* const without_key = "[ZOLT]: Positioned statement refused: cursor lacks the key";
  const positioned_case cases[] = {
      {"UPDATE T SET A = 0 WHERE CURRENT OF C1", "libmaodbc.so", 0, SQL_SUCCESS, -1, refused,
       "UPDATE T SET A = 0 WHERE CURRENT OF C1", without_key},
      {"DELETE FROM T USING C1", "libmaodbc.so", 0, SQL_SUCCESS, -1, refused, "DELETE FROM T OF C1", without_key},
      {"UPDATE T SET A = 0 WHERE CURRENT OF C1", "maodbc.dll", 0, SQL_SUCCESS, -1, refused,
       "UPDATE T SET A = 0 WHERE CURRENT OF C1", without_key},
      {"UPDATE T SET A = 0 WHERE CURRENT OF C1", "libmaodbc.so", 2, SQL_SUCCESS, 0, executed,
       "UPDATE T SET A = 0 WHERE CURRENT OF C1", ""},
      {"DELETE FROM T WHERE CURRENT OF C1", "libmaodbc.so", 1, SQL_SUCCESS, 0, executed,
       "DELETE FROM T WHERE CURRENT OF C1", ""},
      {"UPDATE T SET A = 0 WHERE CURRENT OF C1",
       "libmaodbc.so",
       2,
       SQL_ERROR,
       -1,
       {"SQLPrepare", "SQLError", "SQLFreeStmt"},
       "UPDATE T SET A = 0 WHERE CURRENT OF C1",
       "42000: You have an error: (#1064)"},
      {"UPDATE T SET A = 0 WHERE CURRENT OF C1", "psqlodbcw.so", 0, SQL_SUCCESS, 0, direct,
       "UPDATE T SET A = 0 WHERE CURRENT OF C1", ""},
      {"UPDATE T SET A = 0 WHERE CURRENT OF C1", "sqlite3odbc.so", 0, SQL_SUCCESS, 0, direct,
       "UPDATE T SET A = 0 WHERE CURRENT OF C1", ""},
  };
  for (const positioned_case& k : cases) {
    SCOPED_TRACE(std::string(k.command) + " on " + k.driver);
    zoltsqlc();
    fake::driver_name(k.driver);
    fake::parameter_count(k.parameters);
    connect();
    ASSERT_EQ(run("COMMIT"), 0);  // the handle statements share
    for (int time = 1; time <= 2; ++time) {
      SCOPED_TRACE(time);
      forget();
      if (k.prepare != SQL_SUCCESS) fake::script("SQLPrepare", k.prepare, "42000", "You have an error", 1064);
      EXPECT_EQ(run(k.command), k.result);
      std::vector<std::string> calls = k.calls;
      if (k.prepare != SQL_SUCCESS && time == 2) calls.insert(calls.begin(), "SQLAllocStmt");  // dropped after it
      EXPECT_EQ(names(), calls);
      const fake::call c = since(k.calls.at(0).c_str()).at(0);
      EXPECT_EQ(c.text, k.text);
      EXPECT_EQ(message(), k.says);
    }
  }
  // An UPDATE without a cursor clause goes straight to SQLExecDirect.
  forget();
  EXPECT_EQ(run("UPDATE T SET A = 0"), 0);
  EXPECT_EQ(names(), direct);
  fake::parameter_count(0);
  fake::driver_name("fake_odbc.so");
}

}  // namespace
}  // namespace fake_test

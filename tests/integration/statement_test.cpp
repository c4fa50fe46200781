// Every verb on a real connection, COMMIT and ROLLBACK as statement text,
// and the diagnostic line with its once-only rule.
#include "integration/data_source.h"

namespace integ {
namespace {

class Statement : public on_source {};

struct step {
  std::string command;
  int result;
  std::string says;  // what zoltsqlm gives afterwards
};

// One script through every verb; each step's result and message, then the
// rows that the statements left.
TEST_P(Statement, EveryVerb) {
  hv::bytes forty_two = hv::integer(42);
  const std::vector<step> script = {
      {"CREATE TABLE T (ID INTEGER, A INTEGER)", 0, ""},
      {"INSERT INTO T VALUES (1, 10)", 0, ""},
      {"INSERT INTO T VALUES (2, 20)", 0, ""},
      {"UPDATE T SET A = A + 1 WHERE ID = 1", 0, ""},
      {"DELETE FROM T WHERE ID = 2", 0, ""},
      {"SELECT ID, A FROM T USING C1", 0, ""},
      {"FETCH USING C1", 0, ""},
      {"FETCH USING C1", 100, ""},
      {"CLOSE C1", 0, ""},
      {"CLOSE C1", 0, ""},
      {"CLOSE", -1, "[ZOLT]: Unable to parse close command"},
      // A closed cursor is not open: the fetch reaches no driver.
      {"FETCH USING C1", -1, "[ZOLT]: Cursor C1 is not open"},
      {"BEGIN", 0, ""},
      {"COMMIT", 0, ""},
      {"BEGIN", 0, ""},
      {"ROLLBACK", 0, ""},
      {"DISCONNECT", 0, ""},
      {"DISCONNECT", -1, "[ZOLT]: Attempt to disconnect when not connected"},
      {src().connect_command(), 0, ""},
  };
  for (const step& s : script) {
    SCOPED_TRACE(s.command);
    EXPECT_EQ(run(s.command), s.result);
    EXPECT_EQ(message(), s.says);
  }
  prepare_session();
  EXPECT_EQ(run_in("INSERT INTO T VALUES (3, :1)", {&forty_two}), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE (ID = 1 AND A = 11) OR (ID = 3 AND A = 42)"), 2);
}

// Every kind of input variable as a marker in an INSERT: the text each
// stands for reaches the data source (the quotes around character markers
// are the command's), and the row reads back as it was meant.
TEST_P(Statement, EveryInputKindAsAMarkerInInsert) {
  exec_all(
      {"CREATE TABLE INPUTS (ID INTEGER, S VARCHAR(40), L TEXT, N DECIMAL(10,2), F DOUBLE PRECISION, "
       "I INTEGER, T VARCHAR(40), U VARCHAR(40), E VARCHAR(40))"});
  const std::string long_text(3000, 'x');
  hv::bytes small = hv::small_char("SMITH"), large = hv::large_char(long_text, 4000), number = hv::numeric(" 12.50"),
            real = hv::float_var(-1.5, 3, 2), whole = hv::integer(42), lit = hv::literal("LIT"),
            lit2 = hv::literal("LIT2", 0xE1), none = hv::small_char_null(10);
  ASSERT_EQ(run_in("INSERT INTO INPUTS VALUES (1, ':1', ':2', :3, :4, :5, ':6', ':7', ':8')",
                   {&small, &large, &number, &real, &whole, &lit, &lit2, &none}),
            0)
      << message();

  ASSERT_EQ(run("SELECT S, L, N, F, I, T, U, E FROM INPUTS USING C1"), 0) << message();
  hv::bytes s = hv::small_char("", 40), l = hv::large_char("", 5000), n = hv::float_var(0, 10, 2),
            f = hv::float_var(0, 10, 2), i = hv::integer(0), t = hv::small_char("", 40), u = hv::small_char("", 40),
            e = hv::small_char("old", 40);
  ASSERT_EQ(fetch("FETCH USING C1", {&s, &l, &n, &f, &i, &t, &u, &e}), 0) << message();
  EXPECT_EQ(hv::read_small_char(s.data()), "SMITH");
  EXPECT_TRUE(hv::read_large_char(l.data()) == long_text) << "3000 characters of a large variable";
  EXPECT_EQ(hv::read_float(n.data()), 12.5);
  EXPECT_EQ(hv::read_float(f.data()), -1.5);
  EXPECT_EQ(hv::read_integer(i.data()), 42);
  EXPECT_EQ(hv::read_small_char(t.data()), "LIT");
  EXPECT_EQ(hv::read_small_char(u.data()), "LIT2");
  EXPECT_EQ(hv::read_small_char(e.data()), std::nullopt) << "a variable without a value stands for no text";
}

TEST_P(Statement, CommitAndRollbackAreStatementText) {
  exec_all({"CREATE TABLE T (ID INTEGER)", "BEGIN", "INSERT INTO T VALUES (1)"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1) << "the transaction sees its own row";
  EXPECT_EQ(run("ROLLBACK"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);

  exec_all({"BEGIN", "INSERT INTO T VALUES (2)"});
  EXPECT_EQ(run("COMMIT"), 0) << message();
  EXPECT_EQ(run("DISCONNECT"), 0);
  connect();
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE ID = 2"), 1) << "the committed row outlives the connection";
}

// Statements run directly share one handle from one to the next: a
// statement that returns rows (a PRAGMA, a SHOW, a VALUES: each opens
// table_cursor, and no FETCH reads it) leaves nothing held for the next, a
// failed one leaves nothing wrong for the next, and a transaction over
// several of them commits as one.
TEST_P(Statement, StatementsAfterRowsOrAFailureRunOnTheSameConnection) {
  exec_all({"CREATE TABLE T (ID INTEGER)"});
  struct direct_step {
    std::string command;
    int result;
  };
  const std::vector<direct_step> script = {
      {src().rows_statement(), 0},
      {"INSERT INTO T VALUES (1)", 0},
      {src().rows_statement(), 0},
      {src().rows_statement(), 0},
      {"INSERT INTO NO_SUCH_TABLE VALUES (1)", -1},
      {"INSERT INTO T VALUES (2)", 0},
      {src().transaction_start(), 0},
      {src().rows_statement(), 0},
      {"INSERT INTO T VALUES (3)", 0},
      {src().rows_statement(), 0},
      {"COMMIT", 0},
  };
  for (const direct_step& s : script) {
    SCOPED_TRACE(s.command);
    EXPECT_EQ(run(s.command), s.result);
    const std::string said = message();
    EXPECT_EQ(said.empty(), s.result == 0) << said;
  }
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 3);
}

// A transaction seen from a second connection: its rows are invisible there
// until COMMIT, and ROLLBACK leaves nothing.  On MariaDB the transaction is
// the one SET autocommit=0 starts (autocommit is on after CONNECT).
TEST_P(Statement, TransactionSeenFromASecondConnection) {
  exec_all({"CREATE TABLE T (ID INTEGER)", "INSERT INTO T VALUES (0)"});
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 1) << "autocommit is on after CONNECT";
  exec_all({"DELETE FROM T", src().transaction_start(), "INSERT INTO T VALUES (1)"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1) << "the transaction sees its own row";
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 0) << "not yet committed";
  EXPECT_EQ(run("ROLLBACK"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 0);
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 0);

  exec_all({src().transaction_start(), "INSERT INTO T VALUES (2)", "INSERT INTO T VALUES (3)"});
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 0) << "not yet committed";
  EXPECT_EQ(run("COMMIT"), 0) << message();
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 2);
}

// The line is the SQLSTATE, ": " and the driver's text, with ": (#n)" for a
// native error other than 0; each diagnostic is handed out once, the latest
// one only, and a pending local message goes first.
TEST_P(Statement, DiagnosticLine) {
  exec_all({"CREATE TABLE T (ID INTEGER)"});

  EXPECT_EQ(run("INSERT INTO NOSUCH_ONE VALUES (1)"), -1);
  std::string first = message();
  EXPECT_TRUE(is_diagnostic_line(first)) << first;
  EXPECT_EQ(message(), "");

  // Two failures: only the second is told.  A successful command between
  // does not clear it.
  EXPECT_EQ(run("INSERT INTO NOSUCH_ONE VALUES (1)"), -1);
  EXPECT_EQ(run("INSERT INTO NOSUCH_TWO VALUES (1)"), -1);
  EXPECT_EQ(run("INSERT INTO T VALUES (1)"), 0);
  std::string second = message();
  EXPECT_TRUE(second.find("nosuch_two") != std::string::npos || second.find("NOSUCH_TWO") != std::string::npos)
      << second;
  EXPECT_EQ(message(), "");

  // A local message after an unread diagnostic: first the local message,
  // then the diagnostic, then nothing.
  EXPECT_EQ(run("INSERT INTO NOSUCH_ONE VALUES (1)"), -1);
  EXPECT_EQ(run("FETCH RELATIVE USING C1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Unable to parse fetch command : 1");
  EXPECT_EQ(message(), first);
  EXPECT_EQ(message(), "");

  // (iODBC drops the information: Statement.WarningsOfTheDriver.)
  const std::string info = src().success_with_info_statement();
  if (!info.empty() && !under_iodbc) {
    EXPECT_EQ(run(info), 1);
    std::string line = message();
    EXPECT_TRUE(is_diagnostic_line(line)) << line;
    EXPECT_EQ(message(), "");
  }
}

// A statement that the driver answers with SQL_SUCCESS_WITH_INFO gives result
// 1 and the driver's line.  iODBC passes SQLExecDirect's SUCCESS_WITH_INFO
// from psqlODBC on as SQL_SUCCESS and keeps no diagnostic for it: result 0
// and nothing for zoltsqlm.
TEST_P(Statement, WarningsOfTheDriver) {
  const std::vector<refusal> warnings = src().warnings();
  if (warnings.empty()) GTEST_SKIP() << "no warnings of " << src().name() << " here";
  for (const refusal& w : warnings) {
    SCOPED_TRACE(w.command);
    const int r = run(w.command);
    const std::string line = message();
    if (under_iodbc) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_TRUE(is_diagnostic_line(line)) << line;
      EXPECT_EQ(line.substr(0, w.state.size() + 2), w.state + ": ") << line;
      EXPECT_NE(line.find(w.says), std::string::npos) << line;
    }
    EXPECT_EQ(message(), "");
  }
  hv::bytes a = hv::integer(0);
  EXPECT_EQ(fetch("FETCH USING C1", {&a}), 0) << "the cursor opened: " << message();
  EXPECT_EQ(hv::read_integer(a.data()), 1);
}

INTEG_ON_EVERY_SOURCE(Statement);

}  // namespace
}  // namespace integ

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
      // A closed slot that is claimed again keeps its column count: the fetch
      // reaches the driver manager with no statement handle.
      {"FETCH USING C1", -2, ""},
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

  const std::string info = src().success_with_info_statement();
  if (!info.empty()) {
    EXPECT_EQ(run(info), 1);
    std::string line = message();
    EXPECT_TRUE(is_diagnostic_line(line)) << line;
    EXPECT_EQ(message(), "");
  }
}

INTEG_ON_EVERY_SOURCE(Statement);

}  // namespace
}  // namespace integ

// Insert cursors against the fake driver manager: the calls and arguments
// the driver sees, a driver that refuses parameter arrays, and the failures
// of each step.
#include <string>
#include <vector>

#include "fake/cases/fixture.h"

namespace fake_test {
namespace {

class InsertCursor : public fixture {
 protected:
  // The texts of every row the SQLExecute calls since forget() sent, in
  // order.
  std::vector<std::string> rows_sent() const {
    std::vector<std::string> rows;
    for (const fake::call& c : since("SQLExecute"))
      for (const std::string& t : c.texts) rows.push_back(t);
    return rows;
  }
};

// The statement is prepared once with its markers as parameters and
// nothing substituted; each parameter is bound as text of its variable's
// width into rows of the cursor's storage; the rows go out as one
// parameter array when the buffer is full and on SEND.
TEST_F(InsertCursor, PreparedOnceAndSentAsParameterArrays) {
  connect();
  hv::bytes a = hv::small_char("one", 12), b = hv::integer(7), none = hv::small_char_null(12);
  ASSERT_EQ(run("BULK 3 INSERT INTO T VALUES (:1, ':2', :2, :1) USING C1", {&a, &b}), 0) << message();
  EXPECT_EQ(since("SQLExecDirect").size(), 0u);
  const std::vector<fake::call> prepared = since("SQLPrepare");
  ASSERT_EQ(prepared.size(), 1u);
  // The cursor clause leaves the blank before it, as it does for SELECT.
  EXPECT_EQ(prepared[0].text, "INSERT INTO T VALUES (?, ':2', ?, ?) ");
  EXPECT_EQ(prepared[0].args[1], SQL_NTS);

  const std::vector<fake::call> binds = since("SQLBindParameter");
  ASSERT_EQ(binds.size(), 3u);
  // {statement, number, input/output, C type, SQL type, column size,
  //  digits, buffer, buffer length, indicator}: a character variable of 12
  //  holds 12 characters, an integer 11.
  const long long widths[] = {12, 11, 12};
  for (size_t p = 0; p < binds.size(); ++p) {
    EXPECT_EQ(binds[p].args[1], static_cast<long long>(p + 1));
    EXPECT_EQ(binds[p].args[2], SQL_PARAM_INPUT);
    EXPECT_EQ(binds[p].args[3], SQL_C_CHAR);
    EXPECT_EQ(binds[p].args[4], SQL_VARCHAR);
    EXPECT_EQ(binds[p].args[5], widths[p]);
    EXPECT_GT(binds[p].args[8], widths[p]) << "room for the terminator";
    EXPECT_NE(binds[p].args[7], 0);
    EXPECT_NE(binds[p].args[9], 0);
  }
  const std::vector<fake::call> options = since("SQLParamOptions");
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].args[1], 3);

  forget();
  hv::bytes b2 = hv::integer(-2147483647 - 1);
  ASSERT_EQ(run("PUT USING C1", {&a, &b}), 0);
  ASSERT_EQ(run("PUT USING C1", {&none, &b2}), 0);
  EXPECT_EQ(since("SQLExecute").size(), 0u) << "held until the buffer is full";
  ASSERT_EQ(run("PUT USING C1", {&a, &b}), 0);
  ASSERT_EQ(since("SQLExecute").size(), 1u);
  EXPECT_EQ(rows_sent(), (std::vector<std::string>{"one|7|one", "NULL|-2147483648|NULL", "one|7|one"}));
  ASSERT_EQ(run("PUT USING C1", {&a, &b2}), 0);
  ASSERT_EQ(run("SEND USING C1"), 0);
  EXPECT_EQ(since("SQLExecute").size(), 2u);
  const std::vector<fake::call> resized = since("SQLParamOptions");
  ASSERT_EQ(resized.size(), 1u) << "a partial buffer is sent as an array of its rows";
  EXPECT_EQ(resized[0].args[1], 1);
  EXPECT_EQ(rows_sent().back(), "one|-2147483648|one");
  EXPECT_EQ(since("SQLPrepare").size(), 0u) << "prepared once";
  EXPECT_EQ(since("SQLBindParameter").size(), 0u) << "bound once";
  ASSERT_EQ(run("CLOSE C1"), 0);
}

// A driver that refuses SQLParamOptions is asked through SQLSetStmtOption;
// one that refuses both gets the same rows one SQLExecute each.
TEST_F(InsertCursor, DriverRefusingParameterArraysGetsTheSameRows) {
  struct refusal_case {
    const char* what;
    int set_stmt_option_refusals;  // SQL_ATTR_PARAMSET_SIZE refused too
    size_t executes;               // for 5 rows in a buffer of 3
  };
  const refusal_case cases[] = {
      {"parameter arrays through SQLSetStmtOption", 0, 2},
      {"one row at a time", 1, 5},
  };
  std::vector<std::string> sent_with_arrays;
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    connect();
    fake::script("SQLParamOptions", SQL_ERROR, "IM001", "Driver does not support this function");
    for (int i = 0; i < c.set_stmt_option_refusals; ++i)
      fake::script("SQLSetStmtOption", SQL_ERROR, "HYC00", "Optional feature not implemented");
    hv::bytes v = hv::small_char("", 20);
    ASSERT_EQ(run("BULK 3 INSERT INTO T VALUES (:1) USING C1", {&v}), 0) << message();
    EXPECT_EQ(message(), "") << "a refusal of arrays is no failure";
    for (const char* text : {"a", "b", "", "d", "e"}) {
      v = hv::small_char(text, 20);
      ASSERT_EQ(run("PUT USING C1", {&v}), 0) << message();
    }
    ASSERT_EQ(run("CLOSE C1"), 0) << message();
    EXPECT_EQ(since("SQLExecute").size(), c.executes);
    EXPECT_EQ(rows_sent(), (std::vector<std::string>{"a", "b", "", "d", "e"}));
    EXPECT_EQ(since("SQLPrepare").size(), 1u);
    TearDown();
  }
}

// A failing send names its first failing row by the count of PUTs: one at
// a time, the row that failed (and the rows after it are not sent); as an
// array whose driver names none, the send's first row.
TEST_F(InsertCursor, FailingSendNamesItsRow) {
  struct failure_case {
    const char* what;
    bool arrays;
    std::vector<SQLRETURN> executes;  // scripted results of the second send
    std::string says;
  };
  const failure_case cases[] = {
      {"one at a time, the fifth row fails", false, {SQL_SUCCESS, SQL_ERROR}, "[ZOLT]: Insert cursor failed at row 5"},
      {"as an array", true, {SQL_ERROR}, "[ZOLT]: Insert cursor failed at row 4"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    connect();
    if (!c.arrays) {
      fake::script("SQLParamOptions", SQL_ERROR, "IM001", "no");
      fake::script("SQLSetStmtOption", SQL_ERROR, "HYC00", "no");
    }
    hv::bytes v = hv::integer(0);
    ASSERT_EQ(run("BULK 3 INSERT INTO T VALUES (:1) USING C1", {&v}), 0) << message();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(run("PUT USING C1", {&v}), 0);
    forget();
    for (SQLRETURN r : c.executes) fake::script("SQLExecute", r, "23000", "duplicate key");
    // Rows 4-6: the sixth PUT sends them.
    ASSERT_EQ(run("PUT USING C1", {&v}), 0);
    ASSERT_EQ(run("PUT USING C1", {&v}), 0);
    EXPECT_EQ(run("PUT USING C1", {&v}), SQL_ERROR);
    EXPECT_EQ(message(), c.says);
    EXPECT_EQ(message(), "23000: duplicate key");
    EXPECT_EQ(since("SQLExecute").size(), c.executes.size()) << "no row after the failing one is sent";
    EXPECT_EQ(run("SEND USING C1"), 0) << "a failed send leaves no rows held";
    ASSERT_EQ(run("CLOSE C1"), 0);
    TearDown();
  }
}

// COMMIT sends every insert cursor's rows first and is not run when a send
// fails; ROLLBACK drops them unsent.
TEST_F(InsertCursor, CommitSendsFirstRollbackDrops) {
  connect();
  hv::bytes v = hv::integer(1);
  ASSERT_EQ(run("BULK 10 INSERT INTO T VALUES (:1) USING C1", {&v}), 0);
  ASSERT_EQ(run("BULK 10 INSERT INTO U VALUES (:1) USING C2", {&v}), 0);
  ASSERT_EQ(run("PUT USING C1", {&v}), 0);
  ASSERT_EQ(run("PUT USING C2", {&v}), 0);
  forget();
  ASSERT_EQ(run("COMMIT"), 0);
  EXPECT_EQ(names(),
            (std::vector<std::string>{"SQLParamOptions", "SQLExecute", "SQLFreeStmt", "SQLParamOptions", "SQLExecute",
                                      "SQLFreeStmt", "SQLAllocStmt", "SQLExecDirect", "SQLFreeStmt"}))
      << "each cursor's one row, then the COMMIT";

  ASSERT_EQ(run("PUT USING C1", {&v}), 0);
  forget();
  fake::script("SQLExecute", SQL_ERROR, "40001", "deadlock");
  EXPECT_EQ(run("COMMIT WORK"), SQL_ERROR);
  EXPECT_EQ(message(), "[ZOLT]: Insert cursor failed at row 2");
  EXPECT_EQ(since("SQLExecDirect").size(), 0u) << "no COMMIT after a failed send";

  ASSERT_EQ(run("PUT USING C1", {&v}), 0);
  ASSERT_EQ(run("PUT USING C2", {&v}), 0);
  forget();
  ASSERT_EQ(run("ROLLBACK"), 0);
  ASSERT_EQ(run("CLOSE C1"), 0);
  ASSERT_EQ(run("CLOSE C2"), 0);
  EXPECT_EQ(since("SQLExecute").size(), 0u) << "ROLLBACK dropped the rows";
}

// The declaration's own failures: the statement, its preparation and its
// binds.  Each leaves no insert cursor.
TEST_F(InsertCursor, DeclarationFailures) {
  struct step_case {
    const char* function;
    int result;
    const char* says;
  };
  const step_case cases[] = {
      {"SQLAllocStmt", -1, "S1000: fake failure"},
      {"SQLPrepare", SQL_ERROR, "42000: syntax error"},
      {"SQLBindParameter", SQL_ERROR, "42000: syntax error"},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.function);
    SetUp();
    connect();
    if (std::string(c.function) == "SQLAllocStmt")
      fake::script(c.function, SQL_ERROR);
    else
      fake::script(c.function, SQL_ERROR, "42000", "syntax error");
    hv::bytes v = hv::integer(1);
    EXPECT_EQ(run("BULK 10 INSERT INTO T VALUES (:1) USING C1", {&v}), c.result);
    EXPECT_EQ(message(), c.says);
    EXPECT_EQ(run("PUT USING C1", {&v}), -1);
    EXPECT_EQ(message(), "[ZOLT]: Cursor is no insert cursor");
    TearDown();
  }
}

// Without a connection each verb is refused with its own message, before
// any call.
TEST_F(InsertCursor, NotConnected) {
  struct verb_case {
    const char* command;
    const char* says;
  };
  const verb_case cases[] = {
      {"BULK 10 INSERT INTO T VALUES (1)", "[ZOLT]: Attempt to declare an insert cursor when not connected"},
      {"put using C1", "[ZOLT]: Attempt to put when not connected"},
      {"Send", "[ZOLT]: Attempt to send when not connected"},
  };
  for (const verb_case& c : cases) {
    EXPECT_EQ(run(c.command), -1) << c.command;
    EXPECT_EQ(message(), c.says) << c.command;
  }
  EXPECT_EQ(fake::calls().size(), 0u);
}

}  // namespace
}  // namespace fake_test

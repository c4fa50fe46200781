// WITH over the fake driver manager: a query opens a cursor with the calls
// of a SELECT, every other WITH statement runs directly with the calls of a
// direct statement, and without a connection each is refused with the
// message of what it is.
#include "fixture.h"

namespace fake_test {
namespace {

using fake_with = fixture;

struct with_case {
  const char* command;
  const char* input;      // the text of :1, or null for no input variable
  const char* like;       // the command whose ODBC calls it makes
  const char* statement;  // the text SQLExecDirect receives
  const char* cursor;     // the cursor name given to the driver; null: run directly
  const char* not_connected;
};

TEST_F(fake_with, a_query_opens_a_cursor_and_other_statements_run_directly) {
  const char* select_refused = "[ZOLT]: Attempt to select when not connected";
  const char* statement_refused = "[ZOLT]: Attempt to execute an SQL statement when not connected";
  const with_case cases[] = {
      {"WITH t(a) AS (SELECT 1) SELECT a FROM t USING C1", nullptr, "SELECT a FROM t USING C1",
       "WITH t(a) AS (SELECT 1) SELECT a FROM t ", "C1", select_refused},
      {"with recursive n(i) as (select 1 union all select i + 1 from n where i < 3) select i from n", nullptr,
       "SELECT i FROM n", "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3) select i from n",
       "table_cursor", select_refused},
      // Markers are replaced as in every command.
      {"WITH t AS (SELECT ':1' AS a) SELECT a FROM t USING C2", "x)y", "SELECT a FROM t USING C2",
       "WITH t AS (SELECT 'x)y' AS a) SELECT a FROM t ", "C2", select_refused},
      // No OPTIONS clause: the text goes to the driver as written.
      {"WITH t AS (SELECT 1) SELECT OPTIONS (SCROLL=KEYSET) * FROM t USING C1", nullptr, "SELECT * FROM t USING C1",
       "WITH t AS (SELECT 1) SELECT OPTIONS (SCROLL=KEYSET) * FROM t ", "C1", select_refused},
      {"WITH t AS (SELECT 1) DELETE FROM u WHERE a IN (SELECT * FROM t)", nullptr, "DELETE FROM u",
       "WITH t AS (SELECT 1) DELETE FROM u WHERE a IN (SELECT * FROM t)", nullptr, statement_refused},
      {"WITH t AS (SELECT 1) INSERT INTO u SELECT * FROM t", nullptr, "DELETE FROM u",
       "WITH t AS (SELECT 1) INSERT INTO u SELECT * FROM t", nullptr, statement_refused},
      {"WITH t AS (SELECT 1 SELECT 1", nullptr, "DELETE FROM u", "WITH t AS (SELECT 1 SELECT 1", nullptr,
       statement_refused},
      // The main statement is read as the caller wrote it: a SELECT from an
      // input variable does not make the command a query.
      {"WITH t AS (SELECT 1) :1", "SELECT * FROM t", "DELETE FROM u", "WITH t AS (SELECT 1) SELECT * FROM t", nullptr,
       statement_refused},
  };
  for (const with_case& k : cases) {
    SCOPED_TRACE(k.command);
    hv::bytes input = hv::small_char(k.input ? k.input : "");
    std::vector<hv::bytes*> inputs;
    if (k.input != nullptr) inputs.push_back(&input);

    SetUp();
    EXPECT_EQ(run(k.command, inputs), -1);
    EXPECT_EQ(message(), k.not_connected);
    EXPECT_TRUE(fake::calls().empty());

    connect();
    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"1", "2"}), true);
    // The second run of the model: a statement run directly finds the handle
    // the first one kept, as the command does after it.
    std::vector<std::string> expected;
    for (int pass = 0; pass < 2; ++pass) {
      forget();
      ASSERT_EQ(run(k.like), 0) << message();
      expected = names();
      if (k.cursor != nullptr) {
        ASSERT_EQ(run(std::string("CLOSE ") + k.cursor), 0);
      }
    }
    forget();
    ASSERT_EQ(run(k.command, inputs), 0) << message();
    EXPECT_EQ(names(), expected);
    ASSERT_EQ(since("SQLExecDirect").size(), 1u);
    EXPECT_EQ(since("SQLExecDirect")[0].text, k.statement);
    if (k.cursor == nullptr) {
      EXPECT_TRUE(since("SQLSetCursorName").empty());
      continue;
    }
    ASSERT_EQ(since("SQLSetCursorName").size(), 1u);
    EXPECT_EQ(since("SQLSetCursorName")[0].text, k.cursor);
    hv::bytes row = hv::integer(0);
    EXPECT_EQ(run(std::string("FETCH USING ") + k.cursor, {}, {&row}), 0);
    EXPECT_EQ(hv::read_integer(row.data()), 1);
  }
}

}  // namespace
}  // namespace fake_test

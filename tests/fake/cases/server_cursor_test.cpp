// Server-side cursors on psqlODBC (datasource/server_cursor.h) over the
// fake driver manager: where a step fails or says no, the read-only cursor
// runs as any other, its SELECT's result and message untouched, and
// declare-fetch is never left on.
#include <utility>

#include "fixture.h"

namespace fake_test {
namespace {

constexpr long long use_declare_fetch = 65539, fetch_rows = 65541;

class fake_server_cursor : public fixture {
 protected:
  // What the library set with SQLSetConnectAttr: (attribute, value) in order.
  std::vector<std::pair<long long, long long>> attributes_set() const {
    std::vector<std::pair<long long, long long>> set;
    for (const fake::call& c : since("SQLSetConnectAttr")) set.emplace_back(c.args[1], c.args[2]);
    return set;
  }
};

TEST_F(fake_server_cursor, EveryStepThatSaysNoLeavesAPlainCursor) {
  using pairs = std::vector<std::pair<long long, long long>>;
  const pairs on_and_off = {{fetch_rows, 2048}, {use_declare_fetch, 1}, {use_declare_fetch, 0}};
  const struct step_case {
    const char* what;
    const char* driver;
    int declare_fetch;         // what SQLGetConnectAttr reports; -1: refused
    const char* block_answer;  // first column of the block query's row
    bool block_query_fails;
    bool select_fails;
    bool turning_on_fails;
    pairs expected;
  } cases[] = {
      {"another driver", "fake_odbc.so", 0, "1", false, false, false, {}},
      {"attribute unknown", "psqlodbcw.so", -1, "1", false, false, false, {}},
      {"declare-fetch on for the connection", "psqlodbca.so", 1, "1", false, false, false, {}},
      {"inside a transaction block", "psqlodbcw.so", 0, "0", false, false, false, {}},
      {"block query fails", "psqlodbcw.so", 0, "1", true, false, false, {}},
      {"turning on refused",
       "PSQLODBC35W.DLL",
       0,
       "1",
       false,
       false,
       true,
       {{fetch_rows, 2048}, {use_declare_fetch, 1}}},
      {"served from the server", "psqlodbcw.so", 0, "1", false, false, false, on_and_off},
      {"its SELECT fails", "psqlodbcw.so", 0, "1", false, true, false, on_and_off},
  };
  for (const step_case& k : cases) {
    SCOPED_TRACE(k.what);
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::driver_name(k.driver);
    if (k.declare_fetch >= 0) fake::connect_attribute(SQLINTEGER(use_declare_fetch), k.declare_fetch);
    connect();
    // Every execution gets these rows: the block query reads its answer
    // from the first column of the first.
    fake::result_set({{SQL_VARCHAR, 4}}, rows_of({k.block_answer, "b"}), true);
    if (k.block_query_fails) fake::script("SQLExecDirect", SQL_ERROR, "08S01", "connection lost", 1);
    if (k.turning_on_fails) {
      fake::script("SQLSetConnectAttr", SQL_SUCCESS);
      fake::script("SQLSetConnectAttr", SQL_ERROR, "HY092", "Invalid attribute", 0);
    }
    const bool block_query_runs = std::string(k.what) != "another driver" && k.declare_fetch == 0;
    if (k.select_fails) {
      if (block_query_runs) fake::script("SQLExecDirect", SQL_SUCCESS);
      fake::script("SQLExecDirect", SQL_ERROR, "42P01", "relation does not exist", 7);
    }
    const int opened = run("SELECT OPTIONS (LOCK=READONLY) * FROM T USING C1");
    EXPECT_EQ(attributes_set(), k.expected);
    EXPECT_EQ(since("SQLGetConnectAttr").size(), std::string(k.what) == "another driver" ? 0u : 1u);
    const std::vector<fake::call> executed = since("SQLExecDirect");
    ASSERT_EQ(executed.size(), block_query_runs ? 2u : 1u);
    EXPECT_EQ(executed.back().text, "SELECT  * FROM T ");
    if (k.select_fails) {
      EXPECT_EQ(opened, -1);
      EXPECT_EQ(message(), "42P01: relation does not exist: (#7)");
      continue;
    }
    // Nothing of the steps reaches zoltsqlm; the cursor gives its rows.
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(message(), "");
    hv::bytes v = hv::large_char("", 10);
    EXPECT_EQ(run("FETCH USING C1", {}, {&v}), 0) << message();
    EXPECT_EQ(hv::read_large_char(v.data()), k.block_answer);
    EXPECT_EQ(run("CLOSE C1"), 0);
  }
}

// While a cursor served from the server is open, the driver's transaction
// of it is committed before the next statement runs, once; after it closed,
// nothing is committed.  A plain cursor needs no block query of its own
// while nothing else ran, and a statement run directly makes the next
// read-only cursor ask again.
TEST_F(fake_server_cursor, TheDriversTransactionIsCommittedBeforeTheNextStatement) {
  fake::driver_name("psqlodbcw.so");
  fake::connect_attribute(SQLINTEGER(use_declare_fetch), 0);
  connect();
  fake::result_set({{SQL_VARCHAR, 4}}, rows_of({"1", "b"}), true);
  auto texts = [&] {
    std::vector<std::string> t;
    for (const fake::call& c : since("SQLExecDirect")) t.push_back(c.text);
    return t;
  };
  const std::string block_query = "SELECT CASE WHEN now() = statement_timestamp() THEN 1 ELSE 0 END";
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) A FROM T USING C1"), 0) << message();
  ASSERT_EQ(run("SELECT B FROM T USING C2"), 0) << message();
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) C FROM T USING C3"), 0) << message();
  ASSERT_EQ(run("CLOSE C3"), 0);
  ASSERT_EQ(run("CLOSE C1"), 0);
  ASSERT_EQ(run("INSERT INTO T VALUES (1)"), 0) << message();
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) D FROM T USING C1"), 0) << message();
  ASSERT_EQ(run("CLOSE C1"), 0);
  ASSERT_EQ(run("SELECT E FROM T USING C2"), 0) << message();
  EXPECT_EQ(texts(), (std::vector<std::string>{block_query, "SELECT  A FROM T ", "COMMIT", "SELECT B FROM T ",
                                               "SELECT  C FROM T ", "INSERT INTO T VALUES (1)", block_query,
                                               "SELECT  D FROM T ", "SELECT E FROM T "}));
}

// A SELECT the server declares no cursor for (42601) runs again at once
// without declare-fetch, its first failure never reaching zoltsqlm; any
// other failure is the SELECT's, once.
TEST_F(fake_server_cursor, ASelectTheServerDeclaresNoCursorForRunsAgain) {
  fake::driver_name("psqlodbcw.so");
  fake::connect_attribute(SQLINTEGER(use_declare_fetch), 0);
  connect();
  fake::result_set({{SQL_VARCHAR, 4}}, rows_of({"1", "b"}), true);
  fake::script("SQLExecDirect", SQL_SUCCESS);
  fake::script("SQLExecDirect", SQL_ERROR, "42601", "SELECT ... INTO is not allowed here", 1);
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) 1 INTO T2 USING C1"), 0) << message();
  EXPECT_EQ(message(), "");
  std::vector<std::string> texts;
  for (const fake::call& c : since("SQLExecDirect")) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"SELECT CASE WHEN now() = statement_timestamp() THEN 1 ELSE 0 END",
                                             "SELECT  1 INTO T2 ", "SELECT  1 INTO T2 "}));
  EXPECT_EQ(attributes_set(), (std::vector<std::pair<long long, long long>>{
                                  {fetch_rows, 2048}, {use_declare_fetch, 1}, {use_declare_fetch, 0}}));

  forget();
  fake::script("SQLExecDirect", SQL_ERROR, "42P01", "relation does not exist", 7);
  EXPECT_EQ(run("SELECT OPTIONS (LOCK=READONLY) 1 FROM NOSUCH USING C1"), -1);
  EXPECT_EQ(message(), "42P01: relation does not exist: (#7)");
  EXPECT_EQ(since("SQLExecDirect").size(), 1u);
}

}  // namespace
}  // namespace fake_test

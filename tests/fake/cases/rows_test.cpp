// Statements that return rows over the fake driver manager: each verb that
// returns rows, and a change of rows with RETURNING, opens a cursor with
// the calls of a SELECT on its whole text (its cursor clause taken out);
// RETURNING is read as the caller wrote it, never inside quotes or from an
// input variable, and never makes a positioned statement.
#include "fixture.h"

namespace fake_test {
namespace {

using fake_rows = fixture;

struct rows_case {
  const char* command;
  const char* input;      // the text of :1, or null for no input variable
  const char* statement;  // the text SQLExecDirect receives
  const char* cursor;     // the cursor name given to the driver; null: run directly
  const char* not_connected;
};

TEST_F(fake_rows, statements_that_return_rows_open_a_cursor) {
  const char* statement_refused = "[ZOLT]: Attempt to execute an SQL statement when not connected";
  const char* update_refused = "[ZOLT]: Attempt to update when not connected";
  const char* delete_refused = "[ZOLT]: Attempt to delete when not connected";
  const rows_case cases[] = {
      {"SHOW TABLES USING C1", nullptr, "SHOW TABLES ", "C1", statement_refused},
      {"show search_path", nullptr, "show search_path", "table_cursor", statement_refused},
      {"EXPLAIN SELECT * FROM t USING C2", nullptr, "EXPLAIN SELECT * FROM t ", "C2", statement_refused},
      {"DESCRIBE t USING C1", nullptr, "DESCRIBE t ", "C1", statement_refused},
      {"DESC t", nullptr, "DESC t", "table_cursor", statement_refused},
      {"PRAGMA table_info(t) USING C1", nullptr, "PRAGMA table_info(t) ", "C1", statement_refused},
      {"VALUES (1, ':1'), (2, 'b') USING C1", "a", "VALUES (1, 'a'), (2, 'b') ", "C1", statement_refused},
      {"TABLE t USING C1", nullptr, "TABLE t ", "C1", statement_refused},
      {"CALL p(:1) USING C3", "7", "CALL p(7) ", "C3", statement_refused},
      {"INSERT INTO t VALUES (1) RETURNING id USING C1", nullptr, "INSERT INTO t VALUES (1) RETURNING id ", "C1",
       statement_refused},
      {"MERGE INTO t USING (SELECT 1 AS a) s ON t.a = s.a WHEN MATCHED THEN DELETE RETURNING t.a", nullptr,
       "MERGE INTO t USING (SELECT 1 AS a) s ON t.a = s.a WHEN MATCHED THEN DELETE RETURNING t.a", "table_cursor",
       statement_refused},
      // Never positioned: the clause names the cursor the rows open, and no
      // OF goes back into the text.
      {"UPDATE t SET a = 1 RETURNING a USING C1", nullptr, "UPDATE t SET a = 1 RETURNING a ", "C1", update_refused},
      {"delete from t where a = 1 returning a USING C1", nullptr, "delete from t where a = 1 returning a ", "C1",
       delete_refused},
      // RETURNING in a literal, a name or an input variable opens nothing.
      {"INSERT INTO t VALUES ('RETURNING')", nullptr, "INSERT INTO t VALUES ('RETURNING')", nullptr, statement_refused},
      {"UPDATE t SET \"returning\" = 1", nullptr, "UPDATE t SET \"returning\" = 1", nullptr, update_refused},
      {"DELETE FROM t WHERE a = 1 :1", "RETURNING a", "DELETE FROM t WHERE a = 1 RETURNING a", nullptr, delete_refused},
      {"UPDATE t SET a = 1 WHERE CURRENT OF C1", nullptr, "UPDATE t SET a = 1 WHERE CURRENT OF C1", nullptr,
       update_refused},
      // A verb that only begins like one of them.
      {"SHOWS", nullptr, "SHOWS", nullptr, statement_refused},
  };
  for (const rows_case& k : cases) {
    SCOPED_TRACE(k.command);
    hv::bytes input = hv::small_char(k.input ? k.input : "");
    std::vector<hv::bytes*> inputs;
    if (k.input != nullptr) inputs.push_back(&input);

    SetUp();
    EXPECT_EQ(run(k.command, inputs), -1);
    EXPECT_EQ(message(), k.not_connected);
    EXPECT_TRUE(fake::calls().empty());

    connect();
    fake::result_set({{SQL_INTEGER, 10, 0, "a"}}, rows_of({"1", "2"}), true);
    ASSERT_EQ(run(k.command, inputs), 0) << message();
    ASSERT_EQ(since("SQLExecDirect").size(), 1u);
    EXPECT_EQ(since("SQLExecDirect")[0].text, k.statement);
    if (k.cursor == nullptr) {
      EXPECT_TRUE(since("SQLSetCursorName").empty());
      EXPECT_TRUE(since("SQLBindCol").empty());
      continue;
    }
    ASSERT_EQ(since("SQLSetCursorName").size(), 1u);
    EXPECT_EQ(since("SQLSetCursorName")[0].text, k.cursor);
    EXPECT_EQ(since("SQLBindCol").size(), 1u);
    hv::bytes row = hv::integer(0), name = hv::small_char("", 5);
    EXPECT_EQ(run(std::string("FETCH NAMES USING ") + k.cursor, {}, {&name}), 0);
    EXPECT_EQ(hv::read_small_char(name.data()), "a");
    EXPECT_EQ(run(std::string("FETCH USING ") + k.cursor, {}, {&row}), 0);
    EXPECT_EQ(hv::read_integer(row.data()), 1);
    EXPECT_EQ(run(std::string("FETCH USING ") + k.cursor, {}, {&row}), 0);
    EXPECT_EQ(hv::read_integer(row.data()), 2);
    EXPECT_EQ(run(std::string("FETCH USING ") + k.cursor, {}, {&row}), 100);
  }
}

// A statement that returns no result set leaves a cursor without columns:
// FETCH, FETCH NAMES and FETCH TYPES give 100.
TEST_F(fake_rows, a_statement_without_a_result_set_leaves_a_cursor_without_columns) {
  connect();
  fake::result_set({}, {});
  ASSERT_EQ(run("CALL p() USING C1"), 0);
  hv::bytes v = hv::small_char("old", 5);
  for (const char* command : {"FETCH USING C1", "FETCH NAMES USING C1", "FETCH TYPES USING C1"})
    EXPECT_EQ(run(command, {}, {&v}), 100) << command;
  EXPECT_EQ(hv::read_small_char(v.data()), "old");
}

// MariaDB Connector/ODBC (by the driver's name) is sent no VALUES: the
// command is refused with the form that works, before any statement call;
// other drivers get it. The driver's name was asked as the connection
// opened, and is not asked again.
TEST_F(fake_rows, values_is_refused_on_the_mariadb_driver_only) {
  struct values_case {
    const char* driver;
    const char* command;
    int result;
  };
  const values_case cases[] = {
      {"libmaodbc.so", "VALUES (1, 'a') USING C1", -1},
      {"maodbc.dll", "values (1)", -1},
      {"libmaodbc.so", " \tVALUES\t(1)", -1},
      {"libmaodbc.so", "SELECT * FROM (VALUES (1, 'a')) t USING C1", 0},
      {"libmaodbc.so", "VALUESX (1)", 0},
      {"psqlodbcw.so", "VALUES (1, 'a') USING C1", 0},
      {"libsqlite3odbc.so", "VALUES (1)", 0},
  };
  for (const values_case& k : cases) {
    SCOPED_TRACE(std::string(k.command) + " with " + k.driver);
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::driver_name(k.driver);
    connect();
    for (int twice = 0; twice < 2; ++twice) {
      forget();
      EXPECT_EQ(run(k.command), k.result) << message();
      if (k.result == 0) {
        EXPECT_EQ(since("SQLExecDirect").size(), 1u);
        continue;
      }
      EXPECT_EQ(message(), "[ZOLT]: On MariaDB use SELECT * FROM (VALUES ...) t for VALUES");
      EXPECT_EQ(names(), std::vector<std::string>{}) << "no call at all";
    }
  }
}

// On the MariaDB driver, the FETCH that reaches the end of a CALL's rows
// asks once for the results after them (SQLMoreResults), which frees the
// connection; later FETCHes give 100 without the driver.  Other statements
// and drivers, and a CALL without rows, are left as they were.
TEST_F(fake_rows, a_mariadb_call_reads_past_its_results_at_the_end_of_its_rows) {
  struct end_case {
    const char* driver;
    const char* command;
    bool columns;
    bool frees;
  };
  const end_case cases[] = {
      {"libmaodbc.so", "CALL p() USING C1", true, true},         {"libmaodbc.so", "call p()", true, true},
      {"libmaodbc.so", "SELECT a FROM t USING C1", true, false}, {"libmaodbc.so", "SHOW TABLES USING C1", true, false},
      {"libmaodbc.so", "CALL p() USING C1", false, false},       {"psqlodbcw.so", "CALL p() USING C1", true, false},
  };
  for (const end_case& k : cases) {
    SCOPED_TRACE(std::string(k.command) + " with " + k.driver);
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::driver_name(k.driver);
    connect();
    if (k.columns)
      fake::result_set({{SQL_INTEGER, 10, 0, "a"}}, rows_of({"1", "2"}));
    else
      fake::result_set({}, {});
    ASSERT_EQ(run(k.command), 0) << message();
    const std::string cursor = std::string(k.command).find("USING C1") != std::string::npos ? "C1" : "table_cursor";
    const std::string fetch = "FETCH USING " + cursor;
    hv::bytes row = hv::integer(0);
    forget();
    EXPECT_EQ(run(fetch, {}, {&row}), k.columns ? 0 : 100);
    EXPECT_EQ(run(fetch, {}, {&row}), k.columns ? 0 : 100);
    EXPECT_TRUE(since("SQLMoreResults").empty()) << "not before the end";
    EXPECT_EQ(run(fetch, {}, {&row}), 100);
    EXPECT_EQ(since("SQLMoreResults").size(), k.frees ? 1u : 0u);
    forget();
    row = hv::integer(-5);
    EXPECT_EQ(run(fetch, {}, {&row}), 100);
    EXPECT_EQ(row, hv::integer(-5));
    EXPECT_TRUE(since("SQLMoreResults").empty()) << "once";
    if (k.frees) {
      EXPECT_TRUE(since("SQLFetch").empty()) << "the end stays without the driver";
    }
    // Opened again, the cursor reads to its end again.
    if (k.columns) fake::result_set({{SQL_INTEGER, 10, 0, "a"}}, rows_of({"3"}));
    ASSERT_EQ(run(k.command), 0) << message();
    EXPECT_EQ(run(fetch, {}, {&row}), k.columns ? 0 : 100);
    if (k.columns) {
      EXPECT_EQ(row, hv::integer(3));
    }
    forget();
    EXPECT_EQ(run(fetch, {}, {&row}), 100);
    EXPECT_EQ(since("SQLMoreResults").size(), k.frees ? 1u : 0u);
  }
}

}  // namespace
}  // namespace fake_test

// Statements that return rows, read through FETCH on the data sources that
// have them: SHOW, EXPLAIN, PRAGMA, VALUES, TABLE, DESCRIBE, CALL and
// RETURNING.  Each opens the cursor of its clause; one the driver gives no
// result set for leaves a cursor without columns; and the next statement on
// the connection runs whether or not a FETCH read the rows.
#include <algorithm>
#include <string>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

class Rows : public on_source {};

struct rows_case {
  std::string statement;               // without its cursor clause
  std::string first_name;              // the first column's name; empty: no result columns
  std::vector<std::string> first_row;  // its first columns, as text
};

// The statements each source has, as its driver answers them (measured).
std::vector<rows_case> cases_of(const std::string& source) {
  if (source == "sqlite")
    return {
        {"PRAGMA table_info(PEOPLE)", "cid", {"0", "ID", "INTEGER"}},
        {"EXPLAIN QUERY PLAN SELECT * FROM PEOPLE", "id", {}},
        {"EXPLAIN SELECT * FROM PEOPLE", "addr", {"0", "Init"}},
        {"PRAGMA user_version = 3", "", {}},
        // The driver reads rows only of the statements it takes for queries:
        // VALUES and RETURNING run, and give no result columns.
        {"VALUES (1, 'a'), (2, 'b')", "", {}},
        {"UPDATE PEOPLE SET AGE = AGE + 1 WHERE ID = 1 RETURNING ID, AGE", "", {}},
    };
  if (source == "postgres")
    return {
        {"SHOW DateStyle", "DateStyle", {"ISO, MDY"}},
        {"EXPLAIN SELECT * FROM PEOPLE", "QUERY PLAN", {}},
        {"VALUES (1, 'a'), (2, 'b')", "column1", {"1", "a"}},
        {"TABLE PEOPLE", "id", {"1", "ANNA", "25"}},
        {"INSERT INTO PEOPLE VALUES (5, 'EVA', 65) RETURNING ID, NAME", "id", {"5", "EVA"}},
        {"UPDATE PEOPLE SET AGE = AGE + 1 WHERE ID = 1 RETURNING ID, AGE", "id", {"1", "26"}},
        {"DELETE FROM PEOPLE WHERE ID = 5 RETURNING NAME", "name", {"EVA"}},
        {"CALL SET_PAIR(NULL, NULL)", "a", {"7", "x"}},
        {"CALL TOUCH_PEOPLE()", "", {}},
    };
  return {
      {"DESCRIBE PEOPLE", "Field", {"ID", "int(11)"}},
      {"SHOW TABLES", "Tables_in_", {"PEOPLE"}},
      {"SHOW COLUMNS FROM PEOPLE", "Field", {"ID", "int(11)"}},
      {"EXPLAIN SELECT * FROM PEOPLE", "id", {"1", "SIMPLE"}},
      {"INSERT INTO PEOPLE VALUES (5, 'EVA', 65) RETURNING ID, NAME", "ID", {"5", "EVA"}},
      {"DELETE FROM PEOPLE WHERE ID = 5 RETURNING NAME", "NAME", {"EVA"}},
      {"CALL TOUCH_PEOPLE()", "", {}},
  };
}

TEST_P(Rows, EveryStatementThatReturnsRowsReadsThroughFetch) {
  make_people();
  const std::string source = src().name();
  if (source == "postgres")
    exec_all({"CREATE PROCEDURE TOUCH_PEOPLE() LANGUAGE SQL AS $$ UPDATE PEOPLE SET AGE = AGE $$",
              "CREATE PROCEDURE SET_PAIR(INOUT A INTEGER, INOUT B TEXT) LANGUAGE plpgsql AS $$ BEGIN A := 7; "
              "B := 'x'; END $$"});
  if (source == "mariadb") exec_all({"CREATE PROCEDURE TOUCH_PEOPLE() UPDATE PEOPLE SET AGE = AGE"});
  for (const rows_case& k : cases_of(source)) {
    SCOPED_TRACE(k.statement);
    ASSERT_EQ(run(k.statement + " USING C1"), 0) << message();
    EXPECT_EQ(message(), "");
    hv::bytes name = hv::large_char("--", 100), type = hv::large_char("--", 100);
    std::vector<hv::bytes> row(3, hv::large_char("--", 200));
    hv::list outputs;
    outputs.ptrs = {row[0].data(), row[1].data(), row[2].data(), nullptr};
    if (k.first_name.empty()) {
      EXPECT_EQ(fetch("FETCH NAMES USING C1", {&name}), 100);
      EXPECT_EQ(fetch("FETCH TYPES USING C1", {&type}), 100);
      EXPECT_EQ(fetch("FETCH USING C1", outputs), 100);
    } else {
      EXPECT_EQ(fetch("FETCH NAMES USING C1", {&name}), 0) << message();
      EXPECT_EQ(hv::read_large_char(name.data()).value_or("").rfind(k.first_name, 0), 0u)
          << hv::read_large_char(name.data()).value_or("<no value>");
      EXPECT_EQ(fetch("FETCH TYPES USING C1", {&type}), 0) << message();
      EXPECT_TRUE(hv::read_large_char(type.data()).has_value());
      EXPECT_EQ(fetch("FETCH USING C1", outputs), 0) << message();
      for (size_t i = 0; i < k.first_row.size(); ++i)
        EXPECT_EQ(hv::read_large_char(row[i].data()), k.first_row[i]) << "column " << i + 1;
      EXPECT_EQ(fetch("FETCH INDICATORS USING C1", {&type}), 0) << message();
    }
    // The connection is free for the next statement, the rows read or not.
    EXPECT_EQ(run("UPDATE PEOPLE SET AGE = AGE WHERE ID = 4"), 0) << message();
    EXPECT_EQ(run("CLOSE C1"), 0);
  }
  if (source != "mariadb") {
    // SQLite's driver runs a RETURNING statement without its rows; every
    // source changed what it said.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE ID = 1 AND AGE = 26"), 1);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE ID = 5"), 0);
}

// Every row of a RETURNING statement, on a cursor of its own beside a SELECT
// cursor; the default cursor when there is no clause.
TEST_P(Rows, ReturningRowsBesideAnotherCursor) {
  if (std::string(src().name()) == "sqlite") GTEST_SKIP() << "the driver gives RETURNING no rows";
  make_people();
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  ASSERT_EQ(run("DELETE FROM PEOPLE WHERE ID >= 3 RETURNING ID"), 0) << message();
  std::vector<int> deleted;
  hv::bytes id = hv::integer(0);
  for (int guard = 0; guard < 10; ++guard) {
    int r = fetch("FETCH", {&id});
    if (r == 100) break;
    ASSERT_EQ(r, 0) << message();
    deleted.push_back(hv::read_integer(id.data()));
  }
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<int>{3, 4}));
  hv::bytes name = hv::large_char("", 20);
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "ANNA");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 2);
}

// MariaDB: a procedure's result set comes with a second result (the CALL's
// own status) that the driver reads only when asked for the next result or
// when the statement closes.  The FETCH that reaches the end of the rows
// reads it, so the connection takes the next statement then; until then, or
// until CLOSE, the connection refuses it.  Fetches after the end stay 100.
TEST_P(Rows, MariadbCallWithRowsFreesTheConnectionAtTheEnd) {
  if (std::string(src().name()) != "mariadb") GTEST_SKIP() << "MariaDB's driver";
  make_people();
  exec_all({"CREATE PROCEDURE NAMES_OF() SELECT NAME FROM PEOPLE ORDER BY ID"});

  // Read to the end: free at once, the end stays the end.
  ASSERT_EQ(run("CALL NAMES_OF() USING C1"), 0) << message();
  EXPECT_EQ(fetch_names("C1"), (std::vector<std::string>{"ANNA", "BERT", "CARL", "DORA"}));
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = AGE"), 0) << message();
  hv::bytes name = hv::large_char("--", 20);
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 100);
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 100);
  EXPECT_EQ(hv::read_large_char(name.data()), "--");
  EXPECT_EQ(message(), "");
  EXPECT_EQ(run("CLOSE C1"), 0);

  // Rows left unread: the connection is held until CLOSE.
  ASSERT_EQ(run("CALL NAMES_OF() USING C1"), 0) << message();
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = AGE"), -1);
  EXPECT_NE(message().find("Commands out of sync"), std::string::npos);
  EXPECT_EQ(run("CLOSE C1"), 0);
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = AGE"), 0) << message();

  // A SELECT read to the end is as it was: scrolling back still works.
  ASSERT_EQ(run("SELECT OPTIONS (SCROLL=KEYSET) NAME FROM PEOPLE ORDER BY ID USING C2"), 0) << message();
  EXPECT_EQ(fetch("FETCH LAST USING C2", {&name}), 0) << message();
  EXPECT_EQ(fetch("FETCH RELATIVE 1 USING C2", {&name}), 100);
  EXPECT_EQ(fetch("FETCH FIRST USING C2", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "ANNA");
  EXPECT_EQ(run("CLOSE C2"), 0);
}

// MariaDB Connector/ODBC gives VALUES no columns and leaves the connection
// broken: a VALUES there is refused before it is sent, and the form its
// message names gives the rows.  The connection is as it was.
TEST_P(Rows, MariadbValuesIsRefusedAndTheNamedFormGivesItsRows) {
  if (std::string(src().name()) != "mariadb") GTEST_SKIP() << "MariaDB's driver";
  make_people();
  for (const char* values : {"VALUES (1, 'a'), (2, 'b') USING C1", "values (1, 'a')", "  VALUES\t(1)"}) {
    SCOPED_TRACE(values);
    EXPECT_EQ(run(values), -1);
    EXPECT_EQ(message(), "[ZOLT]: On MariaDB use SELECT * FROM (VALUES ...) t for VALUES");
    EXPECT_EQ(run("UPDATE PEOPLE SET AGE = AGE WHERE ID = 4"), 0) << message();
  }
  ASSERT_EQ(run("SELECT * FROM (VALUES (1, 'a'), (2, 'b')) t USING C1"), 0) << message();
  hv::bytes number = hv::integer(0), letter = hv::large_char("", 10);
  EXPECT_EQ(fetch("FETCH USING C1", {&number, &letter}), 0) << message();
  EXPECT_EQ(hv::read_integer(number.data()), 1);
  EXPECT_EQ(hv::read_large_char(letter.data()), "a");
  EXPECT_EQ(fetch("FETCH USING C1", {&number, &letter}), 0) << message();
  EXPECT_EQ(hv::read_integer(number.data()), 2);
  EXPECT_EQ(fetch("FETCH USING C1", {&number, &letter}), 100);
  EXPECT_EQ(run("CLOSE C1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 4);
}

// PostgreSQL's DELETE ... USING names a second table before RETURNING: that
// USING is SQL's own and reaches the server; a cursor clause counts only
// after RETURNING.  Without one the rows come on table_cursor, with one on
// the cursor it names; an UPDATE ... FROM whose clause ends the text is no
// positioned UPDATE.
TEST_P(Rows, PostgresSqlsOwnUsingBeforeReturning) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "PostgreSQL's DELETE ... USING";
  make_people();
  exec_all({"CREATE TABLE GONE (ID INTEGER)", "INSERT INTO GONE VALUES (2), (4)"});
  auto ids = [this](const std::string& cursor) {
    std::vector<int> got;
    hv::bytes id = hv::integer(0);
    for (int guard = 0; guard < 10; ++guard) {
      const int r = fetch("FETCH NEXT USING " + cursor, {&id});
      if (r == 100) break;
      EXPECT_EQ(r, 0) << message();
      if (r != 0) break;
      got.push_back(hv::read_integer(id.data()));
    }
    std::sort(got.begin(), got.end());
    return got;
  };

  ASSERT_EQ(run("DELETE FROM PEOPLE USING GONE WHERE PEOPLE.ID = GONE.ID RETURNING PEOPLE.ID"), 0) << message();
  EXPECT_EQ(ids("table_cursor"), (std::vector<int>{2, 4}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 2);

  exec_all({"INSERT INTO GONE VALUES (1)"});
  ASSERT_EQ(run("DELETE FROM PEOPLE USING GONE WHERE PEOPLE.ID = GONE.ID RETURNING PEOPLE.ID USING C9"), 0)
      << message();
  EXPECT_EQ(ids("C9"), (std::vector<int>{1}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 1);

  ASSERT_EQ(run("UPDATE PEOPLE SET AGE = AGE + 1 FROM GONE WHERE GONE.ID = 1 RETURNING PEOPLE.ID OF C8"), 0)
      << message();
  EXPECT_EQ(ids("C8"), (std::vector<int>{3}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE ID = 3 AND AGE = 46"), 1);
  EXPECT_EQ(run("CLOSE C9"), 0);
  EXPECT_EQ(run("CLOSE C8"), 0);
}

INTEG_ON_EVERY_SOURCE(Rows);

}  // namespace
}  // namespace integ

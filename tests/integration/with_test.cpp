// WITH on each data source: a query with common table expressions opens a
// cursor whose rows FETCH reads, a recursive one included, and WITH before
// a statement that changes data runs directly.
#include <string>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

class With : public on_source {
 protected:
  // The first column of every row of cursor, as text, until the end.
  std::vector<std::string> rows_of(const std::string& cursor) {
    std::vector<std::string> rows;
    hv::bytes value = hv::large_char("", 100);
    for (int guard = 0; guard < 1000; ++guard) {
      int r = fetch("FETCH NEXT USING " + cursor, {&value});
      if (r == 100) break;
      EXPECT_EQ(r, 0) << message();
      if (r != 0) break;
      rows.push_back(hv::read_large_char(value.data()).value_or("<no value>"));
    }
    return rows;
  }
};

TEST_P(With, QueryOpensTheCursorOfItsClause) {
  make_people();
  ASSERT_EQ(run("WITH older AS (SELECT NAME, AGE FROM PEOPLE WHERE AGE > 30) "
                "SELECT NAME FROM older ORDER BY AGE USING C1"),
            0)
      << message();
  EXPECT_EQ(rows_of("C1"), (std::vector<std::string>{"BERT", "CARL", "DORA"}));

  // Several expressions, a column list, a string holding a parenthesis and
  // the main statement on a line of its own; no clause: table_cursor.
  ASSERT_EQ(run("WITH p(x) AS (SELECT ')'), q(y) AS (SELECT x FROM p WHERE x <> '(')\n"
                "SELECT y FROM q"),
            0)
      << message();
  EXPECT_EQ(rows_of("table_cursor"), std::vector<std::string>{")"});

  hv::bytes names = hv::large_char("", 20);
  ASSERT_EQ(run("with o as (select name from PEOPLE) select name from o order by name using C2"), 0) << message();
  EXPECT_EQ(fetch("FETCH NAMES USING C2", {&names}), 0) << message();
  EXPECT_EQ(hv::read_large_char(names.data()), src().unquoted_name("name"));
  EXPECT_EQ(rows_of("C2").size(), 4u);
}

TEST_P(With, RecursiveQuery) {
  ASSERT_EQ(run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                "SELECT i FROM n ORDER BY i USING C1"),
            0)
      << message();
  EXPECT_EQ(rows_of("C1"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));

  // The people born of a chain of parents, walked from its root.
  exec_all({"CREATE TABLE KIN (ID INTEGER, PARENT INTEGER, NAME VARCHAR(10))",
            "INSERT INTO KIN VALUES (1, NULL, 'ROOT')", "INSERT INTO KIN VALUES (2, 1, 'CHILD')",
            "INSERT INTO KIN VALUES (3, 2, 'GRANDCHILD')", "INSERT INTO KIN VALUES (4, NULL, 'OTHER')"});
  ASSERT_EQ(run("WITH RECURSIVE line(ID, NAME, DEPTH) AS (SELECT ID, NAME, 0 FROM KIN WHERE ID = 1 "
                "UNION ALL SELECT KIN.ID, KIN.NAME, line.DEPTH + 1 FROM KIN JOIN line ON KIN.PARENT = line.ID) "
                "SELECT NAME FROM line ORDER BY DEPTH USING C2"),
            0)
      << message();
  EXPECT_EQ(rows_of("C2"), (std::vector<std::string>{"ROOT", "CHILD", "GRANDCHILD"}));

  if (!src().materialized_hint()) return;
  ASSERT_EQ(run("WITH t AS MATERIALIZED (SELECT 7 AS x), u AS NOT MATERIALIZED (SELECT x + 1 AS y FROM t) "
                "SELECT y FROM u USING C1"),
            0)
      << message();
  EXPECT_EQ(rows_of("C1"), std::vector<std::string>{"8"});
}

// WITH before INSERT, UPDATE or DELETE changes the rows and opens no
// cursor; a source that takes WITH before SELECT only refuses it, as it
// refuses any statement it cannot read.
TEST_P(With, DataChangeRunsDirectly) {
  make_people();
  const std::string statements[] = {
      "WITH old AS (SELECT ID FROM PEOPLE WHERE AGE > 40) DELETE FROM PEOPLE WHERE ID IN (SELECT ID FROM old)",
      "WITH young AS (SELECT ID FROM PEOPLE WHERE AGE < 30) UPDATE PEOPLE SET AGE = 26 "
      "WHERE ID IN (SELECT ID FROM young)",
      "WITH more AS (SELECT 9 AS ID, 'EVE' AS NAME, 20 AS AGE) INSERT INTO PEOPLE SELECT ID, NAME, AGE FROM more",
  };
  for (const std::string& s : statements) {
    SCOPED_TRACE(s);
    if (!src().data_change_after_with()) {
      EXPECT_EQ(run(s), -1);
      const std::string line = message();
      EXPECT_TRUE(is_diagnostic_line(line)) << line;
      continue;
    }
    EXPECT_EQ(run(s), 0) << message();
    hv::bytes value = hv::large_char("--", 20);
    EXPECT_EQ(fetch("FETCH USING table_cursor", {&value}), -1) << "no cursor";
    EXPECT_EQ(message(), "[ZOLT]: Cursor table_cursor is not open");
    EXPECT_EQ(hv::read_large_char(value.data()), "--");
  }
  if (!src().data_change_after_with()) return;
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE ORDER BY AGE USING C1"), 0) << message();
  EXPECT_EQ(rows_of("C1"), (std::vector<std::string>{"EVE", "ANNA", "BERT"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 26"), 1);
}

INTEG_ON_EVERY_SOURCE(With);

}  // namespace
}  // namespace integ

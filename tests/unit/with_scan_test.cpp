// The scan that tells a WITH query (a SELECT after the list of common table
// expressions) from WITH before another statement, and from a text it
// cannot read.
#include <gtest/gtest.h>

#include "command/interpreter.h"

namespace {

// Each row pairs a command text with the answer expected from with_main_is_select, and one loop
// runs them all. The rows that give true vary spacing, letter case, names, quoting and comments
// around a main SELECT. The rows that give false either have another main statement or break off
// or go wrong before a main word is reached. The function is called with the text alone, so rows
// do not depend on each other and can be added in any order.
struct with_case {
  const char* command;
  // False covers two situations the table does not tell apart: a main statement other than SELECT,
  // and a text that cannot be read to its main word.
  bool select;
};

TEST(WithMainIsSelect, Table) {
  // Position decides what a word means. In "WITH select AS (SELECT 1) DELETE FROM t" the first
  // select is a name and the second lies inside parentheses, so DELETE is the main word and the
  // answer is false. In "WITH recursive AS (SELECT 1)" the word before AS is the name, not the
  // keyword. The main word must match whole, so SELECTED and SELECT_1 give false. In "WITH t AS
  // (SELECT ')) SELECT 1" the open string swallows both parentheses, the list never closes, and
  // the answer is false.
  const with_case cases[] = {
      {"WITH t AS (SELECT 1) SELECT * FROM t", true},
      {"with t as (select 1) select * from t", true},
      {"  \tWITH t AS (SELECT 1) SELECT * FROM t", true},
      {"WITH t AS (SELECT 1) SELECT", true},
      {"WITH t AS (SELECT 1)SELECT*FROM t", true},
      {"WITH t AS(SELECT 1)\n\tSELECT * FROM t", true},
      {"WITH\tt\tAS\t(SELECT 1)\tSELECT * FROM t", true},
      // Column lists, several expressions, nested parentheses.
      {"WITH t(a, b) AS (SELECT 1, 2) SELECT a FROM t", true},
      {"WITH t (a) AS (SELECT 1), u(b) AS (SELECT a FROM t) SELECT b FROM u", true},
      {"WITH t AS (SELECT (1 + (2 * (3))) AS x FROM (SELECT 1) s WHERE x IN (SELECT 3)) SELECT x FROM t", true},
      {"WITH t AS (SELECT 1), u AS (SELECT 2), v AS (SELECT 3) , w AS (SELECT 4) SELECT 5", true},
      // RECURSIVE and MATERIALIZED.
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) SELECT i FROM n", true},
      {"with recursive n(i) as (select 1 union all select i + 1 from n where i < 5) select i from n", true},
      {"WITH t AS MATERIALIZED (SELECT 1) SELECT * FROM t", true},
      {"WITH t AS NOT MATERIALIZED (SELECT 1) SELECT * FROM t", true},
      {"WITH RECURSIVE t(a) AS not materialized (SELECT 1), u AS MATERIALIZED (SELECT 2) SELECT 3", true},
      // A name spelt like a keyword is a name where a name stands.
      {"WITH recursive AS (SELECT 1) SELECT * FROM recursive", true},
      {"WITH recursive(a) AS (SELECT 1) SELECT a FROM recursive", true},
      {"WITH RECURSIVE recursive AS (SELECT 1) SELECT * FROM recursive", true},
      {"WITH select AS (SELECT 1) SELECT * FROM select", true},
      {"WITH select AS (SELECT 1) DELETE FROM t", false},
      {"WITH \"select\" AS (SELECT 1) SELECT * FROM \"select\"", true},
      {"WITH \"select\" AS (SELECT 1) INSERT INTO t SELECT * FROM \"select\"", false},
      {"WITH materialized AS (SELECT 1) SELECT * FROM materialized", true},
      // Quoted names, with doubled quotes and what would otherwise end them.
      {"WITH \"my t\" AS (SELECT 1) SELECT * FROM \"my t\"", true},
      {"WITH \"a\"\"b\" (\"x)\") AS (SELECT 1) SELECT 2", true},
      {"WITH `a(b` AS (SELECT 1) SELECT 2", true},
      {"WITH [a ) b] AS (SELECT 1) SELECT 2", true},
      {"WITH \u00e9t\u00e9 AS (SELECT 1) SELECT 2", true},
      // Strings and comments holding parentheses and quotes.
      {"WITH t AS (SELECT ')' AS p) SELECT p FROM t", true},
      {"WITH t AS (SELECT '(' AS p) SELECT p FROM t", true},
      {"WITH t AS (SELECT 'it''s )' AS p) SELECT p FROM t", true},
      {"WITH t AS (SELECT \")\" FROM u) SELECT 1", true},
      {"WITH t AS (SELECT 1 -- a closing ) and don't\n) SELECT 1", true},
      {"WITH t AS (SELECT 1 /* ) ' */) /* before the main statement */ SELECT 1", true},
      {"WITH t AS (SELECT 1) -- the main statement\nSELECT 1", true},
      {"WITH t AS (SELECT 1) SELECT ')' FROM t WHERE '(", true},  // only the first word counts
      // Another main statement: run directly.
      {"WITH t AS (SELECT 1) INSERT INTO u SELECT * FROM t", false},
      {"WITH t AS (SELECT 1) UPDATE u SET a = (SELECT * FROM t)", false},
      {"WITH t AS (SELECT 1) DELETE FROM u WHERE a IN (SELECT * FROM t)", false},
      {"WITH t AS (SELECT 1) VALUES (1)", false},
      {"WITH t AS (SELECT 1) (SELECT * FROM t)", false},
      {"WITH t AS (SELECT 1) SELECTED", false},
      {"WITH t AS (SELECT 1) SELECT_1", false},
      {"WITH t AS (SELECT 1)", false},
      {"WITH t AS (SELECT 1),", false},
      // Texts the scan cannot read: run directly.
      {"WITH", false},
      {"WITH ", false},
      {"WITH t", false},
      {"WITH t AS", false},
      {"WITH t SELECT 1", false},
      {"WITH t AS SELECT 1", false},
      {"WITH t (a AS (SELECT 1) SELECT 1", false},
      {"WITH t AS (SELECT 1 SELECT 1", false},
      {"WITH t AS (SELECT ')) SELECT 1", false},
      {"WITH t AS (SELECT 1 /* ) SELECT 1", false},
      {"WITH t AS (SELECT 1) /* SELECT 1", false},
      {"WITH \"t AS (SELECT 1) SELECT 1", false},
      {"WITH t AS NOT (SELECT 1) SELECT 1", false},
      {"WITH t AS MATERIALIZED MATERIALIZED (SELECT 1) SELECT 1", false},
      {"WITH (SELECT 1) SELECT 1", false},
      {"WITH t AS (SELECT 1) , , u AS (SELECT 2) SELECT 1", false},
      {"WITH t AS (SELECT 1) u AS (SELECT 2) SELECT 1", false},
      {"WITH RECURSIVE", false},
      {"WITHIN t AS (SELECT 1) SELECT 1", false},
      {"SELECT 1", false},
  };
  for (const with_case& k : cases) {
    // The command text serves as the row's label, since the rows have no names of their own.
    SCOPED_TRACE(k.command);
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(with_main_is_select(k.command), k.select);
  }
}

}  // namespace

// The cursor clause scan (USING name, OF name) and the table of 50 cursor
// slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "datasource/datasource.h"

namespace {

struct clause_case {
  std::string command;
  int result;
  std::string text;  // the command afterwards
  std::string name;  // the cursor name buffer afterwards
};

TEST(ExtractCursorClause, Table) {
  const std::string same = "<unchanged>";
  const std::vector<clause_case> cases = {
      {"SELECT A FROM T USING C1 WHERE B = 1", 1, "SELECT A FROM T  WHERE B = 1", "C1"},
      {"DELETE FROM T WHERE CURRENT OF C1", 1, "DELETE FROM T WHERE CURRENT ", "C1"},
      {"FETCH NEXT using c1", 1, "FETCH NEXT ", "c1"},
      {"FETCH NEXT Using C1", 1, "FETCH NEXT ", "C1"},
      {"UPDATE T SET A = 1 WHERE CURRENT of C2", 1, "UPDATE T SET A = 1 WHERE CURRENT ", "C2"},
      {"FETCH USING   C1", 1, "FETCH ", "C1"},
      {"FETCH USING   C1   NEXT", 1, "FETCH    NEXT", "C1"},
      {"FETCH USING\tC1", 0, same, "table_cursor"},
      {"WHERE NOTE = 'SET OF X'", 0, same, "table_cursor"},
      {"WHERE NOTE = \"SET OF X\"", 0, same, "table_cursor"},
      {"WHERE A = '\"' USING C", 1, "WHERE A = '\"' ", "C"},  // a double quote inside single quotes
      {"WHERE A = \"'\" OF C", 1, "WHERE A = \"'\" ", "C"},
      {"WHERE A = 'it''s' USING C", 1, "WHERE A = 'it''s' ", "C"},  // a doubled quote closes and reopens
      {"WHERE A = 'it''s USING C'", 0, same, "table_cursor"},
      {"WHERE A = 'open USING C", 0, same, "table_cursor"},
      // A keyword counts only where a word begins: inside a longer word, or
      // after a character of an identifier, it is SQL text.
      {"SELECT * FROM PROOF X", 0, same, "table_cursor"},
      {"SELECT * FROM HOUSING WHERE A = 1", 0, same, "table_cursor"},
      {"USINOF X", 0, same, "table_cursor"},
      {"CREATE TABLE T (proof INTEGER, roof_of INTEGER)", 0, same, "table_cursor"},
      {"SELECT A_USING B, $OF C, #OF D, @USING E, X9OF F", 0, same, "table_cursor"},
      {"SELECT \xc3\xa9OF X", 0, same, "table_cursor"},  // after a byte of a multi-byte letter
      {"SELECT A FROM T,OF X", 1, "SELECT A FROM T,", "X"},
      {"SELECT A FROM T.USING C1", 1, "SELECT A FROM T.", "C1"},
      // Inside parentheses a USING or OF belongs to the subquery or WITH
      // query around it, never to the command; an unmatched ")" closes
      // nothing.
      {"(USING C1)", 0, same, "table_cursor"},
      {"SELECT a FROM (SELECT b FROM t USING C1) x", 0, same, "table_cursor"},
      {"SELECT a FROM (SELECT b FROM t) x USING C1", 1, "SELECT a FROM (SELECT b FROM t) x ", "C1"},
      {"SELECT a) USING C1", 1, "SELECT a) ", "C1"},
      {"SELECT ((a)) OF C1", 1, "SELECT ((a)) ", "C1"},
      {"SELECT ((a) OF C1", 0, same, "table_cursor"},
      // USING or OF followed by "(" is SQL's own clause, and the scan goes on.
      {"SELECT a FROM t JOIN u USING (id)", 0, same, "table_cursor"},
      {"SELECT a FROM t JOIN u USING(id)", 0, same, "table_cursor"},
      {"SELECT a FROM t JOIN u using    (id)", 0, same, "table_cursor"},
      {"SELECT a FROM t JOIN u USING (id) USING C1", 1, "SELECT a FROM t JOIN u USING (id) ", "C1"},
      {"SELECT a FROM t JOIN u USING (id) WHERE b = 1 USING C1 ORDER BY a", 1,
       "SELECT a FROM t JOIN u USING (id) WHERE b = 1  ORDER BY a", "C1"},
      {"SELECT SUBSTRING(a FROM 2 FOR 3) FROM t WHERE x IS OF (INTEGER) USING C2", 1,
       "SELECT SUBSTRING(a FROM 2 FOR 3) FROM t WHERE x IS OF (INTEGER) ", "C2"},
      {"DELETE FROM T WHERE CURRENT OF   C1", 1, "DELETE FROM T WHERE CURRENT ", "C1"},
      // Backquotes and square brackets protect what they enclose.
      {"SELECT `number of items` FROM t", 0, same, "table_cursor"},
      {"SELECT [Bill of Materials] FROM t", 0, same, "table_cursor"},
      {"SELECT [Bill of Materials], `x using y` FROM t USING C3", 1, "SELECT [Bill of Materials], `x using y` FROM t ",
       "C3"},
      {"SELECT [a'b] FROM t USING C3", 1, "SELECT [a'b] FROM t ", "C3"},  // a quote inside brackets
      {"SELECT 'a]' OF C3", 1, "SELECT 'a]' ", "C3"},                     // a bracket inside quotes
      {"SELECT `open USING C3", 0, same, "table_cursor"},
      {"FETCH USING A OF B", 1, "FETCH  OF B", "A"},  // only the first clause
      {"FETCH OF A USING B", 1, "FETCH  USING B", "A"},
      {"SELECT OF", 0, same, "table_cursor"},
      {"SELECT USING", 0, same, "table_cursor"},
      {"SELECT USINGX C", 0, same, "table_cursor"},
      {"USING C1 SELECT", 1, " SELECT", "C1"},
      {"SELECT X FROM T USING C1), Y", 1, "SELECT X FROM T  Y", "C1),"},
      {"FETCH USING C1;\tX", 1, "FETCH ", "C1;\tX"},
      {"FETCH USING abcdefghijklmnopqrs", 1, "FETCH ", "abcdefghijklmnopqrs"},  // 19 characters
      {"", 0, same, "table_cursor"},
      // Names no slot could hold are refused, and the command stays as it was.
      {"FETCH USING abcdefghijklmnopqrst", clause_name_long, same, "<untouched>"},
      {"FETCH USING ", clause_name_empty, same, "<untouched>"},
      {"FETCH OF    ", clause_name_empty, same, "<untouched>"},
  };
  for (const clause_case& c : cases) {
    SCOPED_TRACE("command \"" + c.command + "\"");
    std::vector<char> command(c.command.begin(), c.command.end());
    command.push_back('\0');
    char name[cursor_name_max + 1] = "<untouched>";
    EXPECT_EQ(extract_cursor_clause(command.data(), name), c.result);
    EXPECT_EQ(std::string(command.data()), c.text == same ? c.command : c.text);
    EXPECT_EQ(std::string(name), c.name);
  }
}

// The clause as each data source's text is read, and where each kind of
// command allows one.  "first": SELECT, FETCH, CLOSE; "end": the positioned
// UPDATE and DELETE; "none": every other statement.
struct dialect_clause_case {
  sql_dialect dialect;
  clause_rule rule;
  std::string command;
  int result;
  std::string text;
  std::string name;
};

TEST(ExtractCursorClause, EachDataSourceAndEachKindOfCommand) {
  const std::string same = "<unchanged>";
  constexpr sql_dialect generic = sql_dialect::generic, sqlite = sql_dialect::sqlite,
                        postgresql = sql_dialect::postgresql, mariadb = sql_dialect::mariadb,
                        plain_mariadb = sql_dialect::mariadb_no_backslash_escapes;
  constexpr clause_rule first = clause_rule::first_or_default, end = clause_rule::at_end, none = clause_rule::none,
                        returning = clause_rule::after_returning;
  const std::vector<dialect_clause_case> cases = {
      // Comments hide keywords, on every data source.
      {generic, end, "DELETE FROM a /* one of many */ WHERE n = 2", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a -- one of these\nFROM t USING c1", 1, "SELECT a -- one of these\nFROM t ", "c1"},
      {sqlite, first, "SELECT a /* USING x */ FROM t", 0, same, "table_cursor"},
      {postgresql, first, "SELECT /* a /* nested */ USING x */ 1", 0, same, "table_cursor"},
      {generic, first, "SELECT /* a /* nested */ USING x */ 1", 1, "SELECT /* a /* nested */  */ 1", "x"},
      {mariadb, first, "SELECT a # of course\nFROM t", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a # of b", 1, "SELECT a # ", "b"},  // # is an operator there
      {mariadb, first, "SELECT 1--1 OF x", 1, "SELECT 1--1 ", "x"},   // "--" then no blank: minus minus
      {mariadb, first, "SELECT 1 -- OF x", 0, same, "table_cursor"},
      {generic, first, "SELECT 'open /* quote' USING c1", 1, "SELECT 'open /* quote' ", "c1"},
      {generic, first, "SELECT a /* unclosed USING c1", 0, same, "table_cursor"},
      // Each data source's quoting.
      {mariadb, first, "SELECT 'it\\'s OF x' USING c1", 1, "SELECT 'it\\'s OF x' ", "c1"},
      {mariadb, first, "SELECT COUNT(*) FROM H WHERE B = '\\\\' USING CW", 1,
       "SELECT COUNT(*) FROM H WHERE B = '\\\\' ", "CW"},
      {mariadb, first, "SELECT \"a\\\" OF x\" USING c1", 1, "SELECT \"a\\\" OF x\" ", "c1"},
      // MariaDB with NO_BACKSLASH_ESCAPES: a backslash is a character.
      {plain_mariadb, first, "SELECT COUNT(*) FROM H WHERE B = '\\' USING CW", 1,
       "SELECT COUNT(*) FROM H WHERE B = '\\' ", "CW"},
      {plain_mariadb, first, "SELECT 'x\\' USING c1", 1, "SELECT 'x\\' ", "c1"},
      {plain_mariadb, first, "SELECT \"a\\\" OF x\" USING c1", 1, "SELECT \"a\\\"  USING c1", "x\""},
      {plain_mariadb, first, "SELECT `a\\` # of x\nFROM t FOR UPDATE OF t USING c1", 1,
       "SELECT `a\\` # of x\nFROM t FOR UPDATE OF t ", "c1"},
      {generic, first, "SELECT 'it\\'s OF x' USING c1", 1, "SELECT 'it\\'s  USING c1", "x'"},
      {postgresql, first, "SELECT E'it\\'s OF x' USING c1", 1, "SELECT E'it\\'s OF x' ", "c1"},
      {postgresql, first, "SELECT e'\\\\' OF x", 1, "SELECT e'\\\\' ", "x"},
      {postgresql, first, "SELECT some'a\\' OF x", 1, "SELECT some'a\\' ", "x"},  // no E'' inside a word
      {postgresql, first, "SELECT $$ USING x $$ USING c1", 1, "SELECT $$ USING x $$ ", "c1"},
      {postgresql, first, "SELECT $fn$ a $$ OF x $fn$ OF c1", 1, "SELECT $fn$ a $$ OF x $fn$ ", "c1"},
      {postgresql, first, "SELECT $1 OF x", 1, "SELECT $1 ", "x"},
      {postgresql, first, "SELECT a$b$ OF x", 1, "SELECT a$b$ ", "x"},
      {mariadb, first, "SELECT `a of b` FROM prof USING c5", 1, "SELECT `a of b` FROM prof ", "c5"},
      {sqlite, first, "SELECT [Bill of Materials] FROM t USING c3", 1, "SELECT [Bill of Materials] FROM t ", "c3"},
      {postgresql, first, "SELECT a[1] OF x", 1, "SELECT a[1] ", "x"},
      {mariadb, first, "SELECT a FROM prof USING c5", 1, "SELECT a FROM prof ", "c5"},
      // Kept: a clause in the middle, USING (col), the first clause.
      {postgresql, first, "SELECT A FROM T USING C1 WHERE B = 1", 1, "SELECT A FROM T  WHERE B = 1", "C1"},
      {mariadb, first, "SELECT a FROM t JOIN u USING (id) USING c1", 1, "SELECT a FROM t JOIN u USING (id) ", "c1"},
      // A row lock's OF names tables on PostgreSQL and MariaDB; a clause
      // after it still counts, and elsewhere OF is the clause it always was.
      {postgresql, first, "SELECT a FROM t FOR UPDATE OF t", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t, u FOR SHARE OF t, u NOWAIT", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t for no key update of t", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t FOR KEY SHARE OF t", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t FOR\n  UPDATE\tOF t SKIP LOCKED", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t FOR UPDATE OF t FOR SHARE OF u USING c1", 1,
       "SELECT a FROM t FOR UPDATE OF t FOR SHARE OF u ", "c1"},
      {mariadb, first, "SELECT a FROM t FOR UPDATE OF t USING c1", 1, "SELECT a FROM t FOR UPDATE OF t ", "c1"},
      {mariadb, first, "SELECT a FROM t FOR SHARE OF t", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t FOR UPDATE USING c1", 1, "SELECT a FROM t FOR UPDATE ", "c1"},
      {postgresql, first, "SELECT a FROM t WHERE b = 'FOR UPDATE' OF c1", 1, "SELECT a FROM t WHERE b = 'FOR UPDATE' ",
       "c1"},
      {postgresql, first, "SELECT a FROM t FOR KEY UPDATE OF c1", 1, "SELECT a FROM t FOR KEY UPDATE ", "c1"},
      {postgresql, first, "SELECT a FROM t FOR NO KEY SHARE OF c1", 1, "SELECT a FROM t FOR NO KEY SHARE ", "c1"},
      {postgresql, first, "SELECT a FROM t BEFORE UPDATE OF c1", 1, "SELECT a FROM t BEFORE UPDATE ", "c1"},
      {postgresql, first, "SELECT a FROM t XFOR UPDATE OF c1", 1, "SELECT a FROM t XFOR UPDATE ", "c1"},
      {postgresql, first, "SELECT a FROM t FOR UPDATE /* of */ OF c1", 1, "SELECT a FROM t FOR UPDATE /* of */ ", "c1"},
      {sqlite, first, "SELECT a FROM t FOR UPDATE OF c1", 1, "SELECT a FROM t FOR UPDATE ", "c1"},
      {generic, first, "SELECT a FROM t FOR UPDATE OF c1", 1, "SELECT a FROM t FOR UPDATE ", "c1"},
      {postgresql, end, "UPDATE t SET a = 1 WHERE CURRENT OF c1", 1, "UPDATE t SET a = 1 WHERE CURRENT ", "c1"},
      // A positioned UPDATE or DELETE is one whose clause ends it.
      {generic, end, "DELETE FROM T WHERE CURRENT OF C1", 1, "DELETE FROM T WHERE CURRENT ", "C1"},
      {generic, end, "DELETE FROM T USING C1", 1, "DELETE FROM T ", "C1"},
      {generic, end, "UPDATE T SET A = 1 WHERE CURRENT OF C1  \n", 1, "UPDATE T SET A = 1 WHERE CURRENT   \n", "C1"},
      {postgresql, end, "DELETE FROM o USING c WHERE o.id = c.id", 0, same, "table_cursor"},
      {mariadb, end, "UPDATE t SET a = 'x' WHERE b IN (SELECT b FROM u) OF", 0, same, "table_cursor"},
      {generic, end, "DELETE FROM o USING c WHERE CURRENT OF c1", 1, "DELETE FROM o USING c WHERE CURRENT ", "c1"},
      {generic, end, "UPDATE t SET n = 'x' WHERE CURRENT OF c1 -- note", 0, same, "table_cursor"},
      // A statement that changes rows and returns them: only a clause after
      // its RETURNING word counts, the first one there; before it USING and
      // OF are SQL's own, and a clause that ends the text is no position.
      {postgresql, returning, "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id", 0, same, "table_cursor"},
      {postgresql, returning, "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id USING c9", 1,
       "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id ", "c9"},
      {postgresql, returning, "delete from o using c where o.id = c.id returning o.id of c9 using c8", 1,
       "delete from o using c where o.id = c.id returning o.id  using c8", "c9"},
      {postgresql, returning, "DELETE\tFROM o USING c RETURNING(o.id) USING c9", 1,
       "DELETE\tFROM o USING c RETURNING(o.id) ", "c9"},
      {postgresql, returning, "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE RETURNING a.id", 0, same,
       "table_cursor"},
      {postgresql, returning, "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE RETURNING a.id OF c3", 1,
       "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE RETURNING a.id ", "c3"},
      {generic, returning, "INSERT INTO t SELECT a FROM u USING v RETURNING a", 0, same, "table_cursor"},
      {generic, returning, "UPDATE t SET a = 1 WHERE CURRENT OF C1 RETURNING a", 0, same, "table_cursor"},
      {generic, returning, "DELETE FROM t RETURNING a USING C1", 1, "DELETE FROM t RETURNING a ", "C1"},
      {generic, returning, "DELETE FROM t RETURNING", 0, same, "table_cursor"},
      {generic, returning, "DELETE FROM t RETURNING USING (x)", 0, same, "table_cursor"},
      {postgresql, returning, "DELETE FROM o USING c WHERE o.n = 'RETURNING x' RETURNING o.id USING c9", 1,
       "DELETE FROM o USING c WHERE o.n = 'RETURNING x' RETURNING o.id ", "c9"},
      {postgresql, returning, "DELETE FROM o USING c WHERE o.n = $$ RETURNING x $$ RETURNING o.id USING c9", 1,
       "DELETE FROM o USING c WHERE o.n = $$ RETURNING x $$ RETURNING o.id ", "c9"},
      {postgresql, returning, "DELETE FROM o USING c /* RETURNING x USING c7 */ RETURNING o.id", 0, same,
       "table_cursor"},
      {mariadb, returning, "DELETE FROM t WHERE a = 'it\\' RETURNING x' RETURNING a USING c2", 1,
       "DELETE FROM t WHERE a = 'it\\' RETURNING x' RETURNING a ", "c2"},
      {plain_mariadb, returning, "DELETE FROM t WHERE a = 'it\\' RETURNING x' RETURNING a USING c2", 0, same,
       "table_cursor"},
      // A WITH query's own DELETE ... USING, and PostgreSQL's sort operator.
      {postgresql, first, "WITH d AS (DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id) SELECT id FROM d", 0,
       same, "table_cursor"},
      {postgresql, first,
       "WITH d AS (DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id) SELECT id FROM d USING c4", 1,
       "WITH d AS (DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id) SELECT id FROM d ", "c4"},
      {postgresql, first, "SELECT a FROM t ORDER BY a USING <", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t ORDER BY a USING >= , b USING c1", 1,
       "SELECT a FROM t ORDER BY a USING >= , b ", "c1"},
      {postgresql, first, "SELECT a FROM t ORDER BY a USING OPERATOR (pg_catalog.<)", 0, same, "table_cursor"},
      {postgresql, first, "SELECT a FROM t USING operator_c", 1, "SELECT a FROM t ", "operator_c"},
      {generic, first, "SELECT a FROM t USING <", 1, "SELECT a FROM t ", "<"},
      // A text without RETURNING has no clause by this rule at all.
      {generic, returning, "DELETE FROM o USING c1", 0, same, "table_cursor"},
      // Other verbs keep the first clause anywhere, RETURNING or not.
      {postgresql, first, "SELECT a FROM t USING c1 RETURNING x USING c2", 1, "SELECT a FROM t  RETURNING x USING c2",
       "c1"},
      // Every other statement keeps its text, whatever it holds.
      {postgresql, none, "CREATE INDEX i ON t USING gin (js)", 0, same, "table_cursor"},
      {mariadb, none, "CREATE INDEX i ON t (a) USING BTREE", 0, same, "table_cursor"},
      {generic, none, "CREATE TRIGGER trg AFTER UPDATE OF a ON t FOR EACH ROW BEGIN SELECT 1; END", 0, same,
       "table_cursor"},
      {postgresql, none, "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE", 0, same, "table_cursor"},
      {postgresql, none, "ALTER TABLE t ALTER c TYPE int USING c::int", 0, same, "table_cursor"},
      {sqlite, none, "CREATE VIRTUAL TABLE ft USING fts5(body)", 0, same, "table_cursor"},
      {sqlite, none, "CREATE TRIGGER tv INSTEAD OF INSERT ON v BEGIN SELECT 1; END", 0, same, "table_cursor"},
  };
  for (const dialect_clause_case& c : cases) {
    SCOPED_TRACE("command \"" + c.command + "\" on " + dialect_name(c.dialect));
    std::vector<char> command(c.command.begin(), c.command.end());
    command.push_back('\0');
    char name[cursor_name_max + 1] = "<untouched>";
    EXPECT_EQ(extract_cursor_clause(command.data(), name, c.dialect, c.rule), c.result);
    EXPECT_EQ(std::string(command.data()), c.text == same ? c.command : c.text);
    EXPECT_EQ(std::string(name), c.name);
  }
}

// Where MariaDB's two ways of reading a backslash put the clause in
// different places, and only there, the server's mode has to be asked.
TEST(ExtractCursorClause, WhenTheBackslashModeDecides) {
  constexpr clause_rule first = clause_rule::first_or_default, end = clause_rule::at_end, none = clause_rule::none;
  const struct {
    const char* text;
    clause_rule rule;
    bool depends;
  } cases[] = {
      {"SELECT a FROM t USING c1", first, false},
      {"SELECT '\\' USING c1", first, true},           // escaped: the quote goes on to the end
      {"SELECT 'x\\\\' USING c1", first, false},       // two backslashes: one literal either way
      {"SELECT 'it\\'s OF x' USING c1", first, true},  // OF x or USING c1
      {"SELECT '\\' USING c1 'a'", first, true},
      {"SELECT 'a' USING c1 '\\'", first, false},  // the clause comes first either way
      {"SELECT a \\ b USING c1", first, false},    // outside quotes
      {"UPDATE t SET a = '\\' WHERE CURRENT OF c1", end, true},
      {"UPDATE t SET a = '\\'' WHERE CURRENT OF c1", end, true},
      {"INSERT INTO t VALUES ('\\') USING c1", none, false},
      // Which RETURNING is the statement's own decides where the clause is.
      {"DELETE FROM t WHERE a = 'it\\' RETURNING x' RETURNING a USING c1", clause_rule::after_returning, true},
      {"DELETE FROM t WHERE a = '\\\\' RETURNING a USING c1", clause_rule::after_returning, false},
      {"", first, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clause_depends_on_backslashes(c.text, std::strlen(c.text), c.rule), c.depends) << c.text;
}

// The server's @@sql_mode, as both the library and the shell read it: a
// mode counts when it is one of the comma-separated names, whole.
TEST(ExtractCursorClause, SqlModeNamesAreWholeEntries) {
  const struct {
    const char* modes;
    const char* name;
    bool holds;
  } cases[] = {
      {"NO_BACKSLASH_ESCAPES", "NO_BACKSLASH_ESCAPES", true},
      {"STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION", "NO_BACKSLASH_ESCAPES", true},
      {"no_backslash_escapes", "NO_BACKSLASH_ESCAPES", true},
      {"STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION", "NO_BACKSLASH_ESCAPES", false},
      {"REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI", "ANSI_QUOTES", true},
      {"REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI", "ANSI", true},
      {"ANSI_QUOTES", "ANSI", false},  // a part of a name is not the name
      {"ANSI", "ANSI_QUOTES", false},
      {"", "ANSI_QUOTES", false},
      {",", "ANSI_QUOTES", false},
      {nullptr, "ANSI_QUOTES", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sql_mode_holds(c.modes, c.name), c.holds) << (c.modes ? c.modes : "null") << " " << c.name;
  EXPECT_EQ(mariadb_dialect_of_mode("ANSI,NO_BACKSLASH_ESCAPES"), sql_dialect::mariadb_no_backslash_escapes);
  EXPECT_EQ(mariadb_dialect_of_mode("ANSI_QUOTES"), sql_dialect::mariadb);
  EXPECT_EQ(mariadb_dialect_of_mode(nullptr), sql_dialect::mariadb);
}

TEST(ExtractCursorClause, OnlyTheVerbsOfCursorsTakeAClause) {
  using r = clause_rule;
  using v = verb_rows;
  struct verb_case {
    const char* verb;
    clause_rule rule;            // the statement without RETURNING
    clause_rule with_returning;  // the statement with a RETURNING clause
    verb_rows rows;
  };
  const verb_case cases[] = {
      {"SELECT", r::first_or_default, r::first_or_default, v::none},
      {"select", r::first_or_default, r::first_or_default, v::none},
      {"WITH", r::first_or_default, r::first_or_default, v::none},
      {"FETCH", r::first_or_default, r::first_or_default, v::none},
      {"Close", r::first, r::first, v::none},
      // Positioned without RETURNING, never with it.
      {"UPDATE", r::at_end, r::after_returning, v::returning},
      {"delete", r::at_end, r::after_returning, v::returning},
      // No clause without RETURNING.
      {"INSERT", r::none, r::after_returning, v::returning},
      {"MERGE", r::none, r::after_returning, v::returning},
      // Statements that return rows take their clause as SELECT does.
      {"SHOW", r::first_or_default, r::first_or_default, v::always},
      {"Explain", r::first_or_default, r::first_or_default, v::always},
      {"DESCRIBE", r::first_or_default, r::first_or_default, v::always},
      {"desc", r::first_or_default, r::first_or_default, v::always},
      {"PRAGMA", r::first_or_default, r::first_or_default, v::always},
      {"VALUES", r::first_or_default, r::first_or_default, v::always},
      {"TABLE", r::first_or_default, r::first_or_default, v::always},
      {"CALL", r::first_or_default, r::first_or_default, v::always},
      // The insert cursor's verbs, which the library reads itself.
      {"bulk", r::first_or_default, r::first_or_default, v::none},
      {"PUT", r::first_or_default, r::first_or_default, v::none},
      {"Send", r::first_or_default, r::first_or_default, v::none},
      // Every other verb: none, RETURNING or not.
      {"CONNECT", r::none, r::none, v::none},
      {"DISCONNECT", r::none, r::none, v::none},
      {"COMMIT", r::none, r::none, v::none},
      {"ROLLBACK", r::none, r::none, v::none},
      {"CREATE", r::none, r::none, v::none},
      {"SELECTS", r::none, r::none, v::none},
      {"SELEC", r::none, r::none, v::none},
      {"SHOWS", r::none, r::none, v::none},
      {"DES", r::none, r::none, v::none},
      {"PUTS", r::none, r::none, v::none},
      {"BULKS", r::none, r::none, v::none},
      {"", r::none, r::none, v::none},
  };
  for (const verb_case& k : cases) {
    SCOPED_TRACE(k.verb);
    const size_t n = std::strlen(k.verb);
    EXPECT_EQ(static_cast<int>(clause_rule_of_verb(k.verb, n)), static_cast<int>(k.rule));
    EXPECT_EQ(static_cast<int>(clause_rule_of_verb(k.verb, n, true)), static_cast<int>(k.with_returning));
    EXPECT_EQ(static_cast<int>(rows_of_verb(k.verb, n)), static_cast<int>(k.rows));
  }
  // The length counts, not a terminator.
  EXPECT_EQ(static_cast<int>(rows_of_verb("SHOW TABLES", 4)), static_cast<int>(v::always));
  EXPECT_EQ(static_cast<int>(rows_of_verb("SHOW TABLES", 5)), static_cast<int>(v::none));
}

// The cursor table is module state: every test starts and ends with all
// slots free.  Releasing a slot that has no statement makes no ODBC call.
class CursorTable : public testing::Test {
 protected:
  void SetUp() override { release_all(); }
  void TearDown() override { release_all(); }
  static void release_all() {
    for (int s = 0; s < max_cursors; ++s) cursor_close(s);
  }
  static std::string name(int n) { return "CUR" + std::to_string(n); }
};

TEST_F(CursorTable, FiftyNamesThenFullThenReuseOfTheLowestFreeSlot) {
  for (int n = 0; n < max_cursors; ++n) ASSERT_EQ(lookup_cursor_slot(name(n).c_str()), n);

  std::vector<std::string> names;
  for (const cursor_slot& s : cursor_table) names.push_back(s.name);
  EXPECT_EQ(lookup_cursor_slot("ONE_TOO_MANY"), -1);
  for (int s = 0; s < max_cursors; ++s) EXPECT_EQ(names[s], cursor_table[s].name) << "a full table is unchanged";

  for (int n = max_cursors - 1; n >= 0; --n) EXPECT_EQ(lookup_cursor_slot(name(n).c_str()), n) << "still found";

  cursor_close(40);
  cursor_close(3);
  EXPECT_EQ(lookup_cursor_slot(name(45).c_str()), 45) << "an existing name beyond a free slot";
  EXPECT_EQ(lookup_cursor_slot("NEW_A"), 3);
  EXPECT_EQ(lookup_cursor_slot("NEW_B"), 40);
  EXPECT_EQ(lookup_cursor_slot("NEW_C"), -1);
  EXPECT_EQ(lookup_cursor_slot(name(3).c_str()), -1) << "a released name is new again";
}

TEST_F(CursorTable, NamesCompareExactly) {
  EXPECT_EQ(lookup_cursor_slot("C1"), 0);
  EXPECT_EQ(lookup_cursor_slot("c1"), 1);   // case matters
  EXPECT_EQ(lookup_cursor_slot("C"), 2);    // a prefix is another name
  EXPECT_EQ(lookup_cursor_slot("C12"), 3);  // and so is a longer one
  EXPECT_EQ(lookup_cursor_slot("C1"), 0);
  EXPECT_EQ(lookup_cursor_slot("c1"), 1);
  EXPECT_STREQ(cursor_table[3].name, "C12");
}

TEST_F(CursorTable, ClaimingWritesOnlyTheName) {
  // Whatever else the slot holds stays as it was (a statement handle that
  // is never used here, only compared).
  SQLHSTMT const marked = reinterpret_cast<SQLHSTMT>(uintptr_t(0x5a5a));
  cursor_table[0].statement = marked;
  cursor_table[0].open = true;
  cursor_table[0].column_count = 7;
  EXPECT_EQ(lookup_cursor_slot("abcdefghijklmnopqrs"), 0);  // 19 characters fit
  EXPECT_STREQ(cursor_table[0].name, "abcdefghijklmnopqrs");
  EXPECT_EQ(cursor_table[0].column_count, 7);
  EXPECT_EQ(cursor_table[0].statement, marked);
  EXPECT_TRUE(cursor_table[0].open);
  EXPECT_EQ(cursor_table[0].column_buffers, nullptr);
  cursor_table[0].column_count = 0;
  cursor_table[0].open = false;
  cursor_table[0].statement = nullptr;
}

TEST_F(CursorTable, NamesNoSlotCouldHoldClaimNothing) {
  EXPECT_EQ(lookup_cursor_slot(""), -1);
  EXPECT_EQ(lookup_cursor_slot("abcdefghijklmnopqrst"), -1);  // 20 characters
  for (const cursor_slot& s : cursor_table) EXPECT_EQ(s.name[0], '\0');
}

}  // namespace

// Which commands return rows (text/rows.h): the verbs, and the RETURNING
// clause found outside quoted parts and comments only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/rows.h"

namespace {

TEST(VerbReturnsRows, Table) {
  struct verb_case {
    const char* verb;
    bool rows;
    bool may_return;
  };
  const verb_case cases[] = {
      {"SHOW", true, false},  {"show", true, false},    {"Explain", true, false},   {"DESCRIBE", true, false},
      {"DESC", true, false},  {"PRAGMA", true, false},  {"VALUES", true, false},    {"TABLE", true, false},
      {"CALL", true, false},  {"INSERT", false, true},  {"update", false, true},    {"DELETE", false, true},
      {"MERGE", false, true}, {"SELECT", false, false}, {"WITH", false, false},     {"SHOWS", false, false},
      {"DES", false, false},  {"CALLS", false, false},  {"INSERTED", false, false}, {"", false, false},
  };
  for (const verb_case& k : cases) {
    SCOPED_TRACE(k.verb);
    EXPECT_EQ(verb_returns_rows(k.verb, std::string(k.verb).size()), k.rows);
    EXPECT_EQ(verb_may_return(k.verb, std::string(k.verb).size()), k.may_return);
  }
  // The length counts, not a terminator: "SHOW" inside a longer text.
  EXPECT_TRUE(verb_returns_rows("SHOW TABLES", 4));
  EXPECT_FALSE(verb_returns_rows("SHOW TABLES", 5));
}

TEST(HasReturningClause, Table) {
  constexpr sql_dialect generic = sql_dialect::generic, sqlite = sql_dialect::sqlite,
                        postgresql = sql_dialect::postgresql, mariadb = sql_dialect::mariadb;
  struct returning_case {
    sql_dialect dialect;
    const char* text;
    bool returning;
  };
  const returning_case cases[] = {
      {generic, "INSERT INTO t VALUES (1) RETURNING id", true},
      {generic, "insert into t values (1) returning *", true},
      {generic, "UPDATE t SET a = 1 RETURNING a, b", true},
      {generic, "DELETE FROM t WHERE a = 1\tRETURNING a", true},
      {generic, "DELETE FROM t RETURNING(a)", true},
      {generic, "UPDATE t SET a = 1\nRETURNING a", true},
      {generic, "UPDATE t SET a = 'x' RETURNING a", true},
      {generic, "UPDATE t SET a = 'x'RETURNING a", true},
      {generic, "UPDATE t SET a = 'it''s' RETURNING a", true},
      {generic, "INSERT INTO t VALUES (1) /* note */ RETURNING id", true},
      {generic, "INSERT INTO t VALUES (1) -- a note\nRETURNING id", true},
      {generic, "RETURNING", true},
      // Not the word: inside other words, quotes, names and comments.
      {generic, "INSERT INTO t VALUES (1)", false},
      {generic, "INSERT INTO returning_rows VALUES (1)", false},
      {generic, "INSERT INTO t (not_returning) VALUES (1)", false},
      {generic, "INSERT INTO t VALUES ('RETURNING')", false},
      {generic, "INSERT INTO t VALUES ('it''s RETURNING')", false},
      {generic, "UPDATE t SET \"RETURNING\" = 1", false},
      {generic, "UPDATE t SET `RETURNING` = 1", false},
      {generic, "UPDATE [RETURNING] SET a = 1", false},
      {sqlite, "UPDATE [RETURNING] SET a = 1", false},
      {generic, "UPDATE t SET a = 1 -- RETURNING a", false},
      {generic, "UPDATE t SET a = 1 /* RETURNING a */", false},
      {generic, "UPDATE t SET a$RETURNING = 1", false},
      {generic, "UPDATE t SET RETURNING1 = 1", false},
      {generic, "UPDATE t SET RETURNIN = 1", false},
      {generic, "RETURNIN", false},
      // A quote or comment left open hides the rest.
      {generic, "UPDATE t SET a = 'open RETURNING a", false},
      {generic, "UPDATE t SET a = 1 /* open RETURNING a", false},
      {generic, "", false},
      // Each source's own quoting: what hides the word on one shows it on
      // another.
      {postgresql, "UPDATE t SET a = $$ RETURNING $$", false},
      {postgresql, "UPDATE t SET a = $q$ it's RETURNING $q$", false},
      {postgresql, "UPDATE t SET a = $$x$$ RETURNING a", true},
      {postgresql, "UPDATE t SET a = E'\\' RETURNING a'", false},
      {postgresql, "UPDATE t SET a = 1 /* /* */ RETURNING a */", false},
      {generic, "UPDATE t SET a = 1 /* /* */ RETURNING a */", true},
      {postgresql, "UPDATE [t] SET a = 1 RETURNING a", true},
      {mariadb, "UPDATE t SET a = 'it\\' RETURNING x'", false},
      {generic, "UPDATE t SET a = 'it\\' RETURNING x'", true},
      {mariadb, "DELETE FROM t # RETURNING a", false},
      {generic, "DELETE FROM t # RETURNING a", true},
      {mariadb, "DELETE FROM t WHERE a = 1--1 RETURNING a", true},
      {mariadb, "DELETE FROM t WHERE a = 1 -- RETURNING a", false},
  };
  for (const returning_case& k : cases) {
    SCOPED_TRACE(std::string(k.text) + " on " + dialect_name(k.dialect));
    EXPECT_EQ(has_returning_clause(k.text, std::strlen(k.text), k.dialect), k.returning);
  }
  // The length counts, not a terminator: nothing past it is read.
  const char cut[] = "UPDATE t SET a = 1 RETURNING a";
  EXPECT_FALSE(has_returning_clause(cut, std::strlen(cut) - 3, sql_dialect::generic));
  EXPECT_TRUE(has_returning_clause(cut, std::strlen(cut) - 2, sql_dialect::generic));
  // Where the word ends: the first one that counts.
  const char twice[] = "DELETE FROM t WHERE a = 'RETURNING' RETURNING a RETURNING b";
  EXPECT_EQ(returning_word_end(twice, std::strlen(twice), sql_dialect::generic),
            std::strlen("DELETE FROM t WHERE a = 'RETURNING' RETURNING"));
  EXPECT_EQ(returning_word_end(cut, std::strlen(cut) - 2, sql_dialect::generic), std::strlen(cut) - 2);
  EXPECT_EQ(returning_word_end(cut, std::strlen(cut) - 3, sql_dialect::generic), 0u);
}

// Whether a statement opens a cursor: its verb, and for a verb that changes
// rows its RETURNING clause, read in the source's dialect.
TEST(StatementReturnsRows, Table) {
  struct statement_case {
    sql_dialect dialect;
    const char* text;
    bool rows;
  };
  const statement_case cases[] = {
      {sql_dialect::sqlite, "PRAGMA user_version = 3", true},
      {sql_dialect::postgresql, "TABLE t", true},
      {sql_dialect::mariadb, "CALL p()", true},
      {sql_dialect::postgresql, "INSERT INTO t VALUES (1) RETURNING id", true},
      {sql_dialect::postgresql, "INSERT INTO t VALUES ($$ RETURNING $$)", false},
      {sql_dialect::generic, "INSERT INTO t VALUES (1)", false},
      {sql_dialect::generic, "DELETE FROM t WHERE CURRENT OF c1", false},
      {sql_dialect::generic, "MERGE INTO a USING b ON a.id = b.id WHEN MATCHED THEN DELETE RETURNING a.id", true},
      // The library's own verbs and the others: never by this rule.
      {sql_dialect::generic, "SELECT 1 RETURNING", false},
      {sql_dialect::generic, "WITH x AS (SELECT 1) SELECT * FROM x", false},
      {sql_dialect::generic, "CREATE TABLE t (a int) -- RETURNING", false},
      {sql_dialect::generic, "CREATE RULE r AS ON INSERT TO t DO INSERT INTO u VALUES (1) RETURNING *", false},
  };
  for (const statement_case& k : cases) {
    SCOPED_TRACE(k.text);
    const char* space = std::strchr(k.text, ' ');
    const size_t n = static_cast<size_t>(space - k.text);
    EXPECT_EQ(statement_returns_rows(k.text, n, k.text, std::strlen(k.text), k.dialect), k.rows);
  }
}

}  // namespace

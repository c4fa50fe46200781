// Which commands return rows (text/rows.h): the verbs, and the RETURNING
// clause found outside quoted parts and comments only.
#include <gtest/gtest.h>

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
  struct returning_case {
    const char* text;
    bool returning;
  };
  const returning_case cases[] = {
      {"INSERT INTO t VALUES (1) RETURNING id", true},
      {"insert into t values (1) returning *", true},
      {"UPDATE t SET a = 1 RETURNING a, b", true},
      {"DELETE FROM t WHERE a = 1\tRETURNING a", true},
      {"DELETE FROM t RETURNING(a)", true},
      {"UPDATE t SET a = 1\nRETURNING a", true},
      {"UPDATE t SET a = 'x' RETURNING a", true},
      {"UPDATE t SET a = 'it''s' RETURNING a", true},
      {"INSERT INTO t VALUES (1) /* note */ RETURNING id", true},
      {"INSERT INTO t VALUES (1) -- a note\nRETURNING id", true},
      {"RETURNING", true},
      // Not the word: inside other words, quotes, names and comments.
      {"INSERT INTO t VALUES (1)", false},
      {"INSERT INTO returning_rows VALUES (1)", false},
      {"INSERT INTO t (not_returning) VALUES (1)", false},
      {"INSERT INTO t VALUES ('RETURNING')", false},
      {"INSERT INTO t VALUES ('it''s RETURNING')", false},
      {"UPDATE t SET \"RETURNING\" = 1", false},
      {"UPDATE t SET `RETURNING` = 1", false},
      {"UPDATE [RETURNING] SET a = 1", false},
      {"UPDATE t SET a = 1 -- RETURNING a", false},
      {"UPDATE t SET a = 1 /* RETURNING a */", false},
      {"UPDATE t SET a$RETURNING = 1", false},
      {"UPDATE t SET RETURNING1 = 1", false},
      // A quote or comment left open hides the rest.
      {"UPDATE t SET a = 'open RETURNING a", false},
      {"UPDATE t SET a = 1 /* open RETURNING a", false},
      {"", false},
  };
  for (const returning_case& k : cases) EXPECT_EQ(has_returning_clause(k.text), k.returning) << k.text;
}

}  // namespace

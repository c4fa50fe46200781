// Cursors: the road of a typical SELECT and FETCH, the OPTIONS clause, every
// FETCH direction, fifty cursors at once, and positioned UPDATE and DELETE.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "integration/data_source.h"

namespace integ {
namespace {

class Cursor : public on_source {};

// SELECT with an input marker on a keyset cursor, FETCH NEXT into a
// character and a numeric variable until 100, then a failing statement and
// its line from zoltsqlm.
TEST_P(Cursor, TheRoadOfASelectAndItsFetches) {
  make_people();
  hv::bytes thirty = hv::numeric("30");
  ASSERT_EQ(run_in("SELECT OPTIONS (SCROLL=KEYSET) NAME, AGE FROM PEOPLE WHERE AGE > :1 USING C1", {&thirty}), 0)
      << message();

  std::vector<std::string> rows;
  hv::bytes name = hv::small_char("", 10);
  hv::bytes age = hv::numeric_layout(4, 0);
  int r;
  while ((r = fetch("FETCH NEXT USING C1", {&name, &age})) == 0)
    rows.push_back(hv::read_small_char(name.data()).value_or("?") + "|" + hv::read_numeric(age.data()));
  EXPECT_EQ(r, 100) << message();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"BERT|  35", "CARL|  45", "DORA|  55"}));
  EXPECT_EQ(fetch("FETCH NEXT USING C1", {&name, &age}), 100);
  EXPECT_EQ(message(), "") << "the end of the rows records nothing";

  EXPECT_EQ(run("SELECT NOSUCH FROM PEOPLE USING C2"), -1);
  std::string line = message();
  EXPECT_TRUE(is_diagnostic_line(line)) << line;
  EXPECT_TRUE(line.find("nosuch") != std::string::npos || line.find("NOSUCH") != std::string::npos)
      << "the driver's message names the column: " << line;
  EXPECT_EQ(message(), "");
  EXPECT_EQ(fetch("FETCH USING C2", {&name}), -1) << "a cursor whose SELECT failed is not open";
  EXPECT_EQ(message(), "[ZOLT]: Cursor C2 is not open");
}

// Each LOCK and SCROLL value: the cursor opens and gives the first row.  An
// option the driver substitutes (01S02 from SQLSetStmtOption) is taken
// silently: result 0 and nothing for zoltsqlm; a result 1 comes with its
// line.
TEST_P(Cursor, EveryOptionOpensACursor) {
  make_people();
  const char* options[] = {"",
                           "OPTIONS (LOCK=READONLY)",
                           "OPTIONS (LOCK=OPTBYTIME)",
                           "OPTIONS (LOCK=OPTBYVAL)",
                           "OPTIONS (LOCK=FETCH)",
                           "OPTIONS (SCROLL=FORWARD)",
                           "OPTIONS (SCROLL=DYNAMIC)",
                           "OPTIONS (SCROLL=KEYSET)",
                           "options(lock readonly scroll keyset)",
                           "OPTIONS (LOCK=OPTBYVAL, SCROLL=KEYSET)",
                           "OPTIONS ()"};
  for (const char* o : options) {
    SCOPED_TRACE(o);
    int r = run(std::string("SELECT ") + o + " NAME FROM PEOPLE ORDER BY ID USING C1");
    ASSERT_TRUE(r == 0 || r == 1) << r << ": " << message();
    if (r == 1) {
      EXPECT_NE(message(), "");
    } else {
      EXPECT_EQ(message(), "");
    }
    hv::bytes name = hv::large_char("", 20);
    EXPECT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();
    EXPECT_EQ(hv::read_large_char(name.data()), "ANNA");
  }
}

struct move {
  const char* fetch;
  int result;
  const char* name;  // the row arrived at; null when none is stored
};

// The extended directions on a scrollable cursor, one after another.
TEST_P(Cursor, ScrollableCursorMovesInEveryDirection) {
  make_people();
  const move walk[] = {
      {"FETCH LAST", 0, "DORA"},          {"FETCH PRIOR", 0, "CARL"},         {"fetch prev", 0, "BERT"},
      {"FETCH PREVIOUS", 0, "ANNA"},      {"FETCH PRIOR", 100, nullptr},      {"FETCH FIRST", 0, "ANNA"},
      {"FETCH ABSOLUTE 3", 0, "CARL"},    {"FETCH RANDOM 2", 0, "BERT"},      {"FETCH RELATIVE 2", 0, "DORA"},
      {"FETCH RELATIVE -3", 0, "ANNA"},   {"FETCH RELATIVE +1", 0, "BERT"},   {"FETCH ABSOLUTE -1", 0, "DORA"},
      {"FETCH RELATIVE 1", 100, nullptr}, {"FETCH ABSOLUTE 9", 100, nullptr}, {"FETCH FIRST", 0, "ANNA"},
  };
  for (const char* scroll : {"KEYSET", "DYNAMIC"}) {
    SCOPED_TRACE(scroll);
    ASSERT_EQ(run(std::string("SELECT OPTIONS (SCROLL=") + scroll + ") NAME FROM PEOPLE ORDER BY ID USING C1"), 0)
        << message();
    for (const move& m : walk) {
      SCOPED_TRACE(m.fetch);
      hv::bytes name = hv::large_char("unchanged", 20);
      EXPECT_EQ(fetch(std::string(m.fetch) + " USING C1", {&name}), m.result) << message();
      EXPECT_EQ(hv::read_large_char(name.data()), m.name ? m.name : "unchanged");
    }
    // NEXT is SQLFetch, which the driver manager does not allow on a cursor
    // that SQLExtendedFetch has moved: its refusal is passed through.
    hv::bytes name = hv::large_char("unchanged", 20);
    EXPECT_EQ(fetch("FETCH NEXT USING C1", {&name}), -1);
    std::string line = message();
    EXPECT_EQ(line.rfind("S1010: ", 0), 0u) << line;
    EXPECT_NE(line.find("Function sequence error"), std::string::npos) << line;
    EXPECT_EQ(hv::read_large_char(name.data()), "unchanged");
  }
}

TEST_P(Cursor, NextAndExtendedDirectionsDoNotMixOnOneCursor) {
  make_people();
  ASSERT_EQ(run("SELECT OPTIONS (SCROLL=KEYSET) NAME FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  hv::bytes name = hv::large_char("", 20);
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();
  EXPECT_EQ(fetch("FETCH NEXT 5 USING C1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "BERT");
  EXPECT_EQ(fetch("FETCH FIRST USING C1", {&name}), -1);
  EXPECT_EQ(message().rfind("S1010: ", 0), 0u);

  // A forward-only cursor refuses to scroll; the driver says why.
  ASSERT_EQ(run("SELECT OPTIONS (SCROLL=FORWARD) NAME FROM PEOPLE ORDER BY ID USING C2"), 0) << message();
  EXPECT_EQ(fetch("FETCH LAST USING C2", {&name}), -1);
  EXPECT_NE(message(), "");
  EXPECT_EQ(hv::read_large_char(name.data()), "BERT");
}

// A scrolled cursor goes on where it was after another statement on the
// connection failed.  psqlODBC 13 with server-side cursors (UseDeclareFetch=1)
// reads freed memory there, and may crash; opening the cursor again after
// the failure avoids it, and the client-side cursors of the normal DSN never
// meet it.
TEST_P(Cursor, ScrolledCursorAfterAFailedStatement) {
  make_people();
  auto walk = [&](bool reopen) {
    const std::string select = "SELECT OPTIONS (SCROLL=KEYSET) NAME FROM PEOPLE ORDER BY ID USING C1";
    ASSERT_EQ(run(select), 0) << message();
    hv::bytes name = hv::large_char("", 20);
    ASSERT_EQ(fetch("FETCH LAST USING C1", {&name}), 0) << message();
    EXPECT_EQ(hv::read_large_char(name.data()), "DORA");
    EXPECT_EQ(run("SELECT * FROM NOSUCH"), -1);
    message();
    if (reopen) {
      ASSERT_EQ(run(select), 0) << message();
    }
    ASSERT_EQ(fetch("FETCH FIRST USING C1", {&name}), 0) << message();
    EXPECT_EQ(hv::read_large_char(name.data()), "ANNA");
    ASSERT_EQ(fetch("FETCH RELATIVE 1 USING C1", {&name}), 0) << message();
    EXPECT_EQ(hv::read_large_char(name.data()), "BERT");
  };
  walk(false);
  if (std::string(src().name()) == "postgres") {
    SCOPED_TRACE("server-side cursors, opened again");
    ASSERT_EQ(run(src().positioned_connect()), 0) << message();
    prepare_session();
    walk(true);
  }
}

// Fifty names fill the table; a fifty-first is refused until one is closed.
TEST_P(Cursor, FiftyCursorsAtOnce) {
  exec_all({"CREATE TABLE NUMBERS (N INTEGER)"});
  for (int n = 0; n < 50; ++n) exec_all({"INSERT INTO NUMBERS VALUES (" + std::to_string(n) + ")"});
  ASSERT_EQ(run("CLOSE table_cursor"), 0);  // the slot that CONNECT claimed

  auto name_of = [](int k) {
    char s[8];
    std::snprintf(s, sizeof s, "K%02d", k);
    return std::string(s);
  };
  for (int k = 0; k < 50; ++k)
    ASSERT_EQ(run("SELECT N FROM NUMBERS WHERE N = " + std::to_string(k) + " USING " + name_of(k)), 0)
        << name_of(k) << ": " << message();
  for (int k = 49; k >= 0; --k) {
    hv::bytes n = hv::integer(-1);
    EXPECT_EQ(fetch("FETCH USING " + name_of(k), {&n}), 0) << message();
    EXPECT_EQ(hv::read_integer(n.data()), k);
  }

  EXPECT_EQ(run("SELECT N FROM NUMBERS USING K50"), -3);
  EXPECT_EQ(message(), "[ZOLT]: Exceeded maximum cursors");
  EXPECT_EQ(run("SELECT N FROM NUMBERS"), -3) << "table_cursor is a new name as well";
  EXPECT_EQ(message(), "[ZOLT]: Exceeded maximum cursors");

  // The cursor clause makes the lookup find K07, so CLOSE gets to run.
  EXPECT_EQ(run("CLOSE K07 USING K07"), 0);
  EXPECT_EQ(run("SELECT N FROM NUMBERS WHERE N = 7 USING K50"), 0) << message();
  hv::bytes n = hv::integer(-1);
  EXPECT_EQ(fetch("FETCH USING K50", {&n}), 0) << message();
  EXPECT_EQ(hv::read_integer(n.data()), 7);
}

// WHERE CURRENT OF reaches the driver as written, and USING is handed on as
// OF.  Where the server keeps the cursor, the row under it changes.
TEST_P(Cursor, PositionedUpdateAndDelete) {
  make_people();
  hv::bytes name = hv::large_char("", 20);
  ASSERT_EQ(run("SELECT NAME, AGE FROM PEOPLE WHERE AGE > 30 USING c1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING c1", {&name}), 0) << message();
  if (src().positioned_statements() == positioned::refused) {
    EXPECT_EQ(run("UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1"), -1);
    std::string line = message();
    EXPECT_NE(line.find(src().positioned_refusal_says()), std::string::npos) << line;
    EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 99"), 0);
  }

  const std::string other = src().positioned_connect();
  if (other.empty()) return;
  ASSERT_EQ(run(other), 0) << message();
  prepare_session();
  // One transaction: the cursor is the same from the first fetch to the last.
  // The key is in the select list: MariaDB's driver finds the row by it.
  ASSERT_EQ(run("BEGIN"), 0) << message();
  ASSERT_EQ(run("SELECT NAME, AGE, ID FROM PEOPLE WHERE AGE > 30 USING c1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING c1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "BERT");
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING c1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "CARL");
  EXPECT_EQ(run("DELETE FROM PEOPLE WHERE CURRENT USING c1"), 0) << message();
  EXPECT_EQ(run("COMMIT"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE NAME = 'BERT' AND AGE = 99"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE NAME = 'CARL'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 3);
}

// What MariaDB's driver does with WHERE CURRENT OF, as doc/host.md tells: it
// finds the cursor by its name without regard to case (the library's names
// are case-sensitive), and it builds the WHERE clause from the cursor's
// columns: the table's key (an alias keeps it, an expression does not), or
// as many columns as the table has.  A cursor without them would have the
// statement sent with no WHERE clause at all, changing every row: the
// library refuses it before it runs, and nothing changes.
TEST_P(Cursor, MariadbPositionedStatementsFollowTheDriversRules) {
  if (std::string(src().name()) != "mariadb") GTEST_SKIP() << "MariaDB's driver only";
  struct positioned_case {
    const char* select;     // the cursor, on the rows of ID 2, 3, 4 in order
    int fetches;            // FETCH NEXT before the statement
    const char* statement;  // on cursor c1
    int result;
    long changed;     // rows with AGE 99 afterwards, or rows gone for a DELETE
    long changed_id;  // the one row changed (0: none)
  };
  const positioned_case cases[] = {
      {"SELECT ID, NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 1, "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", 0,
       1, 2},
      {"SELECT NAME, ID FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 2, "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", 0,
       1, 3},
      {"SELECT ID AS X, NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 1,
       "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", 0, 1, 2},
      {"SELECT * FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 3, "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", 0, 1, 4},
      {"SELECT ID, NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 1, "DELETE FROM PEOPLE WHERE CURRENT OF c1", 0, 1, 2},
      {"SELECT NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 1, "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", -1, 0,
       0},
      {"SELECT NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 1, "DELETE FROM PEOPLE WHERE CURRENT OF c1", -1, 0, 0},
      {"SELECT NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 1, "DELETE FROM PEOPLE USING c1", -1, 0, 0},
      {"SELECT ID + 0, NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 1,
       "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", -1, 0, 0},
      {"SELECT NAME, AGE FROM PEOPLE WHERE AGE > 30 ORDER BY ID", 4, "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1",
       -1, 0, 0},  // past the end
      // A join of one table with itself has its key; a join of two tables
      // has no one table, even with its key selected.
      {"SELECT P.NAME, Q.ID FROM PEOPLE P JOIN PEOPLE Q ON P.ID = Q.ID WHERE P.AGE > 30 ORDER BY P.ID", 1,
       "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", 0, 1, 2},
      {"SELECT P.ID, P.NAME, T.TAG FROM PEOPLE P JOIN TAGS T ON P.ID = T.ID WHERE P.AGE > 30 ORDER BY P.ID", 1,
       "UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1", -1, 0, 0},
  };
  exec_all({"CREATE TABLE TAGS (ID INTEGER PRIMARY KEY, TAG INTEGER)",
            "INSERT INTO TAGS VALUES (1, 1), (2, 2), (3, 3), (4, 4)"});
  for (const positioned_case& k : cases) {
    SCOPED_TRACE(std::string(k.select) + " / " + k.statement);
    exec_all({"DROP TABLE IF EXISTS PEOPLE"});
    make_people();
    ASSERT_EQ(run(std::string(k.select) + " USING c1"), 0) << message();
    hv::bytes first = hv::large_char("", 20);
    for (int f = 0; f < k.fetches; ++f) fetch("FETCH USING c1", {&first});
    EXPECT_EQ(run(k.statement), k.result) << message();
    if (k.result < 0) {
      EXPECT_EQ(message(), "[ZOLT]: Positioned statement refused: cursor lacks the key");
    }
    const bool deletes = k.statement[0] == 'D';
    const std::string id = std::to_string(k.changed_id);
    if (deletes) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 4 - k.changed);
      if (k.changed_id != 0) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE ID = " + id), 0) << "the row under c1";
      }
    } else {
      EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 99"), k.changed);
      if (k.changed_id != 0) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 99 AND ID = " + id), 1) << "the row under c1";
      }
    }
    ASSERT_EQ(run("CLOSE c1"), 0);
  }

  // The cursor is found without regard to case.
  exec_all({"DROP TABLE IF EXISTS PEOPLE"});
  make_people();
  hv::bytes name = hv::large_char("", 20);
  ASSERT_EQ(run("SELECT ID, NAME FROM PEOPLE WHERE AGE > 30 ORDER BY ID USING C1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE ID = 2 AND AGE = 99"), 1) << "the row under C1";
}

// MariaDB's driver gives a static cursor for SCROLL=DYNAMIC unless the
// connection has OPTION=32, and for SCROLL=KEYSET always: a row added after
// the SELECT is seen by a dynamic cursor only.  Either way the SELECT itself
// returns 0.
TEST_P(Cursor, MariadbDynamicCursorsNeedOption32) {
  if (std::string(src().name()) != "mariadb") GTEST_SKIP() << "MariaDB's driver only";
  make_people();
  for (bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic ? "OPTION=32" : "without OPTION=32");
    if (dynamic) {
      ASSERT_EQ(run("CONNECT SERVER=" + env("ZOLTSQL_MY_DYNAMIC_DSN") + ", NAME=" + src().user() +
                    ", PASSWORD=" + src().password()),
                0)
          << message();
      prepare_session();
      exec_all({"DELETE FROM PEOPLE WHERE ID = 5"});
    }
    ASSERT_EQ(run("SELECT OPTIONS (SCROLL=DYNAMIC) NAME FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
    EXPECT_EQ(message(), "");
    ASSERT_EQ(run("SELECT OPTIONS (SCROLL=KEYSET) NAME FROM PEOPLE ORDER BY ID USING C2"), 0) << message();
    EXPECT_EQ(message(), "");
    hv::bytes name = hv::large_char("", 20);
    ASSERT_EQ(fetch("FETCH FIRST USING C1", {&name}), 0) << message();
    EXPECT_EQ(hv::read_large_char(name.data()), "ANNA");
    ASSERT_EQ(fetch("FETCH FIRST USING C2", {&name}), 0) << message();
    exec_all({"INSERT INTO PEOPLE VALUES (5, 'EVE', 65)"});
    ASSERT_EQ(fetch("FETCH LAST USING C1", {&name}), 0) << message();
    EXPECT_EQ(hv::read_large_char(name.data()), dynamic ? "EVE" : "DORA");
    ASSERT_EQ(fetch("FETCH LAST USING C2", {&name}), 0) << message();
    EXPECT_EQ(hv::read_large_char(name.data()), "DORA") << "KEYSET: static";
  }
}

// SQLite's driver has no SQLSetCursorName of its own: unixODBC answers IM001
// for it, iODBC succeeds (and SQLGetCursorName gives the name back).  Seen
// with plain ODBC calls on a second connection; through the library, named
// cursors on SQLite work the same under either.
TEST_P(Cursor, SqliteCursorNameUnderEachDriverManager) {
  if (std::string(src().name()) != "sqlite") GTEST_SKIP() << "SQLite's driver";
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  std::string in = src().odbc_connection_string();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)));
  SQLAllocStmt(dbc, &stmt);
  SQLCHAR name[] = "C1";
  const SQLRETURN r = SQLSetCursorName(stmt, name, SQL_NTS);
  SQLCHAR state[6] = {0}, text[512] = {0}, got[32] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (under_iodbc) {
    EXPECT_EQ(r, SQL_SUCCESS);
    EXPECT_EQ(SQLGetCursorName(stmt, got, sizeof got, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(got), "C1");
  } else {
    EXPECT_EQ(r, SQL_ERROR);
    EXPECT_EQ(SQLError(env, dbc, stmt, state, &native, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "IM001") << text;
  }
  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);

  make_people();
  for (const char* cursor : {"C1", "C2"}) {
    ASSERT_EQ(run(std::string("SELECT NAME FROM PEOPLE ORDER BY ID USING ") + cursor), 0) << message();
    EXPECT_EQ(message(), "");
  }
  EXPECT_EQ(fetch_names("C2"), (std::vector<std::string>{"ANNA", "BERT", "CARL", "DORA"}));
  EXPECT_EQ(fetch_names("C1"), (std::vector<std::string>{"ANNA", "BERT", "CARL", "DORA"}));
}

INTEG_ON_EVERY_SOURCE(Cursor);

}  // namespace
}  // namespace integ

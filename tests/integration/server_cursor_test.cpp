// Read-only forward cursors over many rows, on every data source; on
// psqlODBC they run as server-side cursors outside a transaction block
// (datasource/server_cursor.h).  Whatever the driver does with them, they
// give the rows a plain cursor gives, also while other cursors and
// statements (a failing one among them) run between their rows; a
// transaction the host opened is neither committed nor rolled back by them;
// a plain cursor keeps the client-side result (a positioned statement on it
// changes the row it names, or is refused where the driver has no
// server-side cursor, but never changes the first row); and a cancelled one
// leaves the connection as it was.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

constexpr int many = 5000;  // rows: three of the driver's blocks of 2048

class ServerCursor : public on_source {
 protected:
  // DIGITS holds 0 to 9; the query gives `many` rows, numbered from 0, with
  // a text and a decimal each.
  void make_digits() {
    exec_all({"CREATE TABLE DIGITS (I INTEGER)",
              "INSERT INTO DIGITS (I) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)",
              "CREATE TABLE NOTES (ID INTEGER)"});
  }
  static std::string many_rows(const std::string& options) {
    return "SELECT " + options +
           " A.I * 1000 + B.I * 100 + C.I * 10 + D.I AS N, 'row ' || (A.I * 1000 + B.I * 100 + C.I * 10 + D.I), "
           "(A.I * 1000 + B.I * 100 + C.I * 10 + D.I) * 0.5 FROM DIGITS A, DIGITS B, DIGITS C, DIGITS D "
           "WHERE A.I < 5 ORDER BY N";
  }
  std::string many_rows_on_source(const std::string& options) const {
    std::string text = many_rows(options);
    // MariaDB joins texts with CONCAT (|| is OR there).
    if (std::string(src().name()) == "mariadb") {
      const std::string number = "A.I * 1000 + B.I * 100 + C.I * 10 + D.I";
      const std::string joined = "'row ' || (" + number + ")";
      text.replace(text.find(joined), joined.size(), "CONCAT('row ', " + number + ")");
    }
    return text;
  }

  // The next `n` rows of cursor `cursor` as one text each; fewer at the end.
  std::vector<std::string> next_rows(const std::string& cursor, int n) {
    std::vector<std::string> rows;
    for (int k = 0; k < n; ++k) {
      hv::bytes a = hv::large_char("", 20), b = hv::large_char("", 20), c = hv::large_char("", 20);
      const int r = fetch("FETCH NEXT USING " + cursor, {&a, &b, &c});
      if (r == 100) break;
      EXPECT_EQ(r, 0) << message();
      if (r != 0) break;
      rows.push_back(hv::read_large_char(a.data()).value_or("?") + "|" + hv::read_large_char(b.data()).value_or("?") +
                     "|" + hv::read_large_char(c.data()).value_or("?"));
    }
    return rows;
  }

  std::vector<std::string> all_rows(const std::string& select) {
    EXPECT_EQ(run(select + " USING P1"), 0) << message();
    std::vector<std::string> rows = next_rows("P1", many + 1);
    EXPECT_EQ(run("CLOSE P1"), 0);
    return rows;
  }

  static std::string read_only() { return "OPTIONS (LOCK=READONLY)"; }
};

// Read alone, and read a block at a time while a plain cursor over the same
// rows is read too, a statement runs directly between them, and another
// fails: the read-only cursor gives every row the plain one gives, in order.
// On psqlODBC a failing statement while the driver's own transaction of the
// cursor was still open would have rolled the cursor away, its remaining
// rows lost behind an end of the rows.
TEST_P(ServerCursor, ManyRowsAsAPlainCursorGivesThem) {
  make_digits();
  const std::vector<std::string> plain = all_rows(many_rows_on_source(""));
  ASSERT_EQ(plain.size(), size_t(many));
  EXPECT_EQ(plain[0].rfind("0|row 0|", 0), 0u) << plain[0];
  EXPECT_EQ(all_rows(many_rows_on_source(read_only())), plain);

  ASSERT_EQ(run(many_rows_on_source(read_only()) + " USING R1"), 0) << message();
  // Before any row: a failing statement run directly, then a failing
  // SELECT.
  EXPECT_EQ(run("INSERT INTO NO_SUCH_TABLE (ID) VALUES (1)"), -1);
  EXPECT_EQ(run("SELECT * FROM NO_SUCH_TABLE"), -1);
  std::vector<std::string> read = next_rows("R1", 1500);
  ASSERT_EQ(run(many_rows_on_source("") + " USING P2"), 0) << message();
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> more = next_rows("R1", 700);
    read.insert(read.end(), more.begin(), more.end());
    EXPECT_EQ(next_rows("P2", 1000).size(), 1000u);
    EXPECT_EQ(run("INSERT INTO NOTES (ID) VALUES (" + std::to_string(round) + ")"), 0) << message();
    EXPECT_EQ(run("SELECT * FROM NO_SUCH_TABLE"), -1);
  }
  const std::vector<std::string> rest = next_rows("R1", many + 1);
  read.insert(read.end(), rest.begin(), rest.end());
  EXPECT_EQ(read, plain);
  EXPECT_EQ(run("CLOSE R1"), 0);
  EXPECT_EQ(run("CLOSE P2"), 0);
  // The statements run directly were committed as they ran.
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM NOTES"), 4);
}

// A transaction the host opened: read-only cursors opened inside it, read
// and closed, and one opened before it and read after it ended, leave its
// fate to the host.  A statement that fails inside it is the driver's usual
// case (psqlODBC rolls back to the savepoint it set before the statement):
// after a server-side cursor in the transaction psqlODBC would have rolled
// back the whole transaction instead.
TEST_P(ServerCursor, TheHostsTransactionIsNeitherCommittedNorRolledBack) {
  make_digits();
  for (const char* end : {"ROLLBACK", "COMMIT"}) {
    SCOPED_TRACE(end);
    ASSERT_EQ(run("DELETE FROM NOTES"), 0) << message();
    ASSERT_EQ(run(many_rows_on_source(read_only()) + " USING R1"), 0) << message();
    EXPECT_EQ(next_rows("R1", 100).size(), 100u);
    ASSERT_EQ(run(src().transaction_start()), 0) << message();
    EXPECT_EQ(run("INSERT INTO NOTES (ID) VALUES (1)"), 0) << message();
    ASSERT_EQ(run(many_rows_on_source(read_only()) + " USING R2"), 0) << message();
    EXPECT_EQ(next_rows("R2", many + 1).size(), size_t(many));
    EXPECT_EQ(run("CLOSE R2"), 0);
    EXPECT_EQ(run("SELECT * FROM NO_SUCH_TABLE"), -1);
    EXPECT_EQ(run("INSERT INTO NOTES (ID) VALUES (2)"), 0) << message();
    ASSERT_EQ(run(many_rows_on_source(read_only()) + " USING R2"), 0) << message();
    EXPECT_EQ(next_rows("R2", 10).size(), 10u);
    EXPECT_EQ(run("CLOSE R2"), 0);
    EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM NOTES"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM NOTES"), 2);
    EXPECT_EQ(run(end), 0) << message();
    const long kept = std::string(end) == "COMMIT" ? 2 : 0;
    EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM NOTES"), kept);
    EXPECT_EQ(count("SELECT COUNT(*) FROM NOTES"), kept);
    // The cursor opened before the transaction lost none of its rows.
    EXPECT_EQ(next_rows("R1", many + 1).size(), size_t(many - 100));
    EXPECT_EQ(run("CLOSE R1"), 0);
  }
}

// A plain cursor opened while a read-only one is open, and after it closed:
// a positioned UPDATE before its first FETCH changes no row, and one after
// a FETCH changes the row fetched where the source carries positioned
// statements out (elsewhere it is refused as on any plain cursor).
TEST_P(ServerCursor, PositionedStatementsOnAPlainCursorBesideIt) {
  make_digits();
  make_people();
  for (const bool read_only_open : {true, false}) {
    SCOPED_TRACE(read_only_open ? "read-only cursor open" : "read-only cursor closed");
    ASSERT_EQ(run(many_rows_on_source(read_only()) + " USING R1"), 0) << message();
    EXPECT_EQ(next_rows("R1", 70).size(), 70u);
    if (!read_only_open) {
      EXPECT_EQ(run("CLOSE R1"), 0);
    }
    ASSERT_EQ(run("SELECT ID, NAME, AGE FROM PEOPLE ORDER BY ID USING c1"), 0) << message();
    const int before = run("UPDATE PEOPLE SET AGE = 90 WHERE CURRENT OF c1");
    EXPECT_NE(before, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 90"), 0);
    hv::bytes id = hv::integer(0);
    ASSERT_EQ(fetch("FETCH USING c1", {&id}), 0) << message();
    ASSERT_EQ(fetch("FETCH USING c1", {&id}), 0) << message();
    EXPECT_EQ(hv::read_integer(id.data()), 2);
    const int after = run("UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1");
    if (src().positioned_statements() == positioned::works) {
      EXPECT_EQ(after, 0) << message();
      EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 99 AND ID = 2"), 1);
    } else {
      EXPECT_EQ(after, -1);
      const std::string line = message();
      EXPECT_NE(line.find(src().positioned_refusal_says()), std::string::npos) << line;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 99 AND ID <> 2"), 0);
    EXPECT_EQ(run("CLOSE c1"), 0);
    if (read_only_open) {
      EXPECT_EQ(next_rows("R1", many + 1).size(), size_t(many - 70));
      EXPECT_EQ(run("CLOSE R1"), 0);
    }
    ASSERT_EQ(run("UPDATE PEOPLE SET AGE = 35 WHERE ID = 2"), 0) << message();
  }
}

// A read-only SELECT cancelled while it executes fails as a plain one does,
// and the connection goes on: statements commit as they run, and the next
// read-only cursor gives its rows.
TEST_P(ServerCursor, CancelledWhileItExecutes) {
  make_digits();
  std::string command = src().long_select();
  command.insert(std::string("SELECT").size(), " " + read_only());
  int result = -99;
  std::thread caller([&] { result = run(command + " USING R1"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int cancelled = zoltsqli();
  caller.join();
  EXPECT_TRUE(cancelled == 0 || cancelled == ZOLTSQL_STILL_EXECUTING) << cancelled;
  EXPECT_EQ(result, -1);
  const std::string line = message();
  EXPECT_NE(line.find(src().cancelled_says()), std::string::npos) << line;
  EXPECT_EQ(run("CLOSE R1"), 0);
  EXPECT_EQ(run("INSERT INTO NOTES (ID) VALUES (7)"), 0) << message();
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM NOTES"), 1);
  EXPECT_EQ(all_rows(many_rows_on_source(read_only())).size(), size_t(many));
}

// Which cursors psqlODBC serves from the server, as the server lists its
// cursors: a read-only forward one outside a transaction block, by its
// name; none inside one, and no plain one; every cursor on a connection
// whose DSN turns declare-fetch on for all.
TEST_P(ServerCursor, PostgresServerSideOnlyForReadOnlyCursorsOutsideABlock) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "psqlODBC's server-side cursors";
  make_digits();
  const struct {
    std::string options;
    bool in_block;
    long listed;
  } cases[] = {
      {read_only(), false, 1}, {"OPTIONS (LOCK=READONLY, SCROLL=FORWARD)", false, 1},
      {"", false, 0},          {"OPTIONS (LOCK=READONLY, SCROLL=KEYSET)", false, 0},
      {read_only(), true, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.options + (k.in_block ? " in a block" : ""));
    if (k.in_block) {
      ASSERT_EQ(run("BEGIN"), 0) << message();
    }
    ASSERT_EQ(run(many_rows_on_source(k.options) + " USING r1"), 0) << message();
    EXPECT_EQ(next_rows("r1", 3).size(), 3u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pg_cursors WHERE name = 'r1'"), k.listed);
    // Past the first block of the server's cursor.
    EXPECT_EQ(next_rows("r1", 2100).size(), 2100u);
    EXPECT_EQ(run("CLOSE r1"), 0);
    if (k.in_block) {
      ASSERT_EQ(run("COMMIT"), 0) << message();
    }
  }
  // The DSN with UseDeclareFetch=1 and Fetch=1: left as it is.
  ASSERT_EQ(run(src().positioned_connect()), 0) << message();
  prepare_session();
  ASSERT_EQ(run(many_rows_on_source("") + " USING r1"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM pg_cursors WHERE name = 'r1'"), 1);
  EXPECT_EQ(run("CLOSE r1"), 0);
}

// A query that fails in a later row, with a statement run while its cursor
// is open: the COMMIT before that statement has the server compute the
// rows it keeps, the query fails there, and the cursor is gone.  Its rows
// then end in that failure, never in a quiet end of the rows; the
// statement itself runs and is committed.
TEST_P(ServerCursor, PostgresAQueryThatFailsLaterEndsInItsFailure) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "psqlODBC's server-side cursors";
  make_digits();
  ASSERT_EQ(run("SELECT " + read_only() + " 1 / (i - 3000) FROM generate_series(1, 5000) i USING r1"), 0) << message();
  hv::bytes v = hv::large_char("", 20);
  EXPECT_EQ(fetch("FETCH USING r1", {&v}), 0) << message();
  EXPECT_EQ(run("INSERT INTO NOTES (ID) VALUES (1)"), 0) << message();
  int result = 0, rows = 1;
  while ((result = fetch("FETCH USING r1", {&v})) == 0) ++rows;
  EXPECT_EQ(result, -1);
  const std::string line = message();
  EXPECT_EQ(line.rfind("22012: ", 0), 0u) << line;
  EXPECT_LT(rows, 3000);
  EXPECT_EQ(fetch("FETCH USING r1", {&v}), -1);
  EXPECT_EQ(run("CLOSE r1"), 0);
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM NOTES"), 1);
  // The next cursor on the slot is a cursor like any other.
  ASSERT_EQ(run(many_rows_on_source(read_only()) + " USING r1"), 0) << message();
  EXPECT_EQ(next_rows("r1", many + 1).size(), size_t(many));
}

// A statement the server declares no cursor for (SELECT ... INTO) runs as
// any other: it succeeds without result columns and leaves no message; a
// statement that fails still fails with its own message.
TEST_P(ServerCursor, PostgresSelectIntoRunsAsAnyOther) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "PostgreSQL's SELECT ... INTO";
  EXPECT_EQ(run("SELECT " + read_only() + " 7 AS A INTO TEMP TABLE SEVEN USING R1"), 0) << message();
  EXPECT_EQ(message(), "");
  hv::bytes a = hv::integer(0);
  EXPECT_EQ(fetch("FETCH USING R1", {&a}), 100);
  EXPECT_EQ(count("SELECT A FROM SEVEN"), 7);
  EXPECT_EQ(run("SELECT " + read_only() + " 1 FROM USING R1"), -1);
  const std::string line = message();
  EXPECT_EQ(line.rfind("42601: ", 0), 0u) << line;
  EXPECT_EQ(run("SELECT " + read_only() + " 1 FROM NO_SUCH_TABLE USING R1"), -1);
  EXPECT_EQ(message().rfind("42P01: ", 0), 0u);
}

}  // namespace

INTEG_ON_EVERY_SOURCE(ServerCursor);

}  // namespace integ

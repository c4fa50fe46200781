// Three MariaDB nodes replicating synchronously (Galera), used as a host
// uses them: writes read on other nodes, a node killed under a fetching
// cursor and the host's failover list, two transactions in conflict, a
// node outside the primary component, and a positioned UPDATE.
#include <cstdio>
#include <thread>

#include "clusters/host.h"

namespace clusters {
namespace {

class Galera : public ::testing::Test {
 protected:
  void SetUp() override {
    port = ports("ZOLTSQL_GALERA_PORTS");
    if (port.size() != 3) GTEST_SKIP() << "no Galera cluster (ZOLTSQL_GALERA_PORTS)";
  }

  // The connection string of node n (1..3), with the timeouts a host of a
  // cluster sets: a dead node must end a wait, not hang it.
  std::string node(int n, const std::string& extra = "") const {
    return "Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + port.at(size_t(n - 1)) +
           ";Database=zdb;UID=zuser;PWD=zpw;CONN_TIMEOUT=5;READ_TIMEOUT=20;WRITE_TIMEOUT=20" + extra;
  }
  // Every node in one host list, `first` first.
  std::string failover(int first) const {
    std::string list = "127.0.0.1:" + port.at(size_t(first - 1));
    for (int n = 1; n <= 3; ++n)
      if (n != first) list += ",127.0.0.1:" + port.at(size_t(n - 1));
    return "Driver={MariaDB Unicode};Server={" + list +
           "};Database=zdb;UID=zuser;PWD=zpw;CONN_TIMEOUT=5;READ_TIMEOUT=20;WRITE_TIMEOUT=20";
  }
  // Statements as the superuser on node n, over its socket.
  static void sql(int n, const std::string& statements) {
    ASSERT_EQ(control("galera.sh", "sql " + std::to_string(n) + " \"" + statements + "\""), 0) << statements;
  }

  std::vector<std::string> port;
  host h;
};

TEST_F(Galera, AWriteOnOneNodeIsReadOnTheOthers) {
  ASSERT_EQ(h.connect(node(1)), 0) << h.message();
  ASSERT_EQ(h.run("CREATE OR REPLACE TABLE gw (id INT PRIMARY KEY, v VARCHAR(20))"), 0) << h.message();
  ASSERT_EQ(h.run("INSERT INTO gw VALUES (1, 'written on one')"), 0) << h.message();
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    // A causal read: the node applies what the cluster committed before it
    // answers.
    ASSERT_EQ(h.connect(node(n, ";INITSTMT={SET SESSION wsrep_sync_wait=1}")), 0) << h.message();
    EXPECT_EQ(h.value("SELECT v FROM gw WHERE id = 1"), "written on one");
    EXPECT_EQ(h.value("SELECT @@port"), port.at(size_t(n - 1)));
  }
}

// The loser of two conflicting transactions on two nodes learns it at
// COMMIT: 40001, deadlock (#1213).  Run again, it commits.  When the
// conflict comes before a later statement of the transaction, that
// statement gets the 40001 and the transaction is gone: a COMMIT after it
// returns 0 for writes that were rolled back.
TEST_F(Galera, TheLoserOfAConflictGets40001AndRunsAgain) {
  struct conflict_case {
    const char* what;
    const char* after_conflict;  // the host's next statement of the transaction
  };
  const conflict_case cases[] = {{"at COMMIT", "COMMIT"}, {"at a later SELECT", "SELECT v FROM gc WHERE id = 1"}};
  ASSERT_EQ(h.connect(node(1)), 0) << h.message();
  ASSERT_EQ(h.run("CREATE OR REPLACE TABLE gc (id INT PRIMARY KEY, v INT)"), 0) << h.message();
  ASSERT_EQ(h.run("INSERT INTO gc VALUES (1, 0)"), 0) << h.message();
  int expected = 0;
  for (const conflict_case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(h.run("START TRANSACTION"), 0) << h.message();
    ASSERT_EQ(h.run("UPDATE gc SET v = v + 1 WHERE id = 1"), 0) << h.message();
    // Another client commits a write of the same row on node 2; applied on
    // node 1 it aborts the host's transaction there.
    sql(2, "UPDATE zdb.gc SET v = v + 10 WHERE id = 1");
    expected += 10;
    ASSERT_TRUE(within(10, [&] {
      return control("galera.sh", "value 1 \"SELECT v FROM zdb.gc WHERE id = 1\" " + std::to_string(expected)) == 0;
    }));
    const outcome o = h.attempt(k.after_conflict);
    std::printf("galera: the loser of a conflict, %s: %s\n", k.what, o.says.c_str());
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(starts(o.says, "40001: ")) << o.says;
    EXPECT_TRUE(has(o.says, "(#1213)")) << o.says;
    if (std::string(k.after_conflict) != "COMMIT") {
      EXPECT_EQ(h.attempt("COMMIT").result, 0) << "the engine's hazard: nothing left to commit, and no word of it";
      EXPECT_EQ(h.value("SELECT v FROM gc WHERE id = 1"), std::to_string(expected)) << "the host's +1 is gone";
    }
    // What the host does with 40001: the whole transaction again.
    ASSERT_EQ(h.run("START TRANSACTION"), 0) << h.message();
    ASSERT_EQ(h.run("UPDATE gc SET v = v + 1 WHERE id = 1"), 0) << h.message();
    ASSERT_EQ(h.run("COMMIT"), 0) << h.message();
    expected += 1;
    EXPECT_EQ(h.value("SELECT v FROM gc WHERE id = 1"), std::to_string(expected));
  }
  ASSERT_EQ(h.connect(node(3, ";INITSTMT={SET SESSION wsrep_sync_wait=1}")), 0) << h.message();
  EXPECT_EQ(h.value("SELECT v FROM gc WHERE id = 1"), std::to_string(expected));
}

// A node cut off from the others leaves the primary component: on a
// connection that stays open, every statement then fails with 08S01 and
// native 1047, and the host goes to another node.  The node comes back.
TEST_F(Galera, ANodeOutsideThePrimaryComponentRefusesStatements) {
  ASSERT_EQ(h.connect(node(3)), 0) << h.message();
  ASSERT_EQ(h.run("CREATE OR REPLACE TABLE gp1 (id INT PRIMARY KEY)"), 0) << h.message();
  ASSERT_EQ(control("galera.sh", "isolate 3"), 0);
  const outcome o = h.attempt("SELECT COUNT(*) FROM gp1 USING C1");
  std::printf("galera: a node outside the primary component: %s\n", o.says.c_str());
  EXPECT_EQ(o.result, -1);
  EXPECT_TRUE(starts(o.says, "08S01: ")) << o.says;
  EXPECT_TRUE(has(o.says, "(#1047)")) << o.says;
  EXPECT_EQ(h.attempt("INSERT INTO gp1 VALUES (1)").result, -1);
  // Another node still forms the primary component.
  ASSERT_EQ(h.connect(node(1)), 0) << h.message();
  ASSERT_EQ(h.run("INSERT INTO gp1 VALUES (2)"), 0) << h.message();
  ASSERT_EQ(control("galera.sh", "rejoin 3"), 0);
  ASSERT_EQ(h.connect(node(3, ";INITSTMT={SET SESSION wsrep_sync_wait=1}")), 0) << h.message();
  EXPECT_EQ(h.value("SELECT COUNT(*) FROM gp1 WHERE id = 2"), "1");
}

// UPDATE ... WHERE CURRENT OF on a cluster node: the driver turns it into
// an UPDATE by the key, which replicates as any other write.
TEST_F(Galera, APositionedUpdateReplicates) {
  ASSERT_EQ(h.connect(node(1)), 0) << h.message();
  ASSERT_EQ(h.run("CREATE OR REPLACE TABLE gu (id INT PRIMARY KEY, v VARCHAR(10))"), 0) << h.message();
  ASSERT_EQ(h.run("INSERT INTO gu VALUES (1, 'a'), (2, 'b'), (3, 'c')"), 0) << h.message();
  ASSERT_EQ(h.run("START TRANSACTION"), 0) << h.message();
  ASSERT_EQ(h.run("SELECT id, v FROM gu ORDER BY id USING C1"), 0) << h.message();
  ASSERT_EQ(h.run("FETCH USING C1", {}, 2), 0) << h.message();
  ASSERT_EQ(h.run("FETCH USING C1", {}, 2), 0) << h.message();
  EXPECT_EQ(h.values, (std::vector<std::string>{"2", "b"}));
  EXPECT_EQ(h.run("UPDATE gu SET v = 'changed' WHERE CURRENT OF C1"), 0) << h.message();
  EXPECT_EQ(h.run("COMMIT"), 0) << h.message();
  ASSERT_EQ(h.connect(node(2, ";INITSTMT={SET SESSION wsrep_sync_wait=1}")), 0) << h.message();
  ASSERT_EQ(h.run("SELECT id, v FROM gu ORDER BY id USING C2"), 0) << h.message();
  EXPECT_EQ(h.rows("C2", 2), (std::vector<std::string>{"1|a", "2|changed", "3|c"}));
}

// The node under a host is killed.  This driver reads a whole result set
// into its cache at SELECT, so a cursor already open reads its rows to the
// end, while a SELECT that the server is still answering fails with the
// lost connection.  After the host's next CONNECT, through its failover
// list with the dead node first, a FETCH on the old cursor says the cursor
// is not open, and the rows are read again on a node that is alive.  Runs
// last: the node stays down.
TEST_F(Galera, ZZ_ANodeKilledUnderACursorAndTheFailoverList) {
  ASSERT_EQ(h.connect(node(2)), 0) << h.message();
  ASSERT_EQ(h.run("CREATE OR REPLACE TABLE gk (id INT PRIMARY KEY, pad VARCHAR(100))"), 0) << h.message();
  ASSERT_EQ(h.run("INSERT INTO gk SELECT seq, REPEAT('x', 100) FROM seq_1_to_3000"), 0) << h.message();
  ASSERT_EQ(h.run("SELECT id FROM gk ORDER BY id USING C1"), 0) << h.message();
  const std::vector<std::string> first = h.rows("C1", 1, 100);
  ASSERT_EQ(first.size(), 100u) << h.last.says;

  // A SELECT that takes the server about six seconds, and the kill one
  // second into it.
  std::thread killer([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(control("galera.sh", "kill 2"), 0);
  });
  const auto started = std::chrono::steady_clock::now();
  const outcome slow = h.attempt("SELECT id, SLEEP(0.002) FROM gk USING C2");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  killer.join();
  EXPECT_EQ(slow.result, -1);
  EXPECT_TRUE(starts(slow.says, "08S01: ")) << slow.says;
  EXPECT_TRUE(has(slow.says, "(#2013)") || has(slow.says, "(#2006)")) << slow.says;
  EXPECT_LT(seconds, 4.0) << "the SELECT ended with the server, not after it";
  std::printf("galera: a SELECT on a node killed under it: %.1f s, %s\n", seconds, slow.says.c_str());

  // The rows the driver holds arrive, every one, and then the end.
  const std::vector<std::string> rest = h.rows("C1");
  EXPECT_EQ(h.last.result, 100) << h.last.says;
  ASSERT_EQ(rest.size(), 2900u);
  for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], std::to_string(101 + i));

  ASSERT_EQ(h.connect(failover(2)), 0) << h.message();
  for (const char* command : {"FETCH USING C1", "FETCH NAMES USING C1", "FETCH USING C2"}) {
    SCOPED_TRACE(command);
    const outcome lost = h.attempt(command, {}, 1);
    EXPECT_EQ(lost.result, -1);
    EXPECT_EQ(lost.says, std::string("[ZOLT]: Cursor ") + (has(command, "C2") ? "C2" : "C1") + " is not open");
  }
  EXPECT_NE(h.value("SELECT @@port"), port.at(1)) << "the list went past the dead node";
  ASSERT_EQ(h.run("SELECT id FROM gk ORDER BY id USING C1"), 0) << h.message();
  const std::vector<std::string> again = h.rows("C1");
  EXPECT_EQ(h.last.result, 100) << h.last.says;
  ASSERT_EQ(again.size(), 3000u);
  EXPECT_EQ(again.front(), "1");
  EXPECT_EQ(again.back(), "3000");
}

}  // namespace
}  // namespace clusters

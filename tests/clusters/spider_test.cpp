// A table sharded over two MariaDB servers by a Spider head, used as a
// host uses it through the head: rows land on their shards, cursors move
// in every direction over both, positioned statements reach the right
// shard, and a shard that dies before COMMIT leaves the other committed.
// The cases run in this order; the last leaves a shard dead.
#include <cstdio>

#include "clusters/host.h"

namespace clusters {
namespace {

class Spider : public ::testing::Test {
 protected:
  void SetUp() override {
    port = ports("ZOLTSQL_SPIDER_PORTS");
    if (port.size() != 3) GTEST_SKIP() << "no Spider head and shards (ZOLTSQL_SPIDER_PORTS)";
  }
  // 1 the head, 2 and 3 the shards.
  std::string server(int n) const {
    return "Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + port.at(size_t(n - 1)) +
           ";Database=zdb;UID=zuser;PWD=zpw;CONN_TIMEOUT=5;READ_TIMEOUT=20;WRITE_TIMEOUT=20";
  }
  // The ids a shard holds, in order, read on the shard itself (the host's
  // one connection moves there).
  std::vector<std::string> ids_on(int n) {
    EXPECT_EQ(h.connect(server(n)), 0) << h.message();
    EXPECT_EQ(h.run("SELECT id FROM acct ORDER BY id USING S"), 0) << h.message();
    return h.rows("S");
  }

  std::vector<std::string> port;
  host h;
};

TEST_F(Spider, RowsLandOnTheirShards) {
  ASSERT_EQ(h.connect(server(1)), 0) << h.message();
  ASSERT_EQ(h.run("DELETE FROM acct"), 0) << h.message();
  ASSERT_EQ(h.run("INSERT INTO acct VALUES (1, 'ann', 10), (2, 'bob', 20), (3, 'cid', 30), (1001, 'dan', 40), "
                  "(1002, 'eve', 50), (1003, 'fay', 60)"),
            0)
      << h.message();
  EXPECT_EQ(h.value("SELECT SUM(bal) FROM acct"), "210");
  EXPECT_EQ(ids_on(2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ids_on(3), (std::vector<std::string>{"1001", "1002", "1003"}));
}

// Each direction over the rows of both shards, on a scrollable cursor of
// the head; one row per FETCH, in the order of the SELECT.
TEST_F(Spider, EveryFetchDirectionOverBothShards) {
  struct move {
    const char* fetch;
    int result;
    const char* row;  // the id arrived at, null: none
  };
  const move moves[] = {
      {"FETCH LAST", 0, "1003"},        {"FETCH PRIOR", 0, "1002"},         {"FETCH FIRST", 0, "1"},
      {"FETCH RELATIVE 3", 0, "1001"},  {"FETCH RELATIVE -1", 0, "3"},      {"FETCH ABSOLUTE 5", 0, "1002"},
      {"FETCH ABSOLUTE -1", 0, "1003"}, {"FETCH RELATIVE 1", 100, nullptr},
  };
  ASSERT_EQ(h.connect(server(1)), 0) << h.message();
  ASSERT_EQ(h.run("SELECT OPTIONS (SCROLL=KEYSET) id, owner FROM acct ORDER BY id USING C1"), 0) << h.message();
  for (const move& m : moves) {
    SCOPED_TRACE(m.fetch);
    const outcome o = h.attempt(std::string(m.fetch) + " USING C1", {}, 2);
    EXPECT_EQ(o.result, m.result) << o.says;
    if (m.row != nullptr) {
      EXPECT_EQ(o.values.at(0), m.row);
    }
  }
  // A forward cursor reads both shards' rows in order.
  ASSERT_EQ(h.run("SELECT OPTIONS (LOCK=READONLY) id FROM acct ORDER BY id USING C2"), 0) << h.message();
  EXPECT_EQ(h.rows("C2"), (std::vector<std::string>{"1", "2", "3", "1001", "1002", "1003"}));
}

// UPDATE and DELETE WHERE CURRENT OF through the head: the driver makes
// them statements by the key, which Spider sends to the row's shard.
TEST_F(Spider, PositionedStatementsReachTheRowsShard) {
  ASSERT_EQ(h.connect(server(1)), 0) << h.message();
  ASSERT_EQ(h.run("START TRANSACTION"), 0) << h.message();
  ASSERT_EQ(h.run("SELECT id, owner, bal FROM acct ORDER BY id USING C1"), 0) << h.message();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(h.run("FETCH USING C1", {}, 3), 0) << h.message();
  EXPECT_EQ(h.values, (std::vector<std::string>{"1001", "dan", "40"}));
  EXPECT_EQ(h.run("UPDATE acct SET bal = 41 WHERE CURRENT OF C1"), 0) << h.message();
  ASSERT_EQ(h.run("FETCH USING C1", {}, 3), 0) << h.message();
  EXPECT_EQ(h.run("DELETE FROM acct WHERE CURRENT OF C1"), 0) << h.message();
  ASSERT_EQ(h.run("COMMIT"), 0) << h.message();
  EXPECT_EQ(ids_on(3), (std::vector<std::string>{"1001", "1003"}));
  EXPECT_EQ(h.value("SELECT bal FROM acct WHERE id = 1001"), "41");
  EXPECT_EQ(ids_on(2), (std::vector<std::string>{"1", "2", "3"}));
}

// A transaction that changed rows on both shards, one shard killed before
// COMMIT: COMMIT fails, yet the other shard has committed its part.  The
// engine commits shard by shard (no two-phase commit here): the half
// commit is its hazard, and the host learns of it only from the -1.
TEST_F(Spider, ZZ_AShardKilledBeforeCommitLeavesTheOtherCommitted) {
  ASSERT_EQ(h.connect(server(1)), 0) << h.message();
  ASSERT_EQ(h.run("START TRANSACTION"), 0) << h.message();
  ASSERT_EQ(h.run("UPDATE acct SET bal = bal + 1000"), 0) << h.message();
  ASSERT_EQ(control("spider.sh", "kill 3"), 0);
  const outcome o = h.attempt("COMMIT");
  EXPECT_EQ(o.result, -1);
  EXPECT_TRUE(has(o.says, "(#12701)")) << o.says;
  std::printf("spider: COMMIT with a shard killed: %s\n", o.says.c_str());
  ASSERT_EQ(h.connect(server(2)), 0) << h.message();
  EXPECT_EQ(h.value("SELECT SUM(bal) FROM acct"), "3060") << "the live shard committed: 10+20+30 and 3 x 1000";
}

}  // namespace
}  // namespace clusters

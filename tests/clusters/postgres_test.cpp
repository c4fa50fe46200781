// PostgreSQL with a hot standby streaming from the primary and pgpool-II in
// front of both, used as a host uses them: reads on the standby, a write
// there, a server-side read-only cursor on it and its connection ending
// mid-way, pgpool when a backend dies, and the standby promoted under a
// host whose connection string lists both servers.  The cases run in this
// order: each leaves the servers as the next expects them.
#include <chrono>
#include <cstdio>

#include "clusters/host.h"

namespace clusters {
namespace {

class Postgres : public ::testing::Test {
 protected:
  void SetUp() override {
    port = ports("ZOLTSQL_PG_PORTS");
    if (port.size() != 3) GTEST_SKIP() << "no PostgreSQL cluster (ZOLTSQL_PG_PORTS)";
  }
  // The connection string of one server: 0 the primary, 1 the standby, 2
  // pgpool; extra settings appended.
  std::string server(int which, const std::string& extra = "") const {
    return "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=" + port.at(size_t(which)) +
           ";Database=zdb;UID=zuser;PWD=zpw" + extra;
  }
  static int ctl(const std::string& arguments) { return control("postgres.sh", arguments); }

  std::vector<std::string> port;
  host h;
};

TEST_F(Postgres, AWriteOnThePrimaryIsReadOnTheStandby) {
  ASSERT_EQ(h.connect(server(0)), 0) << h.message();
  ASSERT_LE(h.run("DROP TABLE IF EXISTS pr"), 1) << h.message();  // 1: the notice that it did not exist
  ASSERT_EQ(h.run("CREATE TABLE pr (id INTEGER PRIMARY KEY, v VARCHAR(20))"), 0) << h.message();
  ASSERT_EQ(h.run("INSERT INTO pr SELECT g, 'row ' || g FROM generate_series(1, 1000) g"), 0) << h.message();
  ASSERT_EQ(h.connect(server(1)), 0) << h.message();
  EXPECT_EQ(h.value("SELECT pg_is_in_recovery()"), "1");
  // Streaming is asynchronous: the standby has the rows soon, not at once.
  EXPECT_TRUE(within(10, [&] { return h.value("SELECT COUNT(*) FROM pr") == "1000"; }));
  EXPECT_EQ(h.value("SELECT v FROM pr WHERE id = 7"), "row 7");
}

TEST_F(Postgres, AWriteOnTheStandbyGets25006) {
  ASSERT_EQ(h.connect(server(1)), 0) << h.message();
  const outcome o = h.attempt("INSERT INTO pr VALUES (2000, 'no')");
  EXPECT_EQ(o.result, -1);
  EXPECT_TRUE(starts(o.says, "25006: ")) << o.says;
  EXPECT_TRUE(has(o.says, "read-only transaction")) << o.says;
  // The connection goes on.
  EXPECT_EQ(h.value("SELECT COUNT(*) FROM pr"), "1000");
}

// A server-side cursor (UseDeclareFetch=1, Fetch=100) on the standby, read
// with and without LOCK=READONLY (the library reads 64 rows a call): the
// same rows.  When the connection ends mid-way, each hands out every row
// the driver delivered, in order, then the failure: 200 for the plain
// cursor (two blocks of the driver's); the read-only one gets more than its
// three blocks of 64, since the driver delivers the rows of its fourth it
// still holds, marked in the row status though it counts none of them.
TEST_F(Postgres, AReadOnlyCursorOnTheStandby) {
  struct cursor_case {
    const char* what;
    const char* options;
    size_t least, most;  // rows handed out before the failure
  };
  const cursor_case cases[] = {{"plain", "", 200, 200}, {"LOCK=READONLY", "OPTIONS (LOCK=READONLY) ", 193, 256}};
  std::vector<std::vector<std::string>> whole;
  for (const cursor_case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(h.connect(server(1, ";UseDeclareFetch=1;Fetch=100")), 0) << h.message();
    ASSERT_EQ(h.run(std::string("SELECT ") + k.options + "id, v FROM pr ORDER BY id USING C1"), 0) << h.message();
    whole.push_back(h.rows("C1", 2));
    EXPECT_EQ(h.last.result, 100) << h.last.says;
    ASSERT_EQ(whole.back().size(), 1000u);
    EXPECT_EQ(whole.back()[999], "1000|row 1000");

    const std::string backend = h.value("SELECT pg_backend_pid()");
    ASSERT_EQ(h.run(std::string("SELECT ") + k.options + "id FROM pr ORDER BY id USING C2"), 0) << h.message();
    const std::vector<std::string> first = h.rows("C2", 1, 150);
    ASSERT_EQ(first.size(), 150u) << h.last.says;
    ASSERT_EQ(ctl("sql standby 'SELECT pg_terminate_backend(" + backend + ")' >/dev/null"), 0);
    const std::vector<std::string> rest = h.rows("C2");
    EXPECT_EQ(h.last.result, -1);
    EXPECT_FALSE(h.last.says.empty());
    EXPECT_GE(first.size() + rest.size(), k.least) << h.last.says;
    EXPECT_LE(first.size() + rest.size(), k.most) << h.last.says;
    for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], std::to_string(151 + i));
    std::printf("postgres: %s cursor, its connection ended: %zu rows, then %d %s\n", k.what, first.size() + rest.size(),
                h.last.result, h.last.says.c_str());
  }
  EXPECT_EQ(whole[0], whole[1]);
}

// A positioned UPDATE on a server-side cursor: psqlODBC names the server's
// cursor as the library's, and the server's cursor stands on the last row
// of the driver's block (Fetch=10), not on the host's row: the UPDATE
// changes row 10 while the host is on row 2.  The driver's hazard; a host
// that updates WHERE CURRENT OF keeps Fetch=1 or client-side cursors.
TEST_F(Postgres, APositionedUpdateOnAServerSideCursorHitsTheBlocksLastRow) {
  struct block_case {
    const char* fetch;
    const char* changed;  // the id the UPDATE changes while the host is on row 2
  };
  const block_case cases[] = {{"10", "10"}, {"1", "2"}};
  for (const block_case& k : cases) {
    SCOPED_TRACE(std::string("Fetch=") + k.fetch);
    ASSERT_EQ(h.connect(server(0, std::string(";UseDeclareFetch=1;Fetch=") + k.fetch)), 0) << h.message();
    ASSERT_LE(h.run("DROP TABLE IF EXISTS pc"), 1) << h.message();
    ASSERT_EQ(h.run("CREATE TABLE pc (id INTEGER PRIMARY KEY, v VARCHAR(10))"), 0) << h.message();
    ASSERT_EQ(h.run("INSERT INTO pc SELECT g, 'r' || g FROM generate_series(1, 50) g"), 0) << h.message();
    ASSERT_EQ(h.run("BEGIN"), 0) << h.message();
    // A lower-case name: the server folds the unquoted name of WHERE
    // CURRENT OF, and psqlODBC declares the cursor under the name quoted.
    ASSERT_EQ(h.run("SELECT id, v FROM pc ORDER BY id USING c1"), 0) << h.message();
    ASSERT_EQ(h.run("FETCH USING c1", {}, 2), 0) << h.message();
    ASSERT_EQ(h.run("FETCH USING c1", {}, 2), 0) << h.message();
    EXPECT_EQ(h.values, (std::vector<std::string>{"2", "r2"}));
    ASSERT_EQ(h.run("UPDATE pc SET v = 'changed' WHERE CURRENT OF c1"), 0) << h.message();
    ASSERT_EQ(h.run("COMMIT"), 0) << h.message();
    EXPECT_EQ(h.value("SELECT string_agg(id::text, ',') FROM pc WHERE v = 'changed'"), k.changed);
  }
}

// pgpool balances reads over both servers.  When the standby dies, pgpool
// fails over to the primary alone, and a session it held meets one of two
// fates, pgpool's choice: mostly its next statement fails (XX000 when pgpool
// still says why, 08S01 when the connection just closes) and the session is
// gone; sometimes pgpool keeps it ("Do not restart children because we are
// switching over node id 1 ... in streaming replication mode") and it goes
// on against the primary.  Either way no write is lost or doubled, and the
// next CONNECT works through pgpool again.
TEST_F(Postgres, PgpoolWhenABackendDies) {
  ASSERT_EQ(h.connect(server(2)), 0) << h.message();
  EXPECT_EQ(h.value("SELECT COUNT(*) FROM pr"), "1000");
  ASSERT_LE(h.run("DROP TABLE IF EXISTS pw"), 1) << h.message();
  ASSERT_EQ(h.run("CREATE TABLE pw (id INTEGER)"), 0) << h.message();
  ASSERT_EQ(ctl("nodes"), 0);  // both up, as pgpool sees them
  ASSERT_EQ(ctl("kill standby"), 0);
  int written = 0;
  const outcome o = h.attempt("INSERT INTO pw VALUES (1)");
  if (o.result == 0) {
    ++written;
    std::printf("postgres: pgpool after a backend died: the session goes on\n");
    EXPECT_EQ(h.attempt("INSERT INTO pw VALUES (2)").result, 0);
    ++written;
  } else {
    std::printf("postgres: pgpool after a backend died: %s\n", o.says.c_str());
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(starts(o.says, "XX000: ") || starts(o.says, "08S01: ")) << o.says;
    EXPECT_EQ(h.attempt("SELECT 1 USING C1").result, -1) << "the session is gone";
  }
  // pgpool has detached the dead standby within its health check (1 s).
  EXPECT_TRUE(within(10, [] { return ctl("node_is 1 down") == 0; }));
  ASSERT_TRUE(within(15, [&] { return h.connect(server(2)) == 0; })) << h.message();
  EXPECT_EQ(h.run("INSERT INTO pw VALUES (3)"), 0) << h.message();
  EXPECT_EQ(h.value("SELECT COUNT(*) FROM pw"), std::to_string(written + 1));
  ASSERT_EQ(ctl("start standby"), 0);
}

// The standby promoted while a host is connected to the primary through a
// connection string that lists both servers and asks for one that takes
// writes: the old connection fails, and the host's next CONNECT reaches the
// new primary.  The old primary, started again, takes writes too: nothing
// in either server stops a split brain.
TEST_F(Postgres, PromotionUnderAHostWithAHostList) {
  const std::string listed =
      "Driver={PostgreSQL Unicode};Database=zdb;UID=zuser;PWD=zpw;pqopt={host=127.0.0.1,127.0.0.1 port=" + port[0] +
      "," + port[1] + " target_session_attrs=read-write connect_timeout=5}";
  ASSERT_TRUE(within(15, [&] { return h.connect(server(1)) == 0 && h.value("SELECT COUNT(*) FROM pr") == "1000"; }))
      << "the standby is back and streaming";
  ASSERT_EQ(h.connect(listed), 0) << h.message();
  EXPECT_EQ(h.value("SELECT inet_server_port()"), port[0]);
  ASSERT_EQ(h.run("INSERT INTO pr VALUES (1001, 'before')"), 0) << h.message();

  ASSERT_EQ(ctl("stop primary"), 0);
  ASSERT_EQ(ctl("promote"), 0);
  const auto promoted = std::chrono::steady_clock::now();
  const outcome o = h.attempt("INSERT INTO pr VALUES (1002, 'lost')");
  EXPECT_EQ(o.result, -1);
  EXPECT_FALSE(o.says.empty());
  ASSERT_EQ(h.connect(listed), 0) << h.message();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - promoted).count();
  std::printf("postgres: the host's CONNECT reached the promoted standby %.0f ms after promotion (%s)\n", ms,
              o.says.c_str());
  EXPECT_EQ(h.value("SELECT inet_server_port()"), port[1]);
  EXPECT_EQ(h.run("INSERT INTO pr VALUES (1002, 'after')"), 0) << h.message();
  EXPECT_EQ(h.value("SELECT COUNT(*) FROM pr WHERE id > 1000"), "2");

  // The split brain: the old primary knows nothing of the promotion.
  ASSERT_EQ(ctl("start primary"), 0);
  ASSERT_EQ(h.connect(server(0)), 0) << h.message();
  EXPECT_EQ(h.run("INSERT INTO pr VALUES (1003, 'split')"), 0) << h.message();
  EXPECT_EQ(h.value("SELECT pg_is_in_recovery()"), "0");
  ASSERT_EQ(h.connect(server(1)), 0) << h.message();
  EXPECT_EQ(h.value("SELECT COUNT(*) FROM pr WHERE id = 1003"), "0") << "two primaries, two histories";
}

}  // namespace
}  // namespace clusters

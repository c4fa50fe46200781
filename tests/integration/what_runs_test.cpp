// What runs is what was written, on each real data source: values given as
// :'1' come back byte for byte whatever they hold, in every mode the server
// reads backslashes in; DDL whose words look like a cursor clause does what
// it says; colons in times and addresses are no markers.
#include "integration/data_source.h"

namespace integ {
namespace {

class WhatRuns : public on_source {
 protected:
  std::string name() const { return src().name(); }

  // The text of column B of row id of H, read into a character variable.
  std::string read_back(int id) {
    hv::bytes out = hv::large_char("", 12000);
    EXPECT_EQ(run("SELECT B FROM H WHERE ID = " + std::to_string(id) + " USING RB"), 0) << message();
    EXPECT_EQ(fetch("FETCH NEXT USING RB", {&out}), 0) << message();
    run("CLOSE RB");
    return hv::read_large_char(out.data()).value_or("<null>");
  }

  // The count, read through table_cursor or the cursor named.
  long count_with(const std::string& select_count, const std::string& value, const std::string& cursor = "") {
    hv::bytes v = hv::large_char(value);
    hv::bytes n = hv::integer(-1);
    const std::string clause = cursor.empty() ? "" : " USING " + cursor;
    EXPECT_EQ(run_in(select_count + clause, {&v}), 0) << message();
    EXPECT_EQ(fetch("FETCH NEXT" + clause, {&n}), 0) << message();
    if (!cursor.empty()) run("CLOSE " + cursor);
    return hv::read_integer(n.data());
  }

  // Each hostile text inserted through :'1' and read back unchanged; then
  // an injection attempt in a WHERE matches no row.
  void round_trip(const std::string& mode) {
    SCOPED_TRACE(mode);
    const std::string ab = [] {
      std::string s;
      for (int i = 0; i < 5000; ++i) s += "ab";
      return s;
    }();
    const std::vector<std::string> hostile = {
        "it's",
        "''",
        "\\",
        "\\'",
        "\\\\'",
        "a\\' OR 1=1 -- ",
        "\\' OR 1=1 -- ",
        "x\\",
        "\\n\\t\\0\\Z\\%\\_",
        std::string("ctl\x01\x02\x07\x08\t\n\r\x1b\x1f end"),
        "\xc3\xa9\\\xe2\x82\xac\\'\xf0\x9f\x98\x80\\",
        "$$ dollar $tag$ ",
        "-- not a comment",
        "/* not a comment */",
        "/* open",
        "# hash",
        ":1 :'1' :\"1\" 12:30",
        "`back`\"double\"[bracket]",
        ab,
    };
    exec_all({"DELETE FROM H"});
    for (size_t i = 0; i < hostile.size(); ++i) {
      SCOPED_TRACE("value " + std::to_string(i));
      hv::bytes v = hv::large_char(hostile[i]);
      ASSERT_EQ(run_in("INSERT INTO H (ID, B) VALUES (" + std::to_string(i) + ", :'1')", {&v}), 0) << message();
      if (hostile[i].size() < 12000) {
        EXPECT_EQ(read_back(int(i)), hostile[i]);
      }
      EXPECT_EQ(count_with("SELECT COUNT(*) FROM H WHERE B = :'1'", hostile[i]), 1);
      // A cursor clause after the literal, wherever the server's mode has
      // the literal end.
      EXPECT_EQ(count_with("SELECT COUNT(*) FROM H WHERE B = :'1'", hostile[i], "CW"), 1);
    }
    // The long one, against a text the server builds itself.
    EXPECT_EQ(count("SELECT COUNT(*) FROM H WHERE B = " + src().repeated_ab(10000)), 1);
    for (const char* attempt : {"x' OR '1'='1", "x\\' OR 1=1 -- ", "x\\\\' OR 1=1 #"})
      EXPECT_EQ(count_with("SELECT COUNT(*) FROM H WHERE B = :'1'", attempt), 0) << attempt;
    hv::bytes none = hv::small_char_null(5);
    ASSERT_EQ(run_in("INSERT INTO H (ID, B) VALUES (999, :'1')", {&none}), 0) << message();
    EXPECT_EQ(count("SELECT COUNT(*) FROM H WHERE ID = 999 AND B IS NULL"), 1);
  }
};

TEST_P(WhatRuns, HostileTextsComeBackByteForByte) {
  exec_all({"CREATE TABLE H (ID INTEGER, B " + src().type_name("TEXT") + ")"});
  round_trip("as connected");
  if (name() == "mariadb") {
    exec_all({"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"});
    round_trip("NO_BACKSLASH_ESCAPES");
    exec_all({"SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')"});
    round_trip("backslash escapes again");
  }
  if (name() == "postgres") {
    exec_all({"SET standard_conforming_strings = off"});
    round_trip("standard_conforming_strings off");
    exec_all({"SET standard_conforming_strings = on"});
  }
}

// A quoted name from a variable names the table it holds, quotes and all.
TEST_P(WhatRuns, QuotedNamesFromVariables) {
  hv::bytes t = hv::small_char("My \"odd\" `table`");
  ASSERT_EQ(run_in("CREATE TABLE :\"1\" (ID INTEGER)", {&t}), 0) << message();
  ASSERT_EQ(run_in("INSERT INTO :\"1\" VALUES (7)", {&t}), 0) << message();
  hv::bytes n = hv::integer(-1);
  ASSERT_EQ(run_in("SELECT ID FROM :\"1\" USING QN", {&t}), 0) << message();
  EXPECT_EQ(fetch("FETCH NEXT USING QN", {&n}), 0) << message();
  EXPECT_EQ(hv::read_integer(n.data()), 7);
  run("CLOSE QN");
  ASSERT_EQ(run_in("DROP TABLE :\"1\"", {&t}), 0) << message();
}

// Times, intervals and addresses keep their colons whatever variables are
// given; a marker of no variable stays.
TEST_P(WhatRuns, ColonsInValuesAreNoMarkers) {
  exec_all({"CREATE TABLE TS (ID INTEGER, V VARCHAR(40))"});
  hv::bytes forty_two = hv::integer(42);
  ASSERT_EQ(run_in("INSERT INTO TS VALUES (:1, '10:01:02')", {&forty_two}), 0) << message();
  ASSERT_EQ(run_in("INSERT INTO TS VALUES (2, '2024-05-01 10:00:00')", {&forty_two}), 0) << message();
  ASSERT_EQ(run_in("INSERT INTO TS VALUES (3, 'http://h:8080/x')", {&forty_two}), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM TS WHERE ID = 42 AND V = '10:01:02'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TS WHERE ID = 2 AND V = '2024-05-01 10:00:00'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM TS WHERE ID = 3 AND V = 'http://h:8080/x'"), 1);
  if (name() == "postgres") {
    exec_all({"CREATE TABLE IV (I interval, A inet)", "INSERT INTO IV VALUES ('1 day 02:03:04', '::1')"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM IV WHERE I = interval '1 day 2 hours 3 minutes 4 seconds'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM IV WHERE A = '::1'::inet"), 1);
    EXPECT_EQ(count("SELECT (ARRAY[5,6,7])[2:3] = ARRAY[6,7]::int[] AS n"), 1);
  }
}

// DDL and DML whose words look like a cursor clause do what they say.
TEST_P(WhatRuns, StatementsWithUsingAndOfDoWhatTheySay) {
  if (name() == "postgres") {
    exec_all({"CREATE TABLE J (ID INTEGER, JS jsonb)", "CREATE INDEX JI ON J USING gin (JS)"});
    hv::bytes method = hv::large_char("", 20);
    ASSERT_EQ(run("SELECT am.amname FROM pg_class c JOIN pg_am am ON c.relam = am.oid WHERE c.oid = 'ji'::regclass "
                  "USING AM"),
              0)
        << message();
    ASSERT_EQ(fetch("FETCH NEXT USING AM", {&method}), 0) << message();
    EXPECT_EQ(hv::read_large_char(method.data()), "gin");
    exec_all({"CREATE TABLE O (ID INTEGER)", "CREATE TABLE C (ID INTEGER)", "INSERT INTO O VALUES (1)",
              "INSERT INTO O VALUES (2)", "INSERT INTO C VALUES (2)", "DELETE FROM O USING C WHERE O.ID = C.ID",
              "ALTER TABLE C ALTER ID TYPE bigint USING ID::bigint"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM O"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM O WHERE ID = 1"), 1);
    // COPY through the client is refused before it is sent.
    EXPECT_EQ(run("COPY O FROM STDIN"), -1);
    EXPECT_EQ(message(), "[ZOLT]: COPY STDIN/STDOUT hangs; use \\copy or a server file");
    EXPECT_EQ(count("SELECT COUNT(*) FROM O"), 1);
  }
  if (name() == "mariadb") {
    exec_all({"CREATE TABLE M (A INTEGER) ENGINE=MEMORY", "CREATE INDEX MI ON M (A) USING BTREE"});
    hv::bytes type = hv::large_char("", 20);
    ASSERT_EQ(run("SELECT INDEX_TYPE FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                  "TABLE_NAME = 'M' AND INDEX_NAME = 'MI' USING IT"),
              0)
        << message();
    ASSERT_EQ(fetch("FETCH NEXT USING IT", {&type}), 0) << message();
    EXPECT_EQ(hv::read_large_char(type.data()), "BTREE");
    exec_all({"CREATE TABLE N (A INTEGER)", "INSERT INTO N VALUES (1) # of course",
              "DELETE FROM N /* one of many */ WHERE A = 2"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM N"), 1);
  }
  if (name() == "sqlite") {
    exec_all({"CREATE TABLE T (A INTEGER, B INTEGER)", "CREATE TABLE LOG (N INTEGER)", "INSERT INTO T VALUES (1, 1)",
              "CREATE TRIGGER TRG AFTER UPDATE OF A ON T BEGIN INSERT INTO LOG VALUES (1); END",
              "CREATE VIEW V AS SELECT A FROM T",
              "CREATE TRIGGER TV INSTEAD OF INSERT ON V BEGIN INSERT INTO T VALUES (NEW.A, 0); END",
              "UPDATE T SET B = 2"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOG"), 0) << "the trigger fires on A only";
    exec_all({"UPDATE T SET A = 2", "INSERT INTO V VALUES (5)"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM LOG"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE A = 5"), 1);
  }
  // On every source: a comment holding OF is no clause.
  exec_all({"CREATE TABLE D (N INTEGER)", "INSERT INTO D VALUES (1)", "INSERT INTO D VALUES (2)",
            "DELETE FROM D /* one of many */ WHERE N = 2"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM D"), 1);
}

// A row lock's OF names the tables to lock: the SELECT reaches the server
// with it, and a cursor clause after it still names the cursor.
TEST_P(WhatRuns, RowLocksNameTheirTables) {
  if (name() == "sqlite") GTEST_SKIP() << "SQLite has no row locks";
  exec_all({"CREATE TABLE RL (ID INTEGER, V INTEGER)", "CREATE TABLE RK (ID INTEGER)", "INSERT INTO RL VALUES (1, 10)",
            "INSERT INTO RK VALUES (1)"});
  const std::string join = "SELECT V FROM RL, RK WHERE RL.ID = RK.ID ";
  if (name() == "postgres") {
    for (const char* lock : {"FOR UPDATE OF RL", "FOR NO KEY UPDATE OF RL", "for share of rl, rk nowait",
                             "FOR KEY SHARE OF RK", "FOR UPDATE OF RL FOR SHARE OF RK"}) {
      SCOPED_TRACE(lock);
      hv::bytes v = hv::integer(-1);
      ASSERT_EQ(run(join + lock + " USING LK"), 0) << message();
      EXPECT_EQ(fetch("FETCH NEXT USING LK", {&v}), 0) << message();
      EXPECT_EQ(hv::read_integer(v.data()), 10);
      run("CLOSE LK");
    }
    // Without a clause the SELECT opens table_cursor, OF RL and all.
    run("CLOSE table_cursor");
    hv::bytes v = hv::integer(-1);
    ASSERT_EQ(run("SELECT V FROM RL FOR UPDATE OF RL"), 0) << message();
    EXPECT_EQ(fetch("FETCH NEXT", {&v}), 0) << message();
    EXPECT_EQ(hv::read_integer(v.data()), 10);
    run("CLOSE table_cursor");
    // A table the lock names that the query lacks: the server says so.
    EXPECT_EQ(run("SELECT V FROM RL FOR UPDATE OF RK USING LK"), -1);
    EXPECT_NE(message().find("\"rk\""), std::string::npos);
    EXPECT_GE(run("ROLLBACK"), 0) << message();
  }
  if (name() == "mariadb") {
    // The server reads the OF itself: it locks those tables where the
    // server has the form, and otherwise names it in its syntax error.
    for (const char* lock : {"FOR UPDATE OF RL", "FOR SHARE OF RL"}) {
      SCOPED_TRACE(lock);
      hv::bytes v = hv::integer(-1);
      const int r = run(join + lock + " USING LK");
      if (r == 0) {
        EXPECT_EQ(fetch("FETCH NEXT USING LK", {&v}), 0) << message();
        EXPECT_EQ(hv::read_integer(v.data()), 10);
      } else {
        EXPECT_EQ(r, -1);
        const std::string m = message();
        EXPECT_NE(m.find("OF RL"), std::string::npos) << m;
        EXPECT_EQ(m.find("USING"), std::string::npos) << m;
      }
      run("CLOSE LK");
    }
    hv::bytes v = hv::integer(-1);
    ASSERT_EQ(run(join + "FOR UPDATE USING LK"), 0) << message();
    EXPECT_EQ(fetch("FETCH NEXT USING LK", {&v}), 0) << message();
    EXPECT_EQ(hv::read_integer(v.data()), 10);
    run("CLOSE LK");
  }
}

INTEG_ON_EVERY_SOURCE(WhatRuns);

}  // namespace
}  // namespace integ

// What two psqlODBC settings do to what a host sees, measured on the real
// server: the size the driver describes a text column with, which sets the
// column buffer and so where a long text is cut (MaxLongVarcharSize,
// TextAsLongVarchar); and what becomes of a transaction when one of its
// statements fails (the rollback level after Protocol's dash).
#include <string>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

class PostgresSettings : public on_source {
 protected:
  void SetUp() override {
    if (std::string(src().name()) != "postgres") {
      skipped_ = true;
      GTEST_SKIP() << "psqlODBC's settings";
    }
    on_source::SetUp();
  }
  // Connects again with the connection string and prepares the session.
  void reconnect(const std::string& string) {
    zoltsqlc();
    ASSERT_EQ(run("CONNECT STRING=" + string), 0) << message();
    prepare_session();
  }
};

std::string digits(size_t n) {
  std::string s;
  while (s.size() < n) s += "0123456789";
  s.resize(n);
  return s;
}

// A text column of 100,000 characters (and one of 20,000), and a
// VARCHAR(100000) one, fetched into a large character variable of 65,535
// characters.  The library sizes a character column's buffer at 4 bytes per
// character of the size the driver describes, plus its terminator, at most
// 65,535 bytes; the driver fills it and reports the cut (01004, the whole
// length as the indicator).  Without MaxLongVarcharSize psqlODBC describes
// text as LONGVARCHAR(8190), a buffer of 4 x 8190 + 1 = 32,761 bytes.  A
// value cut there is read again: whatever the setting, 65,535 bytes of the
// 100,000 arrive (result 1, 01004: longer than a variable holds) and the
// 20,000 arrive whole.
TEST_P(PostgresSettings, WhereALongTextIsCut) {
  exec_all({"CREATE TABLE LONGTEXT (ID INTEGER, T TEXT, V VARCHAR(100000))",
            "INSERT INTO LONGTEXT VALUES (1, repeat('0123456789', 10000), repeat('0123456789', 10000))",
            "INSERT INTO LONGTEXT VALUES (2, repeat('0123456789', 2000), '')"});
  const struct {
    std::string setting;  // added to a connection string without a DSN
    std::string text_type;
    size_t text_arrives;  // characters of the 100,000
    bool short_whole;     // the 20,000 arrive whole
  } cases[] = {
      {"", "LONGVARCHAR(8190)", 65535, true},
      {";MaxLongVarcharSize=65536", "LONGVARCHAR(65536)", 65535, true},
      {";MaxLongVarcharSize=100000", "LONGVARCHAR(100000)", 65535, true},
      {";MaxLongVarcharSize=1000", "LONGVARCHAR(1000)", 65535, true},
      {";MaxLongVarcharSize=-1", "LONGVARCHAR(0)", 65535, true},  // unknown: the largest buffer
      {";TextAsLongVarchar=0", "VARCHAR(255)", 65535, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("setting \"" + k.setting + "\"");
    reconnect(src().dsnless_string() + k.setting);
    for (const bool text_column : {true, false}) {
      SCOPED_TRACE(text_column ? "TEXT" : "VARCHAR(100000)");
      const std::string column = text_column ? "T" : "V";
      ASSERT_EQ(run("SELECT " + column + " FROM LONGTEXT ORDER BY ID USING C1"), 0) << message();
      hv::bytes type = hv::large_char("", 100), indicator = hv::integer(0), value = hv::large_char("", 65535);
      EXPECT_EQ(fetch("FETCH TYPES USING C1", {&type}), 0) << message();
      // The setting is about text: a VARCHAR(n) is described with its n.
      EXPECT_EQ(hv::read_large_char(type.data()), text_column ? k.text_type : "LONGVARCHAR(100000)");
      EXPECT_EQ(fetch("FETCH USING C1", {&value}), 1);
      EXPECT_EQ(message(), "01004: Fetched item was truncated.: (#-2)");
      EXPECT_EQ(fetch("FETCH INDICATORS USING C1", {&indicator}), 0) << message();
      EXPECT_EQ(hv::read_integer(indicator.data()), 100000);
      const size_t arrives = text_column ? k.text_arrives : 65535;
      EXPECT_TRUE(hv::read_large_char(value.data()) == digits(arrives))
          << hv::read_large_char(value.data()).value_or("<no value>").size() << " characters";
      if (text_column) {
        EXPECT_EQ(fetch("FETCH USING C1", {&value}), k.short_whole ? 0 : 1) << message();
        message();
        EXPECT_EQ(hv::read_large_char(value.data()).value_or("").size(), k.short_whole ? 20000 : k.text_arrives);
      }
      EXPECT_EQ(run("CLOSE C1"), 0);
    }
  }
}

// A statement that fails inside a transaction (BEGIN ... COMMIT), by the
// rollback level after Protocol's dash.  Level 2, the default (and what
// "7.4" alone gives): the driver sets a savepoint before each statement and
// rolls back to it, so only the failed statement is undone and the
// transaction goes on.  Level 1: the driver rolls the whole transaction
// back at once; the statements after it run outside any transaction,
// each committed as it runs, and COMMIT answers 1 with 25P01.  Level 0:
// the driver does nothing, the server keeps the transaction aborted (25P02
// for every statement up to the end), and COMMIT answers 0 while the
// server rolls back.
TEST_P(PostgresSettings, AFailedStatementInsideATransaction) {
  exec_all({"CREATE TABLE TX (ID INTEGER PRIMARY KEY)"});
  const std::vector<std::string> script = {"BEGIN",
                                           "INSERT INTO TX VALUES (1)",
                                           "INSERT INTO TX VALUES (1)",  // fails: the key is taken
                                           "INSERT INTO TX VALUES (2)",
                                           "SELECT ID FROM NO_SUCH_TABLE USING C1",  // fails
                                           "INSERT INTO TX VALUES (3)",
                                           "COMMIT"};
  const struct {
    std::string protocol;  // "": not given
    std::vector<int> results;
    std::vector<std::string> states;  // the SQLSTATE each result leaves ("": none)
    long rows;                        // rows TX holds afterwards
    long kept;                        // their IDs' sum
  } cases[] = {
      {"", {0, 0, -1, 0, -1, 0, 0}, {"", "", "23505", "", "42P01", "", ""}, 3, 6},
      {"7.4", {0, 0, -1, 0, -1, 0, 0}, {"", "", "23505", "", "42P01", "", ""}, 3, 6},
      {"7.4-2", {0, 0, -1, 0, -1, 0, 0}, {"", "", "23505", "", "42P01", "", ""}, 3, 6},
      // iODBC turns the driver's SQL_SUCCESS_WITH_INFO into SQL_SUCCESS and
      // keeps no diagnostic.
      {"7.4-1",
       {0, 0, -1, 0, -1, 0, under_iodbc ? 0 : 1},
       {"", "", "23505", "", "42P01", "", under_iodbc ? "" : "25P01"},
       2,
       5},
      {"7.4-0", {0, 0, -1, -1, -1, -1, 0}, {"", "", "23505", "25P02", "25P02", "25P02", ""}, 0, 0},
  };
  const std::string login = "DSN=" + src().dsn() + ";UID=" + src().user() + ";PWD=" + src().password();
  for (const auto& k : cases) {
    SCOPED_TRACE("Protocol=" + k.protocol);
    reconnect(login + (k.protocol.empty() ? "" : ";Protocol=" + k.protocol));
    exec_all({"DELETE FROM TX"});
    for (size_t i = 0; i < script.size(); ++i) {
      SCOPED_TRACE(script[i]);
      EXPECT_EQ(run(script[i]), k.results[i]);
      EXPECT_EQ(message().substr(0, 5), k.states[i]);
    }
    EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM TX"), k.rows);
    EXPECT_EQ(count_elsewhere("SELECT COALESCE(SUM(ID), 0) FROM TX"), k.kept);
  }
}

INTEG_ON_EVERY_SOURCE(PostgresSettings);

}  // namespace
}  // namespace integ

// Texts that reach the data source whole: a connection string longer than
// any other CONNECT value, with braced attribute values; and SQL whose
// USING, OF and quoted names are SQL's own, not a cursor clause.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "integration/data_source.h"

namespace integ {
namespace {

class SqlText : public on_source {
 protected:
  // A complete connection string without a DSN, longer than 50 characters,
  // with a blank inside a braced value where the driver's name has one;
  // empty when the source cannot be reached that way here.
  std::string long_connection_string() {
    const std::string name = src().name();
    if (name == "sqlite") return "Driver={SQLite3};Database=" + long_path_;
    if (name == "postgres")
      return "Driver={PostgreSQL ANSI};Servername=" + env("ZOLTSQL_PG_HOST") + ";Port=" + env("ZOLTSQL_PG_PORT") +
             ";Database=" + env("ZOLTSQL_PG_DATABASE") + ";UID=" + env("ZOLTSQL_PG_USER") +
             ";PWD=" + env("ZOLTSQL_PG_PASSWORD");
    if (name == "mariadb" && !env("ZOLTSQL_MY_PORT").empty())
      return "Driver={MariaDB Unicode};Server=" + env("ZOLTSQL_MY_HOST") + ";Port=" + env("ZOLTSQL_MY_PORT") +
             ";Database=" + env("ZOLTSQL_MY_DATABASE") + ";UID=" + env("ZOLTSQL_MY_USER") +
             ";PWD=" + env("ZOLTSQL_MY_PASSWORD");
    return "";
  }

  void TearDown() override {
    on_source::TearDown();
    if (!long_path_.empty()) {
      std::remove(long_path_.c_str());
      rmdir(long_folder_.c_str());
    }
  }

  std::string long_folder_, long_path_;
};

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A STRING value arrives whole: the connection reaches the database it
// names, and for SQLite no file appears at a path cut short.
TEST_P(SqlText, LongConnectionStringArrivesWhole) {
  if (std::string(src().name()) == "sqlite") {
    char folder[] = "/tmp/zoltsql_customers_archive_folder_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    long_folder_ = folder;
    long_path_ = long_folder_ + "/ledger2019_of_the_archive.db";
  }
  const std::string string = long_connection_string();
  if (string.empty()) GTEST_SKIP() << "no connection string without a DSN for " << src().name();
  ASSERT_GT(string.size(), 50u);

  zoltsqlc();
  int r = run("CONNECT STRING=" + string);
  ASSERT_TRUE(r == 0 || r == 1) << r << ": " << message();
  message();
  prepare_session();
  exec_all({"CREATE TABLE LEDGER (ID INTEGER)", "INSERT INTO LEDGER VALUES (2019)"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM LEDGER WHERE ID = 2019"), 1);
  if (!long_path_.empty()) {
    EXPECT_TRUE(exists(long_path_)) << "the database is the file the string names";
    const std::string cut = ("CONNECT STRING=" + string).substr(15, 50);
    EXPECT_FALSE(exists(cut.substr(cut.find("Database=") + 9))) << "no file at the path cut short";
  }
  // The normal connection again, so that the fixture cleans up its scratch.
  zoltsqlc();
  connect();
}

// JOIN ... USING (id) reaches the data source as written and joins.
TEST_P(SqlText, JoinUsingIsSqlNotACursorClause) {
  exec_all({"CREATE TABLE T (ID INTEGER, A VARCHAR(10))", "CREATE TABLE U (ID INTEGER, B VARCHAR(10))",
            "INSERT INTO T VALUES (1, 'a1')", "INSERT INTO T VALUES (2, 'a2')", "INSERT INTO T VALUES (3, 'a3')",
            "INSERT INTO U VALUES (2, 'b2')", "INSERT INTO U VALUES (3, 'b3')", "INSERT INTO U VALUES (4, 'b4')"});
  for (const std::string& select : {std::string("SELECT A, B FROM T JOIN U USING (ID) ORDER BY A USING C1"),
                                    std::string("SELECT A, B FROM T JOIN U USING(ID) ORDER BY A USING C1")}) {
    SCOPED_TRACE(select);
    ASSERT_EQ(run(select), 0) << message();
    hv::bytes a = hv::large_char("", 10), b = hv::large_char("", 10);
    std::vector<std::string> rows;
    int r;
    while ((r = fetch("FETCH NEXT USING C1", {&a, &b})) == 0)
      rows.push_back(*hv::read_large_char(a.data()) + "+" + *hv::read_large_char(b.data()));
    EXPECT_EQ(r, 100) << message();
    EXPECT_EQ(rows, (std::vector<std::string>{"a2+b2", "a3+b3"})) << "joined on ID, not crossed";
  }
  // Without a cursor clause, the joined count comes from table_cursor.
  EXPECT_EQ(count("SELECT COUNT(*) FROM T JOIN U USING (ID)"), 2);
}

// On PostgreSQL a WITH query's own DELETE ... USING deletes what it joins,
// the command's clause after it names the cursor, and ORDER BY ... USING <
// sorts by the operator.
TEST_P(SqlText, UsingInsideAWithQueryAndSortOperatorsAreSql) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "PostgreSQL's DELETE ... USING and ORDER BY ... USING";
  exec_all({"CREATE TABLE O (ID INTEGER)", "CREATE TABLE C (ID INTEGER)", "INSERT INTO O VALUES (1), (2), (3)",
            "INSERT INTO C VALUES (2), (3)"});
  ASSERT_EQ(run("WITH D AS (DELETE FROM O USING C WHERE O.ID = C.ID RETURNING O.ID) SELECT ID FROM D ORDER BY ID "
                "USING c4"),
            0)
      << message();
  hv::bytes id = hv::large_char("", 10);
  std::vector<std::string> rows;
  int r;
  while ((r = fetch("FETCH NEXT USING c4", {&id})) == 0) rows.push_back(*hv::read_large_char(id.data()));
  EXPECT_EQ(r, 100) << message();
  EXPECT_EQ(rows, (std::vector<std::string>{"2", "3"})) << "deleted the joined rows";
  EXPECT_EQ(count("SELECT COUNT(*) FROM O"), 1);
  ASSERT_EQ(run("INSERT INTO O VALUES (5), (4)"), 0) << message();
  ASSERT_EQ(run("SELECT ID FROM O ORDER BY ID USING > USING c5"), 0) << message();
  rows.clear();
  while ((r = fetch("FETCH NEXT USING c5", {&id})) == 0) rows.push_back(*hv::read_large_char(id.data()));
  EXPECT_EQ(r, 100) << message();
  EXPECT_EQ(rows, (std::vector<std::string>{"5", "4", "1"})) << "sorted by the operator >";
}

// Words that end in USING or OF, and a column named proof, are SQL text.
TEST_P(SqlText, KeywordsInsideWordsStayInTheText) {
  exec_all({"CREATE TABLE HOUSING (ID INTEGER, proof VARCHAR(10), ROOF_OF INTEGER)",
            "INSERT INTO HOUSING (ID, proof, ROOF_OF) VALUES (1, 'p1', 10)",
            "INSERT INTO HOUSING (ID, proof, ROOF_OF) VALUES (2, 'p2', 20)"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM HOUSING WHERE proof = 'p2' AND ROOF_OF = 20"), 1);
  ASSERT_EQ(run("SELECT proof FROM HOUSING WHERE ID > 0 ORDER BY ID USING C2"), 0) << message();
  EXPECT_EQ(fetch_names("C2"), (std::vector<std::string>{"p1", "p2"}));
}

INTEG_ON_EVERY_SOURCE(SqlText);

}  // namespace
}  // namespace integ

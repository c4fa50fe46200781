// What doc/host.md's troubleshooting section shows.  Bounded waits: a server
// that accepts the connection and never answers, a statement that runs too
// long, and an SQLite database locked by another connection; without the
// timeouts of each driver's DSN or connection string, each of these blocks
// CONNECT or SELECT for as long as it lasts.  (The driver manager's trace
// of every call is shown by odbc_trace.sh: unixODBC reads its trace settings
// once per process.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "integration/data_source.h"

namespace integ {
namespace {

class Troubleshooting : public on_source {
 protected:
  // Adds a DSN "zoltsql_bounded_n" to a copy of the odbc.ini in use, and has
  // the driver manager read the copy for the rest of the test.
  void add_dsn(const std::vector<std::string>& lines) {
    const std::string original = env("ODBCINI");
    std::ifstream in(original);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static int serial = 0;
    dsn_ = "zoltsql_bounded_" + std::to_string(++serial);
    text += "\n[" + dsn_ + "]\n";
    for (const std::string& l : lines) text += l + "\n";
    char path[] = "/tmp/zoXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << text;
    copy_ = path;
    original_ = original;
    setenv("ODBCINI", copy_.c_str(), 1);
  }
  void TearDown() override {
    if (!copy_.empty()) {
      setenv("ODBCINI", original_.c_str(), 1);
      std::remove(copy_.c_str());
    }
    on_source::TearDown();
  }
  std::string bounded_connect() const {
    return "CONNECT SERVER=" + dsn_ + ", NAME=" + src().user() + ", PASSWORD=" + src().password();
  }

  std::string copy_, original_, dsn_;
};

// A listening socket that never accepts: the connection is made (the
// kernel completes it) and the server never says a word.
class silent_server {
 public:
  silent_server() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~silent_server() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_P(Troubleshooting, LoginToAServerThatNeverAnswers) {
  silent_server server;
  ASSERT_NE(server.port(), 0) << "no listening socket";
  const std::vector<std::string> lines = src().login_timeout_dsn(server.port());
  if (lines.empty()) GTEST_SKIP() << src().name() << " has no server to wait for";
  add_dsn(lines);
  zoltsqlc();
  EXPECT_EQ(run(bounded_connect()), -1);
  std::string line = message();
  EXPECT_NE(line.find(src().login_timeout_says()), std::string::npos) << line;
  EXPECT_EQ(run("SELECT 1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
}

TEST_P(Troubleshooting, StatementThatRunsTooLong) {
  const std::vector<std::string> lines = src().query_timeout_dsn();
  if (lines.empty()) GTEST_SKIP() << src().name() << " has no statement timeout here";
  add_dsn(lines);
  ASSERT_EQ(run(bounded_connect()), 0) << message();
  prepare_session();
  EXPECT_EQ(run(src().slow_statement() + " USING C1"), -1);
  std::string line = message();
  EXPECT_NE(line.find(src().query_timeout_says()), std::string::npos) << line;
  EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT 1 AS N) T"), 1) << "the connection goes on";
}

// SQLite's busy timeout (Timeout=, in milliseconds) against a database that
// a second connection holds locked.
TEST_P(Troubleshooting, SqliteDatabaseLockedByAnotherConnection) {
  if (std::string(src().name()) != "sqlite") GTEST_SKIP() << "SQLite's lock";
  exec_all({"CREATE TABLE T (ID INTEGER)", "INSERT INTO T VALUES (1)"});
  EXPECT_EQ(run("DISCONNECT"), 0);

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string in = src().odbc_connection_string();
  std::string lock = "BEGIN EXCLUSIVE";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)));
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(lock.data()), SQL_NTS)));

  const std::string command = "CONNECT STRING=" + src().dsnless_string() + ";Timeout=500";
  ASSERT_EQ(run(command), 0) << message();
  EXPECT_EQ(run("SELECT ID FROM T USING C1"), -1);
  std::string line = message();
  EXPECT_NE(line.find("database is locked"), std::string::npos) << line;

  std::string end = "ROLLBACK";
  SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(end.data()), SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 1) << "the lock is gone";
}

// MariaDB's driver refuses a cursor name that begins an open cursor's name
// (C1 while C10 is open); the other order works, as both do elsewhere.
TEST_P(Troubleshooting, CursorNameThatBeginsAnOpenCursorsName) {
  make_people();
  const bool mariadb = std::string(src().name()) == "mariadb";
  ASSERT_EQ(run("SELECT ID, NAME FROM PEOPLE ORDER BY ID USING C10"), 0) << message();
  const int r = run("SELECT ID, NAME FROM PEOPLE ORDER BY ID USING C1");
  const std::string line = message();
  if (mariadb) {
    EXPECT_EQ(r, -1);
    EXPECT_EQ(line.rfind("3C000: ", 0), 0u) << line;
    EXPECT_NE(line.find("Duplicate cursor name"), std::string::npos) << line;
  } else {
    EXPECT_EQ(r, 0) << line;
  }
  ASSERT_EQ(run("CLOSE C10"), 0);
  ASSERT_EQ(run("CLOSE C1"), 0);

  ASSERT_EQ(run("SELECT ID, NAME FROM PEOPLE ORDER BY ID USING D1"), 0) << message();
  ASSERT_EQ(run("SELECT ID, NAME FROM PEOPLE ORDER BY ID USING D10"), 0) << message();
  EXPECT_EQ(fetch_names("D1").size(), 4u);
  EXPECT_EQ(fetch_names("D10").size(), 4u);
}

// MariaDB's driver, on a cursor without the table's key that stands on no
// row (its result was empty, or it was fetched past the end), would send a
// positioned UPDATE or DELETE with no WHERE clause and change every row of
// the table: the library refuses it, and nothing changes.
TEST_P(Troubleshooting, MariadbPositionedStatementOnNoRowIsRefused) {
  if (std::string(src().name()) != "mariadb") GTEST_SKIP() << "MariaDB's driver only";
  hv::bytes name = hv::large_char("", 20);
  make_people();
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE WHERE AGE > 100 USING C1"), 0) << message();
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 100);
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = 11 WHERE CURRENT OF C1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Positioned statement refused: cursor lacks the key");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 11"), 0) << "an empty result";

  ASSERT_EQ(run("SELECT NAME FROM PEOPLE WHERE ID = 4 USING C2"), 0) << message();
  EXPECT_EQ(fetch("FETCH USING C2", {&name}), 0) << message();
  EXPECT_EQ(fetch("FETCH USING C2", {&name}), 100);
  EXPECT_EQ(run("DELETE FROM PEOPLE WHERE CURRENT OF C2"), -1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 4) << "fetched past the end";
}

// MariaDB Connector/ODBC 3.1.15 runs VALUES through its server-side
// prepared statement, which reports no result columns, and the next
// statement on the connection would find the server still sending the rows
// ("Commands out of sync"): the library refuses VALUES there before it is
// sent, and the connection stays as it was.  Elsewhere VALUES opens its
// cursor like any statement that returns rows.
TEST_P(Troubleshooting, ValuesAndTheNextStatement) {
  make_people();
  const bool mariadb = std::string(src().name()) == "mariadb";
  const int values = run("VALUES (1), (2)");
  const std::string refusal = message();
  const int next = run("UPDATE PEOPLE SET AGE = AGE WHERE ID = 1");
  EXPECT_EQ(next, 0) << message();
  if (mariadb) {
    EXPECT_EQ(values, -1);
    EXPECT_EQ(refusal, "[ZOLT]: On MariaDB use SELECT * FROM (VALUES ...) t for VALUES");
  } else {
    EXPECT_EQ(values, 0) << refusal;
  }
  hv::bytes id = hv::integer(0);
  ASSERT_EQ(run("SELECT ID FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  EXPECT_EQ(fetch("FETCH NEXT USING C1", {&id}), 0) << message();
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = AGE WHERE ID = 1"), 0) << message();
}

// psqlODBC with server-side cursors (UseDeclareFetch=1): the server's
// cursor stands on row 1 before the first FETCH, so a positioned UPDATE
// then changes row 1; SELECT ... FOR UPDATE gets no server-side cursor, so
// a positioned statement on it finds no cursor (34000).  The cursor names
// are in lower case: the server folds the name after CURRENT OF, while the
// driver declares its cursor by the name as the library gives it.
TEST_P(Troubleshooting, PostgresServerSideCursorsPositioning) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "psqlODBC only";
  make_people();
  ASSERT_EQ(run(src().positioned_connect()), 0) << message();
  prepare_session();
  ASSERT_EQ(run("BEGIN"), 0) << message();
  ASSERT_EQ(run("SELECT NAME, AGE FROM PEOPLE WHERE AGE > 30 ORDER BY ID USING c1"), 0) << message();
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = 99 WHERE CURRENT OF c1"), 0) << message();
  EXPECT_EQ(run("COMMIT"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 99"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE NAME = 'BERT' AND AGE = 99"), 1) << "row 1 of the cursor";

  hv::bytes name = hv::large_char("", 20);
  ASSERT_EQ(run("BEGIN"), 0) << message();
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE ORDER BY ID FOR UPDATE USING c2"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING c2", {&name}), 0) << message();
  EXPECT_EQ(run("UPDATE PEOPLE SET AGE = 1 WHERE CURRENT OF c2"), -1);
  const std::string line = message();
  EXPECT_EQ(line.rfind("34000: ", 0), 0u) << line;
  EXPECT_EQ(run("ROLLBACK"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE = 1"), 0);
}

INTEG_ON_EVERY_SOURCE(Troubleshooting);

}  // namespace
}  // namespace integ

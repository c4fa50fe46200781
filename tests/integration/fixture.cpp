// The fixture that all integration tests share.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "integration/data_source.h"

namespace integ {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

const std::vector<data_source*>& all_sources() {
  static const std::vector<data_source*> sources = {make_sqlite_source(), make_postgres_source(),
                                                    make_mariadb_source()};
  return sources;
}

int on_source::run(const std::string& command, hv::list inputs, hv::list outputs) {
  hv::bytes c = command_var(command);
  return zoltsqlx(c.data(), inputs.get(), outputs.get());
}

bool is_diagnostic_line(const std::string& line) {
  static const std::regex form("^[0-9A-Z]{5}: [\\s\\S]+: \\(#-?[1-9][0-9]*\\)$");
  return std::regex_search(line, form);
}

std::string on_source::message() { return zoltsqlm(0); }

void on_source::SetUp() {
  std::string why = src().unavailable();
  if (!why.empty()) {
    skipped_ = true;
    GTEST_SKIP() << why;
  }
  src().create_scratch();
  connect();
}

// Leaves the library as a fresh process would find it, so that the tests
// can also run one after another in one process (as under valgrind): every
// cursor slot free, no connection, no message pending.
void on_source::TearDown() {
  if (skipped_) return;
  // The names the tests use.  Named in a cursor clause too, so that the
  // lookup finds a slot even when all 50 hold other names.  Closed on the
  // test's own connection, which may be gone: then again once reconnected.
  std::vector<std::string> names = {"table_cursor", "C1", "C2", "C3", "C4", "c1", "c2"};
  for (int k = 0; k <= 50; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "K%02d", k);
    names.push_back(name);
  }
  for (const std::string& n : names) run("CLOSE " + n + " USING " + n);
  zoltsqlc();
  if (run(src().connect_command()) >= 0) {
    prepare_session();
    for (const std::string& s : src().drop_scratch()) run(s);
    for (const std::string& n : names) run("CLOSE " + n + " USING " + n);
  }
  zoltsqlc();
  message();
  message();
  src().remove_scratch();
}

void on_source::prepare_session() {
  for (const std::string& s : src().after_connect()) {
    int r = run(s);
    ASSERT_TRUE(r == 0 || r == 1) << s << ": " << message();
    message();  // a notice, such as for a schema that exists already
  }
}

void on_source::connect() {
  int r = run(src().connect_command());
  ASSERT_TRUE(r == 0 || r == 1) << src().connect_command() << " gave " << r << ": " << message();
  message();  // a connect with information leaves a line; not the test's concern
  prepare_session();
}

void on_source::exec_all(const std::vector<std::string>& statements) {
  for (const std::string& s : statements) ASSERT_EQ(run(s), 0) << s << ": " << message();
}

void on_source::make_people() {
  exec_all({"CREATE TABLE PEOPLE (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), AGE INTEGER)",
            "INSERT INTO PEOPLE VALUES (1, 'ANNA', 25)", "INSERT INTO PEOPLE VALUES (2, 'BERT', 35)",
            "INSERT INTO PEOPLE VALUES (3, 'CARL', 45)", "INSERT INTO PEOPLE VALUES (4, 'DORA', 55)"});
}

std::vector<std::string> on_source::fetch_names(const std::string& cursor) {
  std::vector<std::string> names;
  hv::bytes name = hv::large_char("", 100);
  for (int guard = 0; guard < 100; ++guard) {
    int r = fetch("FETCH NEXT USING " + cursor, {&name});
    if (r == 100) break;
    EXPECT_EQ(r, 0) << message();
    if (r != 0) break;
    names.push_back(hv::read_large_char(name.data()).value_or("<no value>"));
  }
  return names;
}

long on_source::count(const std::string& select_count) {
  hv::bytes n = hv::integer(-1);
  EXPECT_EQ(run(select_count + " USING C4"), 0) << select_count << ": " << message();
  EXPECT_EQ(fetch("FETCH USING C4", {&n}), 0) << message();
  run("CLOSE C4");
  return hv::read_integer(n.data());
}

// Each failing ODBC call adds its diagnostics to the test's failure.
namespace {
void odbc_failure(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  SQLCHAR state[6] = {0}, text[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  std::string all;
  for (SQLSMALLINT k = 1; SQLGetDiagRec(type, handle, k, state, &native, text, sizeof text, &length) == SQL_SUCCESS;
       ++k)
    all += std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(text) + "\n";
  ADD_FAILURE() << what << " failed on the second connection: " << all;
}
bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }
}  // namespace

long on_source::count_elsewhere(const std::string& select_count) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  long n = -1;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string in = src().odbc_connection_string();
  std::vector<std::string> statements = src().after_connect();
  statements.push_back(select_count);
  if (!ok(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT))) {
    odbc_failure(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
  } else {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    for (std::string& s : statements) {
      if (!ok(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS))) {
        odbc_failure(SQL_HANDLE_STMT, stmt, s.c_str());
        break;
      }
      if (&s != &statements.back()) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        continue;
      }
      SQLINTEGER value = 0;
      SQLLEN indicator = 0;
      if (ok(SQLFetch(stmt)) && ok(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator)))
        n = value;
      else
        odbc_failure(SQL_HANDLE_STMT, stmt, "SQLFetch");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return n;
}

}  // namespace integ

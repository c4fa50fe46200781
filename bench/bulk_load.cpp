// Loading rows: the library's insert cursor beside plain C with parameter
// arrays and beside an INSERT per zoltsqlx call, each in one transaction.
//
//   zoltsql_bench_bulk cursor|arrays|rows CONNECTION-STRING N
//   zoltsql_bench_bulk fresh CONNECTION-STRING   the table created afresh (dropped first)
//   zoltsql_bench_bulk count CONNECTION-STRING   prints the rows it holds
//
// Every contender loads the same N rows into bench_load: an integer, a
// short text and a float, every value sent as text.
//   cursor  BEGIN, BULK 1000 INSERT ... VALUES (:1, :2, :3), a PUT per row
//           from an integer, a small character and a float variable,
//           CLOSE, COMMIT (zoltsqlx)
//   arrays  plain C: autocommit off, SQLPrepare, the three parameters bound
//           as SQL_C_CHAR column-wise arrays of 1,000 rows, SQLParamOptions,
//           each row formatted into its place and one SQLExecute per 1,000,
//           SQLTransact
//   rows    BEGIN, INSERT ... VALUES (:1, ':2', :3) through zoltsqlx per row,
//           COMMIT
// Prints the seconds the load took (connecting and disconnecting left out).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace {

constexpr const char* ddl = "CREATE TABLE bench_load (id INTEGER, name VARCHAR(40), amount DOUBLE PRECISION)";
constexpr SQLULEN array_rows = 1000;

// Row i's values as the library writes them.
std::string name_of(long i) { return "customer " + std::to_string(i); }
double amount_of(long i) { return static_cast<double>(i % 100000) * 1.25; }

int run(const std::string& text, hv::list& inputs) {
  hv::list none;
  hv::bytes command = hv::large_char(text);
  const int r = zoltsqlx(command.data(), inputs.get(), none.get());
  if (r != 0 && r != 1) {
    std::fprintf(stderr, "bulk: %s returned %d: %s\n", text.c_str(), r, zoltsqlm(0));
    std::exit(1);
  }
  return r;
}
int run(const std::string& text) {
  hv::list none;
  return run(text, none);
}

double library(bool cursor, const char* connection, long n) {
  run(std::string("CONNECT STRING=") + connection);
  hv::bytes id = hv::integer(0), name = hv::small_char("", 40), amount = hv::float_var(0, 8, 2);
  hv::list inputs;
  inputs.ptrs = {id.data(), name.data(), amount.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  run("BEGIN");
  if (cursor) run("BULK 1000 INSERT INTO bench_load VALUES (:1, :2, :3) USING LOAD", inputs);
  hv::bytes command = hv::large_char(cursor ? "PUT USING LOAD" : "INSERT INTO bench_load VALUES (:1, ':2', :3)");
  hv::list none;
  for (long i = 0; i < n; ++i) {
    // The host's own work: its variables take the row's values.
    hv::put32(id.data() + 2, static_cast<uint32_t>(i));
    const std::string text = name_of(i);
    name[0] = 1;
    name[1] = static_cast<unsigned char>(text.size());
    std::memcpy(name.data() + 3, text.data(), text.size());
    const double a = amount_of(i);
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    hv::put64(amount.data() + 2, bits);
    const int r = zoltsqlx(command.data(), inputs.get(), none.get());
    if (r != 0 && r != 1) {
      std::fprintf(stderr, "bulk: row %ld returned %d: %s\n", i, r, zoltsqlm(0));
      std::exit(1);
    }
  }
  if (cursor) run("CLOSE LOAD");
  run("COMMIT");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  zoltsqlc();
  return seconds;
}

bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

void fail(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, const char* what) {
  SQLCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLError(env, dbc, stmt, state, &native, text, sizeof text, &length);
  std::fprintf(stderr, "bulk: %s failed: %s %s\n", what, state, text);
  std::exit(1);
}

double plain(const char* connection, long n) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  if (!ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
    fail(env, dbc, SQL_NULL_HSTMT, "SQLDriverConnect");
  const auto start = std::chrono::steady_clock::now();
  SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
  SQLAllocStmt(dbc, &stmt);
  if (!ok(SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO bench_load VALUES (?, ?, ?)", SQL_NTS)))
    fail(env, dbc, stmt, "SQLPrepare");
  constexpr SQLLEN width[3] = {12, 41, 16};
  std::vector<char> ids(array_rows * width[0]), names(array_rows * width[1]), amounts(array_rows * width[2]);
  std::vector<SQLLEN> id_ind(array_rows), name_ind(array_rows), amount_ind(array_rows);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 11, 0, ids.data(), width[0], id_ind.data());
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, names.data(), width[1], name_ind.data());
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, amounts.data(), width[2],
                   amount_ind.data());
  SQLULEN processed = 0, set = array_rows;
  SQLParamOptions(stmt, array_rows, &processed);
  SQLULEN held = 0;
  auto send = [&]() {
    if (held != set) {
      SQLParamOptions(stmt, held, &processed);
      set = held;
    }
    if (!ok(SQLExecute(stmt))) fail(env, dbc, stmt, "SQLExecute");
    held = 0;
  };
  for (long i = 0; i < n; ++i) {
    id_ind[held] = std::snprintf(&ids[held * width[0]], width[0], "%ld", i);
    const std::string text = name_of(i);
    std::memcpy(&names[held * width[1]], text.c_str(), text.size() + 1);
    name_ind[held] = static_cast<SQLLEN>(text.size());
    amount_ind[held] = std::snprintf(&amounts[held * width[2]], width[2], "%.2f", amount_of(i));
    if (++held == array_rows) send();
  }
  if (held > 0) send();
  if (!ok(SQLTransact(env, dbc, SQL_COMMIT))) fail(env, dbc, SQL_NULL_HSTMT, "SQLTransact");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  return seconds;
}

// The table dropped and created again, or its rows counted, by plain ODBC.
int table(bool fresh, const char* connection) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  if (!ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
    fail(env, dbc, SQL_NULL_HSTMT, "SQLDriverConnect");
  SQLAllocStmt(dbc, &stmt);
  if (fresh) {
    SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE bench_load", SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)ddl, SQL_NTS))) fail(env, dbc, stmt, "CREATE TABLE");
  } else {
    SQLINTEGER n = -1;
    SQLLEN indicator;
    if (!ok(SQLExecDirect(stmt, (SQLCHAR*)"SELECT COUNT(*) FROM bench_load", SQL_NTS)) || !ok(SQLFetch(stmt)) ||
        !ok(SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, &indicator)))
      fail(env, dbc, stmt, "SELECT COUNT(*)");
    std::printf("%d\n", static_cast<int>(n));
  }
  SQLFreeStmt(stmt, SQL_DROP);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "fresh") == 0 || std::strcmp(argv[1], "count") == 0))
    return table(std::strcmp(argv[1], "fresh") == 0, argv[2]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s cursor|arrays|rows CONNECTION-STRING N | fresh|count CONNECTION-STRING\n", argv[0]);
    return 2;
  }
  const std::string contender = argv[1];
  const long n = std::atol(argv[3]);
  double seconds;
  if (contender == "cursor" || contender == "rows")
    seconds = library(contender == "cursor", argv[2], n);
  else if (contender == "arrays")
    seconds = plain(argv[2], n);
  else
    return 2;
  std::printf("%.6f\n", seconds);
  return 0;
}

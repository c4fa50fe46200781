// One query's rows, every column as text, read whole: by the library as a
// host reads them (a read-only forward cursor, FETCH NEXT into character
// variables until 100), or by the plainest ODBC loop over the same driver
// (every column bound as SQL_C_CHAR, a read-only forward cursor fetched 64
// rows a call, as the library's read-ahead does).  For the shell's
// 1,000,000 rows to CSV beside its library and its driver
// (bench/big_result.py).
//
//   zoltsql_bench_query library|library-threaded|odbc|odbc-declare CONNECTION-STRING QUERY
//
// library-threaded: the same loop with a second thread that only waits, as
// the shell's cancel thread does.  glibc takes a lock (its own, the driver
// manager's, a driver's) more cheaply while a process has one thread only
// (3.8 ns a lock and unlock against 10.5 ns once a thread was started, on
// the development machine); this loop shows what that costs the same rows.
// odbc-declare: psqlODBC with declare-fetch turned on for the execution,
// 2048 rows a block, as the library serves a read-only cursor on it.
// Prints one line of JSON: rows, wall and CPU seconds, peak resident set.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/alloc_count.h"
#include "bench/bench_table.h"
#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace {

constexpr int max_columns = 16;
constexpr SQLULEN block_rows = 64;
constexpr SQLLEN value_bytes = 256;

void fail(const char* what, SQLSMALLINT kind, SQLHANDLE handle) {
  SQLCHAR state[6] = {0}, text[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(kind, handle, 1, state, &native, text, sizeof text, &length);
  std::fprintf(stderr, "query: %s failed: %s %s\n", what, state, text);
  std::exit(1);
}

long odbc_rows(const char* connection, const char* query, bool declare) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection)), SQL_NTS,
                                      nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
    fail("SQLDriverConnect", SQL_HANDLE_DBC, dbc);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  if (declare) {
    SQLSetConnectAttr(dbc, 65541, reinterpret_cast<SQLPOINTER>(intptr_t(2048)), SQL_IS_INTEGER);
    SQLSetConnectAttr(dbc, 65539, reinterpret_cast<SQLPOINTER>(intptr_t(1)), SQL_IS_INTEGER);
  }
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS)))
    fail("SQLExecDirect", SQL_HANDLE_STMT, stmt);
  if (declare) SQLSetConnectAttr(dbc, 65539, reinterpret_cast<SQLPOINTER>(intptr_t(0)), SQL_IS_INTEGER);
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  if (columns > max_columns) columns = max_columns;
  static char values[max_columns][block_rows][value_bytes];
  static SQLLEN indicators[max_columns][block_rows];
  SQLULEN fetched = 0;
  // SQLite's driver refuses the rowset: it reads one row a call then.
  const bool blocks =
      SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
      SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block_rows), 0));
  for (SQLSMALLINT c = 0; c < columns; ++c)
    SQLBindCol(stmt, SQLUSMALLINT(c + 1), SQL_C_CHAR, values[c], value_bytes, indicators[c]);
  long rows = 0;
  uint64_t checksum = 0;
  SQLRETURN r;
  while (SQL_SUCCEEDED(r = SQLFetch(stmt))) {
    const SQLULEN n = blocks ? fetched : 1;
    for (SQLULEN k = 0; k < n; ++k)
      for (SQLSMALLINT c = 0; c < columns; ++c) checksum += static_cast<unsigned char>(values[c][k][0]);
    rows += long(n);
  }
  if (r != SQL_NO_DATA) fail("SQLFetch", SQL_HANDLE_STMT, stmt);
  std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(checksum));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows;
}

int run(const std::string& text, hv::list& inputs, hv::list& outputs) {
  hv::bytes command = hv::large_char(text);
  return zoltsqlx(command.data(), inputs.get(), outputs.get());
}

long library_rows(const char* connection, const char* query) {
  hv::list none;
  int r = run(std::string("CONNECT STRING=") + connection, none, none);
  if (r != 0 && r != 1) {
    std::fprintf(stderr, "query: CONNECT returned %d: %s\n", r, zoltsqlm(0));
    std::exit(1);
  }
  // Every column of the query into a character variable; three here.
  hv::bytes a = hv::large_char("", 255, 0), b = hv::large_char("", 255, 0), c = hv::large_char("", 255, 0);
  hv::list outputs{&a, &b, &c};
  const std::string text = query;
  r = run("SELECT OPTIONS (LOCK=READONLY) " + text.substr(std::strlen("SELECT ")) + " USING C1", none, outputs);
  if (r != 0 && r != 1) {
    std::fprintf(stderr, "query: SELECT returned %d: %s\n", r, zoltsqlm(0));
    std::exit(1);
  }
  hv::bytes fetch = hv::small_char("FETCH NEXT USING C1");
  long rows = 0;
  uint64_t checksum = 0;
  while ((r = zoltsqlx(fetch.data(), none.get(), outputs.get())) == 0 || r == 1) {
    ++rows;
    checksum += a[3] + b[3] + c[3];
  }
  if (r != 100) {
    std::fprintf(stderr, "query: FETCH returned %d: %s\n", r, zoltsqlm(0));
    std::exit(1);
  }
  std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(checksum));
  run("CLOSE C1", none, none);
  run("DISCONNECT", none, none);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strncmp(argv[3], "SELECT ", 7) != 0) {
    std::fprintf(stderr, "usage: %s library|library-threaded|odbc|odbc-declare CONNECTION-STRING 'SELECT ...'\n",
                 argv[0]);
    return 2;
  }
  const std::string how = argv[1];
  if (how == "library-threaded") {
    // Started and left waiting: its being there is what counts.
    std::thread([] {
      while (true) pause();
    }).detach();
  }
  const double start = monotonic_seconds();
  const double cpu_start = cpu_seconds();
  const long rows =
      how.starts_with("library") ? library_rows(argv[2], argv[3]) : odbc_rows(argv[2], argv[3], how == "odbc-declare");
  std::printf(
      "{\"contender\": \"%s\", \"rows\": %ld, \"seconds\": %.6f, \"cpu_seconds\": %.6f, \"peak_rss_kib\": %ld}\n",
      how.c_str(), rows, monotonic_seconds() - start, cpu_seconds() - cpu_start, peak_rss_kib());
  return 0;
}

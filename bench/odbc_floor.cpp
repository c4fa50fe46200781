// The floor: the plainest ODBC loop that moves the same rows as text.  Every
// column is bound as SQL_C_CHAR with the buffer sizes the library binds, the
// rows are fetched with SQLFetch until no data, and each column's text is
// read once.  What the library adds on top of this loop is its own cost.
//
//   zoltsql_bench_floor CONNECTION-STRING
//
// Prints one line of JSON: rows, wall and CPU seconds, allocations made while fetching.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/alloc_count.h"
#include "bench/bench_table.h"
#include "datasource/column_size.h"

namespace {

void fail(const char* what, SQLSMALLINT kind, SQLHANDLE handle) {
  SQLCHAR state[6] = {0}, text[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(kind, handle, 1, state, &native, text, sizeof text, &length);
  std::fprintf(stderr, "floor: %s failed: %s %s\n", what, state, text);
  std::exit(1);
}

constexpr int max_columns = 16;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONNECTION-STRING\n", argv[0]);
    return 2;
  }
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS, nullptr, 0, nullptr,
                                 SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) fail("SQLDriverConnect", SQL_HANDLE_DBC, dbc);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);

  double start = monotonic_seconds();
  double cpu_start = cpu_seconds();
  r = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(bench_query)), SQL_NTS);
  if (!SQL_SUCCEEDED(r)) fail("SQLExecDirect", SQL_HANDLE_STMT, stmt);
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  if (columns > max_columns) columns = max_columns;
  char* buffers[max_columns];
  SQLLEN indicators[max_columns];
  SQLLEN bound[max_columns];
  for (SQLSMALLINT c = 0; c < columns; ++c) {
    SQLSMALLINT name_length, type, scale, nullable;
    SQLULEN precision = 0;
    SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, &name_length, &type, &precision, &scale,
                   &nullable);
    uint64_t size =
        column_buffer_size(type, precision, column_octet_length(stmt, static_cast<SQLUSMALLINT>(c + 1), type));
    buffers[c] = static_cast<char*>(std::malloc(size));
    bound[c] = static_cast<SQLLEN>(size - 1);
    SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffers[c], bound[c], &indicators[c]);
  }

  uint64_t before = allocation_count();
  long rows = 0;
  uint64_t characters = 0;
  while ((r = SQLFetch(stmt)) == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
    ++rows;
    for (SQLSMALLINT c = 0; c < columns; ++c)
      if (indicators[c] != SQL_NULL_DATA) characters += strnlen(buffers[c], static_cast<size_t>(bound[c]));
  }
  uint64_t fetch_allocations = allocation_count() - before;
  double seconds = monotonic_seconds() - start;
  double cpu = cpu_seconds() - cpu_start;
  if (r != SQL_NO_DATA) fail("SQLFetch", SQL_HANDLE_STMT, stmt);

  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  for (SQLSMALLINT c = 0; c < columns; ++c) std::free(buffers[c]);
  std::printf(
      "{\"contender\": \"floor\", \"rows\": %ld, \"seconds\": %.6f, \"cpu_seconds\": %.6f, \"fetch_allocations\": %llu, "
      "\"characters\": %llu, \"peak_rss_kib\": %ld}\n",
      rows, seconds, cpu, static_cast<unsigned long long>(fetch_allocations), static_cast<unsigned long long>(characters), peak_rss_kib());
  return 0;
}

// The floor: the plainest ODBC loop that moves the same rows as text.  Every
// column is bound as SQL_C_CHAR with the buffer sizes the library binds, the
// rows are fetched with SQLFetch until no data, and each column's text is
// read once.  What the library adds on top of this loop is its own cost.
//
//   zoltsql_bench_floor CONNECTION-STRING [native]
//
// With `native` it is the native-bind floor instead: the same query with
// INTEGER, SMALLINT and TINYINT columns bound as SQL_C_SLONG, DOUBLE, FLOAT
// and REAL as SQL_C_DOUBLE, DATE as SQL_C_DATE, the others as text; each
// value is read once.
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
  if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "native") == 0)) {
    std::fprintf(stderr, "usage: %s CONNECTION-STRING [native]\n", argv[0]);
    return 2;
  }
  const bool native = argc == 3;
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
  SQLSMALLINT c_types[max_columns];
  for (SQLSMALLINT c = 0; c < columns; ++c) {
    SQLSMALLINT name_length, type, scale, nullable;
    SQLULEN precision = 0;
    SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, &name_length, &type, &precision, &scale,
                   &nullable);
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(c + 1);
    uint64_t size =
        column_buffer_size(type, precision, column_octet_length(type, [&](SQLLEN* length) {
                             return SQLColAttributes(stmt, column, SQL_COLUMN_LENGTH, nullptr, 0, nullptr, length);
                           }));
    buffers[c] = static_cast<char*>(std::malloc(size));
    bound[c] = static_cast<SQLLEN>(size - 1);
    c_types[c] = SQL_C_CHAR;
    if (native) {
      if (type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT) c_types[c] = SQL_C_SLONG;
      if (type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_REAL) c_types[c] = SQL_C_DOUBLE;
      if (type == SQL_DATE || type == SQL_TYPE_DATE) c_types[c] = SQL_C_DATE;
    }
    SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), c_types[c], buffers[c], bound[c], &indicators[c]);
  }

  uint64_t before = allocation_count();
  long rows = 0;
  uint64_t characters = 0;
  while ((r = SQLFetch(stmt)) == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) {
    ++rows;
    for (SQLSMALLINT c = 0; c < columns; ++c) {
      if (indicators[c] == SQL_NULL_DATA) continue;
      if (c_types[c] == SQL_C_CHAR)
        characters += strnlen(buffers[c], static_cast<size_t>(bound[c]));
      else
        characters += static_cast<unsigned char>(buffers[c][0]);  // the value read once
    }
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
      "{\"contender\": \"%s\", \"rows\": %ld, \"seconds\": %.6f, \"cpu_seconds\": %.6f, \"fetch_allocations\": %llu, "
      "\"characters\": %llu, \"peak_rss_kib\": %ld}\n",
      native ? "floor_native" : "floor", rows, seconds, cpu, static_cast<unsigned long long>(fetch_allocations),
      static_cast<unsigned long long>(characters), peak_rss_kib());
  return 0;
}

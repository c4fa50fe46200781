// One command repeated: the library's zoltsqlx beside plain C making the same
// ODBC calls, for callgrind to count (the slope between two repeat counts is
// the cost of one command, loading and connecting taken out).
//
//   zoltsql_bench_statement zoltsql|c select|insert CONNECTION-STRING N
//   zoltsql_bench_statement zoltsql transaction|small-transaction CONNECTION-STRING N
//   zoltsql_bench_statement text    prints the INSERT as the library sends it
//   zoltsql_bench_statement ddl     prints the CREATE TABLE of the INSERT's table
//   zoltsql_bench_statement small-ddl   the same for the small INSERT
//
// select: SELECT of the benchmark table's five columns on cursor C1, opened
// again each time (the plain C form: drop the old statement, allocate one,
// execute, count, describe and bind every column into one block).  insert:
// the INSERT of 2 KB with 20 markers (the plain C form executes the text the
// library's substitution makes, on a statement of its own).  transaction:
// the same INSERT N times through the library between a BEGIN and a COMMIT
// sent as statements, as a host loads rows in bulk; small-transaction: the
// same with an INSERT of an integer and a short text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include "bench/bench_table.h"
#include "bench/insert_command.h"
#include "command/command.h"
#include "command/interpreter.h"
#include "datasource/column_size.h"
#include "zoltsql.h"

namespace {

std::string substituted_insert() {
  insert_command insert;
  std::string text = insert.text;
  text.resize(command_capacity + 1);
  int n = substitute_markers(text.data(), insert.inputs.get());
  if (n < 0) {
    std::fprintf(stderr, "statement: the INSERT does not fit\n");
    std::exit(1);
  }
  text.resize(static_cast<size_t>(n));
  return text;
}

int run_statement(const char* text) {
  hv::list none;
  hv::bytes command = hv::large_char(text);
  int r = zoltsqlx(command.data(), none.get(), none.get());
  if (r != 0 && r != 1) std::fprintf(stderr, "statement: %s returned %d: %s\n", text, r, zoltsqlm(0));
  return r == 0 || r == 1 ? 0 : 1;
}

constexpr const char* small_ddl = "CREATE TABLE bench_small (id INTEGER, name VARCHAR(20))";

int run_library(bool select, bool transaction, bool small, const char* connection, long n) {
  hv::list none;
  if (run_statement((std::string("CONNECT STRING=") + connection).c_str()) != 0) return 1;
  if (transaction && run_statement("BEGIN") != 0) return 1;
  insert_command insert;
  hv::bytes small_values[] = {hv::integer(42), hv::small_char("a short name")};
  hv::list small_inputs;
  small_inputs.ptrs = {small_values[0].data(), small_values[1].data(), nullptr};
  hv::bytes command = hv::large_char(select  ? std::string(bench_query) + " USING C1"
                                     : small ? std::string("INSERT INTO bench_small VALUES (:1, ':2')")
                                             : insert.text);
  unsigned char** inputs = select ? none.get() : small ? small_inputs.get() : insert.inputs.get();
  for (long i = 0; i < n; ++i) {
    int r = zoltsqlx(command.data(), inputs, none.get());
    if (r != 0 && r != 1) {
      std::fprintf(stderr, "statement: returned %d: %s\n", r, zoltsqlm(0));
      return 1;
    }
  }
  if (transaction && run_statement("COMMIT") != 0) return 1;
  zoltsqlc();
  return 0;
}

bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

int run_plain(bool select, const char* connection, long n) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocEnv(&env);
  SQLAllocConnect(env, &dbc);
  SQLSetConnectOption(dbc, SQL_ODBC_CURSORS, SQL_CUR_USE_IF_NEEDED);
  SQLCHAR completed[1024];
  SQLSMALLINT completed_length;
  if (!ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection, SQL_NTS, completed, sizeof completed, &completed_length,
                           SQL_DRIVER_NOPROMPT))) {
    std::fprintf(stderr, "statement: connecting failed\n");
    return 1;
  }
  const std::string insert = select ? std::string() : substituted_insert();
  SQLHSTMT statement = SQL_NULL_HSTMT;
  void* block = nullptr;
  for (long i = 0; i < n; ++i) {
    if (!select) {
      SQLAllocStmt(dbc, &statement);
      if (!ok(SQLExecDirect(statement, (SQLCHAR*)insert.c_str(), SQL_NTS))) {
        std::fprintf(stderr, "statement: INSERT failed\n");
        return 1;
      }
      SQLFreeStmt(statement, SQL_DROP);
      continue;
    }
    if (statement != SQL_NULL_HSTMT) SQLFreeStmt(statement, SQL_DROP);
    std::free(block);
    SQLAllocStmt(dbc, &statement);
    if (!ok(SQLExecDirect(statement, (SQLCHAR*)bench_query, SQL_NTS))) {
      std::fprintf(stderr, "statement: SELECT failed\n");
      return 1;
    }
    SQLSMALLINT count = 0;
    SQLNumResultCols(statement, &count);
    SQLULEN precision[16];
    uint64_t size[16];
    uint64_t total = 0;
    for (SQLSMALLINT c = 0; c < count && c < 16; ++c) {
      SQLSMALLINT name_length, type, scale, nullable;
      SQLDescribeCol(statement, SQLUSMALLINT(c + 1), nullptr, 0, &name_length, &type, &precision[c], &scale, &nullable);
      SQLLEN octets = column_octet_length(type, [&](SQLLEN* length) {
        return SQLColAttributes(statement, SQLUSMALLINT(c + 1), SQL_COLUMN_LENGTH, nullptr, 0, nullptr, length);
      });
      size[c] = column_buffer_size(type, precision[c], octets);
      total += size[c];
    }
    block = std::calloc(1, total + 16 * sizeof(SQLLEN));
    SQLLEN* indicators = static_cast<SQLLEN*>(block);
    char* p = static_cast<char*>(block) + 16 * sizeof(SQLLEN);
    for (SQLSMALLINT c = 0; c < count && c < 16; ++c) {
      SQLBindCol(statement, SQLUSMALLINT(c + 1), SQL_C_CHAR, p, SQLLEN(size[c] - 1), &indicators[c]);
      p += size[c];
    }
  }
  if (statement != SQL_NULL_HSTMT && select) SQLFreeStmt(statement, SQL_DROP);
  std::free(block);
  SQLDisconnect(dbc);
  SQLFreeConnect(dbc);
  SQLFreeEnv(env);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "ddl") == 0) {
    std::puts(insert_command::table_ddl().c_str());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "small-ddl") == 0) {
    std::puts(small_ddl);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "text") == 0) {
    std::puts(substituted_insert().c_str());
    return 0;
  }
  const bool plain = argc == 5 && std::strcmp(argv[1], "c") == 0;
  const bool small = argc == 5 && std::strcmp(argv[2], "small-transaction") == 0;
  const bool transaction = small || (argc == 5 && std::strcmp(argv[2], "transaction") == 0);
  if (argc != 5 || (!plain && std::strcmp(argv[1], "zoltsql") != 0) || (plain && transaction) ||
      (std::strcmp(argv[2], "select") != 0 && std::strcmp(argv[2], "insert") != 0 && !transaction)) {
    std::fprintf(stderr,
                 "usage: %s zoltsql|c select|insert CONNECTION-STRING N | zoltsql transaction|small-"
                 "transaction CONNECTION-STRING N | text | ddl | small-ddl\n",
                 argv[0]);
    return 2;
  }
  const bool select = std::strcmp(argv[2], "select") == 0;
  const long n = std::atol(argv[4]);
  return plain ? run_plain(select, argv[3], n) : run_library(select, transaction, small, argv[3], n);
}

// Writes the benchmark table: N rows of an INTEGER, a VARCHAR(20), a DOUBLE,
// a VARCHAR(100) and a DECIMAL(10,2) that is NULL in one row of ten.
//
//   zoltsql_bench_gen sqlite FILE N   creates FILE as a SQLite database
//   zoltsql_bench_gen copy N          prints the same rows in PostgreSQL's
//                                     COPY text format on standard output
//   zoltsql_bench_gen ddl             prints the CREATE TABLE statement
//
// Both forms produce identical values, so every data source is measured on
// the same data.  This is a tool, not a measured path.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_table.h"

namespace {

// The values of row `id` (1-based), as text; price is empty for a NULL.
struct row_text {
  char name[32];
  char amount[48];
  char note[112];
  char price[48];
  bool price_null;
};

void make_row(long id, row_text& r) {
  std::snprintf(r.name, sizeof r.name, "name-%08ld", id);
  // Two decimals and a varying magnitude: the conversions see real work.
  std::snprintf(r.amount, sizeof r.amount, "%.2f", static_cast<double>(id % 100000) * 1.25 + 0.01 * (id % 97));
  // 40 to 99 characters, different in every row.
  static const char filler[] = "the quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly";
  int length = 40 + static_cast<int>(id % 60);
  int n = std::snprintf(r.note, sizeof r.note, "row %ld: ", id);
  while (n < length) {
    int take = length - n;
    int avail = static_cast<int>(sizeof filler) - 1;
    if (take > avail) take = avail;
    std::memcpy(r.note + n, filler, static_cast<size_t>(take));
    n += take;
  }
  r.note[length] = '\0';
  r.price_null = id % 10 == 0;
  std::snprintf(r.price, sizeof r.price, "%ld.%02ld", id % 1000000, id % 100);
}

int check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "gen: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
  return rc;
}

int write_sqlite(const char* file, long rows) {
  std::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file, &db) != SQLITE_OK) {
    std::fprintf(stderr, "gen: cannot create %s\n", file);
    return 1;
  }
  check(db, sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr), "pragma");
  check(db, sqlite3_exec(db, bench_table_ddl, nullptr, nullptr, nullptr), "create");
  check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
  sqlite3_stmt* insert = nullptr;
  check(db, sqlite3_prepare_v2(db, "INSERT INTO bench_rows VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr),
        "prepare");
  row_text r;
  for (long id = 1; id <= rows; ++id) {
    make_row(id, r);
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_text(insert, 2, r.name, -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, std::atof(r.amount));
    sqlite3_bind_text(insert, 4, r.note, -1, SQLITE_STATIC);
    if (r.price_null)
      sqlite3_bind_null(insert, 5);
    else
      sqlite3_bind_text(insert, 5, r.price, -1, SQLITE_STATIC);
    check(db, sqlite3_step(insert), "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
  sqlite3_close(db);
  return 0;
}

int write_copy(long rows) {
  static char out[1 << 16];
  std::setvbuf(stdout, out, _IOFBF, sizeof out);
  row_text r;
  for (long id = 1; id <= rows; ++id) {
    make_row(id, r);
    std::printf("%ld\t%s\t%s\t%s\t%s\n", id, r.name, r.amount, r.note, r.price_null ? "\\N" : r.price);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "sqlite") == 0) return write_sqlite(argv[2], std::atol(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "copy") == 0) return write_copy(std::atol(argv[2]));
  if (argc == 2 && std::strcmp(argv[1], "ddl") == 0) return std::puts(bench_table_ddl) >= 0 ? 0 : 1;
  std::fprintf(stderr, "usage: %s sqlite FILE ROWS | copy ROWS | ddl\n", argv[0]);
  return 2;
}

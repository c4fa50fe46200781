// \copy FROM stores what row-by-row INSERTs store.  The same rows go into
// two tables of each data source: one row at a time through the library's
// parameterized INSERT (an insert cursor of one row), and as a CSV file
// through the shell's \copy, whichever way the shell sends its batches
// (on PostgreSQL an array per column, plain rows where a value is too long
// for that; on SQLite many rows to an INSERT).  The tables are then compared by the data source, value by
// value, NULL told from empty and bytes compared as bytes.  The rows hold
// quotes, backslashes, braces and commas, line breaks and carriage
// returns, NULL and the empty text, the words NULL and \N, non-ASCII text,
// and long values on both sides of the limits of an array and of a value.
// SQLite always; PostgreSQL and MariaDB under scripts/postgres.sh and
// scripts/mariadb.sh.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace {

using value = std::optional<std::string>;
using row = std::vector<value>;

struct source {
  std::string name;
  std::string connect;                  // CONNECT STRING= for the library
  std::vector<std::string> shell_args;  // the shell's connection arguments
  std::string password;                 // ZOLTSQL_PASSWORD for the shell
  std::string equal;                    // null-safe, byte-exact comparison: %s replaced by the column
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

int run(const std::string& text, hv::list& inputs) {
  hv::bytes command = hv::large_char(text);
  hv::list none;
  return zoltsqlx(command.data(), inputs.get(), none.get());
}
int run(const std::string& text) {
  hv::list none;
  return run(text, none);
}
void must(const std::string& text) {
  int r = run(text);
  ASSERT_GE(r, 0) << text << ": " << zoltsqlm(0);
}

// One number read back from a query of one row and column.
long long number(const std::string& query) {
  hv::list none;
  hv::bytes command = hv::large_char(query + " USING same_count");
  if (zoltsqlx(command.data(), none.get(), none.get()) < 0) {
    ADD_FAILURE() << query << ": " << zoltsqlm(0);
    return -1;
  }
  hv::bytes out = hv::large_char("", 40, 0);
  hv::list outputs{&out};
  hv::bytes fetch = hv::large_char("FETCH NEXT USING same_count");
  int r = zoltsqlx(fetch.data(), none.get(), outputs.get());
  run("CLOSE same_count");
  if (r != 0) {
    ADD_FAILURE() << query << ": FETCH " << r;
    return -1;
  }
  return std::stoll(hv::read_large_char(out.data()).value_or("-1"));
}

// The rows of the table both loads take: (id INTEGER, t TEXT, v
// VARCHAR(200), n NUMERIC(12,2), w TEXT).
std::vector<row> common_rows() {
  const value none;
  const std::vector<value> texts = {
      "",
      none,
      "NULL",
      "null",
      "\\N",
      "\\.",
      "plain",
      "with \"quotes\"",
      "\"",
      "\"\"",
      "back\\slash",
      "\\",
      "\\\"",
      "ends with \\",
      "{braces,and,commas}",
      "{}",
      ",",
      " lead and trail ",
      "two\nlines",
      "cr\r\nlf",
      "\r",
      "tab\there",
      "gr\xc3\xbc\xc3\x9f \xe2\x98\x83 \xf0\x9f\x98\x80",
      "'single' quotes",
      "semi;colon",
  };
  const std::vector<value> numbers = {"0", "12.50", "-3.25", "99999.99", none, "7"};
  std::vector<row> rows;
  for (int i = 0; i < 25000; ++i) {
    value t = texts[i % texts.size()];
    value v = texts[(i / 3) % texts.size()];
    if (t && i % 7 == 0) *t += std::to_string(i);
    rows.push_back({std::to_string(i + 1), t, v, numbers[i % numbers.size()], texts[(i / 5) % texts.size()]});
  }
  // Long values: an element of N bytes takes N + 2 with its quotes, an
  // array of one element N + 4 with its braces, and a variable at most
  // 65535.  A batch on PostgreSQL ends at 20,000 rows or 4 MiB of values,
  // so the rows fall into three batches.  The first, ended by the 4 MiB of
  // 80 values of 60,000 bytes (an array each), holds those an array takes:
  // two arrays filled exactly one after the other, escapes that double a
  // value, a value whose line breaks and quotes span lines of the file.
  rows[100][1] = std::string(65531, 'a');
  rows[101][1] = std::string(65531, 'a');
  rows[500][1] = std::string(30000, '"');
  rows[600][1] = std::string(20000, 'e') + "\r\n\"," + std::string(20000, 'f');
  rows[700][1] = std::string(32000, '\\');
  for (size_t i = 1000; i < 1080; ++i) rows[i][1] = std::string(60000, 'z');
  // The second, a row whose long value no longer fits beside the one
  // before it while a later value of the row is too long for any array:
  // plain rows.
  rows[10000][1] = std::string(40000, 'g');
  rows[10001][1] = std::string(40000, 'h');
  rows[10001][4] = std::string(65535, 'i');
  // The third, plain rows too: one byte over, the longest value, escapes
  // past the limit.
  rows[23000][1] = std::string(65532, 'b');
  rows[23001][1] = std::string(65535, 'c');
  rows[23002][1] = std::string(32760, 'd') + "\n" + std::string(32000, '\\');
  return rows;
}

// PostgreSQL's own: the types whose values pass through another route
// (an array of their own type, or text[] and a cast), with the rounding and
// padding their type modifiers apply as a row is stored.
std::vector<row> postgres_rows() {
  const value none;
  const std::vector<std::vector<value>> columns = {
      {"ab", "abc  ", "", none, "abcde     "},                            // CHAR(5)
      {"{1,2,3}", "{}", "{{1,2},{3,4}}", none, "{NULL,5}"},               // INTEGER[]
      {"{\"k\": \"v\\\"q\"}", "[1, 2]", "\"s\"", "null", none},           // JSONB
      {"\\x41ff00", "abc", "", none, "a\\\\b"},                           // BYTEA
      {"(1,1),(0,0)", "((2,3),(0,1))", none},                             // BOX
      {"2024-01-01 10:00:00.6", "2024-02-29 23:59:59.4", none, "epoch"},  // TIMESTAMP(0)
      {"1.005", "-2.675", "3", none, " 4.5 "},                            // NUMERIC(6,2)
      {"abc", "abcde   ", "", none, "\xc3\xbc\xc3\xbc"},                  // VARCHAR(5)
      {"t", "off", "YES", none, "0"},                                     // BOOLEAN
      {"{\"a\",\"b,c\",NULL,\"NULL\"}", "{}", none, "{\"x\\\\y\"}"},      // TEXT[]
  };
  std::vector<row> rows;
  for (int i = 0; i < 3000; ++i) {
    row r{std::to_string(i + 1)};
    for (size_t c = 0; c < columns.size(); ++c) r.push_back(columns[c][(i + c) % columns[c].size()]);
    rows.push_back(std::move(r));
  }
  return rows;
}

// A CSV file of the rows: every value quoted, each quote doubled; NULL an
// empty field without quotes.
std::string write_csv(const std::string& path, const std::vector<row>& rows) {
  std::ofstream out(path, std::ios::binary);
  for (const row& r : rows) {
    for (size_t c = 0; c < r.size(); ++c) {
      if (c > 0) out << ',';
      if (!r[c]) continue;
      out << '"';
      for (char ch : *r[c]) out << (ch == '"' ? "\"\"" : std::string(1, ch));
      out << '"';
    }
    out << '\n';
  }
  return path;
}

// The reference: each row by itself, a parameter per value.
void insert_rows(const std::string& table, const std::vector<row>& rows) {
  const size_t columns = rows.front().size();
  std::vector<hv::bytes> vars(columns);
  hv::list inputs;
  inputs.ptrs.clear();
  std::string markers;
  for (size_t c = 0; c < columns; ++c) {
    vars[c] = hv::large_char("", 65535, 0);
    inputs.ptrs.push_back(vars[c].data());
    markers += (c == 0 ? ":" : ", :") + std::to_string(c + 1);
  }
  inputs.ptrs.push_back(nullptr);
  must("BEGIN");
  ASSERT_GE(run("BULK 1 INSERT INTO " + table + " VALUES (" + markers + ") USING same_rows", inputs), 0) << zoltsqlm(0);
  for (const row& r : rows) {
    for (size_t c = 0; c < columns; ++c) {
      const value& v = r[c];
      hv::put16(vars[c].data() + 1, v ? 1 : 0);
      hv::put16(vars[c].data() + 3, v ? static_cast<unsigned>(v->size()) : 0);
      if (v && !v->empty()) std::memcpy(vars[c].data() + 7, v->data(), v->size());
    }
    ASSERT_GE(run("PUT USING same_rows", inputs), 0) << "row " << *r[0] << ": " << zoltsqlm(0);
  }
  must("CLOSE same_rows");
  must("COMMIT");
}

// The shell's \copy of the file into the table, its command trace kept.
int shell_copy(const source& s, const std::string& table, const std::string& file, const std::string& trace) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> args = {ZOLTSQL_SHELL_PATH, "-q", "-c", "\\copy " + table + " FROM '" + file + "' CSV"};
    args.insert(args.end(), s.shell_args.begin(), s.shell_args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("ZOLTSQL_TRACE", trace.c_str(), 1);
    if (!s.password.empty()) setenv("ZOLTSQL_PASSWORD", s.password.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<source> sources(const std::string& dir) {
  std::vector<source> out;
  const std::string file = dir + "/same.db";
  out.push_back({"SQLite", "Driver=SQLite3;Database=" + file, {"Driver=SQLite3;Database=" + file}, "", "a.%s IS b.%s"});
  if (!env("ZOLTSQL_PG_DSN").empty())
    out.push_back(
        {"PostgreSQL",
         "DSN=" + env("ZOLTSQL_PG_DSN") + ";UID=" + env("ZOLTSQL_PG_USER") + ";PWD=" + env("ZOLTSQL_PG_PASSWORD"),
         {"-d", env("ZOLTSQL_PG_DSN"), "-U", env("ZOLTSQL_PG_USER")},
         env("ZOLTSQL_PG_PASSWORD"),
         "a.%s IS NOT DISTINCT FROM b.%s"});
  // MariaDB's driver is left out over iODBC, as the other \copy tests do.
  bool mariadb = !env("ZOLTSQL_MY_DSN").empty();
#ifdef ZOLTSQL_TESTS_IODBC
  mariadb = false;
#endif
  if (mariadb)
    out.push_back(
        {"MariaDB",
         "DSN=" + env("ZOLTSQL_MY_DSN") + ";UID=" + env("ZOLTSQL_MY_USER") + ";PWD=" + env("ZOLTSQL_MY_PASSWORD"),
         {"-d", env("ZOLTSQL_MY_DSN"), "-U", env("ZOLTSQL_MY_USER")},
         env("ZOLTSQL_MY_PASSWORD"),
         "BINARY a.%s <=> BINARY b.%s"});
  return out;
}

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Loads the rows both ways into PREFIX_a (\copy) and PREFIX_b (row by
// row) and counts the rows the two hold alike (`alike`, over a and b).
// Each test has tables of its own: ctest runs the tests at once.
void load_both_ways(const source& s, const std::string& dir, const std::string& prefix, const std::string& create,
                    const std::string& alike, const std::vector<row>& rows, const std::string& trace) {
  const std::string a = prefix + "_a", b = prefix + "_b";
  ASSERT_GE(run("CONNECT STRING=" + s.connect), 0) << zoltsqlm(0);
  for (const std::string& t : {a, b}) {
    run("DROP TABLE IF EXISTS " + t);
    zoltsqlm(0);
    must(replace_all(create, "TABLE", "TABLE " + t));
  }
  insert_rows(b, rows);
  const std::string file = write_csv(dir + "/rows.csv", rows);
  EXPECT_EQ(shell_copy(s, a, file, trace), 0) << read_file(trace).substr(0, 2000);
  const long long n = static_cast<long long>(rows.size());
  EXPECT_EQ(number("SELECT COUNT(*) FROM " + a), n);
  EXPECT_EQ(number("SELECT COUNT(*) FROM " + b), n);
  EXPECT_EQ(number("SELECT COUNT(*) FROM " + a + " a JOIN " + b + " b ON a.id = b.id WHERE " + alike), n)
      << s.name << ": rows stored differently by \\copy and by row-by-row INSERTs";
  run("DROP TABLE " + a);
  run("DROP TABLE " + b);
  run("DISCONNECT");
}

class CopyStoresWhatInsertsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(ZOLTSQL_SHELL_PATH, X_OK) != 0) GTEST_SKIP() << ZOLTSQL_SHELL_PATH << " was not built (libedit missing)";
    char pattern[] = "/tmp/zsame.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(CopyStoresWhatInsertsStore, EverySource) {
  const std::vector<row> rows = common_rows();
  for (const source& s : sources(dir_)) {
    SCOPED_TRACE(s.name);
    const std::string trace = dir_ + "/" + s.name + ".trace";
    std::string alike;
    for (const char* c : {"id", "t", "v", "n", "w"})
      alike += (alike.empty() ? "" : " AND ") + replace_all(s.equal, "%s", c);
    load_both_ways(s, dir_, "zsame", "CREATE TABLE (id INTEGER, t TEXT, v VARCHAR(200), n NUMERIC(12,2), w TEXT)",
                   alike, rows, trace);
    // On PostgreSQL the batches went as arrays, and the one whose value is
    // too long for an array as plain rows; on SQLite many rows to a
    // statement; on MariaDB a row to a statement.
    const std::string sent = read_file(trace);
    const bool arrays = sent.find("unnest(CAST(") != std::string::npos;
    const bool plain = sent.find("VALUES (:1, :2, :3, :4, :5) ") != std::string::npos;
    const bool grouped = sent.find("VALUES (:1, :2, :3, :4, :5), (:6, :7, :8, :9, :10)") != std::string::npos;
    EXPECT_EQ(arrays, s.name == "PostgreSQL");
    EXPECT_EQ(plain, s.name != "SQLite");
    EXPECT_EQ(grouped, s.name == "SQLite");
  }
}

TEST_F(CopyStoresWhatInsertsStore, PostgresTypes) {
  std::vector<source> all = sources(dir_);
  if (all.size() < 2 || all[1].name != "PostgreSQL") GTEST_SKIP() << "no PostgreSQL server here";
  const source& pg = all[1];
  const std::string trace = dir_ + "/types.trace";
  load_both_ways(pg, dir_, "ztypes",
                 "CREATE TABLE (id INTEGER, c CHAR(5), ia INTEGER[], j JSONB, ba BYTEA, bx BOX, ts TIMESTAMP(0), "
                 "r NUMERIC(6,2), v VARCHAR(5), f BOOLEAN, l TEXT[])",
                 "CAST(a AS text) = CAST(b AS text)", postgres_rows(), trace);
  const std::string sent = read_file(trace);
  // The rows compare as their whole text (a box has no equality of its
  // own); the array and box columns go as text[], each element cast.
  EXPECT_NE(sent.find("CAST(unnest(CAST(:3 AS text[])) AS integer[])"), std::string::npos);
  EXPECT_NE(sent.find("CAST(unnest(CAST(:6 AS text[])) AS box)"), std::string::npos);
  EXPECT_NE(sent.find("unnest(CAST(:2 AS bpchar[]))"), std::string::npos);
}

}  // namespace

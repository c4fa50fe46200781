// The PostgreSQL server going away in the middle of a FETCH loop.  The test
// runs a throwaway server of its own (initdb into a temporary directory, a
// Unix socket there), so that stopping it disturbs no other test; it is
// skipped where no PostgreSQL binaries are installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "robust/host.h"

namespace {

using robust::guarded;
using robust::guarded_list;
using robust::message;
using robust::run;

// The directory of pg_ctl: ZOLTSQL_PG_BIN when set, else the newest Debian one.
std::string postgres_bin() {
  if (const char* bin = std::getenv("ZOLTSQL_PG_BIN")) return bin;
  std::string best;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
    if (std::filesystem::exists(e.path() / "bin" / "pg_ctl") && e.path().string() > best) best = e.path().string();
  return best.empty() ? "" : best + "/bin";
}

class private_server {
 public:
  // Empty when no server can be made here.
  std::string start_fresh() {
    bin_ = postgres_bin();
    if (bin_.empty()) return "no PostgreSQL binaries";
    if (geteuid() == 0) {
      // The server refuses to run as root.
      const char* user = std::getenv("ZOLTSQL_PG_RUNAS");
      runas_ = user ? user : "postgres";
      if (getpwnam(runas_.c_str()) == nullptr) return "no user " + runas_ + " to run the server";
    }
    char pattern[] = "/tmp/zpXXXXXX";
    if (mkdtemp(pattern) == nullptr) return "no temporary directory";
    dir_ = pattern;
    if (!runas_.empty() && !sh("chown " + runas_ + " " + dir_)) return "cannot hand the directory over";
    if (!as_server("initdb -D " + dir_ + "/data -A trust -U zolt --no-sync >" + dir_ + "/initdb.log 2>&1"))
      return "initdb failed";
    return start() ? "" : "the server did not start";
  }
  bool start() {
    return as_server("pg_ctl -D " + dir_ + "/data -w -t 60 -l " + dir_ + "/log -o \"-k " + dir_ +
                     " -p 5432 -c listen_addresses='' -c fsync=off\" start >/dev/null");
  }
  bool stop() { return as_server("pg_ctl -D " + dir_ + "/data -w -m immediate stop >/dev/null 2>&1"); }
  // A DSN file for the driver manager: fetching in batches of 10 rows, so
  // that a FETCH loop goes back to the server while it runs.
  void write_odbc_ini() {
    std::ofstream ini(dir_ + "/odbc.ini");
    ini << "[zoltpg]\nDriver=PostgreSQL ANSI\nServername=" << dir_ << "\nPort=5432\nDatabase=postgres\n"
        << "Username=zolt\nUseDeclareFetch=1\nFetch=10\n";
    ini.close();
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
  }
  ~private_server() {
    if (dir_.empty()) return;
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  static bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }
  bool as_server(const std::string& command) {
    std::string full = bin_ + "/" + command;
    if (runas_.empty()) return sh(full);
    return sh("runuser -u " + runas_ + " -- sh -c '" + [&] {
      std::string quoted;
      for (char c : full) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return quoted;
    }() + "'");
  }
  std::string bin_, runas_, dir_;
};

TEST(PostgresFaults, ServerStoppedDuringFetchLoop) {
  private_server server;
  std::string why = server.start_fresh();
  if (!why.empty()) GTEST_SKIP() << why;
  server.write_odbc_ini();

  ASSERT_EQ(run("CONNECT STRING=DSN=zoltpg"), 0) << message();
  ASSERT_EQ(run("CREATE TABLE big AS SELECT g AS n FROM generate_series(1, 1000) g"), 0) << message();
  ASSERT_EQ(run("SELECT n FROM big ORDER BY n USING LOOP"), 0) << message();
  guarded n(hv::integer(0));
  guarded_list outputs{&n};
  for (int k = 1; k <= 5; ++k) {
    ASSERT_EQ(run("FETCH USING LOOP", nullptr, outputs.get()), 0) << message();
    ASSERT_EQ(hv::read_integer(n.data()), k);
  }

  ASSERT_TRUE(server.stop());
  // The rows already fetched from the server may still come; the next batch
  // cannot.  The first failure is a negative result with the driver's line.
  int result = 0, fetched = 5;
  while (result == 0 && fetched < 1000) {
    result = run("FETCH USING LOOP", nullptr, outputs.get());
    if (result == 0) {
      EXPECT_EQ(hv::read_integer(n.data()), ++fetched);
    }
  }
  EXPECT_LT(result, 0) << "fetched " << fetched << " rows from a stopped server";
  EXPECT_LT(fetched, 20);
  std::string line = message();
  EXPECT_FALSE(line.empty());
  EXPECT_NE(line.rfind("[ZOLT]: ", 0), 0u) << line;
  EXPECT_LT(run("SELECT 1 USING OTHER"), 0);
  message();
  EXPECT_EQ(run("DISCONNECT"), 0);

  ASSERT_TRUE(server.start());
  ASSERT_EQ(run("CONNECT STRING=DSN=zoltpg"), 0) << message();
  ASSERT_EQ(run("SELECT COUNT(*) FROM big USING LOOP"), 0) << message();
  EXPECT_EQ(run("FETCH USING LOOP", nullptr, outputs.get()), 0) << message();
  EXPECT_EQ(hv::read_integer(n.data()), 1000);
  EXPECT_EQ(run("DISCONNECT"), 0);
}

}  // namespace

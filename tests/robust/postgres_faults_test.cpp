// The PostgreSQL server going away in the middle of a FETCH loop, and a
// cancel while the server is stopped.  Each test runs a throwaway server of its own (initdb into a temporary directory,
// a Unix socket there), so that stopping it disturbs no other test; it is skipped where no PostgreSQL binaries are
// installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "robust/host.h"
#include "zoltsql.h"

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
  // The same server without a DSN (the driver manager reads odbc.ini once
  // per process, for the first test that asks).
  std::string connection_string() const {
    return "Driver={PostgreSQL ANSI};Servername=" + dir_ + ";Port=5432;Database=postgres;Username=zolt";
  }
  // The postmaster's process, which answers new connections (a cancel
  // request among them); 0 when unknown.
  pid_t postmaster() const {
    std::ifstream pid_file(dir_ + "/data/postmaster.pid");
    long pid = 0;
    pid_file >> pid;
    return static_cast<pid_t>(pid);
  }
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

namespace {

// psqlODBC sends a cancel on a new connection to the server and waits for
// the server's answer: with the postmaster stopped (SIGSTOP), that SQLCancel
// waits until it runs again.  zoltsqli sends it from a thread of the
// library's own and does not wait for it: it returns 2 while the server is
// stopped, and again at once for a second cancel, so the test resumes the
// server only after both returned.  Once resumed, the cancel arrives and
// the statement ends (or it ran to its end first), with a line when it
// failed, and the connection goes on.
TEST(PostgresFaults, CancelReturnsWhileTheServerIsStopped) {
  private_server server;
  std::string why = server.start_fresh();
  if (!why.empty()) GTEST_SKIP() << why;
  const pid_t postmaster = server.postmaster();
  ASSERT_GT(postmaster, 0);

  ASSERT_EQ(run("CONNECT STRING=" + server.connection_string()), 0) << message();
  int result = -99;
  std::thread caller([&] { result = run("SELECT pg_sleep(4)"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the statement reaches the server
  ASSERT_EQ(kill(postmaster, SIGSTOP), 0);
  // Should zoltsqli wait for the stopped server after all, the server is
  // resumed all the same, and the results below fail the test.
  std::atomic<bool> answered{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(postmaster, SIGCONT);
  });
  const int first = zoltsqli();
  const int second = zoltsqli();
  answered = true;
  kill(postmaster, SIGCONT);
  watchdog.join();
  caller.join();
  EXPECT_EQ(first, ZOLTSQL_STILL_EXECUTING);
  EXPECT_EQ(second, ZOLTSQL_STILL_EXECUTING) << "a cancel is still being delivered: none is added";
  EXPECT_TRUE(result == -1 || result == 0) << result;
  const std::string line = message();
  if (result == -1) {
    EXPECT_EQ(line.rfind("57014: ", 0), 0u) << line;
  }
  int idle = -99;
  for (int i = 0; i < 100 && (idle = zoltsqli()) != 100; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(idle, 100) << "nothing executes any more";
  EXPECT_EQ(run("SELECT 1 USING AFTER"), 0) << message();
  EXPECT_EQ(run("DISCONNECT"), 0);
}

}  // namespace

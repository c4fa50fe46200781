// Faults of a SQLite data source: a database file that cannot be written, and
// one that another process holds locked.  Each failure comes back as an ODBC
// result with the driver's diagnostic, and the data is all there afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "robust/host.h"
#include "robust/sqlite_db.h"

namespace {

using robust::guarded;
using robust::guarded_list;
using robust::message;
using robust::run;

constexpr uid_t nobody = 65534;

// The number of rows in t, or a negative number when it cannot be read.
int count_rows() {
  int r = run("SELECT COUNT(*) FROM t USING COUNTER");
  if (r != 0 && r != 1) return -1000 - r;
  guarded n(hv::integer(-1));
  guarded_list outputs{&n};
  r = run("FETCH USING COUNTER", nullptr, outputs.get());
  if (r != 0 && r != 1) return -1000 - r;
  return hv::read_integer(n.data());
}

void create_three_rows(const robust::sqlite_db& db) {
  ASSERT_EQ(run(db.connect_command()), 0) << message();
  ASSERT_EQ(run("CREATE TABLE t (a INTEGER, b VARCHAR(20))"), 0) << message();
  for (int k = 1; k <= 3; ++k)
    ASSERT_EQ(run("INSERT INTO t VALUES (" + std::to_string(k) + ", 'row')"), 0) << message();
  ASSERT_EQ(run("DISCONNECT"), 0);
}

// A diagnostic from the driver: an SQLSTATE line, not a local message.
void expect_driver_diagnostic() {
  std::string m = message();
  EXPECT_FALSE(m.empty());
  EXPECT_NE(m.rfind("[ZOLT]: ", 0), 0u) << m;
  EXPECT_EQ(m.find(": "), 5u) << m;  // "SSSSS: text"
}

TEST(SqliteFaults, ReadOnlyDatabaseFile) {
  robust::sqlite_db db;
  create_three_rows(db);
  // File and directory without write permission; root, whom permissions do
  // not stop, works as nobody meanwhile: the real user too, since iODBC
  // does not load the driver (IM003) for a process whose effective user
  // alone is nobody.  The saved user stays root, for the way back.
  ASSERT_EQ(chmod(db.path().c_str(), 0444), 0);
  ASSERT_EQ(chmod(db.dir().c_str(), 0555), 0);
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(setresuid(nobody, nobody, 0), 0);
  }

  ASSERT_EQ(run(db.connect_command()), 0) << message();
  EXPECT_EQ(count_rows(), 3);
  struct {
    const char* statement;
  } writes[] = {{"INSERT INTO t VALUES (4, 'new')"},
                {"UPDATE t SET b = 'changed'"},
                {"DELETE FROM t"},
                {"CREATE TABLE u (x INTEGER)"}};
  for (const auto& w : writes) {
    SCOPED_TRACE(w.statement);
    EXPECT_EQ(run(w.statement), -1);
    expect_driver_diagnostic();
  }
  EXPECT_EQ(count_rows(), 3);
  EXPECT_EQ(run("DISCONNECT"), 0);

  if (as_root) {
    ASSERT_EQ(setresuid(0, 0, 0), 0);
  }
  chmod(db.dir().c_str(), 0700);
  chmod(db.path().c_str(), 0644);
  ASSERT_EQ(run(db.connect_command()), 0) << message();
  EXPECT_EQ(count_rows(), 3);
  EXPECT_EQ(run("INSERT INTO t VALUES (4, 'new')"), 0) << message();
  EXPECT_EQ(count_rows(), 4);
  zoltsqlc();
}

TEST(SqliteFaults, DatabaseLockedByAnotherProcess) {
  robust::sqlite_db db;
  create_three_rows(db);

  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another host process: takes the exclusive lock and holds it until told.
    char c = 'x';
    int ok = run(db.connect_command()) == 0 && run("BEGIN EXCLUSIVE") == 0;
    if (write(ready[1], ok ? "1" : "0", 1) != 1) _exit(2);
    if (read(release[0], &c, 1) != 1) _exit(3);
    run("ROLLBACK");
    zoltsqlc();
    _exit(ok ? 0 : 1);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, '1') << "the other process could not lock the database";

  // A busy timeout of 1 ms, so that the lock is reported at once.
  ASSERT_EQ(run(db.connect_command(";Timeout=1")), 0) << message();
  EXPECT_EQ(run("INSERT INTO t VALUES (4, 'new')"), -1);
  expect_driver_diagnostic();
  int blocked = count_rows();
  EXPECT_TRUE(blocked == 3 || blocked < 0) << blocked;  // reading may be refused too
  message();

  ASSERT_EQ(write(release[1], "r", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(count_rows(), 3);
  EXPECT_EQ(run("INSERT INTO t VALUES (4, 'new')"), 0) << message();
  EXPECT_EQ(count_rows(), 4);
  zoltsqlc();
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// A database in a directory that does not exist: CONNECT fails with the
// driver's diagnostic and leaves the library not connected.
TEST(SqliteFaults, DatabaseThatCannotBeOpened) {
  EXPECT_LT(run("CONNECT STRING=Driver=SQLite3;Database=/nonexistent/x/d"), 0);
  expect_driver_diagnostic();
  EXPECT_EQ(run("SELECT 1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
}

}  // namespace

// SQLite through its ODBC driver: a fresh database file per test, reached
// DSN-less with Driver=SQLite3.  The DSN of scripts/postgres.sh points
// at one shared file; the DSN forms of CONNECT only read from it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "integration/data_source.h"

namespace integ {
namespace {

class sqlite_source : public data_source {
  static constexpr const char* blank_name = " two words, one comma.db";

 public:
  const char* name() const override { return "sqlite"; }
  std::string unavailable() const override { return ""; }

  void create_scratch() override {
    char path[] = "/tmp/zqXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0) << "no temporary database file";
    close(fd);
    path_ = path;
    mkdir((path_ + ".d").c_str(), 0700);
  }
  void remove_scratch() override {
    for (const std::string& file : {path_, path_ + ".d/" + blank_name})
      for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    rmdir((path_ + ".d").c_str());
  }

  std::string connect_command() const override { return "CONNECT STRING=" + dsnless_string(); }
  std::string dsnless_string() const override { return "Driver=SQLite3;Database=" + path_; }
  std::string odbc_connection_string() const override { return dsnless_string(); }
  // A database file whose name starts with a blank and holds a comma: cut
  // at the blank, the string names a folder, which does not open.
  std::vector<std::string> unbraced_strings() const override {
    return {"Driver=SQLite3;Database=" + path_ + ".d/" + blank_name};
  }

  std::string dsn() const override { return env("ZOLTSQL_SQLITE_DSN"); }
  // The driver takes no login, but SQLConnect is chosen only when all three
  // values are given.
  std::string user() const override { return "tester"; }
  std::string password() const override { return "unused"; }

  std::string failing_connect() const override { return "CONNECT SERVER=zoltsql_nosuch, NAME=a, PASSWORD=b"; }
  std::string failing_connect_says() const override { return "IM002: "; }
  // What the driver manager answers when it finds no DSN, or no driver: a
  // driver name that odbcinst.ini does not list is taken for a file name.
  // unixODBC says it cannot open the library (01000), iODBC that it cannot
  // load the driver (IM003).
  std::vector<refusal> refused_strings() const override {
    const std::string no_driver = under_iodbc ? "IM003" : "01000";
    const std::string no_driver_says = under_iodbc ? "Specified driver could not be loaded" : "Can't open lib";
    return {
        {"CONNECT STRING=DSN=zoltsql_nosuch", "Data source name not found", "IM002"},
        {"CONNECT STRING=Driver=zoltsql_nosuch;Database=x", no_driver_says, no_driver},
        {"CONNECT STRING=Driver=/tmp/zoltsql_nosuch.so", no_driver_says, no_driver},
    };
  }

  // The driver describes a column by its declared type; TEXT is the one it
  // gives without a size limit.
  std::string type_name(const std::string& common) const override { return common == "LONGTEXT" ? "TEXT" : common; }

  std::string char_length() const override { return "LENGTH"; }
  // An expression has no declared type.
  std::string unsized_ab(int n) const override { return repeated_ab(n); }

  std::string described_short(const std::string& column) const override { return "substr(" + column + ", 1)"; }
  std::string repeated_ab(int n) const override {
    return "replace(hex(zeroblob(" + std::to_string(n / 2) + ")), '00', 'ab')";
  }

  // Counting to two thousand million in a recursive query; sqlite3_interrupt
  // ends it.
  std::string long_select() const override {
    return "SELECT MAX(x) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
           "2000000000) SELECT x FROM c)";
  }
  std::string long_direct() const override { return "CREATE TABLE COUNTED AS " + long_select(); }
  std::string rows_statement() const override { return "PRAGMA table_info(T)"; }
  std::string cancelled_says() const override { return "interrupted"; }

  // SQLite has no positioned statements: the statement text is refused.
  positioned positioned_statements() const override { return positioned::refused; }
  std::string positioned_refusal_says() const override { return "syntax error"; }

 private:
  std::string path_;
};

}  // namespace

data_source* make_sqlite_source() {
  static sqlite_source s;
  return &s;
}

}  // namespace integ

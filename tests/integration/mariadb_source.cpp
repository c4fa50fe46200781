// MariaDB through MariaDB Connector/ODBC, on the private server of
// scripts/mariadb.sh: each test works in a database of its own (zt_...), so
// that tests may run in parallel on the one server.  The login goes with the
// DSN (SQLConnect), as for PostgreSQL.
#include <unistd.h>

#include <atomic>

#include "integration/data_source.h"

namespace integ {
namespace {

class mariadb_source : public data_source {
 public:
  const char* name() const override { return "mariadb"; }
  std::string unavailable() const override {
    if (under_iodbc)
      return "Debian's MariaDB driver does not work under iODBC (wide characters of 2 bytes against iODBC's 4)";
    if (env("ODBCINI").empty() || dsn().empty())
      return "MariaDB cases need the private server: run them under scripts/mariadb.sh run -- ...";
    return "";
  }

  void create_scratch() override {
    static std::atomic<int> serial{0};
    database_ = "zt_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  }
  std::vector<std::string> drop_scratch() const override { return {"DROP DATABASE " + database_}; }

  std::string connect_command() const override {
    return "CONNECT SERVER=" + dsn() + ", NAME=" + user() + ", PASSWORD=" + password();
  }
  std::vector<std::string> after_connect() const override {
    return {"CREATE DATABASE IF NOT EXISTS " + database_, "USE " + database_};
  }

  std::string dsn() const override { return env("ZOLTSQL_MY_DSN"); }
  std::string user() const override { return env("ZOLTSQL_MY_USER"); }
  std::string password() const override { return env("ZOLTSQL_MY_PASSWORD"); }
  // The driver as Debian registers it, braced for its blank.
  std::string dsnless_string() const override {
    return "Driver={MariaDB Unicode};Server=" + env("ZOLTSQL_MY_HOST") + ";Port=" + env("ZOLTSQL_MY_PORT") +
           ";Database=" + env("ZOLTSQL_MY_DATABASE") + ";UID=" + user() + ";PWD=" + password();
  }

  // A host list: no server listens on 127.0.0.2, so only the whole list
  // connects.
  std::vector<std::string> unbraced_strings() const override {
    return {"Driver={MariaDB Unicode};Server=127.0.0.2," + env("ZOLTSQL_MY_HOST") + ";Port=" + env("ZOLTSQL_MY_PORT") +
            ";Database=" + env("ZOLTSQL_MY_DATABASE") + ";UID=" + user() + ";PWD=" + password() + ";CONN_TIMEOUT=5"};
  }

  std::string failing_connect() const override {
    return "CONNECT SERVER=" + dsn() + ", NAME=" + user() + ", PASSWORD=wrong" + password();
  }
  std::string failing_connect_says() const override { return "Access denied for user"; }
  std::vector<refusal> refused_strings() const override {
    const std::string login = "DSN=" + dsn() + ";UID=" + user() + ";PWD=x";
    // The library asks for no dialog (SQL_DRIVER_NOPROMPT), so the driver
    // reports the server's refusal with or without its own NO_PROMPT=1.
    return {
        {"CONNECT STRING=" + login, "Access denied for user", "28000"},
        {"CONNECT STRING=" + login + ";NO_PROMPT=1", "Access denied for user", "28000"},
    };
  }

  std::string described_short(const std::string& column) const override { return "CONCAT(" + column + ", '')"; }
  std::string concat(const std::string& a, const std::string& b) const override {
    return "CONCAT(" + a + ", " + b + ")";
  }
  std::string repeated_ab(int n) const override { return "REPEAT('ab', " + std::to_string(n / 2) + ")"; }

  // The driver carries out WHERE CURRENT OF itself, on the row its cursor
  // stands on.
  // WITH before SELECT only, and without MATERIALIZED: a syntax error.
  bool data_change_after_with() const override { return false; }
  bool materialized_hint() const override { return false; }

  positioned positioned_statements() const override { return positioned::works; }
  std::string positioned_connect() const override { return connect_command(); }
  std::string positioned_refusal_says() const override { return ""; }

  // The driver's CONN_TIMEOUT; the server's max_statement_time, set on
  // every connection by INITSTMT.  (READ_TIMEOUT would end the connection
  // with the statement: 08S01 Lost connection.)
  std::vector<std::string> login_timeout_dsn(int port) const override {
    return {"Driver=MariaDB Unicode", "Server=127.0.0.1", "Port=" + std::to_string(port), "CONN_TIMEOUT=1"};
  }
  std::string login_timeout_says() const override { return "reading initial communication packet"; }
  std::vector<std::string> query_timeout_dsn() const override {
    return {"Driver=MariaDB Unicode", "Server=127.0.0.1", "Port=" + env("ZOLTSQL_MY_PORT"),
            "Database=" + env("ZOLTSQL_MY_DATABASE"), "INITSTMT=SET SESSION max_statement_time=1"};
  }
  std::string slow_statement() const override {
    return "SELECT SUM(a.seq * b.seq) FROM seq_1_to_1000000 a, seq_1_to_1000000 b";
  }
  std::string query_timeout_says() const override { return "max_statement_time exceeded"; }

  std::string long_select() const override { return "SELECT SLEEP(30)"; }
  std::string long_direct() const override { return "(SELECT SLEEP(30))"; }
  // Not VALUES: the driver does not read the rows VALUES returns, and the
  // next statement on the connection fails ("Commands out of sync").
  std::string rows_statement() const override { return "SHOW VARIABLES LIKE 'version%'"; }
  std::string cancelled_says() const override { return "70100: "; }

  std::string transaction_start() const override { return "SET autocommit=0"; }
  std::string single_byte_connect() const override {
    return "CONNECT SERVER=" + env("ZOLTSQL_MY_LATIN1_DSN") + ", NAME=" + user() + ", PASSWORD=" + password();
  }

 private:
  std::string database_;
};

}  // namespace

data_source* make_mariadb_source() {
  static mariadb_source s;
  return &s;
}

}  // namespace integ

// PostgreSQL through psqlODBC, on the private server of scripts/postgres.sh:
// each test works in a schema of its own, so that tests may run in parallel
// on the one database.  The login goes with the DSN (SQLConnect) since a
// DSN-less connection string does not fit a 50-character STRING value.
#include <unistd.h>

#include <atomic>
#include <cctype>

#include "integration/data_source.h"

namespace integ {
namespace {

class postgres_source : public data_source {
 public:
  const char* name() const override { return "postgres"; }
  std::string unavailable() const override {
    if (env("ODBCINI").empty() || dsn().empty())
      return "PostgreSQL cases need the private server: run them under scripts/postgres.sh run -- ...";
    return "";
  }

  void create_scratch() override {
    static std::atomic<int> serial{0};
    schema_ = "zt_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  }
  std::vector<std::string> drop_scratch() const override { return {"DROP SCHEMA " + schema_ + " CASCADE"}; }

  std::string connect_command() const override {
    return "CONNECT SERVER=" + dsn() + ", NAME=" + user() + ", PASSWORD=" + password();
  }
  std::vector<std::string> after_connect() const override {
    return {"CREATE SCHEMA IF NOT EXISTS " + schema_, "SET search_path TO " + schema_};
  }

  std::string dsn() const override { return env("ZOLTSQL_PG_DSN"); }
  std::string user() const override { return env("ZOLTSQL_PG_USER"); }
  std::string password() const override { return env("ZOLTSQL_PG_PASSWORD"); }
  std::string dsnless_string() const override {
    return "Driver={PostgreSQL ANSI};Servername=" + env("ZOLTSQL_PG_HOST") + ";Port=" + env("ZOLTSQL_PG_PORT") +
           ";Database=" + env("ZOLTSQL_PG_DATABASE") + ";UID=" + user() + ";PWD=" + password();
  }

  // libpq host lists, through psqlODBC's Servername and its pqopt: no
  // server listens on 127.0.0.2, so only the whole list connects.
  std::vector<std::string> unbraced_strings() const override {
    const std::string port = env("ZOLTSQL_PG_PORT"),
                      login = ";Database=" + env("ZOLTSQL_PG_DATABASE") + ";UID=" + user() + ";PWD=" + password();
    return {
        "Driver={PostgreSQL ANSI};Servername=127.0.0.2," + env("ZOLTSQL_PG_HOST") + ";Port=" + port + login,
        "Driver={PostgreSQL ANSI}" + login + ";pqopt={host=127.0.0.2," + env("ZOLTSQL_PG_HOST") + " port=" + port +
            "," + port + " connect_timeout=5}",
        "Driver={PostgreSQL ANSI}" + login + ";pqopt=host=127.0.0.2," + env("ZOLTSQL_PG_HOST") + " port=" + port + "," +
            port + " connect_timeout=5",
    };
  }

  std::string failing_connect() const override {
    return "CONNECT SERVER=" + dsn() + ", NAME=" + user() + ", PASSWORD=wrong" + password();
  }
  std::string failing_connect_says() const override { return "password authentication failed"; }
  // psqlODBC reports a failed login as it is, without NO_PROMPT.
  std::vector<refusal> refused_strings() const override {
    return {{"CONNECT STRING=DSN=" + dsn() + ";UID=" + user() + ";PWD=x", "password authentication failed"}};
  }

  std::string type_name(const std::string& common) const override {
    if (common == "DATETIME") return "TIMESTAMP";
    if (common == "LONGTEXT") return "TEXT";
    return common;
  }

  std::string described_short(const std::string& column) const override { return column + "::varchar"; }
  std::string repeated_ab(int n) const override { return "repeat('ab', " + std::to_string(n / 2) + ")"; }
  // A varchar without a length (psqlODBC's MaxVarcharSize, 255).
  std::string unsized_ab(int n) const override { return repeated_ab(n) + "::varchar"; }

  std::string unquoted_name(const std::string& name) const override {
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
  }
  std::string expression_name(const std::string&) const override { return "?column?"; }
  std::string empty_alias() const override { return ""; }  // a zero-length identifier is an error

  // With cursors kept on the client, the server knows no cursor of that name.
  positioned positioned_statements() const override { return positioned::refused; }
  std::string positioned_refusal_says() const override { return "34000: "; }
  // Server-side cursors fetched row by row: the server's cursor is on the row.
  std::string positioned_connect() const override {
    return "CONNECT SERVER=" + env("ZOLTSQL_PG_CURSOR_DSN") + ", NAME=" + user() + ", PASSWORD=" + password();
  }

  std::string single_byte_connect() const override {
    return "CONNECT SERVER=" + env("ZOLTSQL_PG_LATIN1_DSN") + ", NAME=" + user() + ", PASSWORD=" + password();
  }

  // libpq's connect_timeout through pqopt (2 seconds, its least); a
  // server-side statement_timeout set on every connection.
  std::vector<std::string> login_timeout_dsn(int port) const override {
    return {"Driver=PostgreSQL ANSI", "Servername=127.0.0.1", "Port=" + std::to_string(port),
            "pqopt=connect_timeout=2"};
  }
  std::string login_timeout_says() const override { return "timeout expired"; }
  std::vector<std::string> query_timeout_dsn() const override {
    return {"Driver=PostgreSQL ANSI", "Servername=127.0.0.1", "Port=" + env("ZOLTSQL_PG_PORT"),
            "Database=" + env("ZOLTSQL_PG_DATABASE"), "ConnSettings=SET statement_timeout TO 1000"};
  }
  std::string slow_statement() const override { return "SELECT pg_sleep(30)"; }
  std::string query_timeout_says() const override { return "57014: "; }

  std::string long_select() const override { return "SELECT pg_sleep(30)"; }
  std::string long_direct() const override { return "(SELECT pg_sleep(30))"; }
  std::string rows_statement() const override { return "VALUES (1), (2), (3)"; }
  std::string cancelled_says() const override { return "57014: "; }

  // ROLLBACK with no transaction open: a warning from the server.
  std::string success_with_info_statement() const override { return "ROLLBACK"; }
  // The same, a warning raised by the server, and a cursor whose lock the
  // driver cannot give (it changes the concurrency when it executes).
  std::vector<refusal> warnings() const override {
    return {
        {"ROLLBACK", "there is no transaction in progress", "25P01"},
        {"DO $$BEGIN RAISE WARNING 'zoltsql warns'; END$$", "WARNING: zoltsql warns", "01000"},
        {"SELECT OPTIONS (LOCK=FETCH) 1 AS A USING C1", "cursor updatability changed", "01S02"},
    };
  }

 private:
  std::string schema_;
};

}  // namespace

data_source* make_postgres_source() {
  static postgres_source s;
  return &s;
}

}  // namespace integ

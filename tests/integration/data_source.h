// The real data sources that the integration tests run against, and the
// fixture that drives the shipped library the way a host does: through
// zoltsqlx, zoltsqlm and zoltsqlc only.
//
// Every test body is shared: it runs once per data source, and a source
// supplies only how to connect and the few places where its SQL differs.
// PostgreSQL and MariaDB are reached through the DSNs that
// scripts/postgres.sh and scripts/mariadb.sh write; outside those scripts
// their cases are skipped, while SQLite still runs DSN-less on a fresh file
// per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace integ {

// The driver manager the tests were built against: iODBC with
// -DZOLTSQL_ODBC=iodbc, else unixODBC.  Where the two differ, a test
// expects what each was measured to do.
#ifdef ZOLTSQL_TESTS_IODBC
inline constexpr bool under_iodbc = true;
#else
inline constexpr bool under_iodbc = false;
#endif

// What a positioned UPDATE or DELETE (WHERE CURRENT OF) does on a source.
enum class positioned { works, refused };

// A CONNECT that the driver refuses, a piece of the diagnostic line, and the
// SQLSTATE the line begins with (unless empty).
struct refusal {
  std::string command;
  std::string says;
  std::string state = "";
};

class data_source {
 public:
  virtual ~data_source() = default;
  virtual const char* name() const = 0;
  // Empty when the source can be used here, otherwise why not.
  virtual std::string unavailable() const = 0;

  // A private place for one test: a fresh database file, or a schema.
  // create_scratch runs before the first connect, drop_scratch while the
  // test's connection is open, remove_scratch after it is closed.
  virtual void create_scratch() = 0;
  virtual std::vector<std::string> drop_scratch() const { return {}; }
  virtual void remove_scratch() {}

  // The CONNECT command the tests normally use, and the statements to run
  // after every connect so that the test works in its scratch place.
  virtual std::string connect_command() const = 0;
  virtual std::vector<std::string> after_connect() const { return {}; }

  // The login for the DSN forms of CONNECT; dsn() is empty when the source
  // has no DSN here.
  virtual std::string dsn() const = 0;
  virtual std::string user() const = 0;
  virtual std::string password() const = 0;
  // A complete DSN-less connection string, or empty when the source cannot
  // be reached that way.
  virtual std::string dsnless_string() const = 0;
  // Complete connection strings that hold blanks or commas outside braces
  // (host lists whose first host has no server, a path with blanks), each
  // of which reaches the data source only when it arrives whole.
  virtual std::vector<std::string> unbraced_strings() const { return {}; }
  // A connection string for a second connection that the test opens with
  // plain ODBC calls, beside the library's own.
  virtual std::string odbc_connection_string() const {
    return "DSN=" + dsn() + ";UID=" + user() + ";PWD=" + password();
  }

  // A CONNECT that the driver refuses, and a piece of the diagnostic line.
  virtual std::string failing_connect() const = 0;
  virtual std::string failing_connect_says() const = 0;
  // Further CONNECT STRING= commands the driver refuses, each with its line.
  virtual std::vector<refusal> refused_strings() const { return {}; }

  // The name of a column type on this source: the names the tests use are
  // INTEGER, BIGINT, DECIMAL(p,s), DOUBLE PRECISION, DATE, DATETIME, TEXT,
  // LONGTEXT and VARCHAR(n).
  virtual std::string type_name(const std::string& common) const { return common; }

  // An SQL expression giving n characters "abab..." (n even).
  virtual std::string repeated_ab(int n) const = 0;
  // The same as a value the driver describes with 255 characters whatever
  // its length; empty when the driver always tells the length.
  virtual std::string unsized_ab(int /*n*/) const { return ""; }
  // A column of text as an expression the driver describes with a size of
  // its own, whatever the values are: SQLite's and PostgreSQL's drivers
  // describe it with 255 characters (an SQLite expression, a PostgreSQL
  // varchar without a length); MariaDB's server gives the column's
  // longest value.
  virtual std::string described_short(const std::string& column) const { return column; }
  // The text of a followed by the text of b.
  virtual std::string concat(const std::string& a, const std::string& b) const { return "(" + a + " || " + b + ")"; }

  // The name the driver gives a column selected by its unquoted name
  // (PostgreSQL folds it to lower case), and the one it gives an expression
  // without an alias.
  virtual std::string unquoted_name(const std::string& name) const { return name; }
  virtual std::string expression_name(const std::string& expression) const { return expression; }
  // An alias that leaves a column without a name, empty when the source
  // refuses an empty name.
  virtual std::string empty_alias() const { return "AS \"\""; }

  // Whether WITH may precede INSERT, UPDATE and DELETE, and whether a
  // common table expression may be marked [NOT] MATERIALIZED.
  virtual bool data_change_after_with() const { return true; }
  virtual bool materialized_hint() const { return true; }

  // How WHERE CURRENT OF fares on the normal connection; and a CONNECT to a
  // setup where it works (empty when there is none) with a piece of the
  // diagnostic line given when it is refused.
  virtual positioned positioned_statements() const = 0;
  virtual std::string positioned_connect() const { return ""; }
  virtual std::string positioned_refusal_says() const = 0;

  // A statement that succeeds with information (result 1), empty if none.
  virtual std::string success_with_info_statement() const { return ""; }
  // Commands whose SQLExecDirect the driver answers with
  // SQL_SUCCESS_WITH_INFO, each with a piece of its line and its SQLSTATE.
  virtual std::vector<refusal> warnings() const { return {}; }

  // A statement that returns rows and whose verb is none of the library's,
  // so that it runs directly (a PRAGMA, a SHOW); several rows where the
  // source gives them.
  virtual std::string rows_statement() const = 0;

  // The statement that starts a transaction which lasts until COMMIT or
  // ROLLBACK.
  virtual std::string transaction_start() const { return "BEGIN"; }

  // DSN settings (odbc.ini lines after the section name) that bound a wait:
  // the login to a server at `port` that accepts connections and never
  // answers, and every statement, to a second or two each.  Empty when the
  // source has no such settings.  A piece of the line when the login timeout
  // ends the wait, a statement that runs longer, and a piece of the line
  // when the query timeout ends it.
  virtual std::vector<std::string> login_timeout_dsn(int /*port*/) const { return {}; }
  virtual std::string login_timeout_says() const { return ""; }
  virtual std::vector<std::string> query_timeout_dsn() const { return {}; }
  virtual std::string slow_statement() const { return ""; }
  virtual std::string query_timeout_says() const { return ""; }

  // A statement that runs for about 30 seconds unless it is cancelled, as a
  // SELECT and as a statement run directly (its verb none of the library's),
  // and a piece of the line zoltsqlm gives for it once cancelled.
  virtual std::string long_select() const = 0;
  virtual std::string long_direct() const = 0;
  virtual std::string cancelled_says() const = 0;

  // The SQL function that counts the characters (not bytes) of a text.
  virtual std::string char_length() const { return "CHAR_LENGTH"; }

  // A CONNECT to a setup that converts text to and from LATIN1 for a
  // single-byte host; empty when the source has none.
  virtual std::string single_byte_connect() const { return ""; }
};

data_source* make_sqlite_source();
data_source* make_postgres_source();
data_source* make_mariadb_source();
const std::vector<data_source*>& all_sources();

// The environment variable, or empty.
std::string env(const char* name);

// A command, output and input variables as a host builds them.
inline hv::bytes command_var(const std::string& text) { return hv::large_char(text, unsigned(text.size())); }

class on_source : public ::testing::TestWithParam<data_source*> {
 protected:
  data_source& src() const { return *GetParam(); }

  void SetUp() override;
  void TearDown() override;

  // zoltsqlx on a command, with optional input and output lists.
  int run(const std::string& command, hv::list inputs = {}, hv::list outputs = {});
  int run_in(const std::string& command, hv::list inputs) { return run(command, std::move(inputs)); }
  int fetch(const std::string& command, hv::list outputs) { return run(command, {}, std::move(outputs)); }
  // zoltsqlm, as text.
  static std::string message();

  // Connects with the source's normal command and prepares the session.
  void connect();
  void prepare_session();
  // Runs each statement and expects 0 from it.
  void exec_all(const std::vector<std::string>& statements);
  // A table PEOPLE(ID, NAME, AGE) holding ANNA 25, BERT 35, CARL 45, DORA 55.
  void make_people();
  // The names a cursor walks through with FETCH NEXT until the end.
  std::vector<std::string> fetch_names(const std::string& cursor);
  // The number of rows that a SELECT COUNT(*) ... gives.
  long count(const std::string& select_count);
  // The same, on a second connection that the test opens with plain ODBC
  // calls (the library has one connection per process); -1 on failure.
  long count_elsewhere(const std::string& select_count);

  bool skipped_ = false;
};

// A line built from a driver diagnostic: the SQLSTATE, ": ", the driver's text
// (one line or several) and ": (#n)" with a native error other than 0, which
// both drivers give for their errors.
bool is_diagnostic_line(const std::string& line);

// Instantiates a suite of TEST_P cases once per data source.
#define INTEG_ON_EVERY_SOURCE(suite)                           \
  INSTANTIATE_TEST_SUITE_P(                                    \
      Integ, suite, ::testing::ValuesIn(integ::all_sources()), \
      [](const ::testing::TestParamInfo<integ::data_source*>& i) { return std::string(i.param->name()); })

}  // namespace integ

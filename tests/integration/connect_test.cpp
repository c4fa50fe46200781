// CONNECT in each of its forms, a refused login, DISCONNECT and reconnecting,
// CONNECT while connected, and the closing entry point.
#include "integration/data_source.h"

namespace integ {
namespace {

class Connect : public on_source {};

struct connect_form {
  std::string what;
  std::string command;
  std::vector<std::string> inputs;
};

TEST_P(Connect, EveryFormOpensAWorkingConnection) {
  zoltsqlc();
  const std::string dsn = src().dsn(), user = src().user(), password = src().password();
  std::vector<connect_form> forms;
  if (!dsn.empty()) {
    forms.push_back({"keywords", "CONNECT SERVER=" + dsn + ", NAME=" + user + ", PASSWORD=" + password, {}});
    forms.push_back({"keywords in lower case, values from markers",
                     "connect name=:1,\tpassword=:2, server=:3",
                     {user, password, dsn}});
    forms.push_back({"three positional values: SQLConnect", "CONNECT", {dsn, user, password}});
    forms.push_back({"STRING with a DSN", "CONNECT STRING=DSN=" + dsn + ";UID=" + user + ";PWD=" + password, {}});
    forms.push_back(
        {"keywords after leading blanks", "  CONNECT NAME=" + user + ", PASSWORD=" + password + ", SERVER=" + dsn, {}});
  }
  if (!src().dsnless_string().empty()) {
    forms.push_back({"STRING without a DSN", "CONNECT STRING=" + src().dsnless_string(), {}});
    forms.push_back({"STRING after a tab", "\tCONNECT STRING=" + src().dsnless_string(), {}});
  }
  ASSERT_FALSE(forms.empty());

  for (const connect_form& f : forms) {
    SCOPED_TRACE(f.what + ": " + f.command);
    std::vector<hv::bytes> vars;
    for (const std::string& v : f.inputs) vars.push_back(hv::small_char(v));
    hv::list inputs;
    inputs.ptrs.clear();
    for (hv::bytes& v : vars) inputs.ptrs.push_back(v.data());
    inputs.ptrs.push_back(nullptr);

    int r = run(f.command, inputs);
    ASSERT_TRUE(r == 0 || r == 1) << r << ": " << message();
    if (r == 1) {
      EXPECT_NE(message(), "");
    }

    hv::bytes one = hv::integer(0);
    EXPECT_EQ(run("SELECT 7 USING C1"), 0) << message();
    EXPECT_EQ(fetch("FETCH USING C1", {&one}), 0) << message();
    EXPECT_EQ(hv::read_integer(one.data()), 7);
    EXPECT_EQ(run("DISCONNECT"), 0);
    EXPECT_EQ(run("DISCONNECT"), -1);
    EXPECT_EQ(message(), "[ZOLT]: Attempt to disconnect when not connected");
  }
}

// Connection strings with blanks and commas outside braces reach the data
// source whole: each connects, also with a NAME pair after it, and the
// same string cut where a blank or comma stood does not.
TEST_P(Connect, UnbracedHostListsAndBlanksArriveWhole) {
  const std::vector<std::string> strings = src().unbraced_strings();
  ASSERT_FALSE(strings.empty());
  for (const std::string& s : strings) {
    for (const std::string& command : {"CONNECT STRING=" + s, "CONNECT STRING=" + s + ", NAME=ignored"}) {
      SCOPED_TRACE(command);
      zoltsqlc();
      const int r = run(command);
      ASSERT_TRUE(r == 0 || r == 1) << r << ": " << message();
      hv::bytes one = hv::integer(0);
      EXPECT_EQ(run("SELECT 7 USING C1"), 0) << message();
      EXPECT_EQ(fetch("FETCH USING C1", {&one}), 0) << message();
      EXPECT_EQ(hv::read_integer(one.data()), 7);
    }
    // Where a blank or comma outside braces would have ended the value.
    size_t cut = 0;
    for (int depth = 0; cut < s.size() && (depth > 0 || (s[cut] != ' ' && s[cut] != ',')); ++cut)
      depth += s[cut] == '{' ? 1 : s[cut] == '}' ? -1 : 0;
    if (cut < s.size()) {
      SCOPED_TRACE("cut: " + s.substr(0, cut));
      zoltsqlc();
      EXPECT_EQ(run("CONNECT STRING=" + s.substr(0, cut)), -1) << "the string must need its whole text";
      message();
    }
  }
}

TEST_P(Connect, RefusedLoginLeavesNoConnectionAndOneDiagnostic) {
  zoltsqlc();
  EXPECT_EQ(run(src().failing_connect()), -1);
  std::string line = message();
  EXPECT_NE(line.find(src().failing_connect_says()), std::string::npos) << line;
  EXPECT_EQ(line.find("wrong" + src().password()), std::string::npos) << "the password came back: " << line;
  EXPECT_EQ(message(), "") << "a diagnostic is handed out once";
  EXPECT_EQ(run("SELECT 1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
}

// Connection strings that the driver refuses, each with its own line: the
// driver's own refusal, never a dialog that cannot be shown.
TEST_P(Connect, RefusedConnectionStrings) {
  const std::vector<refusal> refusals = src().refused_strings();
  if (refusals.empty()) GTEST_SKIP() << "no refused connection strings for " << src().name();
  for (const refusal& f : refusals) {
    SCOPED_TRACE(f.command);
    zoltsqlc();
    EXPECT_EQ(run(f.command), -1);
    std::string line = message();
    EXPECT_NE(line.find(f.says), std::string::npos) << line;
    if (!f.state.empty()) {
      EXPECT_EQ(line.substr(0, f.state.size() + 2), f.state + ": ") << line;
    }
    EXPECT_EQ(run("SELECT 1"), -1);
    EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
  }
}

// A CONNECT without the whole login takes the dialog path, and a Linux host
// has no window for a dialog: the driver manager is told not to ask
// (SQL_DRIVER_NOPROMPT) and refuses.  Asked to complete the login, iODBC
// loads its GTK dialog, which ends a process without a display (status 1).
// unixODBC answers IM002, iODBC IM007 (no data source, dialog prohibited).
TEST_P(Connect, IncompleteLoginIsRefusedWithoutADialog) {
  std::vector<std::string> commands = {"CONNECT"};
  if (!src().dsn().empty()) {
    commands.push_back("CONNECT NAME=" + src().user() + ", SERVER=" + src().dsn());
    commands.push_back("CONNECT PASSWORD=" + src().password() + ", SERVER=" + src().dsn());
  }
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    zoltsqlc();
    EXPECT_EQ(run(command), -1);
    const std::string line = message();
    EXPECT_EQ(line.substr(0, 7), under_iodbc ? "IM007: " : "IM002: ") << line;
    EXPECT_EQ(run("SELECT 1"), -1);
    EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
  }
}

TEST_P(Connect, OldCursorIsNotOpenAfterReconnecting) {
  make_people();
  hv::bytes name = hv::large_char("", 20);
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "ANNA");

  EXPECT_EQ(run("DISCONNECT"), 0);
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to fetch when not connected");

  connect();
  name = hv::large_char("kept", 20);
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), -1) << "the cursor of the ended connection reaches no driver";
  EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
  EXPECT_EQ(hv::read_large_char(name.data()), "kept");

  ASSERT_EQ(run("SELECT NAME FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  EXPECT_EQ(fetch_names("C1"), (std::vector<std::string>{"ANNA", "BERT", "CARL", "DORA"}));
}

TEST_P(Connect, ConnectWhileConnectedGivesAWorkingConnection) {
  make_people();
  hv::bytes name = hv::large_char("", 20);
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();

  int r = run(src().connect_command());
  ASSERT_TRUE(r == 0 || r == 1) << r << ": " << message();
  prepare_session();
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), -1) << "the cursor belonged to the earlier connection";
  EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  EXPECT_EQ(fetch_names("C1"), (std::vector<std::string>{"ANNA", "BERT", "CARL", "DORA"}));
}

TEST_P(Connect, AfterTheClosingEntryPointEveryCommandIsRefused) {
  make_people();
  zoltsqlc();
  const struct {
    const char* command;
    const char* says;
  } refused[] = {
      {"SELECT NAME FROM PEOPLE USING C1", "[ZOLT]: Attempt to select when not connected"},
      {"FETCH USING C1", "[ZOLT]: Attempt to fetch when not connected"},
      {"CLOSE C1", "[ZOLT]: Attempt to close when not connected"},
      {"COMMIT", "[ZOLT]: Attempt to commit when not connected"},
      {"ROLLBACK", "[ZOLT]: Attempt to rollback when not connected"},
      {"UPDATE PEOPLE SET AGE = 1", "[ZOLT]: Attempt to update when not connected"},
      {"DELETE FROM PEOPLE", "[ZOLT]: Attempt to delete when not connected"},
      {"INSERT INTO PEOPLE VALUES (9, 'EVE', 1)", "[ZOLT]: Attempt to execute an SQL statement when not connected"},
      {"DISCONNECT", "[ZOLT]: Attempt to disconnect when not connected"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command), -1);
    EXPECT_EQ(message(), c.says);
    EXPECT_EQ(message(), "");
  }
  zoltsqlc();  // a second call finds nothing to close

  connect();
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE WHERE AGE > 1"), 4) << "none of the refused statements ran";
}

INTEG_ON_EVERY_SOURCE(Connect);

// Debian's MariaDB driver under iODBC: the driver reads its settings and
// reports its diagnostics in wide characters of 2 bytes, iODBC's are 4, so the
// server's address arrives garbled and every connection fails, its record
// with no SQLSTATE: the library takes that for no record and says so in a
// local message.  doc/host.md says so; this notices the day it works.
TEST(ConnectUnderIodbc, MariadbDriverConnectsInNoForm) {
  if (!under_iodbc) GTEST_SKIP() << "the MariaDB driver works under unixODBC (Integ/*/mariadb)";
  const std::string dsn = env("ZOLTSQL_MY_DSN"), user = env("ZOLTSQL_MY_USER"), password = env("ZOLTSQL_MY_PASSWORD");
  if (dsn.empty()) GTEST_SKIP() << "needs the private server: run under scripts/mariadb.sh run -- ...";
  const std::string commands[] = {
      "CONNECT SERVER=" + dsn + ", NAME=" + user + ", PASSWORD=" + password,
      "CONNECT STRING=DSN=" + dsn + ";UID=" + user + ";PWD=" + password,
      "CONNECT STRING=Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + env("ZOLTSQL_MY_PORT") + ";UID=" + user +
          ";PWD=" + password,
  };
  hv::list none;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    zoltsqlc();
    hv::bytes c = command_var(command);
    EXPECT_EQ(zoltsqlx(c.data(), none.get(), none.get()), -1);
    const std::string line = zoltsqlm(0);
    EXPECT_EQ(line, "[ZOLT]: The driver failed and gave no message") << "a record with no SQLSTATE";
    hv::bytes select = command_var("SELECT 1");
    EXPECT_EQ(zoltsqlx(select.data(), none.get(), none.get()), -1);
    EXPECT_EQ(std::string(zoltsqlm(0)), "[ZOLT]: Attempt to select when not connected");
  }
  zoltsqlc();
}

}  // namespace
}  // namespace integ

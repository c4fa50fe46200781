// CONNECT, DISCONNECT and zoltsqlc over the fake driver manager: the calls
// and their arguments, the failure paths, and what is left behind.
#include "fixture.h"
#include "tests/unit/connect_secret_cases.h"

namespace fake_test {
namespace {

using fake_connect = fixture;

// A connection made asks the driver which data source it reaches (the DBMS
// name), for the way that source reads statement text, and its own name,
// for the way a cancel and a positioned statement reach it.
const std::vector<std::string> direct_calls = {"SQLAllocEnv", "SQLAllocConnect", "SQLSetConnectOption",
                                               "SQLConnect",  "SQLGetInfo",      "SQLGetInfo"};
const std::vector<std::string> dialog_calls = {"SQLAllocEnv",      "SQLAllocConnect", "SQLSetConnectOption",
                                               "SQLDriverConnect", "SQLGetInfo",      "SQLGetInfo"};

TEST_F(fake_connect, direct_connection_passes_server_user_password) {
  ASSERT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DS1, STRING=DSN=OTHER"), 0);
  EXPECT_EQ(fake::call_names(), direct_calls);
  const long long env = fake::calls().at(0).args[0], dbc = fake::calls().at(1).args[1];
  EXPECT_NE(env, 0);
  EXPECT_EQ(fake::calls().at(1).args[0], env);
  EXPECT_EQ(fake::calls().at(2).args, (std::vector<long long>{dbc, 110, 0}));
  const fake::call c = fake::calls().at(3);
  EXPECT_EQ(c.args, (std::vector<long long>{dbc, SQL_NTS, SQL_NTS, SQL_NTS}));
  EXPECT_EQ(c.texts, (std::vector<std::string>{"DS1", "ADMIN", "pw"}));
  EXPECT_EQ(fake::calls().at(4).args.at(1), SQL_DBMS_NAME);
  EXPECT_EQ(fake::calls().at(5).args.at(1), SQL_DRIVER_NAME);
  EXPECT_EQ(handle_of(environment_handle), env);
  EXPECT_EQ(handle_of(connection_handle), dbc);
  EXPECT_EQ(fake::live_handles(), 2);
  EXPECT_EQ(window_recording::current().showings, 1);
  EXPECT_EQ(connected_flag, 1);
}

// The connect call chosen from the values given: SQLConnect only when user,
// password and server are all non-empty.
TEST_F(fake_connect, dialog_unless_all_three_values_given) {
  struct connect_case {
    const char* command;
    std::vector<const char*> inputs;
    bool direct;
    std::vector<std::string> texts;  // SQLConnect: server, user, password
  };
  const connect_case cases[] = {
      {"CONNECT", {}, false, {}},
      {"connect name=ADMIN, server=DS1", {}, false, {}},
      {"CONNECT NAME=ADMIN, PASSWORD=pw", {}, false, {}},
      {"CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DS1,", {}, true, {"DS1", "ADMIN", "pw"}},  // a comma at the end
      {"CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DS1 \t ", {}, true, {"DS1", "ADMIN", "pw"}},
      {"CONNECT NAME=ADMIN, PASSWORD=, SERVER=DS1", {}, false, {}},
      {"CONNECT", {"ADMIN", "pw"}, false, {}},
      {"CONNECT", {"DS1", "ADMIN", "pw", "extra"}, false, {}},
      {"CONNECT", {"DS1", "ADMIN", "pw"}, true, {"DS1", "ADMIN", "pw"}},
      {"CONNECT NAME=:2, PASSWORD=:3, SERVER=:1", {"DS2", "U2", "P2"}, true, {"DS2", "U2", "P2"}},
      {"CONNECT PASSWORD=pw,SERVER=DS1,  NAME=Ann", {}, true, {"DS1", "Ann", "pw"}},
      // Blanks and tabs before the verb: the keyword scan starts at the verb.
      {"  CONNECT NAME=u, PASSWORD=p, SERVER=DS1", {}, true, {"DS1", "u", "p"}},
      {" \t connect name=u,password=p,server=DS1", {}, true, {"DS1", "u", "p"}},
  };
  for (const connect_case& k : cases) {
    SCOPED_TRACE(k.command);
    zoltsqlc();
    fake::reset();
    std::vector<hv::bytes> vars;
    for (const char* v : k.inputs) vars.push_back(hv::small_char(v));
    std::vector<hv::bytes*> inputs;
    for (hv::bytes& v : vars) inputs.push_back(&v);
    ASSERT_EQ(run(k.command, inputs), 0);
    EXPECT_EQ(fake::call_names(), k.direct ? direct_calls : dialog_calls);
    if (k.direct) {
      EXPECT_EQ(fake::calls().at(3).texts, k.texts);
    } else {
      // The dialog gets none of the values: an empty input string of length 0.
      const fake::call c = fake::calls().at(3);
      EXPECT_EQ(c.text, "");
      EXPECT_EQ(c.args[1], 0);  // no window owns the dialog
      EXPECT_EQ(c.args[2], 0);
      EXPECT_EQ(c.args[3], handle_of(command_buffer));
      EXPECT_EQ(c.args[4], 10240);
      EXPECT_NE(c.args[5], 0);
      EXPECT_EQ(c.args[6], SQL_DRIVER_NOPROMPT);  // no window system: no dialog
    }
  }
}

TEST_F(fake_connect, dialog_owned_by_the_active_window_and_given_the_string) {
  int window_stand_in = 0;
  window_recording::set_dialog_owner(&window_stand_in);
  window_recording::set_dialog_completion(SQL_DRIVER_COMPLETE_REQUIRED);
  ASSERT_EQ(run("CONNECT STRING=DSN=X;UID=Y, NAME=ADMIN"), 0);
  const fake::call c = fake::calls_of("SQLDriverConnect").at(0);
  EXPECT_EQ(c.args[1], handle_of(&window_stand_in));
  EXPECT_EQ(c.text, "DSN=X;UID=Y");
  EXPECT_EQ(c.args[2], SQL_NTS);
  EXPECT_EQ(c.args[6], SQL_DRIVER_COMPLETE_REQUIRED) << "where there is a window, the driver manager may ask";
}

// A failure anywhere in connecting: the result passed on, the diagnostic
// captured with the handles of its level, nothing left allocated, not
// connected.
TEST_F(fake_connect, failed_connection_frees_its_handles_and_keeps_the_diagnostic) {
  struct failure_case {
    const char* function;
    SQLRETURN result;
    std::vector<std::string> calls;
    bool env_passed;  // SQLError got the environment handle
    int showings;
  };
  const failure_case cases[] = {
      {"SQLAllocEnv", SQL_ERROR, {"SQLAllocEnv", "SQLError"}, false, 0},
      {"SQLAllocConnect", SQL_ERROR, {"SQLAllocEnv", "SQLAllocConnect", "SQLError", "SQLFreeEnv"}, true, 0},
      {"SQLAllocConnect", SQL_INVALID_HANDLE, {"SQLAllocEnv", "SQLAllocConnect", "SQLError", "SQLFreeEnv"}, true, 0},
      {"SQLConnect",
       SQL_ERROR,
       {"SQLAllocEnv", "SQLAllocConnect", "SQLSetConnectOption", "SQLConnect", "SQLError", "SQLFreeConnect",
        "SQLFreeEnv"},
       true,
       1},
  };
  for (const failure_case& k : cases) {
    SCOPED_TRACE(k.function);
    fake::reset();
    window_recording::reset();
    fake::script(k.function, k.result, "HY001", "Memory allocation error", -12);
    EXPECT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DS1"), k.result);
    EXPECT_EQ(fake::call_names(), k.calls);
    const fake::call e = fake::calls_of("SQLError").at(0);
    EXPECT_EQ(e.args[0] != 0, k.env_passed);
    EXPECT_EQ(e.args[1] != 0, k.function == std::string("SQLConnect"));
    EXPECT_EQ(e.args[2], 0);
    EXPECT_EQ(e.args[6], 511);
    EXPECT_EQ(fake::live_handles(), 0);
    EXPECT_EQ(window_recording::current().showings, k.showings);
    EXPECT_EQ(window_recording::current().depth, 0);
    EXPECT_EQ(message(), "HY001: Memory allocation error: (#-12)");
    EXPECT_EQ(run("SELECT A FROM T"), -1);
    EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
  }
}

TEST_F(fake_connect, cancelled_dialog_returns_100_and_leaves_not_connected) {
  fake::script("SQLDriverConnect", SQL_NO_DATA, nullptr);
  EXPECT_EQ(run("CONNECT"), 100);
  EXPECT_EQ(connected_flag, 0);
  EXPECT_EQ(fake::live_handles(), 0);
  EXPECT_EQ(message(), "");
  fake::result_set({{SQL_INTEGER, 10}}, rows_of({"1"}));
  EXPECT_EQ(run("SELECT A FROM T"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
  EXPECT_TRUE(fake::calls_of("SQLAllocStmt").empty());
}

TEST_F(fake_connect, success_with_info_connects_and_reports) {
  struct info_case {
    const char* command;
    const char* function;
  };
  for (const info_case& k :
       {info_case{"CONNECT NAME=A, PASSWORD=B, SERVER=C", "SQLConnect"}, info_case{"CONNECT", "SQLDriverConnect"}}) {
    SCOPED_TRACE(k.function);
    zoltsqlc();
    fake::reset();
    fake::script(k.function, SQL_SUCCESS_WITH_INFO, "01000", "Changed database context to 'main'", 5701);
    EXPECT_EQ(run(k.command), 1);
    EXPECT_EQ(connected_flag, 1);
    EXPECT_EQ(fake::live_handles(), 2);
    EXPECT_EQ(message(), "01000: Changed database context to 'main': (#5701)");
    EXPECT_EQ(message(), "");
    EXPECT_EQ(run("INSERT INTO T VALUES (1)"), 0);
  }
}

// DISCONNECT and zoltsqlc drop every cursor's statement while the connection
// still exists; the cursor names stay, their columns are gone.
TEST_F(fake_connect, disconnect_drops_statements_then_frees_both_handles) {
  for (bool by_entry_point : {false, true}) {
    SCOPED_TRACE(by_entry_point ? "zoltsqlc" : "DISCONNECT");
    zoltsqlc();
    fake::reset();
    open_cursor({{SQL_VARCHAR, 5}, {SQL_INTEGER, 10}}, {{std::string("a"), std::string("1")}});
    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"7"}));
    ASSERT_EQ(run("SELECT B FROM U USING C2"), 0);
    const int c1 = lookup_cursor_slot("C1"), c2 = lookup_cursor_slot("C2");
    const long long s1 = handle_of(cursor_table[c1].statement), s2 = handle_of(cursor_table[c2].statement);
    const long long dbc = handle_of(connection_handle), env = handle_of(environment_handle);
    forget();

    if (by_entry_point)
      zoltsqlc();
    else
      EXPECT_EQ(run("DISCONNECT"), 0);

    EXPECT_EQ(names(), (std::vector<std::string>{"SQLFreeStmt", "SQLFreeStmt", "SQLDisconnect", "SQLFreeConnect",
                                                 "SQLFreeEnv"}));
    const std::vector<fake::call> frees = since("SQLFreeStmt");
    EXPECT_EQ(frees.at(0).args[0], s1);
    EXPECT_EQ(frees.at(1).args[0], s2);
    EXPECT_EQ(since("SQLDisconnect").at(0).args[0], dbc);
    EXPECT_EQ(since("SQLFreeEnv").at(0).args[0], env);
    EXPECT_EQ(fake::live_handles(), 0);
    EXPECT_EQ(connected_flag, 0);
    EXPECT_EQ(connection_handle, nullptr);
    EXPECT_EQ(environment_handle, nullptr);
    for (int slot : {c1, c2}) {
      EXPECT_EQ(cursor_table[slot].statement, nullptr);
      EXPECT_EQ(cursor_table[slot].column_count, 0);
      EXPECT_EQ(cursor_table[slot].column_buffers, nullptr);
    }
    EXPECT_STREQ(cursor_table[c1].name, "C1");

    // After reconnecting, the old cursor is not open: FETCH says so and
    // touches no handle of the ended connection.
    connect();
    hv::bytes out = hv::small_char("zz");
    EXPECT_EQ(run("FETCH USING C1", {}, {&out}), -1);
    EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(hv::read_small_char(out.data()), "zz");
    EXPECT_EQ(run("CLOSE C1"), 0);
    EXPECT_TRUE(names().empty());
  }
}

TEST_F(fake_connect, zoltsqlc_without_connection_makes_no_call) {
  zoltsqlc();
  EXPECT_TRUE(fake::calls().empty());
  connect();
  zoltsqlc();
  EXPECT_EQ(names(), (std::vector<std::string>{"SQLDisconnect", "SQLFreeConnect", "SQLFreeEnv"}));
  forget();
  zoltsqlc();
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(run("DISCONNECT"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to disconnect when not connected");
}

TEST_F(fake_connect, disconnect_returns_0_when_the_driver_refuses) {
  connect();
  fake::script("SQLDisconnect", SQL_ERROR, "25000", "Transaction in progress");
  EXPECT_EQ(run("DISCONNECT"), 0);
  EXPECT_EQ(connected_flag, 0);
  EXPECT_EQ(connection_handle, nullptr);
  EXPECT_EQ(environment_handle, nullptr);
  EXPECT_TRUE(since("SQLError").empty());
  EXPECT_EQ(run("SELECT A FROM T"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to select when not connected");
}

// CONNECT while connected ends the open connection, its cursors first, and
// then opens the new one: nothing is left unreachable.
TEST_F(fake_connect, connect_while_connected_releases_the_open_connection) {
  open_cursor({{SQL_INTEGER, 10}}, rows_of({"1"}));
  const long long stmt = handle_of(cursor_table[lookup_cursor_slot("C1")].statement);
  const long long old_dbc = handle_of(connection_handle);
  EXPECT_EQ(run("CONNECT NAME=B, PASSWORD=Q, SERVER=DS2"), 0);
  std::vector<std::string> expected = {"SQLFreeStmt", "SQLDisconnect", "SQLFreeConnect", "SQLFreeEnv"};
  expected.insert(expected.end(), direct_calls.begin(), direct_calls.end());
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(since("SQLFreeStmt").at(0).args[0], stmt);
  EXPECT_EQ(since("SQLDisconnect").at(0).args[0], old_dbc);
  EXPECT_NE(handle_of(connection_handle), old_dbc);
  EXPECT_EQ(fake::live_handles(), 2);
  EXPECT_EQ(connected_flag, 1);
}

// A STRING value arrives whole, as long as the command may be: host lists,
// blanks and commas included.  It ends before a comma only where another
// CONNECT keyword and its "=" follow, outside braces; blanks at its end are
// not part of it.  NAME, PASSWORD and SERVER hold up to 50 characters.
TEST_F(fake_connect, string_value_arrives_whole) {
  const std::string path = "/srv/data/customers_archive/" + std::string(200, 'x') + "/ledger2019.db";
  // The longest command that substitution accepts: 10239 characters.
  std::string huge = "Driver=SQLite3;Database=" + std::string(10239 - 15 - 24, 'd');
  struct string_case {
    std::string command;
    std::string reaches;  // the input connection string of SQLDriverConnect
    std::string name;     // the NAME value read after it, if any
  };
  const string_case cases[] = {
      {"CONNECT STRING=Driver=SQLite3;Database=" + path, "Driver=SQLite3;Database=" + path, ""},
      {"CONNECT STRING=" + huge, huge, ""},
      {"CONNECT STRING=Driver={MariaDB ODBC 3.1 Driver};Server=127.0.0.1;Port=3306;Database=zt;UID=zu;PWD=zpw",
       "Driver={MariaDB ODBC 3.1 Driver};Server=127.0.0.1;Port=3306;Database=zt;UID=zu;PWD=zpw", ""},
      // Host lists and blanks, unbraced.
      {"CONNECT STRING=Driver={MariaDB Unicode};Server=127.0.0.2,127.0.0.1;Port=17302;UID=u;PWD=p",
       "Driver={MariaDB Unicode};Server=127.0.0.2,127.0.0.1;Port=17302;UID=u;PWD=p", ""},
      {"CONNECT STRING=Driver=x;pqopt={host=a,b port=p,q target_session_attrs=read-write};UID=u",
       "Driver=x;pqopt={host=a,b port=p,q target_session_attrs=read-write};UID=u", ""},
      {"CONNECT STRING=Driver=SQLite3;Database=/tmp/two words, a comma.db",
       "Driver=SQLite3;Database=/tmp/two words, a comma.db", ""},
      {"CONNECT STRING=DSN=X,UID=Y", "DSN=X,UID=Y", ""},
      {"CONNECT STRING=DSN=X;UID=Y tail", "DSN=X;UID=Y tail", ""},
      {"CONNECT STRING=Driver={Open;X=1 tail", "Driver={Open;X=1 tail", ""},  // no closing brace
      // Another CONNECT keyword with its "=" after a comma ends the value.
      {"CONNECT STRING=DSN=x, NAME=u", "DSN=x", "u"},
      {"CONNECT STRING=DSN=x,name=u", "DSN=x", "u"},
      {"CONNECT STRING=DSN=x \t,\tNAME=u", "DSN=x", "u"},
      {"CONNECT STRING=Driver={PostgreSQL\tUnicode};Options={a,b c}, NAME=u",
       "Driver={PostgreSQL\tUnicode};Options={a,b c}", "u"},
      {"CONNECT STRING=Driver={A}}B C};X=1 tail, NAME=u", "Driver={A}}B C};X=1 tail", "u"},  // "}}" inside braces
      {"CONNECT NAME=u, STRING={DSN=X, Y}", "{DSN=X, Y}", "u"},
      {"CONNECT STRING=Options={a, NAME=b}", "Options={a, NAME=b}", ""},  // inside braces
      {"CONNECT STRING=DSN=x, NAME =u", "DSN=x, NAME =u", ""},            // no keyword: a blank before "="
      {"CONNECT STRING=DSN=x, NAMES=u", "DSN=x, NAMES=u", ""},
      {"CONNECT STRING=DSN=x, STRING=DSN=y", "DSN=y", ""},  // given twice: the later value
      {"CONNECT STRING=DSN=X;UID=Y   ", "DSN=X;UID=Y", ""},
      {"\tCONNECT STRING=DSN=X;UID=Y", "DSN=X;UID=Y", ""},
      {" \t CONNECT STRING=Driver={A B};PWD=p, NAME=u", "Driver={A B};PWD=p", "u"},
  };
  for (const string_case& k : cases) {
    SCOPED_TRACE(k.command.substr(0, 120));
    zoltsqlc();
    fake::reset();
    ASSERT_EQ(run(k.command), 0) << message();
    const fake::call c = fake::calls_of("SQLDriverConnect").at(0);
    EXPECT_EQ(c.text, k.reaches);
    EXPECT_EQ(c.args[2], SQL_NTS);
    // With a NAME, a PASSWORD and a SERVER added, the NAME is the one read.
    if (!k.name.empty()) {
      zoltsqlc();
      fake::reset();
      ASSERT_EQ(run(k.command + ", PASSWORD=p, SERVER=s"), 0) << message();
      EXPECT_EQ(fake::calls_of("SQLConnect").at(0).texts, (std::vector<std::string>{"s", k.name, "p"}));
    }
  }

  // The other values hold 50 characters.
  zoltsqlc();
  fake::reset();
  const std::string fifty(50, 'v');
  ASSERT_EQ(run("CONNECT NAME=" + fifty + ", PASSWORD=" + fifty + ", SERVER=" + fifty), 0);
  EXPECT_EQ(fake::calls_of("SQLConnect").at(0).texts, (std::vector<std::string>{fifty, fifty, fifty}));
}

bool in_module_storage(const std::string& secret);

// Nothing of a CONNECT text is dropped: text that the keyword scan cannot
// read, and a value too long for its field, refuse the command with a
// message before any ODBC call; the open connection stays as it was, and
// the text is wiped like that of any CONNECT.
TEST_F(fake_connect, text_not_read_or_too_long_is_refused) {
  const std::string secret = std::string("Osprey") + std::to_string(50000 + 113);
  const std::string unread = "[ZOLT]: Unable to parse connect command";
  const std::string too_long = "[ZOLT]: Connect value longer than 50 characters";
  struct refused_case {
    std::string command;
    std::string says;
  };
  const refused_case cases[] = {
      {"CONNECT NAME=ADMIN PASSWORD=" + secret + " SERVER=DS1", unread},  // no commas
      {"CONNECT NAME=JOHN SMITH, PASSWORD=" + secret + ", SERVER=DB1", unread},
      {"CONNECT NAME =ADMIN, PASSWORD=" + secret, unread},
      {"CONNECT NAME= ADMIN, PASSWORD=" + secret, unread},
      {"CONNECT NAME=a,, PASSWORD=" + secret, unread},
      {"CONNECT USER=a, PASSWORD=" + secret, unread},
      {"CONNECT PASSWORD=" + secret + " ; SERVER=x", unread},
      {"CONNECT " + secret, unread},  // no "=": the positional form, with text
      {"CONNECT NAME=" + std::string(51, 'v') + ", PASSWORD=" + secret, too_long},
      {"CONNECT PASSWORD=" + secret + std::string(50, 'v'), too_long},
      {"CONNECT SERVER=" + std::string(60, 's') + ", PASSWORD=" + secret, too_long},
  };
  for (const refused_case& k : cases) {
    SCOPED_TRACE(k.command);
    zoltsqlc();
    fake::reset();
    connect();
    const size_t calls = fake::calls().size();
    EXPECT_EQ(run(k.command), -1);
    EXPECT_EQ(message(), k.says);
    EXPECT_EQ(fake::calls().size(), calls) << "no ODBC call";
    EXPECT_EQ(connected_flag, 1) << "the open connection stays";
    EXPECT_FALSE(in_module_storage(secret));
    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"7"}));
    EXPECT_EQ(run("SELECT A FROM T"), 0) << message();
  }
}

// Masking looks only at the diagnostic that this CONNECT recorded, and
// within it only at the login's secrets: the driver's text stays intact.
TEST_F(fake_connect, masking_leaves_other_diagnostics_and_text_intact) {
  connect();
  fake::script("SQLExecDirect", SQL_ERROR, "42S02", "Table 'zt.zpw_orders' doesn't exist", 1146);
  EXPECT_EQ(run("INSERT INTO zpw_orders VALUES (1)"), -1);
  // A CONNECT that records nothing leaves the unread line as it was.
  EXPECT_EQ(run("CONNECT NAME=zu, PASSWORD=zpw, SERVER=DS1"), 0);
  EXPECT_EQ(message(), "42S02: Table 'zt.zpw_orders' doesn't exist: (#1146)");

  struct masked_case {
    std::string command;
    std::string driver_says;
    std::string line;
  };
  const masked_case cases[] = {
      {"CONNECT NAME=zu, PASSWORD=1, SERVER=DS1", "Access denied for user 'zu'@'127.0.0.1' (using password: YES)",
       "28000: Access denied for user 'zu'@'127.0.0.1' (using password: YES): (#1045)"},
      {"CONNECT NAME=zu, PASSWORD=p, SERVER=nosuch",
       "[unixODBC][Driver Manager]Data source name not found and no default driver specified",
       "28000: [unixODBC][Driver Manager]Data source name not found and no default driver specified: (#1045)"},
      {"CONNECT NAME=zu, PASSWORD=denied, SERVER=DS1", "Access denied for user 'zu'",
       "28000: Access ****** for user 'zu': (#1045)"},
      {"\t CONNECT NAME=zu, PASSWORD=denied, SERVER=DS1", "Access denied for user 'zu'",
       "28000: Access ****** for user 'zu': (#1045)"},
      {"CONNECT STRING=DSN=DS1;UID=zu;PWD={se cret}", "Login failed: se cret; string DSN=DS1;UID=zu;PWD={se cret}",
       "28000: Login failed: *******; string DSN=DS1;UID=zu;PWD={*******}: (#1045)"},
      {"CONNECT STRING=DSN=DS1;Password=hidden;UID=zu", "hidden? not in hiddenness",
       "28000: ******? not in hiddenness: (#1045)"},
  };
  for (const masked_case& k : cases) {
    SCOPED_TRACE(k.command);
    zoltsqlc();
    fake::reset();
    fake::script(k.command.find("STRING") != std::string::npos ? "SQLDriverConnect" : "SQLConnect", SQL_ERROR, "28000",
                 k.driver_says.c_str(), 1045);
    EXPECT_EQ(run(k.command), -1);
    EXPECT_EQ(message(), k.line);
  }
}

// The secrets of each CONNECT of the table shared with the shell's history:
// a driver that echoes each of them, also with a "}}" read as the one brace
// it stands for, has every one masked in the line zoltsqlm gives.
TEST_F(fake_connect, secrets_of_the_shared_table_are_masked_in_the_driver_message) {
  for (const auto& c : connect_secret_cases::all()) {
    SCOPED_TRACE(c.line);
    zoltsqlc();
    fake::reset();
    std::string says = "Login refused:", masked = says;
    for (const std::string& secret : c.secrets) {
      std::string unescaped = secret;
      for (size_t at = unescaped.find("}}"); at != std::string::npos; at = unescaped.find("}}", at + 1))
        unescaped.erase(at, 1);
      for (const std::string& form : {secret, unescaped}) {
        says += " '" + form + "'";
        masked += " '" + std::string(form.size(), '*') + "'";
      }
    }
    fake::script("SQLConnect", SQL_ERROR, "28000", says.c_str(), 0);
    fake::script("SQLDriverConnect", SQL_ERROR, "28000", says.c_str(), 0);
    EXPECT_EQ(run(c.line), -1);
    EXPECT_EQ(message(), "28000: " + masked);
  }
}

// No password survives CONNECT in the library's storage, and no text that
// zoltsqlm hands out contains it, even when the driver's message does.
extern "C" char __data_start[], _end[];

// Reads the whole of the program's data and bss, the redzones a sanitizer
// puts between variables included, hence uninstrumented and without memcmp.
__attribute__((no_sanitize("address"))) bool in_module_storage(const std::string& secret) {
  const size_t n = secret.size();
  for (const char* p = __data_start; p + n <= _end; ++p) {
    size_t i = 0;
    while (i < n && p[i] == secret[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

TEST_F(fake_connect, no_password_stays_behind) {
  // Built at run time so that no copy of it sits in the program image.
  const std::string secret = std::string("Kestrel") + std::to_string(40000 + 711) + "-Quartz";
  hv::bytes var = hv::small_char(secret);
  struct secret_case {
    std::string command;
    bool marker;           // the password comes through input variable 1
    const char* function;  // the connect call that fails or warns
    SQLRETURN result;
  };
  const secret_case cases[] = {
      {"CONNECT NAME=ADMIN, PASSWORD=" + secret + ", SERVER=DS1", false, "SQLConnect", SQL_ERROR},
      {"CONNECT NAME=ADMIN, PASSWORD=:1, SERVER=DS1", true, "SQLConnect", SQL_SUCCESS_WITH_INFO},
      {"CONNECT STRING=DSN=DS1;UID=ADMIN;PWD=" + secret, false, "SQLDriverConnect", SQL_ERROR},
      {"CONNECT STRING=DSN=DS1;PWD=:1;UID=ADMIN", true, "SQLDriverConnect", SQL_SUCCESS_WITH_INFO},
  };
  for (const secret_case& k : cases) {
    SCOPED_TRACE(k.command);
    zoltsqlc();
    fake::reset();
    // The scan does see the library's storage: a statement's text is there.
    ASSERT_EQ(run("CONNECT"), 0);
    run("INSERT INTO T VALUES ('" + secret + "')");
    ASSERT_TRUE(in_module_storage(secret));

    const std::string driver_message = "Login failed for ADMIN using '" + secret + "' (PWD=" + secret + ")";
    fake::script(k.function, k.result, "28000", driver_message.c_str(), 18456);
    fake::completed_connection_string("DSN=DS1;UID=ADMIN;PWD=" + secret + ";");
    EXPECT_EQ(run(k.command, k.marker ? std::vector<hv::bytes*>{&var} : std::vector<hv::bytes*>{}), k.result);
    const fake::call c = fake::calls_of(k.function).back();
    bool reached = false;
    for (const std::string& t : c.texts) reached = reached || t.find(secret) != std::string::npos;
    ASSERT_TRUE(reached) << "the password must reach the driver manager";

    EXPECT_FALSE(in_module_storage(secret));
    const std::string line = message();
    const std::string stars(secret.size(), '*');
    // A PWD= value runs to ";", "}" or the end of the message: here the end.
    EXPECT_EQ(line, "28000: Login failed for ADMIN using '" + stars + "' (PWD=" + stars + "*: (#18456)");
    EXPECT_FALSE(in_module_storage(secret));
  }
}

}  // namespace
}  // namespace fake_test

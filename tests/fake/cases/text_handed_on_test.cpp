// What reaches the data source is what was written: the text handed to the
// driver manager for each command, byte for byte, on each kind of data
// source; markers, literals and quoted names; cursor clauses only where a
// command works on a cursor; COPY through the client refused.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "command/trace.h"
#include "fixture.h"

namespace fake_test {
namespace {

using fake_text = fixture;

struct handed_on_case {
  const char* dbms;  // what the driver reports as the DBMS name ("": none)
  std::string command;
  std::vector<std::string> inputs;  // character variables
  int result;
  std::string sent;  // the last statement text handed on ("": none at all)
};

const std::string same = "<as written>";

TEST_F(fake_text, statements_reach_the_data_source_as_written) {
  const std::vector<handed_on_case> cases = {
      // DDL and DML whose words look like a cursor clause.
      {"PostgreSQL", "CREATE INDEX i ON t USING gin (js)", {}, 0, same},
      {"MariaDB", "CREATE INDEX i ON t (a) USING BTREE", {}, 0, same},
      {"SQLite", "CREATE TRIGGER trg AFTER UPDATE OF a ON t BEGIN SELECT 1; END", {}, 0, same},
      {"PostgreSQL", "CREATE TRIGGER trg AFTER UPDATE OF a ON t FOR EACH ROW EXECUTE FUNCTION f()", {}, 0, same},
      {"", "DELETE FROM a /* one of many */ WHERE n = 2", {}, 0, same},
      {"PostgreSQL", "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE", {}, 0, same},
      {"PostgreSQL", "ALTER TABLE t ALTER c TYPE int USING c::int", {}, 0, same},
      {"PostgreSQL", "DELETE FROM o USING c WHERE o.id = c.id", {}, 0, same},
      {"SQLite", "CREATE VIRTUAL TABLE ft USING fts5(body)", {}, 0, same},
      {"SQLite", "CREATE TRIGGER tv INSTEAD OF INSERT ON v BEGIN SELECT 1; END", {}, 0, same},
      {"MariaDB", "GRANT SELECT ON db.t TO u USING x", {}, 0, same},
      {"PostgreSQL", "COMMENT ON COLUMN t.a IS 'one of many'", {}, 0, same},
      {"MariaDB", "SET @a = 1 # of course", {}, 0, same},
      {"", "INSERT INTO t SELECT a FROM u USING v", {}, 0, same},
      // Colons after digits start no marker; a marker of no variable stays.
      {"PostgreSQL", "SELECT '12:30', '2024-05-01 10:00:00', '1 day 02:03:04'::interval", {}, 0, same},
      {"PostgreSQL", "SELECT '::1'::inet, (ARRAY[1,2,3])[1:2], 'http://h:8080/x'", {}, 0, same},
      {"", "INSERT INTO t VALUES (:1, '10:01:02')", {"42"}, 0, "INSERT INTO t VALUES (42, '10:01:02')"},
      {"", "INSERT INTO t VALUES (:1, :2, :0)", {"42"}, 0, "INSERT INTO t VALUES (42, :2, :0)"},
      {"", "SELECT a FROM t WHERE b LIKE '%:1%'", {"ab"}, 0, "SELECT a FROM t WHERE b LIKE '%ab%'"},
      // Literals and names from variables, as each data source reads them.
      {"PostgreSQL", "COMMENT ON TABLE t IS :'1'", {"it's"}, 0, "COMMENT ON TABLE t IS 'it''s'"},
      {"PostgreSQL", "INSERT INTO t VALUES (:'1')", {"a\\'b"}, 0, "INSERT INTO t VALUES (E'a\\\\''b')"},
      {"SQLite", "INSERT INTO t VALUES (:'1')", {"a\\'b"}, 0, "INSERT INTO t VALUES ('a\\''b')"},
      {"",
       "ALTER TABLE t ADD c varchar(9) DEFAULT :'1'",
       {"x'--"},
       0,
       "ALTER TABLE t ADD c varchar(9) DEFAULT 'x''--'"},
      {"MariaDB", "SELECT :\"1\" FROM t", {"we`ird"}, 0, "SELECT `we``ird` FROM t"},
      {"PostgreSQL", "SELECT * FROM :\"1\"", {"My \"T\""}, 0, "SELECT * FROM \"My \"\"T\"\"\""},
      // Cursor clauses where a command works on a cursor, as defined.
      {"", "SELECT A FROM T USING C1 WHERE B = 1", {}, 0, "SELECT A FROM T  WHERE B = 1"},
      {"MariaDB", "SELECT a FROM prof USING c5", {}, 0, "SELECT a FROM prof "},
      {"PostgreSQL", "SELECT $$ OF x $$ USING c1", {}, 0, "SELECT $$ OF x $$ "},
      {"", "UPDATE T SET A = 1 WHERE CURRENT OF C1", {}, 0, same},
      // A row lock's OF names tables on PostgreSQL and MariaDB.
      {"PostgreSQL", "SELECT a FROM t FOR UPDATE OF t", {}, 0, same},
      {"PostgreSQL", "SELECT a FROM t, u FOR NO KEY UPDATE OF t, u NOWAIT", {}, 0, same},
      {"PostgreSQL", "SELECT a FROM t for key share of t USING c2", {}, 0, "SELECT a FROM t for key share of t "},
      {"MariaDB", "SELECT a FROM t FOR SHARE OF t", {}, 0, same},
      {"MariaDB", "SELECT a FROM t FOR UPDATE OF t USING c2", {}, 0, "SELECT a FROM t FOR UPDATE OF t "},
      {"SQLite", "SELECT a FROM t FOR UPDATE OF c2", {}, 0, "SELECT a FROM t FOR UPDATE "},
      {"", "DELETE FROM T USING C1", {}, 0, "DELETE FROM T OF C1"},
      // Statements that return rows take their clause as SELECT does: the
      // first anywhere, none positioned; RETURNING counts where the source
      // reads it as a word.
      {"PostgreSQL", "SHOW search_path USING c2", {}, 0, "SHOW search_path "},
      {"", "EXPLAIN SELECT a FROM t USING c2 WHERE b = 1", {}, 0, "EXPLAIN SELECT a FROM t  WHERE b = 1"},
      {"MariaDB", "DESCRIBE t USING c2", {}, 0, "DESCRIBE t "},
      {"MariaDB", "desc t", {}, 0, same},
      {"SQLite", "PRAGMA table_info(t) USING c2", {}, 0, "PRAGMA table_info(t) "},
      {"SQLite", "PRAGMA user_version = 3", {}, 0, same},
      {"PostgreSQL", "VALUES (1, 'OF x'), (:1, 'b') USING c2", {"2"}, 0, "VALUES (1, 'OF x'), (2, 'b') "},
      {"PostgreSQL", "TABLE prof", {}, 0, same},
      {"MariaDB", "CALL p(:1) USING c2", {"7"}, 0, "CALL p(7) "},
      {"PostgreSQL", "INSERT INTO t VALUES (1) RETURNING a USING c2", {}, 0, "INSERT INTO t VALUES (1) RETURNING a "},
      {"PostgreSQL", "UPDATE t SET a = 1 RETURNING a USING c2", {}, 0, "UPDATE t SET a = 1 RETURNING a "},
      {"MariaDB", "DELETE FROM t RETURNING a USING c2", {}, 0, "DELETE FROM t RETURNING a "},
      // A USING before "(" is SQL's own, the clause the one after it.
      {"PostgreSQL",
       "MERGE INTO a USING (SELECT * FROM d) s ON a.id = s.id WHEN MATCHED THEN DELETE RETURNING a.id USING c2",
       {},
       0,
       "MERGE INTO a USING (SELECT * FROM d) s ON a.id = s.id WHEN MATCHED THEN DELETE RETURNING a.id "},
      {"PostgreSQL", "INSERT INTO t VALUES ($$ RETURNING $$) USING c2", {}, 0, same},
      {"PostgreSQL", "UPDATE t SET a = $q$ RETURNING $q$ WHERE CURRENT OF C1", {}, 0, same},
      {"MariaDB", "INSERT INTO t VALUES (1) # RETURNING a", {}, 0, same},
      {"MariaDB", "UPDATE t SET a = 'x\\' RETURNING y' WHERE CURRENT OF C1", {}, 0, same},
      {"", "INSERT INTO t VALUES (:1)", {"1) RETURNING (a"}, 0, "INSERT INTO t VALUES (1) RETURNING (a)"},
      // Inside parentheses USING and OF are the subquery's own.
      {"PostgreSQL",
       "WITH d AS (DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id) SELECT id FROM d",
       {},
       0,
       same},
      {"PostgreSQL", "SELECT a FROM t ORDER BY a USING <", {}, 0, same},
      // Before RETURNING, USING and OF are SQL's own: only a clause after
      // the word names a cursor, and none is positioned.
      {"PostgreSQL", "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id", {}, 0, same},
      {"PostgreSQL",
       "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id USING c9",
       {},
       0,
       "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id "},
      {"PostgreSQL", "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE RETURNING a.id", {}, 0, same},
      {"PostgreSQL",
       "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE RETURNING a.id OF c9",
       {},
       0,
       "MERGE INTO a USING d ON a.id = d.id WHEN MATCHED THEN DELETE RETURNING a.id "},
      {"", "INSERT INTO t SELECT a FROM u USING v RETURNING a", {}, 0, same},
      {"", "UPDATE t SET a = 1 WHERE CURRENT OF C1 RETURNING a", {}, 0, same},
      {"PostgreSQL",
       "UPDATE t SET a = :1 FROM u USING c RETURNING t.a",
       {"OF x"},
       0,
       "UPDATE t SET a = OF x FROM u USING c RETURNING t.a"},
      // COPY through the client waits for ever in the driver: refused on
      // PostgreSQL before anything is sent; other forms go.
      {"PostgreSQL", "COPY t FROM STDIN", {}, -1, ""},
      {"PostgreSQL", "copy t (a, b) from stdin with (format csv)", {}, -1, ""},
      {"PostgreSQL", "COPY (SELECT 'x' FROM u) TO STDOUT", {}, -1, ""},
      {"PostgreSQL", "COPY t TO '/tmp/stdout'", {}, 0, same},
      {"PostgreSQL", "COPY (SELECT 'FROM STDIN') TO '/tmp/x'", {}, 0, same},
      {"PostgreSQL", "COPY t FROM '/tmp/x' -- not FROM STDIN", {}, 0, same},
      {"SQLite", "COPY t FROM STDIN", {}, 0, same},
  };
  for (const handed_on_case& k : cases) {
    SCOPED_TRACE(std::string(k.command) + " on " + k.dbms);
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::dbms_name(k.dbms);
    ASSERT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DB1"), 0);
    // The cursor that positioned statements name.
    ASSERT_EQ(run("SELECT a FROM t USING C1"), 0);
    forget();
    // A MariaDB text that reads differently with and without backslash
    // escapes: the library asks the server's mode first (here the default).
    const bool asks_mode = std::string(k.dbms) == "MariaDB" && k.command.find("\\'") != std::string::npos;
    if (asks_mode) fake::result_set({{SQL_VARCHAR, 200}}, {{std::string("STRICT_TRANS_TABLES")}});
    std::vector<hv::bytes> values;
    for (const std::string& v : k.inputs) values.push_back(hv::small_char(v));
    std::vector<hv::bytes*> inputs;
    for (hv::bytes& v : values) inputs.push_back(&v);
    EXPECT_EQ(run(k.command, inputs), k.result) << message();
    const std::vector<fake::call> executed = since("SQLExecDirect");
    if (k.sent.empty()) {
      EXPECT_TRUE(executed.empty());
      EXPECT_EQ(message(), "[ZOLT]: COPY STDIN/STDOUT hangs; use \\copy or a server file");
      continue;
    }
    ASSERT_EQ(executed.size(), asks_mode ? 2u : 1u);
    if (asks_mode) {
      EXPECT_EQ(executed[0].text, "SELECT @@sql_mode");
    }
    EXPECT_EQ(executed.back().text, k.sent == same ? k.command : k.sent);
  }
}

// A literal holding a backslash on MariaDB is written as the server reads it
// at that moment: @@sql_mode is asked, once per command, and only then.
TEST_F(fake_text, mariadb_literals_follow_the_sql_mode_of_the_moment) {
  struct mode_case {
    std::string value;
    std::optional<std::string> mode;  // what @@sql_mode returns; nullopt: not asked
    std::string sent;
  };
  const std::vector<mode_case> cases = {
      {"it's", std::nullopt, "INSERT INTO t VALUES ('it''s', 'it''s')"},
      {"a\\' OR 1=1 -- ", std::string("STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION"),
       "INSERT INTO t VALUES ('a\\\\'' OR 1=1 -- ', 'a\\\\'' OR 1=1 -- ')"},
      {"a\\' OR 1=1 -- ", std::string("STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES"),
       "INSERT INTO t VALUES ('a\\'' OR 1=1 -- ', 'a\\'' OR 1=1 -- ')"},
      {"\\\\'", std::string(""), "INSERT INTO t VALUES ('\\\\\\\\''', '\\\\\\\\''')"},
  };
  for (const mode_case& k : cases) {
    SCOPED_TRACE(k.value);
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::dbms_name("MariaDB");
    connect();
    if (k.mode) fake::result_set({{SQL_VARCHAR, 200}}, {{*k.mode}});
    hv::bytes v = hv::small_char(k.value);
    EXPECT_EQ(run("INSERT INTO t VALUES (:'1', :'1')", {&v}), 0) << message();
    const std::vector<fake::call> executed = since("SQLExecDirect");
    ASSERT_EQ(executed.size(), k.mode ? 2u : 1u);
    if (k.mode) {
      EXPECT_EQ(executed[0].text, "SELECT @@sql_mode");
    }
    EXPECT_EQ(executed.back().text, k.sent);
  }

  // A cursor clause after such a literal is found.
  forget();
  fake::result_set({{SQL_VARCHAR, 200}}, {{std::string("STRICT_TRANS_TABLES")}});
  hv::bytes slash = hv::small_char("\\");
  EXPECT_EQ(run("SELECT COUNT(*) FROM H WHERE B = :'1' USING CW", {&slash}), 0) << message();
  EXPECT_EQ(since("SQLExecDirect").back().text, "SELECT COUNT(*) FROM H WHERE B = '\\\\' ");

  // Where the backslash mode decides where a clause stands, it is asked,
  // and the clause found as the server reads the statement at that moment.
  struct reading_case {
    std::string command;
    std::vector<std::string> inputs;
    std::optional<std::string> mode;  // nullopt: not asked
    std::string sent;
    std::string cursor;  // the cursor a FETCH after it reaches
  };
  const std::vector<reading_case> readings = {
      {"SELECT COUNT(*) FROM H WHERE B = :'1' USING CW",
       {"\\"},
       std::string("NO_BACKSLASH_ESCAPES"),
       "SELECT COUNT(*) FROM H WHERE B = '\\' ",
       "CW"},
      {"SELECT COUNT(*) FROM H WHERE B = :'1' USING CW",
       {"x\\"},
       std::string("ANSI,NO_BACKSLASH_ESCAPES"),
       "SELECT COUNT(*) FROM H WHERE B = 'x\\' ",
       "CW"},
      {"SELECT 'a\\' USING CW", {}, std::string("NO_BACKSLASH_ESCAPES"), "SELECT 'a\\' ", "CW"},
      {"SELECT 'it\\'s OF x' FROM t USING CW",
       {},
       std::string("STRICT_TRANS_TABLES"),
       "SELECT 'it\\'s OF x' FROM t ",
       "CW"},
      {"SELECT 'it\\'s OF CW' USING c1", {}, std::string("NO_BACKSLASH_ESCAPES"), "SELECT 'it\\'s  USING c1", "CW'"},
      {"SELECT 'x\\\\' USING CW", {}, std::nullopt, "SELECT 'x\\\\' ", "CW"},
      {"INSERT INTO t VALUES ('\\') -- USING CW", {}, std::nullopt, "INSERT INTO t VALUES ('\\') -- USING CW", ""},
  };
  for (const reading_case& k : readings) {
    SCOPED_TRACE(k.command);
    forget();
    // Once per command, for the literal and the clause alike.
    if (k.mode) fake::result_set({{SQL_VARCHAR, 200}}, {{*k.mode}});
    std::vector<hv::bytes> values;
    for (const std::string& v : k.inputs) values.push_back(hv::small_char(v));
    std::vector<hv::bytes*> inputs;
    for (hv::bytes& v : values) inputs.push_back(&v);
    EXPECT_EQ(run(k.command, inputs), 0) << message();
    const std::vector<fake::call> executed = since("SQLExecDirect");
    ASSERT_FALSE(executed.empty());
    EXPECT_EQ(executed.back().text, k.sent);
    size_t asked = 0;
    for (const fake::call& c : executed) asked += c.text == "SELECT @@sql_mode" ? 1 : 0;
    EXPECT_EQ(asked, k.mode ? 1u : 0u);
    EXPECT_EQ(executed.size(), asked + 1);
    if (!k.cursor.empty()) {
      bool named = false;
      for (const cursor_slot& slot : cursor_table) named = named || k.cursor == slot.name;
      EXPECT_TRUE(named) << k.cursor;
      EXPECT_EQ(run("CLOSE " + k.cursor), 0);
    }
  }

  // When the mode cannot be read, nothing is sent and the reason is the
  // driver's.
  forget();
  fake::script("SQLExecDirect", SQL_ERROR, "HY000", "server gone");
  hv::bytes v = hv::small_char("a\\b");
  EXPECT_EQ(run("INSERT INTO t VALUES (:'1')", {&v}), -1);
  EXPECT_EQ(since("SQLExecDirect").size(), 1u);
  EXPECT_EQ(message(), "HY000: server gone");
}

// A variable without value is NULL as a literal.
TEST_F(fake_text, a_variable_without_value_is_null) {
  connect();
  hv::bytes none = hv::small_char_null(8);
  hv::bytes large_none = hv::large_char("", 300, 0);
  EXPECT_EQ(run("INSERT INTO t VALUES (:'1', :'2', ':1')", {&none, &large_none}), 0);
  EXPECT_EQ(since("SQLExecDirect").at(0).text, "INSERT INTO t VALUES (NULL, NULL, '')");
}

// Fifty named cursors fit, and with all fifty open, commands that work on no
// cursor still run: DISCONNECT always works, and so does CONNECT.
TEST_F(fake_text, fifty_named_cursors_and_disconnect_still_works) {
  connect();
  for (int k = 0; k < max_cursors; ++k)
    ASSERT_EQ(run("SELECT a FROM t USING C" + std::to_string(k)), 0) << k << ": " << message();
  EXPECT_EQ(run("SELECT a FROM t"), -3);
  for (const char* command : {"COMMIT", "ROLLBACK", "INSERT INTO t VALUES (1)", "UPDATE t SET a = 1", "CLOSE nosuch"})
    EXPECT_EQ(run(command), 0) << command << ": " << message();
  EXPECT_EQ(run("UPDATE t SET a = 1 WHERE CURRENT OF C49"), 0) << message();
  EXPECT_EQ(run("DISCONNECT"), 0);
  EXPECT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DB1"), 0);
  for (const cursor_slot& s : cursor_table) EXPECT_STRNE(s.name, "table_cursor");
}

// CONNECT takes no clause: braces protect a password holding " OF ", and no
// part of it stays in the library's storage or reaches the trace.
extern "C" char __data_start[], _end[];
__attribute__((no_sanitize("address"))) bool in_storage(const std::string& piece) {
  const size_t n = piece.size();
  for (const char* p = __data_start; p + n <= _end; ++p) {
    size_t i = 0;
    while (i < n && p[i] == piece[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

TEST_F(fake_text, a_braced_password_with_a_clause_word_connects_whole) {
  char path[] = "/tmp/zoltsql_fake_text_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(trace_start(path));
  // Built at run time so that no copy of it sits in the program image.
  const std::string top = std::string("t0p") + std::to_string(7000 + 11);
  const std::string secret = std::string("Sec") + std::to_string(40000 + 711) + "ret";
  const std::string password = "{" + top + " OF " + secret + "}";
  EXPECT_EQ(run("CONNECT STRING=DSN=DS1;UID=ADMIN;PWD=" + password), 0);
  trace_stop();
  const fake::call c = fake::calls_of("SQLDriverConnect").at(0);
  EXPECT_EQ(c.text, "DSN=DS1;UID=ADMIN;PWD=" + password);
  for (const std::string& piece : {top, secret, top + " OF", "OF " + secret}) EXPECT_FALSE(in_storage(piece)) << piece;
  std::ifstream in(path);
  std::stringstream trace;
  trace << in.rdbuf();
  std::remove(path);
  EXPECT_EQ(trace.str().find(top), std::string::npos) << trace.str();
  EXPECT_EQ(trace.str().find(secret), std::string::npos) << trace.str();
  EXPECT_EQ(trace.str().find("cursor="), std::string::npos) << trace.str();
  EXPECT_NE(trace.str().find("CONNECT STRING="), std::string::npos) << trace.str();
}

}  // namespace
}  // namespace fake_test

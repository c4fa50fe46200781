// The text rules the library and the shell share, called from both sides on
// the same rows: the library's substitution and its whole command path over
// the fake driver manager (the text handed on, the cursor named), and the
// shell's prediction of them (markers.h) from the same input variables.
#include <optional>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "fake/cases/fixture.h"
#include "markers.h"
#include "session.h"
#include "text/cursor_clause.h"

namespace {

using both_sides = fake_test::fixture;

const std::string same = "<as written>";

struct both_case {
  const char* dbms;  // the DBMS name the driver reports; the shell's kind follows from it
  std::string command;
  std::vector<std::optional<std::string>> inputs;  // character values; nullopt: not set (a gap)
  std::string substituted;                         // the command once its markers are replaced
  std::string cursor;                              // the cursor it works on; "" none
  std::string sent;                                // the text handed to the driver
  bool refused = false;  // the shell does not send it: the library would change a literal or fill a gap
};

std::string kind_of(const std::string& dbms) {
  if (dbms == "PostgreSQL") return "postgresql";
  if (dbms == "MariaDB") return "mariadb";
  return "sqlite";
}

TEST_F(both_sides, the_shell_predicts_what_the_library_does) {
  const std::vector<both_case> cases = {
      // Markers: set, of no variable, of a gap, after digits, in each form.
      {"SQLite", "SELECT :1, ':1', '%:1%' FROM t", {"ab"}, "SELECT ab, 'ab', '%ab%' FROM t", "table_cursor", same},
      {"SQLite",
       "INSERT INTO t VALUES (:1, '10:01:02', :0, :4)",
       {"42"},
       "INSERT INTO t VALUES (42, '10:01:02', :0, :4)",
       "",
       same},
      {"SQLite",
       "INSERT INTO t VALUES (:'2', :2, :'3')",
       {"x", std::nullopt, "it's"},
       "INSERT INTO t VALUES (NULL, , 'it''s')",
       "",
       same,
       true},
      {"PostgreSQL",
       "SELECT '::1'::inet, (ARRAY[1,2,3])[1:2], :1:2 FROM t USING c1",
       {"a", "b"},
       "SELECT ':a'::inet, (ARRAY[1,2,3])[1:2], ab FROM t USING c1",
       "c1",
       "SELECT ':a'::inet, (ARRAY[1,2,3])[1:2], ab FROM t ",
       true},
      {"PostgreSQL",
       "SELECT '::1'::inet, (ARRAY[1,2,3])[1:2] FROM t USING c1",
       {},
       same,
       "c1",
       "SELECT '::1'::inet, (ARRAY[1,2,3])[1:2] FROM t "},
      {"PostgreSQL", "COMMENT ON TABLE t IS :'1'", {"a\\'b"}, "COMMENT ON TABLE t IS E'a\\\\''b'", "", same},
      {"MariaDB",
       "SELECT :\"1\" FROM :\"2\" USING c2",
       {"we`ird", "t"},
       "SELECT `we``ird` FROM `t` USING c2",
       "c2",
       "SELECT `we``ird` FROM `t` "},
      {"MariaDB", "INSERT INTO t VALUES (:'1')", {"a\\'b"}, "INSERT INTO t VALUES ('a\\\\''b')", "", same},
      {"SQLite", "SELECT * FROM :\"1\"", {"My \"T\""}, "SELECT * FROM \"My \"\"T\"\"\"", "table_cursor", same},
      // Cursor clauses: where a command takes one, as each source quotes.
      {"MariaDB", "SELECT a FROM prof USING c5", {}, same, "c5", "SELECT a FROM prof "},
      {"MariaDB",
       "SELECT `a of b`, 'it\\'s' FROM t # of x\nUSING c6",
       {},
       same,
       "c6",
       "SELECT `a of b`, 'it\\'s' FROM t # of x\n"},
      {"SQLite", "SELECT [Bill of Materials] FROM t USING c7", {}, same, "c7", "SELECT [Bill of Materials] FROM t "},
      {"PostgreSQL", "SELECT $$ OF x $$, E'\\' OF y' USING c8", {}, same, "c8", "SELECT $$ OF x $$, E'\\' OF y' "},
      {"PostgreSQL", "SELECT a FROM t FOR UPDATE OF t", {}, same, "table_cursor", same},
      {"MariaDB", "SELECT a FROM t FOR SHARE OF t USING c9", {}, same, "c9", "SELECT a FROM t FOR SHARE OF t "},
      {"SQLite",
       "SELECT A FROM T USING C1 WHERE B = :1",
       {"1"},
       "SELECT A FROM T USING C1 WHERE B = 1",
       "C1",
       "SELECT A FROM T  WHERE B = 1"},
      {"SQLite", "SELECT a FROM t JOIN u USING (id) USING c10", {}, same, "c10", "SELECT a FROM t JOIN u USING (id) "},
      {"SQLite",
       "WITH w AS (SELECT 1 AS a) SELECT a FROM w USING c11",
       {},
       same,
       "c11",
       "WITH w AS (SELECT 1 AS a) SELECT a FROM w "},
      {"SQLite", "SELECT a FROM t USING :1", {"c12"}, "SELECT a FROM t USING c12", "c12", "SELECT a FROM t "},
      {"PostgreSQL",
       "UPDATE t SET a = :'1' WHERE CURRENT OF C1",
       {"x"},
       "UPDATE t SET a = 'x' WHERE CURRENT OF C1",
       "C1",
       same},
      {"SQLite", "DELETE FROM t USING C1", {}, same, "C1", "DELETE FROM t OF C1"},
      // A statement returning rows: SQL's own USING before RETURNING, the
      // clause after it.
      {"PostgreSQL", "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id", {}, same, "table_cursor", same},
      {"PostgreSQL",
       "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id USING c9",
       {},
       same,
       "c9",
       "DELETE FROM o USING c WHERE o.id = c.id RETURNING o.id "},
      // Statements that work on no cursor keep every word.
      {"PostgreSQL", "DELETE FROM o USING c WHERE o.id = c.id", {}, same, "", same},
      {"PostgreSQL", "CREATE INDEX i ON t USING gin (js)", {}, same, "", same},
      {"MariaDB", "CREATE INDEX i ON t (a) USING BTREE", {}, same, "", same},
      {"SQLite", "CREATE TRIGGER tv INSTEAD OF INSERT ON v BEGIN SELECT 1; END", {}, same, "", same},
  };
  for (const both_case& k : cases) {
    SCOPED_TRACE(k.command + " on " + k.dbms);
    const std::string substituted = k.substituted == same ? k.command : k.substituted;
    const std::string sent = k.sent == same ? substituted : k.sent;

    // The same variables on both sides: built as the shell builds them,
    // a gap handed over as the shell hands it.
    shell::session s;
    s.connected = true;
    s.source_kind = kind_of(k.dbms);
    const hv::bytes gap = hv::small_char_null(0);
    std::vector<hv::bytes> bytes;
    for (const auto& value : k.inputs) {
      if (!value) {
        s.inputs.emplace_back();
        bytes.push_back(gap);
        continue;
      }
      shell::variable v;
      std::string error;
      ASSERT_TRUE(shell::build_input(shell::layout{}, *value, v, error)) << error;
      s.inputs.emplace_back(v);
      bytes.push_back(v.bytes);
    }
    std::vector<hv::bytes*> inputs;
    for (hv::bytes& b : bytes) inputs.push_back(&b);
    std::vector<unsigned char*> list;
    for (hv::bytes& b : bytes) list.push_back(b.data());
    list.push_back(nullptr);

    // The shell's side.
    const sql_dialect d = shell::library_dialect(s);
    EXPECT_EQ(std::string(dialect_name(d)), s.source_kind);
    EXPECT_EQ(shell::substituted(s, k.command, d), substituted) << "the shell's substitution";
    EXPECT_EQ(shell::cursor_of(substituted, d), k.cursor) << "the shell's cursor";
    EXPECT_EQ(!shell::refused_markers(s, k.command, d).empty(), k.refused) << "the shell's refusal";

    // The library's side: its substitution, then the whole command.
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::dbms_name(k.dbms);
    ASSERT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DB1"), 0);
    ASSERT_EQ(run("SELECT a FROM t USING C1"), 0);  // the cursor positioned statements name
    ASSERT_EQ(dialect_of_dbms(k.dbms), d);
    // A MariaDB server in its default mode, for a literal with a backslash.
    fake::result_set({{SQL_VARCHAR, 200}}, {{std::string("STRICT_TRANS_TABLES")}}, true);
    std::vector<char> buffer(k.command.begin(), k.command.end());
    buffer.resize(command_capacity + 1, '\0');
    ASSERT_GE(substitute_markers(buffer.data(), list.data(), d), 0);
    EXPECT_EQ(std::string(buffer.data()), substituted) << "the library's substitution";

    forget();
    EXPECT_EQ(run(k.command, inputs), 0) << message();
    const std::vector<fake::call> executed = since("SQLExecDirect");
    ASSERT_FALSE(executed.empty());
    EXPECT_EQ(executed.back().text, sent) << "the text handed on";
    const std::vector<fake::call> named = since("SQLSetCursorName");
    if (k.cursor.empty()) {
      EXPECT_TRUE(named.empty());
    } else if (sent.ends_with(" OF " + k.cursor)) {
      EXPECT_TRUE(named.empty());  // a positioned statement names its cursor in the text
    } else {
      ASSERT_EQ(named.size(), 1u);
      EXPECT_EQ(named[0].text, k.cursor) << "the library's cursor";
    }
  }
}

}  // namespace

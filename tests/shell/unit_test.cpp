// The shell's own rules, case by case: where statements end, markers that
// select no variable, passwords masked for the history, terminal widths and
// cuts of UTF-8 text, JSON, CSV and plain values, and the cells of a row
// when the column count is known.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "display.h"
#include "pattern.h"
#include "input.h"
#include "session.h"
#include "statement.h"
#include "render.h"
#include "columns.h"
#include "step_api.h"
#include "tests/unit/connect_secret_cases.h"

namespace {

struct mask_case {
  std::string line;
  std::string stored;
};

// The CONNECT lines of the table shared with the library, as the history
// keeps them, and lines the history keeps as they are.
TEST(ShellHistory, PasswordsAreMasked) {
  for (const auto& c : connect_secret_cases::all()) {
    EXPECT_EQ(shell::mask_passwords(c.line), c.history) << c.line;
    for (const std::string& secret : c.secrets)
      if (secret.size() > 2) {
        EXPECT_EQ(c.history.find(secret), std::string::npos) << c.line;
      }
  }
  const mask_case cases[] = {
      // Lines the library refuses keep their secrets out of sight too.
      {"CONNECT NAME=a b, PASSWORD=s3cret", "CONNECT NAME=a b, PASSWORD=***"},
      {"CONNECT PASSWORD = s3cret, SERVER=x", "CONNECT PASSWORD = ***, SERVER=x"},
      {"CONNECT PWD={s3;cret}, NAME=x", "CONNECT PWD=***, NAME=x"},
      {"CONNECT NAME=x PWD=s3cret;UID=u", "CONNECT NAME=x PWD=***;UID=u"},
      {std::string("CONNECT PASSWORD=a\0s3cret", 25), "CONNECT PASSWORD=******"},  // nothing after a NUL
      // Only CONNECT lines, and only the keywords themselves.
      {"SELECT 'PWD=x' FROM t", "SELECT 'PWD=x' FROM t"},
      {"CONNECTED PASSWORD=kept", "CONNECTED PASSWORD=kept"},
      {"\\echo PASSWORD=kept", "\\echo PASSWORD=kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::mask_passwords(c.line), c.stored) << c.line;
}

// One text taken through the display functions in order. Width and cut are measured on the visible
// form, not on the raw bytes, so an escape counts as the characters that spell it.
struct width_case {
  const char* text;
  const char* shown;  // visible(text)
  size_t width;       // display_width(shown)
  size_t cut_at;      // columns for cut_to_width
  const char* cut;
};

// The string a, newline, b, tab, c, 0x01 shows as 1+2+1+2+1+4 = 11 columns. Overlong forms such as
// C0 80 and surrogates such as ED A0 80 are not accepted as characters, so each of their bytes
// becomes a four-column escape. An escape is ordinary text to the cut and may be split: "A\xC3"
// cut at 2 leaves the A and a backslash.
TEST(ShellDisplay, WidthsAndCutsByCharacter) {
  const width_case cases[] = {
      {"abc", "abc", 3, 2, "ab"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB", 3, 3, "Zo\xC3\xAB"},
      {"Zo\xC3\xAB!", "Zo\xC3\xAB!", 4, 3, "Zo\xC3\xAB"},
      // Wide characters take two columns; a cut never takes half of one.
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", 4, 3, "\xE6\x97\xA5"},
      // A combining accent takes none and stays with its letter.
      {"e\xCC\x81x", "e\xCC\x81x", 2, 1, "e\xCC\x81"},
      // Bytes that form no character, and control characters, made visible.
      {"A\xC3", "A\\xC3", 5, 2, "A\\"},
      {"\xE6\x97", "\\xE6\\x97", 8, 4, "\\xE6"},
      {"\xC0\x80", "\\xC0\\x80", 8, 8, "\\xC0\\x80"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", 12, 0, ""},
      {"a\nb\tc\x01", "a\\nb\\tc\\x01", 11, 3, "a\\n"},
      // A C1 control character is no printable character.
      {"\xC2\x85", "\\u{0085}", 8, 8, "\\u{0085}"},
  };
  for (const auto& c : cases) {
    std::string shown = shell::visible(c.text);
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_EQ(shell::display_width(shown), c.width) << c.text;
    EXPECT_EQ(shell::cut_to_width(shown, c.cut_at), c.cut) << c.text;
  }
}

// A cell of an aligned table keeps its line breaks and takes a tab to the
// next multiple of 8 columns of its line, counted in terminal columns.
TEST(ShellDisplay, CellLinesAndTabStops) {
  const std::pair<const char*, const char*> cases[] = {
      {"ab\tx", "ab      x"},
      {"\t\tx", "                x"},
      {"abcdefgh\tx", "abcdefgh        x"},
      // A wide character takes two of the columns before the tab stop, a
      // combining one none.
      {"\xE6\x97\xA5\tx", "\xE6\x97\xA5      x"},
      {"e\xCC\x81\tx", "e\xCC\x81       x"},
      // Each line counts its own columns.
      {"abc\nd\te", "abc\nd       e"},
      {"a\n\nb\n", "a\n\nb\n"},
      // Whatever else a terminal would not show is made visible as visible()
      // shows it, and counts as wide as it is shown.
      {"\r\x01\tx", "\\r\\x01  x"},
      {"A\xC3\tx", "A\\xC3   x"},
  };
  for (const auto& [text, laid_out] : cases) EXPECT_EQ(shell::cell_layout(text), laid_out) << text;
}

// psql's patterns of \dt and its kin, matched on the names a listing reads.
TEST(ShellPatterns, StarsMarksQuotesAndCase) {
  struct pattern_case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const std::string long_name(255, 'a');
  const pattern_case cases[] = {
      {"people", "people", true},
      {"PEOPLE", "people", true},
      {"peo", "people", false},
      {"pe*", "people", true},
      {"pe*", "pe", true},
      {"*le", "people", true},
      {"*l", "people", false},
      {"p*p*e", "people", true},
      {"p*x*e", "people", false},
      {"*", "", true},
      {"?", "", false},
      {"pe?s", "pets", true},
      {"pe?s", "pes", false},
      // ? takes one character, however many bytes it has.
      {"?x", "\xC3\xA9x", true},
      {"??x", "\xC3\xA9x", false},
      // A quoted part as written: its case, * and ? themselves.
      {"\"PE*\"", "PE*", true},
      {"\"PE*\"", "people", false},
      {"\"Mixed\"Case", "Mixedcase", true},
      {"\"Mixed\"Case", "mixedcase", false},
      {"\"a\"\"b\"", "a\"b", true},
      // Many stars against a long name that almost matches: a mismatch
      // moves only the last star on.
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", long_name.c_str(), false},
  };
  for (const auto& c : cases) {
    shell::name_pattern p;
    std::string error;
    ASSERT_TRUE(shell::read_pattern(c.pattern, p, error)) << c.pattern << ": " << error;
    EXPECT_EQ(shell::pattern_matches(p, c.name), c.matches) << c.pattern << " against " << c.name;
  }
  for (const char* bad : {"main.people", "\"open"}) {
    shell::name_pattern p;
    std::string error;
    EXPECT_FALSE(shell::read_pattern(bad, p, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Builds an output variable from a layout text such as "numeric:6.2" and gives it a label; an
// empty label stands for none. A layout that does not parse is reported with EXPECT because the
// ASSERT macros return without a value and so cannot be used in a function that returns one.
shell::variable output(const char* layout_text, const char* label) {
  shell::layout form;
  bool used = false;
  std::string error;
  EXPECT_TRUE(shell::parse_layout(layout_text, std::nullopt, form, used, error)) << error;
  shell::variable v = shell::build_output(form);
  v.label = label;
  return v;
}

// One cell rendered as JSON. A value of nullopt is an SQL NULL, and member is the expected key and
// value without the braces around the object.
struct json_case {
  const char* layout;
  std::optional<std::string> value;
  const char* member;
};

TEST(ShellJson, NumbersNullsAndStrings) {
  const json_case cases[] = {
      {"numeric:6.2", " 12.50", "\"v\":12.50"},
      {"numeric:6.2", "   .00", "\"v\":0.00"},
      {"numeric:6.2", "  -.50", "\"v\":-0.50"},
      {"numeric:6", "   007", "\"v\":7"},
      {"numeric:6", "  5.", "\"v\":5"},
      {"numeric:6", "******", "\"v\":\"******\""},
      {"int", "-42", "\"v\":-42"},
      {"float:8.2", "1e+21", "\"v\":1e+21"},
      {"float:8.2", "inf", "\"v\":\"inf\""},
      {"char:20", "12", "\"v\":\"12\""},
      {"char:20", std::nullopt, "\"v\":null"},
      {"char:20", "say \"hi\"\\\n\x01", "\"v\":\"say \\\"hi\\\"\\\\\\n\\u0001\""},
      {"char:20", "Zo\xC3\xAB\xC3", "\"v\":\"Zo\xC3\xAB\\ufffd\""},
  };
  for (const auto& c : cases) {
    shell::session s;
    s.format = shell::output_format::json;
    s.default_outputs = false;
    s.outputs.push_back(output(c.layout, "v"));
    // The first member says that the column was stored, the second holds its text. Stored with
    // nullopt is a NULL and prints null; not stored is a different state, in which the member is
    // omitted.
    std::vector<shell::cell> row{shell::cell{true, c.value}};
    EXPECT_EQ(shell::data_line(s, row), std::string("{") + c.member + "}") << c.layout;
  }
}

// A column without a label is keyed by its position counted from 1, here "2", and a quote inside a
// label is escaped as in a value. The last cell was not stored, so its key is absent instead of
// null.
TEST(ShellJson, KeysFromLabelsOrNumbersAndUnreachedColumnsLeftOut) {
  shell::session s;
  s.format = shell::output_format::json;
  s.default_outputs = false;
  s.outputs = {output("char:5", "name"), output("int", ""), output("char:5", "x\"y"), output("char:5", "gone")};
  std::vector<shell::cell> row{{true, "Ann"}, {true, "7"}, {true, "z"}, {false, std::nullopt}};
  EXPECT_EQ(shell::data_line(s, row), "{\"name\":\"Ann\",\"2\":7,\"x\\\"y\":\"z\"}");
}

// Input lines and the reader's state after the last of them. An empty mark means that nothing is
// open; "-" is an open statement outside any nesting, and a quote, "(" or "*" names what still has
// to be closed.
struct split_case {
  std::vector<std::string> lines;
  std::vector<std::string> pieces;  // "M:" before a meta-command
  std::string open;                 // the statement still open at the end
  std::string mark;                 // the prompt's mark at the end
};

// Lines of one statement are joined by a blank and keep their indentation, so "people" and "
// WHERE" end up three blanks apart; inside a quote or block comment the break stays a newline. END
// IF follows a semicolon in the last trigger, but no semicolon follows that END directly, so the
// body goes on. A meta-command comes out at once, ahead of the statement it interrupts. \g closes
// an open statement and yields no piece of its own, but with nothing open it is passed on as a
// meta-command.
TEST(ShellStatements, EndAtSemicolonsOutsideQuotesCommentsAndTriggers) {
  const split_case cases[] = {
      {{"DELETE FROM people", "  WHERE id = 3;"}, {"DELETE FROM people   WHERE id = 3"}, "", ""},
      {{"SELECT 1; SELECT 2;SELECT 3"}, {"SELECT 1", "SELECT 2"}, "SELECT 3", "-"},
      {{"SELECT 'a;b', \"c;d\", `e;f`, [g;h];"}, {"SELECT 'a;b', \"c;d\", `e;f`, [g;h]"}, "", ""},
      // Inside a literal a line break stays, and so does the indentation.
      {{"INSERT INTO t VALUES ('two", "  lines;');"}, {"INSERT INTO t VALUES ('two\n  lines;')"}, "", ""},
      {{"SELECT 'it''s;' ;"}, {"SELECT 'it''s;'"}, "", ""},
      {{"SELECT 'open"}, {}, "SELECT 'open", "'"},
      {{"SELECT \"open"}, {}, "SELECT \"open", "\""},
      {{"SELECT (1,"}, {}, "SELECT (1,", "("},
      // "--" comments are left out, /* */ comments kept; leading ones dropped.
      {{"-- note; not a statement", "SELECT 1 -- ; still open", "  FROM t;"}, {"SELECT 1    FROM t"}, "", ""},
      {{"/* lead; */ SELECT /* a; */ 1;"}, {"SELECT /* a; */ 1"}, "", ""},
      {{"SELECT /* open", "; */ 1;"}, {"SELECT /* open\n; */ 1"}, "", ""},
      {{"/* open"}, {}, "", "*"},
      {{"SELECT /* a /* nested */ still; */ 1;"}, {"SELECT /* a /* nested */ still; */ 1"}, "", ""},
      // Dollar quotes, with and without a tag; $1 is no quote.
      {{"DO $$ BEGIN PERFORM 1; END $$;"}, {"DO $$ BEGIN PERFORM 1; END $$"}, "", ""},
      {{"SELECT $f$a;$$;b$f$, $1;"}, {"SELECT $f$a;$$;b$f$, $1"}, "", ""},
      {{"CREATE FUNCTION f() RETURNS int AS $body$", "SELECT 1;", "$body$ LANGUAGE sql;"},
       {"CREATE FUNCTION f() RETURNS int AS $body$\nSELECT 1;\n$body$ LANGUAGE sql"},
       "",
       ""},
      {{"SELECT $x"}, {}, "SELECT $x", "-"},
      {{"SELECT a$b$ FROM t;"}, {"SELECT a$b$ FROM t"}, "", ""},
      // A trigger's body ends only at "; END;"; CASE ... END inside does not.
      {{"CREATE TRIGGER tr AFTER INSERT ON t BEGIN", "  UPDATE t SET a = CASE WHEN 1 THEN 2 END;", "  DELETE FROM u;",
        "END;", "SELECT 1;"},
       {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN   UPDATE t SET a = CASE WHEN 1 THEN 2 END;   DELETE FROM u; END",
        "SELECT 1"},
       "",
       ""},
      {{"create temp trigger tr after insert on t begin select 1; end; select 2;"},
       {"create temp trigger tr after insert on t begin select 1; end", "select 2"},
       "",
       ""},
      {{"CREATE TABLE trigger_log (a int); SELECT 1;"}, {"CREATE TABLE trigger_log (a int)", "SELECT 1"}, "", ""},
      // A trigger without a BEGIN ... END body ends at its ";".
      {{"CREATE TRIGGER tr AFTER INSERT ON t FOR EACH ROW EXECUTE FUNCTION f(); SELECT 1;"},
       {"CREATE TRIGGER tr AFTER INSERT ON t FOR EACH ROW EXECUTE FUNCTION f()", "SELECT 1"},
       "",
       ""},
      {{"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN IF 1 THEN SET NEW.a = 1; END IF; END;"},
       {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN IF 1 THEN SET NEW.a = 1; END IF; END"},
       "",
       ""},
      // CONNECT, meta-commands and the shell's words end with their line.
      {{"CONNECT STRING=Driver=SQLite3;Database=t.db;"}, {"CONNECT STRING=Driver=SQLite3;Database=t.db"}, "", ""},
      {{"  connect NAME=a, PASSWORD=b;c, SERVER=d"}, {"connect NAME=a, PASSWORD=b;c, SERVER=d"}, "", ""},
      {{"SELECT 1; CONNECT STRING=DSN=x;UID=y"}, {"SELECT 1", "CONNECT STRING=DSN=x;UID=y"}, "", ""},
      {{"CONNECTED;"}, {"CONNECTED"}, "", ""},
      {{"\\set 1 char 'a;b'"}, {"M:\\set 1 char 'a;b'"}, "", ""},
      {{"SELECT 1", "\\echo in between", "  USING c;"}, {"M:\\echo in between", "SELECT 1   USING c"}, "", ""},
      {{"SELECT 1 \\echo x"}, {"M:\\echo x"}, "SELECT 1", "-"},
      {{"SELECT 1", "\\g"}, {"SELECT 1"}, "", ""},
      {{"SELECT 1 \\g"}, {"SELECT 1"}, "", ""},
      {{"\\g"}, {"M:\\g"}, "", ""},
      {{"SELECT '\\g';"}, {"SELECT '\\g'"}, "", ""},
      {{"quit"}, {"quit"}, "", ""},
      {{"Exit;"}, {"Exit"}, "", ""},
      {{"# a comment; of the shell", "SELECT 1 # kept;"}, {"SELECT 1 # kept"}, "", ""},
      {{"", "  ", ";;"}, {}, "", ""},
  };
  for (const auto& c : cases) {
    // A reader carries its open statement and quoting state from one feed to the next, so each
    // case needs a new one.
    shell::statement_reader reader;
    std::vector<shell::piece> pieces;
    unsigned long n = 0;
    // Feeding appends to pieces, which therefore gathers the results of all lines in order of
    // completion. Lines are numbered from 1.
    for (const auto& line : c.lines) reader.feed(line, ++n, pieces);
    std::vector<std::string> got;
    for (const auto& p : pieces) got.push_back((p.what == shell::piece::kind::meta ? "M:" : "") + p.text);
    std::string where = c.lines.empty() ? "" : c.lines[0];
    EXPECT_EQ(got, c.pieces) << where;
    EXPECT_EQ(reader.pending(), c.open) << where;
    EXPECT_EQ(std::string(reader.mark()), c.mark) << where;
  }
}

struct dialect_case {
  shell::dialect rules;
  std::vector<std::string> lines;
  std::vector<std::string> pieces;  // "M:" before a meta-command, "R:" before a refused line
  std::string open;
};

TEST(ShellStatements, EachDataSourceReadsItsOwnQuotesCommentsAndBodies) {
  using shell::dialect;
  const dialect_case cases[] = {
      // MariaDB: "#" comments and "-- " comments left out; "--1" is no comment.
      {dialect::mariadb, {"DELETE FROM t # note", "WHERE id = 2;"}, {"DELETE FROM t  WHERE id = 2"}, ""},
      {dialect::sqlite, {"SELECT 1 # x;"}, {"SELECT 1 # x"}, ""},
      {dialect::mariadb, {"SELECT 3--1;"}, {"SELECT 3--1"}, ""},
      {dialect::mariadb, {"SELECT 3-- 1;", ";"}, {"SELECT 3"}, ""},
      {dialect::postgresql, {"SELECT 3--1;", ";"}, {"SELECT 3"}, ""},
      // Backslash escapes: MariaDB in '' and "", PostgreSQL in E'' only.
      {dialect::mariadb,
       {"INSERT INTO s VALUES (1, 'It\\'s; fine');"},
       {"INSERT INTO s VALUES (1, 'It\\'s; fine')"},
       ""},
      {dialect::mariadb, {"SELECT \"a\\\"; b\";"}, {"SELECT \"a\\\"; b\""}, ""},
      {dialect::mariadb, {"SELECT `a\\`; SELECT 2;"}, {"SELECT `a\\`", "SELECT 2"}, ""},
      // A backslash at the end of a line escapes the line break.
      {dialect::mariadb, {"SELECT 'a\\", "'; b';"}, {"SELECT 'a\\\n'"}, "b';"},
      {dialect::postgresql, {"SELECT E'it\\'s; DELETE FROM t';"}, {"SELECT E'it\\'s; DELETE FROM t'"}, ""},
      {dialect::postgresql, {"SELECT e'it\\'s';"}, {"SELECT e'it\\'s'"}, ""},
      {dialect::postgresql, {"SELECT 'a\\'; SELECT 2;"}, {"SELECT 'a\\'", "SELECT 2"}, ""},
      {dialect::postgresql, {"SELECT note'x\\'; SELECT 2;"}, {"SELECT note'x\\'", "SELECT 2"}, ""},
      {dialect::sqlite, {"SELECT 'a\\'; SELECT 2;"}, {"SELECT 'a\\'", "SELECT 2"}, ""},
      // Quotes each source has: dollar quotes on PostgreSQL, brackets on SQLite, backquotes on both others.
      {dialect::postgresql, {"SELECT $$a;b$$;"}, {"SELECT $$a;b$$"}, ""},
      {dialect::mariadb, {"SELECT $$a;b$$;"}, {"SELECT $$a", "b$$"}, ""},
      {dialect::postgresql, {"SELECT a[1]; SELECT 2;"}, {"SELECT a[1]", "SELECT 2"}, ""},
      {dialect::postgresql, {"SELECT a[1;", "2]; SELECT 3;"}, {"SELECT a[1", "2]", "SELECT 3"}, ""},
      {dialect::sqlite, {"SELECT [a;b];"}, {"SELECT [a;b]"}, ""},
      // Comments nest on PostgreSQL only; /*! ... */ is MariaDB's text to run.
      {dialect::mariadb, {"SELECT 1 /* a /* b */; SELECT 2;"}, {"SELECT 1 /* a /* b */", "SELECT 2"}, ""},
      {dialect::postgresql, {"SELECT 1 /* a /* b */; */;"}, {"SELECT 1 /* a /* b */; */"}, ""},
      {dialect::mariadb, {"/*!40101 SET x = 1 */;"}, {"/*!40101 SET x = 1 */"}, ""},
      {dialect::postgresql, {"/*!40101 SET x = 1 */;"}, {}, ""},
      // PostgreSQL: a ";" in parentheses, and BEGIN ATOMIC ... END of a CREATE, end nothing.
      {dialect::postgresql,
       {"CREATE RULE r AS ON INSERT TO t DO ALSO (DELETE FROM u; DELETE FROM v);"},
       {"CREATE RULE r AS ON INSERT TO t DO ALSO (DELETE FROM u; DELETE FROM v)"},
       ""},
      {dialect::postgresql,
       {"CREATE FUNCTION f() RETURNS int BEGIN ATOMIC SELECT CASE WHEN true THEN 1 END; END;", "BEGIN;"},
       {"CREATE FUNCTION f() RETURNS int BEGIN ATOMIC SELECT CASE WHEN true THEN 1 END; END", "BEGIN"},
       ""},
      {dialect::postgresql,
       {"CREATE TABLE t (begin int, b int DEFAULT CASE WHEN true THEN 1 END); SELECT 1;"},
       {"CREATE TABLE t (begin int, b int DEFAULT CASE WHEN true THEN 1 END)", "SELECT 1"},
       ""},
      // MariaDB stored programs: bodies nest, openers of a statement only at its start.
      {dialect::mariadb,
       {"CREATE PROCEDURE p() BEGIN IF x THEN DELETE FROM a; END IF; END;"},
       {"CREATE PROCEDURE p() BEGIN IF x THEN DELETE FROM a; END IF; END"},
       ""},
      {dialect::mariadb,
       {"CREATE PROCEDURE p() BEGIN DROP TABLE IF EXISTS a; END; SELECT 1;"},
       {"CREATE PROCEDURE p() BEGIN DROP TABLE IF EXISTS a; END", "SELECT 1"},
       ""},
      {dialect::mariadb,
       {"CREATE PROCEDURE p() BEGIN SET x = IF(1, 2, 3); SELECT REPEAT('a', 2); END; SELECT 1;"},
       {"CREATE PROCEDURE p() BEGIN SET x = IF(1, 2, 3); SELECT REPEAT('a', 2); END", "SELECT 1"},
       ""},
      {dialect::mariadb,
       {"CREATE PROCEDURE p() BEGIN SELECT a FROM t WHERE id IN (1) FOR UPDATE; END; SELECT 1;"},
       {"CREATE PROCEDURE p() BEGIN SELECT a FROM t WHERE id IN (1) FOR UPDATE; END", "SELECT 1"},
       ""},
      {dialect::mariadb,
       {"CREATE PROCEDURE p() WHILE x DO DELETE FROM a; END WHILE; SELECT 1;"},
       {"CREATE PROCEDURE p() WHILE x DO DELETE FROM a; END WHILE", "SELECT 1"},
       ""},
      {dialect::mariadb,
       {"create or replace definer = `u`@`%` procedure p() l: loop leave l; end loop l; select 1;"},
       {"create or replace definer = `u`@`%` procedure p() l: loop leave l; end loop l", "select 1"},
       ""},
      {dialect::mariadb,
       {"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW IF 1 THEN SET NEW.b = 1; END IF; SELECT 1;"},
       {"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW IF 1 THEN SET NEW.b = 1; END IF", "SELECT 1"},
       ""},
      {dialect::mariadb,
       {"CREATE FUNCTION f() RETURNS INT RETURN 1; SELECT 1;"},
       {"CREATE FUNCTION f() RETURNS INT RETURN 1", "SELECT 1"},
       ""},
      {dialect::mariadb,
       {"CREATE TABLE t (event INT, begin INT); SELECT 1;"},
       {"CREATE TABLE t (event INT, begin INT)", "SELECT 1"},
       ""},
      {dialect::mariadb,
       {"CREATE DEFINER = u VIEW v AS SELECT CASE WHEN 1 THEN 2 END; SELECT 1;"},
       {"CREATE DEFINER = u VIEW v AS SELECT CASE WHEN 1 THEN 2 END", "SELECT 1"},
       ""},
      // DELIMITER: MariaDB's, on a line of its own.
      {dialect::mariadb,
       {"DELIMITER //", "CREATE PROCEDURE p() BEGIN DELETE FROM a; END//", "SELECT ';//'; //", "DELIMITER ;",
        "SELECT 1;"},
       {"CREATE PROCEDURE p() BEGIN DELETE FROM a; END", "SELECT ';//';", "SELECT 1"},
       ""},
      {dialect::mariadb, {"DELIMITER $$", "SELECT 1; SELECT 2$$ SELECT 3"}, {"SELECT 1; SELECT 2"}, "SELECT 3"},
      {dialect::mariadb,
       {"DELIMITER"},
       {"R:DELIMITER takes the text that is to end statements, without a backslash or quote, e.g. DELIMITER //"},
       ""},
      {dialect::postgresql, {"DELIMITER //"}, {}, "DELIMITER //"},
      // A NUL byte: the line and the statement it belongs to are refused.
      {dialect::sqlite,
       {"DELETE FROM sc", std::string("WHERE\0 x;", 9), "SELECT 1;"},
       {"R:the line holds a NUL byte: neither it nor the statement it belongs to is run", "SELECT 1"},
       ""},
      // A meta-command after text on its line keeps the line break.
      {dialect::sqlite, {"SELECT 1\\echo x", "2 AS v;"}, {"M:\\echo x", "SELECT 1 2 AS v"}, ""},
  };
  for (const auto& c : cases) {
    shell::statement_reader reader;
    reader.set_dialect(c.rules);
    std::vector<shell::piece> pieces;
    unsigned long n = 0;
    for (const auto& line : c.lines) reader.feed(line, ++n, pieces);
    std::vector<std::string> got;
    for (const auto& p : pieces)
      got.push_back((p.what == shell::piece::kind::meta      ? "M:"
                     : p.what == shell::piece::kind::refused ? "R:"
                                                             : "") +
                    p.text);
    EXPECT_EQ(got, c.pieces) << c.lines[0];
    EXPECT_EQ(reader.pending(), c.open) << c.lines[0];
  }
}

// MariaDB's quotes under each sql_mode that changes where a statement ends:
// the same lines read by the default mode (a backslash escapes the next
// character in '...' and "..."), under NO_BACKSLASH_ESCAPES (a backslash is
// a character) and under ANSI_QUOTES ("..." a name, where it is one too).
TEST(ShellStatements, MariaDbQuotesFollowTheSessionsSqlMode) {
  struct reading {
    std::vector<std::string> pieces;
    std::string open;
  };
  const struct {
    std::vector<std::string> lines;
    reading escapes, no_backslash_escapes, ansi_quotes;
  } cases[] = {
      // A backslash before the closing quote.
      {{"SELECT 'C:\\'; SELECT 1;"},
       {{}, "SELECT 'C:\\'; SELECT 1;"},
       {{"SELECT 'C:\\'", "SELECT 1"}, ""},
       {{}, "SELECT 'C:\\'; SELECT 1;"}},
      // ... and before a quote that is not the last.
      {{"SELECT 'it\\'s'; SELECT 2;"},
       {{"SELECT 'it\\'s'", "SELECT 2"}, ""},
       {{}, "SELECT 'it\\'s'; SELECT 2;"},
       {{"SELECT 'it\\'s'", "SELECT 2"}, ""}},
      {{"SELECT 'a''b\\'; SELECT 2;"},
       {{}, "SELECT 'a''b\\'; SELECT 2;"},
       {{"SELECT 'a''b\\'", "SELECT 2"}, ""},
       {{}, "SELECT 'a''b\\'; SELECT 2;"}},
      // In a double-quoted text, which ANSI_QUOTES makes a name.
      {{"SELECT \"D:\\\"; SELECT 3;"},
       {{}, "SELECT \"D:\\\"; SELECT 3;"},
       {{"SELECT \"D:\\\"", "SELECT 3"}, ""},
       {{"SELECT \"D:\\\"", "SELECT 3"}, ""}},
      {{"SELECT \"x\\\"\"; SELECT 3;"},
       {{"SELECT \"x\\\"\"", "SELECT 3"}, ""},
       {{}, "SELECT \"x\\\"\"; SELECT 3;"},
       {{}, "SELECT \"x\\\"\"; SELECT 3;"}},
      // A backquoted name never takes escapes.
      {{"SELECT `a\\`; SELECT 4;"},
       {{"SELECT `a\\`", "SELECT 4"}, ""},
       {{"SELECT `a\\`", "SELECT 4"}, ""},
       {{"SELECT `a\\`", "SELECT 4"}, ""}},
      // Inside a body that DELIMITER ends.
      {{"DELIMITER //", "CREATE PROCEDURE p() BEGIN SELECT 'C:\\'; END//", "SELECT 6//"},
       {{}, "CREATE PROCEDURE p() BEGIN SELECT 'C:\\'; END//\nSELECT 6//"},
       {{"CREATE PROCEDURE p() BEGIN SELECT 'C:\\'; END", "SELECT 6"}, ""},
       {{}, "CREATE PROCEDURE p() BEGIN SELECT 'C:\\'; END//\nSELECT 6//"}},
  };
  for (const auto& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {
      const reading& want = mode == 0 ? c.escapes : mode == 1 ? c.no_backslash_escapes : c.ansi_quotes;
      shell::statement_reader reader;
      reader.set_dialect(shell::dialect::mariadb);
      reader.set_mariadb_mode(mode != 1, mode == 2);
      std::vector<shell::piece> pieces;
      unsigned long n = 0;
      for (const auto& line : c.lines) EXPECT_EQ(reader.feed(line, ++n, pieces), line.size());
      std::vector<std::string> got;
      for (const auto& p : pieces) got.push_back(p.text);
      EXPECT_EQ(got, want.pieces) << c.lines[0] << " mode " << mode;
      EXPECT_EQ(reader.pending(), want.open) << c.lines[0] << " mode " << mode;
      // Throwing the open statement away keeps the mode.
      reader.clear();
      pieces.clear();
      const std::string& end = reader.delimiter();
      reader.feed("SELECT '\\'" + end + " SELECT 7" + end, ++n, pieces);
      EXPECT_EQ(pieces.size(), mode == 1 ? 2u : 0u) << c.lines[0] << " mode " << mode;
    }
  }
}

// A statement that names sql_mode ends the reading of its line on MariaDB:
// the rest is read once it has run, by the mode it left.
TEST(ShellStatements, ReadingStopsAfterAStatementThatMayChangeTheMode) {
  const struct {
    const char* statement;
    bool changes;
  } statements[] = {
      {"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", true},
      {"set @@SESSION.SQL_MODE = CONCAT(@@sql_mode, ',ANSI_QUOTES')", true},
      {"SET STATEMENT sql_mode = '' FOR SELECT 1", true},
      {"SELECT @@sql_mode", true},
      {"SET sql_safe_updates = 1", false},
      {"SET autocommit = 0", false},
      {"SELECT 'sql_mod'", false},
      {"", false},
  };
  for (const auto& c : statements) EXPECT_EQ(shell::changes_reading(c.statement), c.changes) << c.statement;

  const std::string line = "SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT 'C:\\'; SELECT 1;";
  shell::statement_reader reader;
  reader.set_dialect(shell::dialect::mariadb);
  std::vector<shell::piece> pieces;
  const size_t rest = reader.feed(line, 1, pieces);
  ASSERT_EQ(rest, line.find(';') + 1);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].text, "SET sql_mode = 'NO_BACKSLASH_ESCAPES'");
  EXPECT_FALSE(reader.open());
  reader.set_mariadb_mode(false, false);
  EXPECT_EQ(reader.feed(std::string_view(line).substr(rest), 1, pieces), line.size() - rest);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].text, "SELECT 'C:\\'");
  EXPECT_EQ(pieces[1].line, 1u);
  EXPECT_EQ(pieces[2].text, "SELECT 1");

  // Ended by DELIMITER's text too; elsewhere the line is read in one pass.
  shell::statement_reader delimited;
  delimited.set_dialect(shell::dialect::mariadb);
  pieces.clear();
  delimited.feed("DELIMITER //", 1, pieces);
  EXPECT_EQ(delimited.feed("SET sql_mode = ''// SELECT 1//", 2, pieces), std::string("SET sql_mode = ''//").size());
  shell::statement_reader sqlite;
  sqlite.set_dialect(shell::dialect::sqlite);
  pieces.clear();
  EXPECT_EQ(sqlite.feed(line, 1, pieces), line.size());
  EXPECT_EQ(pieces.size(), 3u);
}

TEST(ShellStatements, AnUnclosedCommentIsKnownWithItsLine) {
  shell::statement_reader reader;
  std::vector<shell::piece> pieces;
  reader.feed("SELECT 1;", 1, pieces);
  reader.feed("/* never", 2, pieces);
  reader.feed("closed", 3, pieces);
  EXPECT_FALSE(reader.open());
  EXPECT_TRUE(reader.in_comment());
  EXPECT_EQ(reader.comment_line(), 2u);
  reader.feed("*/ SELECT 2;", 4, pieces);
  EXPECT_FALSE(reader.in_comment());
  EXPECT_EQ(pieces.size(), 2u);
}

// One line of many statements gives each of them, whatever the dialect.
TEST(ShellStatements, OneLineOfManyStatements) {
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "SELECT 1;";
  for (shell::dialect d :
       {shell::dialect::any, shell::dialect::sqlite, shell::dialect::postgresql, shell::dialect::mariadb}) {
    shell::statement_reader reader;
    reader.set_dialect(d);
    std::vector<shell::piece> pieces;
    reader.feed(line, 1, pieces);
    ASSERT_EQ(pieces.size(), 20000u);
    EXPECT_EQ(pieces.back().text, "SELECT 1");
    EXPECT_FALSE(reader.open());
  }
}

// A piece is numbered by where its text begins, not by where its semicolon stands. The first
// starts on 2, after an empty line, and ends on 3; the second starts on 3 although its "2;"
// arrives on 4.
TEST(ShellStatements, PiecesKnowTheLineTheyStartOn) {
  shell::statement_reader reader;
  std::vector<shell::piece> pieces;
  reader.feed("", 1, pieces);
  reader.feed("SELECT", 2, pieces);
  reader.feed("  1; SELECT", 3, pieces);
  reader.feed("2;", 4, pieces);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].line, 2u);
  EXPECT_EQ(pieces[1].line, 3u);
  // Without a semicolon the statement yields no piece yet, but its starting line is already known.
  reader.feed("SELECT 3", 5, pieces);
  EXPECT_TRUE(reader.open());
  EXPECT_EQ(reader.pending_line(), 5u);
}

// A session with input variables 1 (int 42) and 3 (char O'k), 2 a gap.
shell::session session_with_inputs() {
  shell::session s;
  shell::layout number, text;
  number.k = shell::kind::integer;
  shell::variable v1, v3;
  std::string error;
  EXPECT_TRUE(shell::build_input(number, "42", v1, error)) << error;
  EXPECT_TRUE(shell::build_input(text, "O'k", v3, error)) << error;
  s.inputs.resize(3);
  s.inputs[0] = v1;
  s.inputs[2] = v3;
  return s;
}

// Only what would change a command's text is refused: a marker of a gap,
// and a set marker glued into a quoted literal.  A marker of no variable
// stays as written, and the library leaves colons after digits alone.
TEST(ShellMarkers, RefusedWhereTheyWouldChangeTheText) {
  const shell::session s = session_with_inputs();
  constexpr sql_dialect generic = sql_dialect::generic, postgresql = sql_dialect::postgresql,
                        mariadb = sql_dialect::mariadb;
  using refusals = std::vector<std::pair<std::string, std::string>>;  // marker, literal
  const struct {
    sql_dialect d;
    const char* text;
    refusals refused;
  } cases[] = {
      {generic, "SELECT :1, ':3', :01", {}},
      {generic, "INSERT INTO ev VALUES ('12:30')", {}},
      {generic, "SELECT ':0', :4, ':99999999999999999999', /* :7 */ 1", {}},
      {generic, "SELECT 'a:b', ::1, x:", {}},
      {generic, "SELECT :1:3, ':1:3', '%:1%', 'at :1 or :3', '%:3 %', '[:1]', '(:3)', '/:1/'", {}},
      {generic, "SELECT :2, :0, :2", {{":2", ""}}},
      {generic, "SELECT ':2'", {{":2", ""}}},
      {generic, "SELECT 'note:1', 'x:3y', 'note:1'", {{":1", "'note:1'"}, {":3", "'x:3y'"}}},
      {generic, "SELECT '::1'::inet", {{":1", "'::1'"}}},
      {generic, "SELECT ':1x'", {{":1", "':1x'"}}},
      {generic, "SELECT 'h:1 is one'", {{":1", "'h:1 is one'"}}},
      {generic, "SELECT 'a:4', 'b:0'", {}},                              // no variable: as written
      {generic, "SELECT \"col:1\", [x:1], `y:1` FROM t -- note:1", {}},  // names and comments
      {generic, "SELECT 'it''s:1'", {{":1", "'it''s:1'"}}},
      {generic, "SELECT 'open:1", {{":1", "'open:1"}}},
      // Each data source's literals.
      {mariadb, "SELECT \"v:1\"", {{":1", "\"v:1\""}}},  // a string there
      {postgresql, "SELECT \"v:1\"", {}},                // a name there
      {postgresql, "SELECT $$v:1$$, $t$ :3 $t$", {{":1", "$$v:1$$"}}},
      {postgresql, "SELECT E'a\\'b:1'", {{":1", "'a\\'b:1'"}}},
      {mariadb, "SELECT 'a\\'b:1'", {{":1", "'a\\'b:1'"}}},
      {generic, "SELECT 'a\\' :1", {}},  // the literal ends at its second quote
      {generic,
       "SELECT 'a very long literal that goes on and on and on:1'",
       {{":1", "'a very long literal that goes on and on..."}}},
  };
  for (const auto& c : cases) {
    refusals got;
    for (const shell::refused_marker& r : shell::refused_markers(s, c.text, c.d)) got.emplace_back(r.marker, r.literal);
    EXPECT_EQ(got, c.refused) << c.text << " on " << dialect_name(c.d);
  }
}

// The text the library hands on: the shell builds it with the same rules.
TEST(ShellMarkers, SubstitutedAsTheLibrarySubstitutes) {
  const shell::session s = session_with_inputs();
  constexpr sql_dialect generic = sql_dialect::generic, postgresql = sql_dialect::postgresql,
                        mariadb = sql_dialect::mariadb;
  const struct {
    sql_dialect d;
    const char* text;
    const char* handed_on;
  } cases[] = {
      {generic, "SELECT :1, ':3', :01", "SELECT 42, 'O'k', 42"},
      {generic, "SELECT '12:30', :4, :0, ':99999999999999999999'", "SELECT '12:30', :4, :0, ':99999999999999999999'"},
      {generic, "SELECT :'3', :'1', :\"3\"", "SELECT 'O''k', '42', \"O'k\""},
      {mariadb, "SELECT :\"3\" FROM :'3'", "SELECT `O'k` FROM 'O''k'"},
      {generic, "SELECT :'2', :2", "SELECT NULL, "},  // the gap: no value
      {generic, "SELECT :1:3, ::1, :1A", "SELECT 42O'k, :42, 42A"},
      {postgresql, "SELECT 10:01:02, [1:2]", "SELECT 10:01:02, [1:2]"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::substituted(s, c.text, c.d), c.handed_on) << c.text;

  shell::session slashes;
  shell::variable v;
  std::string error;
  ASSERT_TRUE(shell::build_input(shell::layout{}, "a\\'b", v, error)) << error;
  slashes.inputs = {v};
  EXPECT_EQ(shell::substituted(slashes, "SELECT :'1'", postgresql), "SELECT E'a\\\\''b'");
  EXPECT_EQ(shell::substituted(slashes, "SELECT :'1'", mariadb), "SELECT 'a\\\\''b'");
  EXPECT_EQ(shell::substituted(slashes, "SELECT :'1'", sql_dialect::sqlite), "SELECT 'a\\''b'");
  EXPECT_EQ(shell::substituted(slashes, "SELECT :'1'", sql_dialect::mariadb_no_backslash_escapes), "SELECT 'a\\''b'");
}

// The dialect the shell predicts the library by follows the session's mode
// on MariaDB only.
TEST(ShellMarkers, LibraryDialectFollowsTheSqlMode) {
  const struct {
    const char* kind;
    bool no_backslash_escapes;
    sql_dialect d;
  } cases[] = {
      {"mariadb", false, sql_dialect::mariadb},
      {"mariadb", true, sql_dialect::mariadb_no_backslash_escapes},
      {"postgresql", true, sql_dialect::postgresql},
      {"sqlite", true, sql_dialect::sqlite},
  };
  for (const auto& c : cases) {
    shell::session s;
    s.connected = true;
    s.source_kind = c.kind;
    s.no_backslash_escapes = c.no_backslash_escapes;
    EXPECT_EQ(shell::library_dialect(s), c.d) << c.kind << " " << c.no_backslash_escapes;
  }
}

TEST(ShellCursors, FoundAsTheLibraryFindsThem) {
  constexpr sql_dialect generic = sql_dialect::generic, postgresql = sql_dialect::postgresql,
                        mariadb = sql_dialect::mariadb, sqlite = sql_dialect::sqlite;
  const struct {
    sql_dialect d;
    const char* text;
    const char* cursor;
  } cases[] = {
      {generic, "FETCH NEXT USING c1", "c1"},
      {generic, "FETCH", "table_cursor"},
      {generic, "fetch prior using  C2 ", "C2"},
      {generic, "SELECT 'USING x' FROM t USING c3", "c3"},
      {generic, "SELECT \"OF y\" FROM t OF c4", "c4"},
      {generic, "SELECT a FROM prof USING c5", "c5"},  // "OF" inside a word is no keyword
      {generic, "FETCH NEXT USING\tc6", "table_cursor"},
      {mariadb, "SELECT `a of b` FROM t USING c7", "c7"},
      {sqlite, "SELECT [Bill of Materials] FROM t USING c8", "c8"},
      {mariadb, "SELECT a # of x\nFROM t", "table_cursor"},
      {postgresql, "SELECT $$ OF x $$ USING c9", "c9"},
      {postgresql, "SELECT a FROM t FOR UPDATE OF t", "table_cursor"},
      {mariadb, "SELECT a FROM t FOR UPDATE OF t USING c10", "c10"},
      {generic, "SELECT a FROM t JOIN u USING (id)", "table_cursor"},
      {generic, "SELECT A FROM T USING C1 WHERE B = 1", "C1"},
      {generic, "WITH w AS (SELECT 1) SELECT * FROM w USING c11", "c11"},
      {generic, "CLOSE c12", ""},
      {generic, "DELETE FROM T WHERE CURRENT OF c13", "c13"},
      {postgresql, "DELETE FROM o USING c WHERE o.id = c.id", ""},
      {postgresql, "CREATE INDEX i ON t USING gin (js)", ""},
      {generic, "SELECT\nA FROM T USING c14", ""},  // the verb is "SELECT\nA": run directly
      // MariaDB: the backslash before the quote escapes it, or ends the text.
      {mariadb, "SELECT 'C:\\' USING c15", "table_cursor"},
      {sql_dialect::mariadb_no_backslash_escapes, "SELECT 'C:\\' USING c15", "c15"},
      {mariadb, "SELECT 'a\\', ' USING c16 ' USING c17", "c16"},
      {sql_dialect::mariadb_no_backslash_escapes, "SELECT 'a\\', ' USING c16 ' USING c17", "c17"},
      {generic, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::cursor_of(c.text, c.d), c.cursor) << c.text;
}

// One row goes through all three formats. CSV puts the awkward text in quotes with its tab and
// newline raw; plain separates columns by tabs, so it has to escape tab, newline and backslash
// within a value. The padding of the number is dropped everywhere.
TEST(ShellDataLines, NumbersUnpaddedPlainEscapedNullsAsSet) {
  shell::session s;
  s.default_outputs = false;
  s.outputs = {output("numeric:10.2", ""), output("char:20", ""), output("char:20", "")};
  std::vector<shell::cell> row{{true, "   4200.50"}, {true, "a\tb\nc\\d"}, {true, std::nullopt}};
  s.format = shell::output_format::csv;
  EXPECT_EQ(shell::data_line(s, row), "4200.50,\"a\tb\nc\\d\",");
  s.format = shell::output_format::plain;
  EXPECT_EQ(shell::data_line(s, row), "4200.50\ta\\tb\\nc\\\\d\t");
  s.format = shell::output_format::json;
  EXPECT_EQ(shell::data_line(s, row), "{\"1\":4200.50,\"2\":\"a\\tb\\nc\\\\d\",\"3\":null}");
  // Until here a NULL printed as empty text, leaving a trailing comma or tab. The chosen text
  // replaces it in CSV and plain, while JSON keeps its own null.
  s.null_text = "NULL";
  s.format = shell::output_format::csv;
  EXPECT_EQ(shell::data_line(s, row), "4200.50,\"a\tb\nc\\d\",NULL");
  s.format = shell::output_format::plain;
  EXPECT_EQ(shell::data_line(s, row), "4200.50\ta\\tb\\nc\\\\d\tNULL");
  s.format = shell::output_format::json;
  EXPECT_EQ(shell::data_line(s, row), "{\"1\":4200.50,\"2\":\"a\\tb\\nc\\\\d\",\"3\":null}");
}

// With the column count known (from the names), a variable past the last
// column shows empty even when it is an int, which no mark can flag, and
// the default variables stop at the last column.
TEST(ShellColumns, CountFromNamesDecidesWhatAFetchedRowShows) {
  shell::session s;
  s.default_outputs = false;
  s.outputs = {output("char:5", ""), output("int", ""), output("int", "")};
  s.column_names = {"name", "age"};
  // No fetch has run, so the cells follow from the count alone: index 1 lies within the two names
  // and counts as stored, index 2 does not. Variables that were set explicitly keep their cells,
  // hence still three.
  std::vector<shell::cell> row = shell::fetched_cells(s);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_TRUE(row[1].stored);
  EXPECT_FALSE(row[2].stored);
  EXPECT_EQ(shell::column_name(s, 0), "name");
  // A label takes precedence over the column's name. Index 2 has neither, so it is called by its
  // position counted from 1.
  s.outputs[0].label = "who";
  EXPECT_EQ(shell::column_name(s, 0), "who");
  EXPECT_EQ(shell::column_name(s, 2), "3");

  shell::session d;
  d.outputs = {output("large:100", ""), output("large:100", ""), output("large:100", "")};
  d.default_outputs = true;
  d.column_names = {"a", "b"};
  // Leaves every variable as if no value had reached it, so that the known count of two columns
  // alone must not produce cells.
  for (auto& v : d.outputs) shell::mark_unstored(v);
  EXPECT_EQ(shell::fetched_cells(d).size(), 0u);  // nothing stored: no cells
}

// Three variables meet results of zero to four columns. An empty list of names means an unknown
// count and must not be taken for a result without columns. The number in each warning is the
// difference: 3-2 variables show empty, 4-3 columns are not shown.
TEST(ShellColumns, OutputVariablesAndColumnsThatDoNotPairUpAreNamed) {
  shell::session s;
  s.default_outputs = false;
  s.outputs = {output("char:5", ""), output("int", ""), output("int", "")};
  struct {
    std::vector<std::string> names;
    std::string warning;  // empty: none
  } cases[] = {
      {{}, ""},  // the count is not known
      {{"a", "b", "c"}, ""},
      {{"a", "b"}, "zoltsql: warning: \\into has 3 variables and the result 2 columns: the last 1 show empty\n"},
      {{"a", "b", "c", "d"},
       "zoltsql: warning: the result has 4 columns and \\into 3 variables: the remaining 1 are not shown\n"},
  };
  for (const auto& c : cases) {
    s.column_names = c.names;
    // The warning goes to standard error, so capturing has to start before the check; reading the
    // captured text also ends the capture, which lets the next case begin its own.
    testing::internal::CaptureStderr();
    shell::check_column_count(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.names.size();
  }
}

// NULL, an empty text and a number column in each data format: CSV writes
// "" for the empty text and nothing for NULL, as psql's and sqlite3's CSV
// do; JSON null and ""; a large variable of a numeric column as a number
// when its text is one, else a string.
TEST(ShellDataLines, NullEmptyAndNumberColumns) {
  shell::session s;
  s.default_outputs = false;
  s.outputs = {output("large:64", ""), output("large:64", ""), output("large:64", ""), output("large:64", ""),
               output("large:64", "")};
  s.outputs[2].number_column = true;
  s.outputs[3].number_column = true;
  s.outputs[4].number_column = true;
  std::vector<shell::cell> row{
      {true, std::nullopt}, {true, ""}, {true, "-12.50"}, {true, "NaN"}, {true, "1.7976931348623157e+308"}};
  struct {
    shell::output_format format;
    std::string line;
  } cases[] = {
      {shell::output_format::csv, ",\"\",-12.50,NaN,1.7976931348623157e+308"},
      {shell::output_format::unaligned, "||-12.50|NaN|1.7976931348623157e+308"},
      {shell::output_format::plain, "		-12.50	NaN	1.7976931348623157e+308"},
      {shell::output_format::json, "{\"1\":null,\"2\":\"\",\"3\":-12.50,\"4\":\"NaN\",\"5\":1.7976931348623157e+308}"},
  };
  for (const auto& c : cases) {
    s.format = c.format;
    EXPECT_EQ(shell::data_line(s, row), c.line) << static_cast<int>(c.format);
  }
}

// The default variables' capacity from a column's display size, and the
// type texts of FETCH TYPES that are numbers.
TEST(ShellColumns, CapacityFromDisplaySizeAndNumericTypes) {
  struct {
    long long display;
    unsigned capacity;
  } sizes[] = {{0, 65535},  {-1, 65535},    {1, 64},        {10, 64},       {16, 64},           {17, 68},
               {255, 1020}, {16383, 65532}, {16384, 65535}, {65536, 65535}, {1073741823, 65535}};
  for (const auto& c : sizes) EXPECT_EQ(shell::capacity_for_display_size(c.display), c.capacity) << c.display;
  struct {
    const char* type;
    bool number;
  } types[] = {{"INTEGER", true},        {"INTEGER NOT NULL", true},
               {"BIGINT", true},         {"SMALLINT", true},
               {"TINYINT", true},        {"DECIMAL(10,2)", true},
               {"NUMERIC(28,6)", true},  {"DOUBLE", true},
               {"FLOAT", true},          {"REAL", true},
               {"VARCHAR(10)", false},   {"LONGVARCHAR(65536)", false},
               {"INTEGERS", false},      {"DATE", false},
               {"TIMESTAMP", false},     {"BIT", false},
               {"TYPE_-150(12)", false}, {"", false}};
  for (const auto& c : types) EXPECT_EQ(shell::numeric_type(c.type), c.number) << c.type;
}

// What the shell adds to a connection string: StepAPI=1 for an SQLite
// driver, the two psqlODBC sizes for a PostgreSQL driver, each only where
// the string does not set it; every other command as written.
TEST(ShellConnect, AttributesAddedByDriver) {
  struct {
    std::string command;
    std::string sent;
  } cases[] = {
      {"CONNECT STRING=Driver=SQLite3;Database=a.db", "CONNECT STRING=Driver=SQLite3;Database=a.db;StepAPI=1"},
      {"CONNECT STRING=Driver=SQLite3;Database=a.db;  ", "CONNECT STRING=Driver=SQLite3;Database=a.db;StepAPI=1"},
      {"CONNECT STRING=Driver=SQLite3;StepAPI=0", "CONNECT STRING=Driver=SQLite3;StepAPI=0"},
      {"CONNECT STRING=Driver={PostgreSQL ANSI};Servername=h",
       "CONNECT STRING=Driver={PostgreSQL ANSI};Servername=h;MaxVarcharSize=65535;MaxLongVarcharSize=65536"},
      {"CONNECT STRING=Driver=PostgreSQL Unicode;MaxVarcharSize=300",
       "CONNECT STRING=Driver=PostgreSQL Unicode;MaxVarcharSize=300;MaxLongVarcharSize=65536"},
      {"CONNECT STRING=Driver=psqlodbcw.so;maxlongvarcharsize=100;MAXVARCHARSIZE=5",
       "CONNECT STRING=Driver=psqlodbcw.so;maxlongvarcharsize=100;MAXVARCHARSIZE=5"},
      {"CONNECT STRING=Driver=MariaDB Unicode;Server=h", "CONNECT STRING=Driver=MariaDB Unicode;Server=h"},
      {"CONNECT STRING=DSN=pg", "CONNECT STRING=DSN=pg"},
      {"CONNECT STRING=Driver={SQLite3};Pwd={a;Driver=PostgreSQL}",
       "CONNECT STRING=Driver={SQLite3};Pwd={a;Driver=PostgreSQL};StepAPI=1"},
      {"SELECT 'Driver=SQLite3'", "SELECT 'Driver=SQLite3'"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::with_added_attributes(c.command), c.sent) << c.command;
}

}  // namespace

// quick_data_line beside its plain twin, data_line(fetched_cells): on the
// rows it takes, the same line in every format it serves; the rows it
// leaves to the plain pair (no value, a value as long as its variable, a
// variable not of character kind, the column count unknown, aligned and
// JSON output) it refuses.
TEST(ShellDataLines, QuickLineEqualsThePlainPair) {
  const std::vector<std::vector<std::string>> rows = {
      {"1", "row 1", "0.5"},
      {"a,b", "say \"hi\"", "two\nlines"},
      {" lead", "trail ", "c\r"},
      {"tab\there", "back\\slash", "pipe|bar"},
      {"x", "\xc3\xa9t\xc3\xa9", "-12.50"},
  };
  for (const shell::output_format format :
       {shell::output_format::csv, shell::output_format::plain, shell::output_format::unaligned}) {
    for (const bool small : {false, true}) {
      for (const auto& values : rows) {
        shell::session s;
        s.format = format;
        s.default_outputs = true;
        s.column_names = {"a", "b", "c"};
        s.outputs.clear();
        for (const std::string& value : values) {
          shell::layout form;
          bool used = false;
          std::string error;
          ASSERT_TRUE(shell::parse_layout(small ? "char:20" : "large:100", std::nullopt, form, used, error));
          shell::variable v;
          ASSERT_TRUE(shell::build_input(form, value, v, error)) << error;
          s.outputs.push_back(v);
        }
        std::string quick = "left over";
        ASSERT_TRUE(shell::quick_data_line(s, quick)) << values[1];
        EXPECT_EQ(quick, shell::data_line(s, shell::fetched_cells(s))) << values[1];
      }
    }
  }

  // What it leaves to the plain pair.
  auto session_of = [](const std::vector<std::pair<const char*, std::optional<std::string>>>& vars) {
    shell::session s;
    s.format = shell::output_format::csv;
    s.default_outputs = true;
    for (const auto& [layout_text, value] : vars) {
      shell::layout form;
      bool used = false;
      std::string error;
      EXPECT_TRUE(shell::parse_layout(layout_text, std::nullopt, form, used, error));
      shell::variable v = shell::build_output(form);
      if (value) {
        EXPECT_TRUE(shell::build_input(form, *value, v, error)) << error;
      }
      s.outputs.push_back(v);
      s.column_names.push_back("c");
    }
    return s;
  };
  std::string line;
  EXPECT_TRUE(shell::quick_data_line(session_of({{"large:5", "abcd"}}), line));
  EXPECT_FALSE(shell::quick_data_line(session_of({{"large:5", "abcde"}}), line));  // perhaps cut
  EXPECT_FALSE(shell::quick_data_line(session_of({{"char:5", "abcde"}}), line));
  EXPECT_FALSE(shell::quick_data_line(session_of({{"large:5", "a"}, {"large:5", std::nullopt}}), line));
  EXPECT_FALSE(shell::quick_data_line(session_of({{"large:5", "a"}, {"large:5", ""}}), line));
  EXPECT_FALSE(shell::quick_data_line(session_of({{"large:5", "a"}, {"int", "7"}}), line));
  shell::session unknown = session_of({{"large:5", "a"}});
  unknown.column_names.clear();
  EXPECT_FALSE(shell::quick_data_line(unknown, line));
  shell::session chosen = session_of({{"large:5", "a"}});
  chosen.default_outputs = false;
  EXPECT_FALSE(shell::quick_data_line(chosen, line));
  for (const shell::output_format format : {shell::output_format::aligned, shell::output_format::json}) {
    shell::session other = session_of({{"large:5", "a"}});
    other.format = format;
    EXPECT_FALSE(shell::quick_data_line(other, line));
  }
}

// The quick rows go out in blocks: written to the file's descriptor in the
// order they came, after what the file held, before whatever writes next
// (flush_rows first, as every writer does).  Rows cross block ends, one
// row is longer than the room left and moves to the front of the next
// block, rows the quick way refuses take the plain way between the others.
TEST(ShellDataLines, QuickRowsInBlocksKeepTheirOrder) {
  struct row_case {
    std::vector<std::string> values;
    const char* layout;
    bool quick;
  };
  const std::string long_value(12000, 'x');  // two such rows do not fit in one block
  const std::string too_long(40000, '"');    // doubled in CSV: more than a block
  const std::string full(5, 'f');            // fills its variable: perhaps cut
  const std::string with_nul("a\0b", 3);     // the plain way writes up to the NUL
  const std::vector<row_case> cases = {
      {{"1", "row 1", "0.5"}, "large:100", true},
      {{"a,b", " lead", "tab\there"}, "large:100", true},
      {{long_value, long_value, long_value}, "large:20000", true},
      {{too_long, "b", "c"}, "large:60000", false},
      {{full, "b", "c"}, "large:5", false},
      {{with_nul, "b", "c"}, "large:10", false},
      {{"b", with_nul, "c"}, "large:100", false},
      {{"b", "c", std::string(15, 'q') + '\0'}, "large:100", false},
  };
  for (const shell::output_format format :
       {shell::output_format::csv, shell::output_format::plain, shell::output_format::unaligned}) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string expected = "header\n";
    std::fputs("header\n", file);
    for (int n = 0; n < 3000; ++n) {
      const int at = n % 50;
      const row_case& c = cases[at == 7 || at == 8 ? 2 : at == 20 ? 3 + (n / 50) % 5 : n % 2];
      shell::session s;
      s.format = format;
      s.default_outputs = true;
      s.column_names = {"a", "b", "c"};
      for (const std::string& value : c.values) {
        shell::layout form;
        bool used = false;
        std::string error;
        ASSERT_TRUE(shell::parse_layout(c.layout, std::nullopt, form, used, error));
        shell::variable v;
        ASSERT_TRUE(shell::build_input(form, value, v, error)) << error;
        s.outputs.push_back(v);
      }
      const std::string line = shell::data_line(s, shell::fetched_cells(s));
      const shell::quick_row put = shell::put_quick_row(shell::quick_columns_of(s), file);
      ASSERT_EQ(put, c.quick ? shell::quick_row::written : shell::quick_row::refused) << n;
      if (!c.quick) {
        // As row_stream::put writes a row: the gathered rows first.
        ASSERT_TRUE(shell::flush_rows());
        std::fputs(line.c_str(), file);
        std::fputc('\n', file);
        expected += std::string(line.c_str()) + "\n";
      } else {
        expected += line + "\n";
      }
      if (n % 1000 == 999) {
        ASSERT_TRUE(shell::flush_rows());
        std::fputs("-- between\n", file);
        expected += "-- between\n";
      }
    }
    ASSERT_TRUE(shell::flush_rows());
    std::fflush(file);
    std::rewind(file);
    std::string written;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) written.append(chunk, n);
    std::fclose(file);
    ASSERT_EQ(written.size(), expected.size()) << static_cast<int>(format);
    EXPECT_TRUE(written == expected) << static_cast<int>(format);
  }
}

// On a terminal each quick row is written at its end, as it arrives; to a
// file it waits in the block.
TEST(ShellDataLines, QuickRowsReachATerminalAtOnce) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  shell::session s;
  s.format = shell::output_format::csv;
  s.default_outputs = true;
  s.column_names = {"a", "b"};
  for (const char* value : {"seen", "at once"}) {
    shell::layout form;
    bool used = false;
    std::string error;
    ASSERT_TRUE(shell::parse_layout("large:100", std::nullopt, form, used, error));
    shell::variable v;
    ASSERT_TRUE(shell::build_input(form, value, v, error));
    s.outputs.push_back(v);
  }
  const shell::quick_columns columns = shell::quick_columns_of(s);
  ASSERT_EQ(shell::put_quick_row(columns, terminal), shell::quick_row::written);
  std::string arrived;
  char chunk[256];
  while (arrived.find('\n') == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    arrived.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_EQ(arrived.substr(0, arrived.find_first_of("\r\n")), "seen,at once");

  ASSERT_EQ(shell::put_quick_row(columns, file), shell::quick_row::written);
  EXPECT_EQ(std::ftell(file), 0);
  struct stat held {};
  ASSERT_EQ(fstat(fileno(file), &held), 0);
  EXPECT_EQ(held.st_size, 0);  // in the block still
  ASSERT_TRUE(shell::flush_rows());
  ASSERT_EQ(fstat(fileno(file), &held), 0);
  EXPECT_EQ(held.st_size, static_cast<off_t>(std::string("seen,at once\n").size()));
  std::fclose(file);
  std::fclose(terminal);
  close(master);
}

// A block that cannot be written (a full disk) is a failed row, and the
// rows that follow are not held back for ever.
TEST(ShellDataLines, QuickRowsThatCannotBeWrittenFail) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  shell::session s;
  s.format = shell::output_format::csv;
  s.default_outputs = true;
  s.column_names = {"a"};
  shell::layout form;
  bool used = false;
  std::string error;
  ASSERT_TRUE(shell::parse_layout("large:100", std::nullopt, form, used, error));
  shell::variable v;
  ASSERT_TRUE(shell::build_input(form, "a row of some length", v, error));
  s.outputs.push_back(v);
  shell::quick_row put = shell::quick_row::written;
  int rows = 0;
  const shell::quick_columns columns = shell::quick_columns_of(s);
  while (put == shell::quick_row::written && rows < 100000) {
    put = shell::put_quick_row(columns, full);
    ++rows;
  }
  EXPECT_EQ(put, shell::quick_row::failed);
  EXPECT_LT(rows, 100000);
  // The failed block was dropped: nothing is left to write.
  EXPECT_TRUE(shell::flush_rows());
  std::fclose(full);
}

// Insert cursors on the real drivers: what BULK, PUT and SEND store against
// what INSERTs of one row each store, byte for byte; where their rows go
// around COMMIT, ROLLBACK and CLOSE; a failing row; and the verbs beside the
// statements of each data source.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

using cell = std::optional<std::string>;  // nullopt: NULL
using table_rows = std::vector<std::vector<cell>>;

bool succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// A second connection of plain ODBC calls, beside the library's own: the
// reference INSERTs run here, written as literals, and both tables are read
// back here.
class plain_session {
 public:
  explicit plain_session(const data_source& src) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    std::string in = src.odbc_connection_string();
    connected_ = succeeded(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT));
    if (connected_)
      for (const std::string& s : src.after_connect()) exec(s);
  }
  ~plain_session() {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool connected() const { return connected_; }

  // Runs a statement; its diagnostic, or "" when it succeeded.
  std::string exec(std::string statement) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    SQLRETURN r = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS);
    std::string failure;
    if (!succeeded(r)) {
      SQLCHAR state[6] = {}, text[512] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &length);
      failure = std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(text);
      if (failure.size() == 2) failure = "failed";
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return failure;
  }

  // Every row of a SELECT, each column read as character data in pieces.
  table_rows rows(std::string select) {
    table_rows out;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    if (succeeded(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(select.data()), SQL_NTS))) {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      while (succeeded(SQLFetch(stmt))) {
        std::vector<cell> row;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
          std::string value;
          bool null = false;
          char piece[1024];
          for (;;) {
            SQLLEN indicator = 0;
            SQLRETURN r = SQLGetData(stmt, c, SQL_C_CHAR, piece, sizeof piece, &indicator);
            if (!succeeded(r)) break;
            if (indicator == SQL_NULL_DATA) {
              null = true;
              break;
            }
            value += piece;
            if (r == SQL_SUCCESS) break;
          }
          row.push_back(null ? cell() : cell(value));
        }
        out.push_back(row);
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return out;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

// The texts that stress a value on its way: quotes, a backslash, markers
// and parameter marks, blanks at both ends, control characters, 8-bit
// bytes, SQL's own words and comment marks, and long texts.
const std::vector<std::string>& text_cases() {
  static const std::vector<std::string> cases = {
      "plain",
      "",
      "it's",
      "''",
      "a\\b",
      "\\",
      "say \"hi\"",
      "`tick`",
      ":1",
      "12:30",
      "?",
      "(?, ?)",
      "  leading and trailing  ",
      "tab\there",
      "line\nbreak",
      "gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac",
      "NULL",
      "--not a comment",
      "/* nor this */",
      "50%_off",
      "; DROP TABLE T",
      std::string(250, 'x'),
  };
  return cases;
}

class InsertCursor : public on_source {
 protected:
  // A literal of the text as this source reads one: quotes doubled, and on
  // MariaDB backslashes doubled too.
  std::string literal(const cell& value) const {
    if (!value) return "NULL";
    std::string out = "'";
    for (char ch : *value) {
      if (ch == '\'') out += '\'';
      if (ch == '\\' && std::string(src().name()) == "mariadb") out += '\\';
      out += ch;
    }
    return out + "'";
  }
  std::string table_columns() const {
    return "(K INTEGER, SC VARCHAR(300), LC " + src().type_name("LONGTEXT") +
           ", NU VARCHAR(40), LI VARCHAR(40), FL VARCHAR(40), I INTEGER, D " + src().type_name("DOUBLE PRECISION") +
           ", DT " + src().type_name("DATE") + ")";
  }
};

// One row of the differential: a variable of each kind and the text each
// is expected to give (nullopt: NULL).
struct kinds_row {
  hv::bytes k, sc, lc, nu, li, fl, i, d, dt;
  std::vector<cell> expected;
};

kinds_row make_row(int n) {
  const std::vector<std::string>& texts = text_cases();
  const std::string& small = texts[static_cast<size_t>(n) % texts.size()];
  const std::string large = n % 5 == 4 ? std::string(4000, 'L') + texts[static_cast<size_t>(n) % texts.size()]
                                       : texts[static_cast<size_t>(n + 7) % texts.size()];
  const bool small_null = n % 9 == 3, large_null = n % 11 == 5;
  static const int32_t integers[] = {0, -2147483648, 2147483647, 42, -1};
  static const double doubles[] = {1.5, -0.25, 0.0, 123456.75, -98765.5};
  static const char* const dates[] = {"2024-02-29", "1999-12-31", "2000-01-01"};
  static const char* const numerics[] = {"00042.50", "-1", "  7.0", "0"};
  const int32_t iv = integers[n % 5];
  const double dv = doubles[n % 5];
  kinds_row r{hv::integer(n),
              small_null ? hv::small_char_null(255) : hv::small_char(small, 255),
              large_null ? hv::large_char("", 5000, 0) : hv::large_char(large, 5000),
              hv::numeric(numerics[n % 4]),
              hv::literal(n % 2 ? "literal" : "it's a literal"),
              hv::float_var(dv, 8, 3),
              hv::integer(iv),
              hv::float_var(dv, 9, 2),
              hv::small_char(dates[n % 3], 10),
              {}};
  // The float's text is its display form: 8 + 3 + 1 characters, blanks in
  // front, as the library writes it.
  auto float_text = [](double v, int w, int f) {
    // The display form: no 0 before the point, the sign in the last blank.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", f, v < 0 ? -v : v);
    std::string s = buf;
    if (s[0] == '0') s.erase(0, 1);
    if (v < 0) s = "-" + s;
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
  };
  r.expected = {std::to_string(n),
                small_null ? cell() : cell(small),
                large_null ? cell() : cell(large),
                std::string(numerics[n % 4]),
                std::string(n % 2 ? "literal" : "it's a literal"),
                float_text(dv, 12, 3),
                std::to_string(iv),
                float_text(dv, 12, 2),
                std::string(dates[n % 3])};
  return r;
}

// Rows put through an insert cursor store what INSERTs of one row each
// store, over every kind of variable, NULLs and the texts of text_cases:
// across sends of a full buffer, a partial one and the one at CLOSE.
TEST_P(InsertCursor, StoresWhatRowByRowInsertsStore) {
  plain_session plain(src());
  ASSERT_TRUE(plain.connected());
  exec_all({"CREATE TABLE BULKED " + table_columns(), "CREATE TABLE SINGLE " + table_columns()});
  constexpr int rows = 45;
  std::vector<kinds_row> made;
  for (int n = 0; n < rows; ++n) made.push_back(make_row(n));

  {
    kinds_row& first = made[0];
    ASSERT_EQ(run("BULK 7 INSERT INTO BULKED VALUES (:1, :2, :3, :4, :5, :6, :7, :8, :9) USING LOAD",
                  {&first.k, &first.sc, &first.lc, &first.nu, &first.li, &first.fl, &first.i, &first.d, &first.dt}),
              0)
        << message();
  }
  for (int n = 0; n < rows; ++n) {
    kinds_row& r = made[static_cast<size_t>(n)];
    ASSERT_EQ(run("PUT USING LOAD", {&r.k, &r.sc, &r.lc, &r.nu, &r.li, &r.fl, &r.i, &r.d, &r.dt}), 0)
        << "row " << n << ": " << message();
    if (n == 30) {
      ASSERT_EQ(run("SEND USING LOAD"), 0) << message();  // a partial buffer
    }
  }
  ASSERT_EQ(run("CLOSE LOAD"), 0) << message();

  for (int n = 0; n < rows; ++n) {
    std::string values;
    for (const cell& c : made[static_cast<size_t>(n)].expected) values += (values.empty() ? "" : ", ") + literal(c);
    ASSERT_EQ(plain.exec("INSERT INTO SINGLE VALUES (" + values + ")"), "") << "row " << n;
  }

  const std::string order = " ORDER BY K";
  const table_rows bulked = plain.rows("SELECT * FROM BULKED" + order);
  const table_rows single = plain.rows("SELECT * FROM SINGLE" + order);
  ASSERT_EQ(bulked.size(), size_t(rows));
  ASSERT_EQ(single.size(), size_t(rows));
  for (size_t n = 0; n < bulked.size(); ++n) EXPECT_EQ(bulked[n], single[n]) << "row " << n;
  // The character columns hold the variables' texts themselves.
  const table_rows texts = plain.rows("SELECT SC, LC, NU, LI, FL FROM BULKED" + order);
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::vector<cell>& e = made[n].expected;
    EXPECT_EQ(texts[n], (std::vector<cell>{e[1], e[2], e[3], e[4], e[5]})) << "row " << n;
  }
}

// BULK's markers become parameters: nothing is substituted into the text,
// so a value is never read as SQL; a marker inside a quoted text stays as
// written, and one of the name form gives a quoted name.
TEST_P(InsertCursor, MarkersAreParametersNotText) {
  exec_all({"CREATE TABLE T (A VARCHAR(40), B VARCHAR(40))"});
  hv::bytes a = hv::small_char("x'); DELETE FROM T; --", 40), b = hv::small_char("second", 40);
  // :"3" is the table's name, quoted as the source quotes names; ':1' is a
  // literal, whose marker stays as written.
  hv::bytes table = hv::small_char(src().unquoted_name("T"), 10);
  ASSERT_EQ(run("BULK 10 INSERT INTO :\"3\" VALUES (:2, ':1') USING C1", {&a, &b, &table}), 0) << message();
  ASSERT_EQ(run("PUT USING C1", {&a, &b}), 0) << message();
  ASSERT_EQ(run("PUT USING C1", {&b, &a}), 0) << message();
  ASSERT_EQ(run("CLOSE C1"), 0) << message();
  // Counted on a connection of plain ODBC calls: the library would
  // substitute the marker in the literal.
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T WHERE B = ':1'"), 2);
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T WHERE A = 'second'"), 1);
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T WHERE A = 'x''); DELETE FROM T; --'"), 1);
}

// Rows held wait for a full buffer, SEND, CLOSE or COMMIT; ROLLBACK drops
// them unsent, and the rows put later are numbered on from the dropped
// ones.
TEST_P(InsertCursor, RowsWaitUntilSentAndRollbackDropsThem) {
  exec_all({"CREATE TABLE T (K INTEGER PRIMARY KEY)"});
  hv::bytes k = hv::integer(0);
  auto put = [&](int value) {
    k = hv::integer(value);
    return run("PUT USING C1", {&k});
  };
  ASSERT_EQ(run("BULK 3 INSERT INTO T VALUES (:1) USING C1", {&k}), 0) << message();
  ASSERT_EQ(put(1), 0);
  ASSERT_EQ(put(2), 0);
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 0) << "held, not sent";
  ASSERT_EQ(put(3), 0);  // full: sent
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 3);
  ASSERT_EQ(put(4), 0);
  ASSERT_EQ(run("SEND USING C1"), 0) << message();
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 4);
  EXPECT_EQ(run("SEND USING C1"), 0) << "nothing held";

  ASSERT_EQ(run(src().transaction_start()), 0) << message();
  ASSERT_EQ(put(5), 0);
  ASSERT_EQ(run("COMMIT"), 0) << message();
  EXPECT_EQ(count_elsewhere("SELECT COUNT(*) FROM T"), 5) << "COMMIT sends first";

  ASSERT_EQ(run(src().transaction_start()), 0) << message();
  ASSERT_EQ(put(6), 0);
  ASSERT_EQ(run("ROLLBACK"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 5) << "ROLLBACK drops the rows held";
  // Row 6 was dropped; the duplicate 1 is row 7.
  ASSERT_EQ(put(1), 0);
  const int r = run("CLOSE C1");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(message(), "[ZOLT]: Insert cursor failed at row 7");
  EXPECT_TRUE(is_diagnostic_line(message()));
  EXPECT_EQ(run("PUT USING C1", {&k}), -1) << "CLOSE ended the cursor all the same";
  EXPECT_EQ(message(), "[ZOLT]: Cursor is no insert cursor");
}

// A row that fails: the message names it by the count of PUTs, and each
// driver keeps what it was measured to keep of the rows sent with it.
TEST_P(InsertCursor, FailingRowIsNamedAndTheDriversKeepWhatTheyKeep) {
  exec_all({"CREATE TABLE T (K INTEGER PRIMARY KEY)", "INSERT INTO T VALUES (0)"});
  hv::bytes k = hv::integer(0);
  ASSERT_EQ(run("BULK 5 INSERT INTO T VALUES (:1) USING C1", {&k}), 0) << message();
  // Rows 1-5 go out together; then 6-10, the ninth a duplicate.
  const int keys[] = {1, 2, 3, 4, 5, 6, 7, 8, 2, 10};
  int result = 0;
  for (int n = 0; n < 10; ++n) {
    k = hv::integer(keys[n]);
    result = run("PUT USING C1", {&k});
    if (n < 9) {
      ASSERT_EQ(result, 0) << n << ": " << message();
    }
  }
  EXPECT_EQ(result, -1) << "the tenth PUT sent the rows";
  const std::string name = src().name();
  // SQLite's driver stops at the failing row, which it names; psqlODBC and
  // MariaDB's driver send the rows as one whole, stored or failed together,
  // and name none: the first row of the send is reported.
  const int reported = name == "sqlite" ? 9 : 6;
  EXPECT_EQ(message(), "[ZOLT]: Insert cursor failed at row " + std::to_string(reported));
  EXPECT_TRUE(is_diagnostic_line(message()));
  const long kept = name == "sqlite" ? 9 : 6;  // 0 and the rows stored
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), kept);
  EXPECT_EQ(run("CLOSE C1"), 0) << message();
}

// The refusals of the verbs, each with its message, and a SELECT that
// would drop an insert cursor's rows.
TEST_P(InsertCursor, Refusals) {
  exec_all({"CREATE TABLE T (A VARCHAR(5))"});
  hv::bytes a = hv::small_char("abc", 5), longer = hv::small_char("abcdef", 8), none = hv::small_char("", 5);
  hv::bytes widest = hv::small_char("abcde", 8);
  struct refusal_case {
    std::string command;
    std::vector<hv::bytes*> inputs;
    std::string says;
  };
  const std::vector<refusal_case> cases = {
      {"BULK INSERT INTO T VALUES (:1) USING C2", {&a}, "[ZOLT]: Unable to parse bulk command : 1"},
      {"BULK 0 INSERT INTO T VALUES (:1) USING C2", {&a}, "[ZOLT]: Unable to parse bulk command : 1"},
      {"BULK 100001 INSERT INTO T VALUES (:1) USING C2", {&a}, "[ZOLT]: Unable to parse bulk command : 1"},
      {"BULK 10x INSERT INTO T VALUES (:1) USING C2", {&a}, "[ZOLT]: Unable to parse bulk command : 1"},
      {"BULK 10 USING C2", {&a}, "[ZOLT]: Unable to parse bulk command : 2"},
      {"BULK 10 INSERT INTO T VALUES (:2) USING C2",
       {&a},
       "[ZOLT]: A marker of the insert cursor names no input variable"},
      {"BULK 10 INSERT INTO T VALUES (:0) USING C2",
       {&a},
       "[ZOLT]: A marker of the insert cursor names no input variable"},
      {"PUT USING C2", {&a}, "[ZOLT]: Cursor is no insert cursor"},
      {"SEND USING C2", {}, "[ZOLT]: Cursor is no insert cursor"},
  };
  for (const refusal_case& c : cases) {
    hv::list inputs;
    inputs.ptrs.clear();
    for (hv::bytes* v : c.inputs) inputs.ptrs.push_back(v->data());
    inputs.ptrs.push_back(nullptr);
    EXPECT_EQ(run(c.command, std::move(inputs)), -1) << c.command;
    EXPECT_EQ(message(), c.says) << c.command;
  }

  ASSERT_EQ(run("BULK 10 INSERT INTO T VALUES (:1) USING C1", {&a}), 0) << message();
  EXPECT_EQ(run("PUT USING C1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Fewer input variables than the insert cursor's markers");
  EXPECT_EQ(run("PUT USING C1", {&longer}), -1);
  EXPECT_EQ(message(), "[ZOLT]: Value longer than its insert cursor parameter");
  EXPECT_EQ(run("SELECT A FROM T USING C1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Cursor is an insert cursor");
  hv::bytes out = hv::small_char("", 5);
  EXPECT_EQ(fetch("FETCH NEXT USING C1", {&out}), -1) << "an insert cursor has no rows to fetch";
  EXPECT_EQ(message(), "[ZOLT]: Cursor is an insert cursor");
  ASSERT_EQ(run("PUT USING C1", {&none}), 0) << message();    // an empty text
  ASSERT_EQ(run("PUT USING C1", {&widest}), 0) << message();  // as wide as the variable at BULK
  ASSERT_EQ(run("CLOSE C1"), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM T"), 2) << "the refused rows were never added";
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE A = 'abcde'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T WHERE A = ''"), 1);
}

// The verbs are statements of none of the data sources: each is refused
// there as SQL, so a command that meant the data source's own statement
// can never be taken for one of them.  The statements that begin like
// them, and PostgreSQL's own DECLARE, still reach the data source as
// written.
TEST_P(InsertCursor, VerbsAreNoStatementOfTheDataSource) {
  plain_session plain(src());
  ASSERT_TRUE(plain.connected());
  for (const char* statement : {"BULK 10 SELECT 1", "PUT", "SEND", "BULK", "PUT INTO X VALUES (1)", "SEND 1"})
    EXPECT_NE(plain.exec(statement), "") << statement << " is a statement of " << src().name();
  const std::string name = src().name();
  if (name == "mariadb") {
    // FLUSH reaches the server (which wants a privilege the tests' user
    // lacks): its own refusal, not the library's.
    run("FLUSH TABLES");
    EXPECT_NE(message().find("RELOAD"), std::string::npos);
  }
  if (name == "postgres") {
    ASSERT_EQ(run("BEGIN"), 0) << message();
    EXPECT_EQ(run("DECLARE PGC CURSOR FOR SELECT 1"), 0) << message();
    EXPECT_EQ(run("COMMIT"), 0) << message();
  }
  EXPECT_EQ(run("BULKY 10"), -1) << "no verb: run as written";
  EXPECT_TRUE(is_diagnostic_line(message()));
}

}  // namespace

INTEG_ON_EVERY_SOURCE(InsertCursor);

}  // namespace integ

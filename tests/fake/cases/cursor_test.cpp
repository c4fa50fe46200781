// SELECT over the fake driver manager: the statement set up for the cursor,
// its options, the columns bound as text, and every way that can fail.
#include "fixture.h"
#include "datasource/column_size.h"
#include "datasource/native_bind.h"

namespace fake_test {
namespace {

using fake_cursor = fixture;

struct option_set {
  long long option, value;
  bool operator==(const option_set&) const = default;
};

// SQL_CONCURRENCY is always set before SQL_CURSOR_TYPE, whatever the order
// in the OPTIONS clause; an option not given is not set at all.
TEST_F(fake_cursor, statement_options_follow_the_lock_and_scroll_tables) {
  struct options_case {
    const char* options;
    std::vector<option_set> expected;
  };
  const options_case cases[] = {
      {"", {}},
      {"OPTIONS () ", {}},
      {"OPTIONS (LOCK=FETCH) ", {{SQL_CONCURRENCY, SQL_CONCUR_LOCK}}},
      {"OPTIONS (LOCK=OPTBYTIME) ", {{SQL_CONCURRENCY, SQL_CONCUR_ROWVER}}},
      {"OPTIONS (LOCK=OPTBYVAL) ", {{SQL_CONCURRENCY, SQL_CONCUR_VALUES}}},
      {"OPTIONS (LOCK=READONLY) ", {{SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY}}},
      {"OPTIONS (SCROLL=DYNAMIC) ", {{SQL_CURSOR_TYPE, SQL_CURSOR_DYNAMIC}}},
      {"OPTIONS (SCROLL=KEYSET) ", {{SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN}}},
      {"OPTIONS (SCROLL=FORWARD) ", {{SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY}}},
      {"OPTIONS (SCROLL=DYNAMIC, LOCK=OPTBYVAL) ",
       {{SQL_CONCURRENCY, SQL_CONCUR_VALUES}, {SQL_CURSOR_TYPE, SQL_CURSOR_DYNAMIC}}},
      {"OPTIONS (LOCK=READONLY, SCROLL=KEYSET) ",
       {{SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY}, {SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN}}},
  };
  connect();
  for (const options_case& k : cases) {
    SCOPED_TRACE(k.options);
    forget();
    ASSERT_EQ(run(std::string("SELECT ") + k.options + "A FROM T USING C1"), 0);
    const long long stmt = handle_of(cursor_table[lookup_cursor_slot("C1")].statement);
    std::vector<std::string> expected = {"SQLAllocStmt", "SQLSetCursorName"};
    expected.insert(expected.end(), k.expected.size(), "SQLSetStmtOption");
    expected.insert(expected.end(), {"SQLExecDirect", "SQLNumResultCols"});
    const std::vector<std::string> got = names();
    // A reopened cursor first drops its old statement.
    const size_t skip = (!got.empty() && got[0] == "SQLFreeStmt") ? 1 : 0;
    EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(skip), got.end()), expected);
    EXPECT_EQ(since("SQLAllocStmt").at(0).args[1], stmt);
    const fake::call name = since("SQLSetCursorName").at(0);
    EXPECT_EQ(name.args, (std::vector<long long>{stmt, SQL_NTS}));
    EXPECT_EQ(name.text, "C1");
    std::vector<option_set> set;
    for (const fake::call& c : since("SQLSetStmtOption")) {
      EXPECT_EQ(c.args[0], stmt);
      set.push_back({c.args[1], c.args[2]});
    }
    EXPECT_EQ(set, k.expected);
    const fake::call exec = since("SQLExecDirect").at(0);
    EXPECT_EQ(exec.args, (std::vector<long long>{stmt, SQL_NTS}));
    EXPECT_EQ(exec.text, std::string(k.options[0] ? "SELECT  " : "SELECT ") + "A FROM T ");
  }
}

// Setting up the statement fails: -1, the statement's diagnostic, nothing
// executed.  SQLSTATE IM001 from SQLSetCursorName is the exception: the
// driver has no named cursors and the statement runs unnamed.
TEST_F(fake_cursor, set_up_failures_return_minus_1_with_the_statement_diagnostic) {
  struct setup_case {
    const char* options;
    int succeed_first;  // calls of the function that succeed before the failing one
    const char* function;
    SQLRETURN result;
  };
  const setup_case cases[] = {
      {"", 0, "SQLSetCursorName", SQL_ERROR},
      {"", 0, "SQLSetCursorName", SQL_INVALID_HANDLE},
      {"OPTIONS (LOCK=READONLY, SCROLL=KEYSET) ", 0, "SQLSetStmtOption", SQL_ERROR},
      {"OPTIONS (LOCK=READONLY, SCROLL=KEYSET) ", 1, "SQLSetStmtOption", SQL_ERROR},
      {"OPTIONS (SCROLL=DYNAMIC) ", 0, "SQLSetStmtOption", SQL_INVALID_HANDLE},
  };
  connect();
  for (const setup_case& k : cases) {
    SCOPED_TRACE(std::string(k.function) + " after " + std::to_string(k.succeed_first) + " " + k.options);
    forget();
    window_recording::reset();
    for (int i = 0; i < k.succeed_first; ++i) fake::script(k.function, SQL_SUCCESS);
    fake::script(k.function, k.result, "HYC00", "Optional feature not implemented", 0);
    EXPECT_EQ(run(std::string("SELECT ") + k.options + "A FROM T USING C1"), -1);
    const cursor_slot& s = cursor_table[lookup_cursor_slot("C1")];
    EXPECT_TRUE(since("SQLExecDirect").empty());
    const std::vector<fake::call> errors = since("SQLError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.at(0).args[0], handle_of(environment_handle));
    EXPECT_EQ(errors.at(0).args[1], handle_of(connection_handle));
    EXPECT_EQ(errors.at(0).args[2], handle_of(s.statement));
    EXPECT_NE(s.statement, nullptr);
    EXPECT_EQ(s.column_buffers, nullptr);
    EXPECT_EQ(window_recording::current().showings, 1);
    EXPECT_EQ(message(), "HYC00: Optional feature not implemented");
  }
}

TEST_F(fake_cursor, unsupported_cursor_name_runs_unnamed_and_records_nothing) {
  connect();
  fake::script("SQLExecDirect", SQL_ERROR, "42000", "syntax error", 1);
  EXPECT_EQ(run("DROP TABLE"), -1);
  fake::script("SQLSetCursorName", SQL_ERROR, "IM001", "Driver does not support this function");
  fake::result_set({{SQL_INTEGER, 10}}, rows_of({"4"}));
  EXPECT_EQ(run("SELECT A FROM T USING C1"), 0);
  EXPECT_EQ(since("SQLExecDirect").size(), 2u);
  EXPECT_EQ(since("SQLBindCol").size(), 1u);
  EXPECT_EQ(message(), "42000: syntax error: (#1)");  // the earlier record, untouched
  EXPECT_EQ(message(), "");
}

// Once the driver has answered IM001, later SELECTs on that connection run
// unnamed without asking; a new connection asks again.
TEST_F(fake_cursor, unsupported_cursor_name_is_not_asked_again_on_the_connection) {
  connect();
  fake::script("SQLSetCursorName", SQL_ERROR, "IM001", "Driver does not support this function");
  fake::result_set({{SQL_INTEGER, 10}}, rows_of({"4"}), true);
  ASSERT_EQ(run("SELECT A FROM T USING C1"), 0);
  EXPECT_EQ(since("SQLSetCursorName").size(), 1u);
  forget();
  EXPECT_EQ(run("SELECT A FROM T USING C2"), 0);
  EXPECT_EQ(run("SELECT A FROM T USING C1"), 0);
  EXPECT_TRUE(since("SQLSetCursorName").empty());
  EXPECT_TRUE(since("SQLError").empty());
  EXPECT_EQ(since("SQLExecDirect").size(), 2u);
  EXPECT_EQ(message(), "");
  ASSERT_EQ(run("DISCONNECT"), 0);
  connect();
  EXPECT_EQ(run("SELECT A FROM T USING C1"), 0);
  EXPECT_EQ(since("SQLSetCursorName").size(), 1u);
}

TEST_F(fake_cursor, option_substituted_with_info_is_taken_silently) {
  connect();
  fake::script("SQLSetStmtOption", SQL_SUCCESS_WITH_INFO, "01S02", "Option value changed");
  EXPECT_EQ(run("SELECT OPTIONS (SCROLL=DYNAMIC) A FROM T"), 0);
  EXPECT_EQ(since("SQLExecDirect").size(), 1u);
  EXPECT_TRUE(since("SQLError").empty());
  EXPECT_EQ(message(), "");
}

// Buffer size by SQL type and precision, bound with one byte less; no
// buffer holds more than 65535 characters, and a variable-length column of
// unknown size (precision 0) gets the largest buffer.
TEST_F(fake_cursor, column_buffers_follow_the_size_table) {
  struct size_case {
    SQLSMALLINT type;
    SQLULEN precision;
    long long bound;    // buffer size - 1
    SQLLEN octets = 0;  // the driver's octet length
  };
  // Character columns get 4 bytes per character, or the driver's octet
  // length where that is more; integer columns room for any 64-bit integer
  // (21 characters) whatever precision the driver gives; every other type
  // keeps its own rule.
  const size_case cases[] = {
      {SQL_CHAR, 10, 42},
      {SQL_VARCHAR, 0, 65536},
      {SQL_CHAR, 0, 2},
      {SQL_LONGVARBINARY, 0, 65536},
      {SQL_INTEGER, 0, 22},
      {SQL_LONGVARCHAR, 200, 802},
      {SQL_DOUBLE, 15, 24},
      {SQL_FLOAT, 15, 24},
      {SQL_REAL, 7, 16},
      {SQL_TIMESTAMP, 19, 28},
      {SQL_VARBINARY, 16, 35},
      {SQL_BINARY, 1, 5},
      {SQL_LONGVARBINARY, 100, 203},
      {SQL_INTEGER, 10, 22},  // SQLite's INTEGER, which holds 64 bits
      {SQL_INTEGER, 19, 22},
      {SQL_INTEGER, 20, 23},
      {SQL_NUMERIC, 15, 18},
      {SQL_DECIMAL, 9, 12},
      {SQL_SMALLINT, 5, 22},
      {SQL_DATE, 10, 13},
      {SQL_TIME, 8, 11},
      {SQL_BIGINT, 19, 22},
      {SQL_BIGINT, 20, 23},
      {SQL_TINYINT, 3, 22},
      {SQL_BIT, 1, 4},
      {-150 /* driver-specific */, 40, 43},
      {SQL_WCHAR, 5, 22},
      {SQL_WVARCHAR, 5, 22},
      {SQL_WVARCHAR, 0, 65536},
      {SQL_WLONGVARCHAR, 0, 65536},
      {SQL_VARCHAR, 5, 32, 30},
      {SQL_VARCHAR, 5, 22, 12},
      {SQL_VARCHAR, 5, 22, SQL_NO_TOTAL},
      {SQL_CHAR, 3, 14, 12},
      {SQL_INTEGER, 10, 22, 400},
      {SQL_VARBINARY, 16, 35, 400},
      {SQL_VARCHAR, 10, 65536, 70000},
      {SQL_LONGVARCHAR, 100, 65536, SQLLEN(1) << 40},
      {SQL_VARCHAR, 16383, 65534},
      {SQL_VARCHAR, 16384, 65536},
      {SQL_VARCHAR, 65534, 65536},
      {SQL_LONGVARCHAR, 1ull << 31, 65536},
      {SQL_LONGVARBINARY, 1ull << 31, 65536},
      {SQL_LONGVARCHAR, 1ull << 40, 65536},
      {SQL_VARBINARY, 40000, 65536},
      {SQL_DOUBLE, 0xFFFFFFFFull, 65536},
  };
  std::vector<fake::column> columns;
  for (const size_case& k : cases) columns.push_back({k.type, k.precision, k.octets});
  open_cursor(columns, {}, "SELECT * FROM WIDE USING W");
  const cursor_slot& s = cursor_table[lookup_cursor_slot("W")];
  const std::vector<fake::call> binds = fake::calls_of("SQLBindCol");
  ASSERT_EQ(binds.size(), std::size(cases));
  ASSERT_EQ(s.column_count, static_cast<SQLSMALLINT>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("column " + std::to_string(i + 1));
    const fake::call& b = binds.at(i);
    EXPECT_EQ(b.args[0], handle_of(s.statement));
    EXPECT_EQ(b.args[1], static_cast<long long>(i + 1));
    EXPECT_EQ(b.args[2], SQL_C_CHAR);
    EXPECT_EQ(b.args[3], handle_of(s.column_buffers[i]));
    EXPECT_EQ(b.args[4], cases[i].bound);
    EXPECT_EQ(b.args[5], handle_of(&s.length_indicators[i]));
    EXPECT_EQ(s.column_sizes[i], cases[i].precision);
  }
  // The octet length is asked for character columns only.
  std::vector<long long> asked;
  for (const fake::call& a : fake::calls_of("SQLColAttributes")) {
    EXPECT_EQ(a.args[0], handle_of(s.statement));
    EXPECT_EQ(a.args[2], SQL_COLUMN_LENGTH);
    asked.push_back(a.args[1]);
  }
  std::vector<long long> characters;
  for (size_t i = 0; i < std::size(cases); ++i)
    if (is_character_type(cases[i].type)) characters.push_back(static_cast<long long>(i + 1));
  EXPECT_EQ(asked, characters);
  const fake::call d = fake::calls_of("SQLDescribeCol").at(0);
  EXPECT_EQ(d.args[2], 0);  // no name buffer
  EXPECT_EQ(d.args[3], 0);
  // The precision is asked for (into module storage, since the columns are
  // described before their storage is allocated) and kept in column_sizes,
  // as checked above.
  EXPECT_NE(d.args[6], 0);
}

// The arrays and the buffers of a cursor are one block: the buffers follow
// the arrays (the native-bind state among them) in column order, each as
// large as its bound length and one.
TEST_F(fake_cursor, column_storage_is_one_block) {
  open_cursor({{SQL_INTEGER, 10}, {SQL_VARCHAR, 20}, {SQL_CHAR, 3}}, {}, "SELECT * FROM T USING B");
  const cursor_slot& s = cursor_table[lookup_cursor_slot("B")];
  ASSERT_EQ(s.column_count, 3);
  const char* block = reinterpret_cast<const char*>(s.column_buffers);
  EXPECT_EQ(s.column_buffers[0],
            block + 3 * (sizeof(char*) + 2 * sizeof(SQLLEN) + sizeof(SQLULEN) + sizeof(native_column)));
  EXPECT_EQ(reinterpret_cast<const char*>(s.native_columns),
            block + 3 * (sizeof(char*) + 2 * sizeof(SQLLEN) + sizeof(SQLULEN)));
  EXPECT_EQ(s.native_columns[0].sql_type, SQL_INTEGER);
  EXPECT_EQ(s.native_columns[1].sql_type, SQL_VARCHAR);
  for (int i = 1; i < 3; ++i) EXPECT_EQ(s.column_buffers[i], s.column_buffers[i - 1] + s.buffer_lengths[i - 1] + 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.column_buffers[i][0], '\0');
}

// A failure after a successful execution fails the SELECT: the count, a
// column's description or its binding (a cancel that landed as the
// statement ended, a connection lost).  The result is the driver's, with
// its diagnostic; the cursor has no columns, and a statement whose columns
// were bound is dropped with their storage.
TEST_F(fake_cursor, failure_after_the_execution_fails_the_select) {
  struct after_case {
    const char* function;
    int fails_at;  // the call of that function that fails, from 0
    SQLRETURN result;
  };
  const after_case cases[] = {
      {"SQLNumResultCols", 0, SQL_ERROR}, {"SQLDescribeCol", 1, SQL_ERROR}, {"SQLDescribeCol", 0, SQL_INVALID_HANDLE},
      {"SQLBindCol", 1, SQL_ERROR},       {"SQLBindCol", 0, SQL_ERROR},
  };
  connect();
  for (const after_case& k : cases) {
    SCOPED_TRACE(std::string(k.function) + " call " + std::to_string(k.fails_at));
    fake::result_set({{SQL_INTEGER, 10}, {SQL_VARCHAR, 8}}, {{std::string("1"), std::string("x")}});
    for (int i = 0; i < k.fails_at; ++i) fake::script(k.function, SQL_SUCCESS);
    fake::script(k.function, k.result, "HY008", "Operation canceled", 0);
    forget();
    EXPECT_EQ(run("SELECT A, B FROM T USING C1"), k.result);
    if (k.result == SQL_ERROR) {
      EXPECT_EQ(message(), "HY008: Operation canceled");
    }
    const cursor_slot& s = cursor_table[lookup_cursor_slot("C1")];
    EXPECT_EQ(s.column_count, 0);
    EXPECT_EQ(s.column_buffers, nullptr);
    if (std::string(k.function) == "SQLBindCol") {
      EXPECT_TRUE(s.statement == SQL_NULL_HSTMT) << "dropped with the storage its columns were bound to";
      ASSERT_FALSE(since("SQLFreeStmt").empty());
      EXPECT_EQ(since("SQLFreeStmt").back().args.at(0), since("SQLExecDirect").at(0).args.at(0));
      EXPECT_EQ(since("SQLFreeStmt").back().args.at(1), SQL_DROP);
    }
    hv::bytes a = hv::small_char("zz");
    EXPECT_EQ(run("FETCH USING C1", {}, {&a}), -1) << "the failed SELECT left no cursor open";
    EXPECT_EQ(hv::read_small_char(a.data()), "zz");
    EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");

    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"7"}));
    ASSERT_EQ(run("SELECT A FROM T USING C1"), 0) << message();
    EXPECT_EQ(run("FETCH USING C1", {}, {&a}), 0);
    EXPECT_EQ(hv::read_small_char(a.data()), "7");
  }
}

// No columns to fetch: a statement without columns and a failed count open
// a cursor without columns, and FETCH returns 100; a failed execution (or
// one that gives no data) leaves the cursor not open, and FETCH returns -1
// with the message naming it.  Neither calls the driver.
TEST_F(fake_cursor, cursor_without_columns_fetches_nothing) {
  struct empty_case {
    const char* label;
    const char* function;  // scripted to fail; null: a statement without columns
    SQLRETURN result;
    int expected;
    int fetched;
    const char* says;
  };
  const empty_case cases[] = {
      {"no columns", nullptr, SQL_SUCCESS, 0, 100, ""},
      {"count fails", "SQLNumResultCols", SQL_ERROR, -1, -1, "[ZOLT]: Cursor C1 is not open"},
      {"execution fails", "SQLExecDirect", SQL_ERROR, -1, -1, "[ZOLT]: Cursor C1 is not open"},
      {"execution gives no data", "SQLExecDirect", SQL_NO_DATA, 100, -1, "[ZOLT]: Cursor C1 is not open"},
  };
  connect();
  for (const empty_case& k : cases) {
    SCOPED_TRACE(k.label);
    // A cursor with columns first, so that the reopen must clear them.
    fake::result_set({{SQL_INTEGER, 10}}, rows_of({"1"}));
    ASSERT_EQ(run("SELECT A FROM T USING C1"), 0);
    if (k.function != nullptr) {
      fake::result_set({{SQL_INTEGER, 10}}, rows_of({"1"}));
      fake::script(k.function, k.result, "S1000", "General error", 0);
    }
    EXPECT_EQ(run("SELECT B FROM T USING C1"), k.expected);
    const cursor_slot& s = cursor_table[lookup_cursor_slot("C1")];
    EXPECT_EQ(s.column_count, 0);
    EXPECT_EQ(s.column_buffers, nullptr);
    message();
    forget();
    hv::bytes out = hv::small_char("zz");
    EXPECT_EQ(run("FETCH USING C1", {}, {&out}), k.fetched);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(hv::read_small_char(out.data()), "zz");
    EXPECT_EQ(message(), k.says);
  }
}

TEST_F(fake_cursor, execution_with_info_opens_the_cursor_and_reports) {
  connect();
  fake::result_set({{SQL_VARCHAR, 4}}, rows_of({"abc"}));
  fake::script("SQLExecDirect", SQL_SUCCESS_WITH_INFO, "01000", "Warning: view is stale", -3);
  EXPECT_EQ(run("SELECT A FROM T USING C1"), 1);
  const fake::call e = since("SQLError").at(0);
  EXPECT_EQ(e.args[2], handle_of(cursor_table[lookup_cursor_slot("C1")].statement));
  EXPECT_EQ(message(), "01000: Warning: view is stale: (#-3)");
  hv::bytes out = hv::small_char("", 10);
  EXPECT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  EXPECT_EQ(hv::read_small_char(out.data()), "abc");
}

// SQLAllocStmt fails on reopening: the old statement and its columns are
// gone, and a FETCH then finds the cursor not open, without a call.
TEST_F(fake_cursor, statement_allocation_failure) {
  for (SQLRETURN failure : {SQL_ERROR, SQL_INVALID_HANDLE}) {
    SCOPED_TRACE(failure);
    zoltsqlc();
    fake::reset();
    window_recording::reset();
    open_cursor({{SQL_INTEGER, 10}, {SQL_INTEGER, 10}}, {{std::string("1"), std::string("2")}});
    const long long old = handle_of(cursor_table[lookup_cursor_slot("C1")].statement);
    fake::script("SQLAllocStmt", failure, "HY013", "Memory management error", 0);
    EXPECT_EQ(run("SELECT A FROM T USING C1"), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"SQLFreeStmt", "SQLAllocStmt", "SQLError"}));
    EXPECT_EQ(since("SQLFreeStmt").at(0).args[0], old);
    const fake::call e = since("SQLError").at(0);
    EXPECT_EQ(e.args[1], handle_of(connection_handle));
    EXPECT_EQ(e.args[2], 0);
    EXPECT_EQ(window_recording::current().showings, 3);  // CONNECT, both SELECTs
    EXPECT_EQ(message(), "HY013: Memory management error");
    const cursor_slot& s = cursor_table[lookup_cursor_slot("C1")];
    EXPECT_EQ(s.statement, nullptr);
    EXPECT_EQ(s.column_count, 0);
    EXPECT_EQ(s.column_buffers, nullptr);
    forget();
    EXPECT_EQ(run("FETCH USING C1"), -1);
    EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
    EXPECT_TRUE(names().empty());
  }
}

TEST_F(fake_cursor, reopening_and_closing_drop_the_statement) {
  open_cursor({{SQL_INTEGER, 10}}, rows_of({"1"}));
  const long long first = handle_of(cursor_table[lookup_cursor_slot("C1")].statement);
  fake::result_set({{SQL_INTEGER, 10}, {SQL_CHAR, 3}, {SQL_CHAR, 3}}, {});
  EXPECT_EQ(run("SELECT A, B, C FROM T USING C1"), 0);
  EXPECT_EQ(names().at(0), "SQLFreeStmt");
  EXPECT_EQ(since("SQLFreeStmt").at(0).args[0], first);
  const int slot = lookup_cursor_slot("C1");
  EXPECT_EQ(cursor_table[slot].column_count, 3);
  const long long second = handle_of(cursor_table[slot].statement);
  forget();
  EXPECT_EQ(run("CLOSE C1"), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFreeStmt"});
  EXPECT_EQ(since("SQLFreeStmt").at(0).args[0], second);
  EXPECT_EQ(cursor_table[slot].name[0], '\0');
  EXPECT_EQ(cursor_table[slot].column_buffers, nullptr);
  EXPECT_EQ(fake::live_handles(), 2);
}

}  // namespace
}  // namespace fake_test

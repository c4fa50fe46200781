// FETCH NAMES over the fake driver manager: the calls it makes, what it
// stores, the cursor it leaves where it was, and its results when there are
// no columns to name or the driver cannot describe one.
#include <functional>

#include "fixture.h"

namespace fake_test {
namespace {

using fake_names = fixture;

std::vector<fake::column> three_columns() {
  return {{SQL_VARCHAR, 3, 0, "A"}, {SQL_INTEGER, 10, 0, "total"}, {SQL_VARCHAR, 5, 0, ""}};
}
std::vector<fake::row> two_rows() {
  return {{std::string("r1"), std::string("1"), std::string("x")},
          {std::string("r2"), std::string("2"), std::string("y")}};
}

// A variable that had a value and now holds none, as the store of an empty
// text leaves it.
hv::bytes emptied(hv::bytes v) {
  v[0] = 0;
  v[1] = 0;
  return v;
}

// One SQLDescribeCol per column, with a name buffer, at the moment of the
// command; each name through its variable's own store (cut to a small
// capacity, read as a number by an integer), a column without a name by its
// number, and variables beyond the last column emptied.  The cursor stays.
TEST_F(fake_names, names_are_described_now_and_stored_like_values) {
  open_cursor(three_columns(), two_rows());
  const long long stmt = handle_of(cursor_table[lookup_cursor_slot("C1")].statement);
  hv::bytes first = hv::large_char("", 20), cut = hv::small_char("", 3), number = hv::integer(-1);
  hv::bytes extra = hv::small_char("old", 5), extra_number = hv::integer(-9);
  EXPECT_EQ(run("FETCH NAMES USING C1", {}, {&first, &cut, &number, &extra, &extra_number}), 0);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(names(), (std::vector<std::string>{"SQLDescribeCol", "SQLDescribeCol", "SQLDescribeCol"}));
  const std::vector<fake::call> described = since("SQLDescribeCol");
  for (size_t i = 0; i < described.size(); ++i) {
    SCOPED_TRACE("column " + std::to_string(i + 1));
    EXPECT_EQ(described[i].args[0], stmt);
    EXPECT_EQ(described[i].args[1], static_cast<long long>(i + 1));
    EXPECT_NE(described[i].args[2], 0) << "a name buffer";
    EXPECT_GT(described[i].args[3], 255) << "room for the names drivers give";
  }
  EXPECT_EQ(hv::read_large_char(first.data()), "A");
  EXPECT_EQ(hv::read_small_char(cut.data()), "tot");
  EXPECT_EQ(hv::read_integer(number.data()), 3) << "the third column is named by its number";
  EXPECT_EQ(extra, emptied(hv::small_char("old", 5)));
  EXPECT_EQ(hv::read_integer(extra_number.data()), 0);

  hv::bytes row = hv::small_char("--", 5);
  EXPECT_EQ(run("FETCH USING C1", {}, {&row}), 0);
  EXPECT_EQ(hv::read_small_char(row.data()), "r1") << "FETCH NAMES did not move the cursor";
  EXPECT_EQ(run("FETCH NAMES USING C1", {}, {&first}), 0);
  EXPECT_EQ(hv::read_large_char(first.data()), "A");
  EXPECT_EQ(run("FETCH USING C1", {}, {&row}), 0);
  EXPECT_EQ(hv::read_small_char(row.data()), "r2");
  EXPECT_EQ(run("FETCH USING C1", {}, {&row}), 100);
  EXPECT_EQ(run("FETCH NAMES USING C1", {}, {&first}), 0) << "names after the last row";
}

// Only the columns that have a variable are described; a list without
// variables asks nothing.  Words after NAMES are not read, letter case does
// not matter, and the default cursor is named like any other.
TEST_F(fake_names, only_columns_with_a_variable_are_described) {
  struct list_case {
    const char* command;
    size_t variables;
    size_t described;
  };
  const list_case cases[] = {
      {"FETCH NAMES USING C1", 0, 0}, {"FETCH NAMES USING C1", 1, 1}, {"fetch names 5 using C1", 2, 2},
      {"FETCH NAMES USING C1", 3, 3}, {"FETCH NAMES USING C1", 5, 3},
  };
  open_cursor(three_columns(), two_rows());
  for (const list_case& k : cases) {
    SCOPED_TRACE(std::string(k.command) + ", " + std::to_string(k.variables) + " variables");
    forget();
    std::vector<hv::bytes> vars(k.variables, hv::large_char("--", 20));
    std::vector<hv::bytes*> outputs;
    for (hv::bytes& v : vars) outputs.push_back(&v);
    EXPECT_EQ(run(k.command, {}, outputs), 0);
    EXPECT_EQ(since("SQLDescribeCol").size(), k.described);
    EXPECT_EQ(names().size(), k.described);
  }
  fake::result_set({{SQL_VARCHAR, 3, 0, "B"}}, {});
  ASSERT_EQ(run("SELECT B FROM T"), 0);
  hv::bytes name = hv::large_char("", 20);
  EXPECT_EQ(run("FETCH NAMES", {}, {&name}), 0);
  EXPECT_EQ(hv::read_large_char(name.data()), "B");
}

// Without result columns to name: 100 for an open cursor on a statement
// without columns, -1 and the message naming the cursor for one that is not
// open; no ODBC call, the variables untouched.
TEST_F(fake_names, a_cursor_without_result_columns_gives_100) {
  struct no_columns_case {
    const char* what;
    std::function<void()> set_up;  // leaves cursor C1 without result columns
    int result = -1;
    const char* says = "[ZOLT]: Cursor C1 is not open";
  };
  const no_columns_case cases[] = {
      {"never opened", [] {}},
      {"closed",
       [this] {
         fake::result_set(three_columns(), two_rows());
         ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
         ASSERT_EQ(run("CLOSE C1"), 0);
       }},
      {"a statement without result columns",
       [this] {
         fake::result_set({}, {});
         ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
       },
       100, ""},
      {"a SELECT that failed to execute",
       [this] {
         fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table");
         ASSERT_EQ(run("SELECT * FROM T USING C1"), -1);
       }},
      {"reopened, the cursor name refused",
       [this] {
         fake::result_set(three_columns(), two_rows());
         ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
         fake::script("SQLSetCursorName", SQL_ERROR, "3C000", "Duplicate cursor name");
         ASSERT_EQ(run("SELECT * FROM T USING C1"), -1);
       }},
      {"reopened, no statement handle to be had",
       [this] {
         fake::result_set(three_columns(), two_rows());
         ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
         fake::script("SQLAllocStmt", SQL_ERROR, "HY001", "Memory allocation error");
         ASSERT_EQ(run("SELECT * FROM T USING C1"), -1);
       }},
  };
  for (const no_columns_case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    connect();
    k.set_up();
    message();
    forget();
    hv::bytes name = hv::large_char("old", 20), number = hv::integer(-9);
    EXPECT_EQ(run("FETCH NAMES USING C1", {}, {&name, &number}), k.result);
    EXPECT_TRUE(names().empty()) << "no ODBC call";
    EXPECT_EQ(message(), k.says);
    EXPECT_EQ(hv::read_large_char(name.data()), "old");
    EXPECT_EQ(hv::read_integer(number.data()), -9);
  }
}

// SQLDescribeCol failing on the second of three columns: its result and its
// diagnostic, the first name stored and the rest untouched.  With
// information, the names are all stored and the result is 1; a name longer
// than the buffer arrives cut, with the driver's 01004.
TEST_F(fake_names, describe_results_and_their_diagnostics) {
  struct describe_case {
    SQLRETURN scripted;  // the second column's SQLDescribeCol
    int expected;
    const char* second;  // the second variable afterwards
    const char* line;    // zoltsqlm afterwards
  };
  const describe_case cases[] = {
      {SQL_ERROR, -1, "--", "HY000: Describe failed: (#7)"},
      {SQL_INVALID_HANDLE, -2, "--", "HY000: Describe failed: (#7)"},
      {SQL_SUCCESS_WITH_INFO, 1, "total", "HY000: Describe failed: (#7)"},
  };
  for (const describe_case& k : cases) {
    SCOPED_TRACE(k.expected);
    SetUp();
    open_cursor(three_columns(), two_rows());
    fake::script("SQLDescribeCol", SQL_SUCCESS);
    fake::script("SQLDescribeCol", k.scripted, "HY000", "Describe failed", 7);
    hv::bytes a = hv::large_char("--", 20), b = hv::large_char("--", 20), c = hv::large_char("--", 20);
    EXPECT_EQ(run("FETCH NAMES USING C1", {}, {&a, &b, &c}), k.expected);
    EXPECT_EQ(hv::read_large_char(a.data()), "A");
    EXPECT_EQ(hv::read_large_char(b.data()), k.second);
    EXPECT_EQ(hv::read_large_char(c.data()), k.expected == 1 ? "3" : "--");
    EXPECT_EQ(since("SQLDescribeCol").size(), k.expected == 1 ? 3u : 2u);
    ASSERT_EQ(since("SQLError").size(), 1u);
    EXPECT_EQ(since("SQLError")[0].args[2], handle_of(cursor_table[lookup_cursor_slot("C1")].statement));
    EXPECT_EQ(message(), k.line);
  }

  SetUp();
  const std::string long_name(3000, 'n');
  open_cursor({{SQL_VARCHAR, 3, 0, long_name}}, two_rows());
  hv::bytes name = hv::large_char("", 4000);
  EXPECT_EQ(run("FETCH NAMES USING C1", {}, {&name}), 1);
  EXPECT_EQ(message(), "01004: String data, right truncated");
  const size_t room = static_cast<size_t>(since("SQLDescribeCol").at(0).args[3]) - 1;
  EXPECT_EQ(hv::read_large_char(name.data()), long_name.substr(0, room));
}

TEST_F(fake_names, refused_without_a_connection_like_every_fetch) {
  hv::bytes name = hv::large_char("old", 20);
  EXPECT_EQ(run("FETCH NAMES", {}, {&name}), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to fetch when not connected");
  EXPECT_TRUE(fake::calls().empty());
  EXPECT_EQ(hv::read_large_char(name.data()), "old");
}

// SELECT describes its columns for their types and sizes only: no name
// buffer, as before FETCH NAMES existed.
TEST_F(fake_names, select_describes_without_a_name_buffer) {
  connect();
  fake::result_set(three_columns(), two_rows());
  ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
  const std::vector<fake::call> described = since("SQLDescribeCol");
  ASSERT_EQ(described.size(), 3u);
  for (const fake::call& c : described) {
    EXPECT_EQ(c.args[2], 0);
    EXPECT_EQ(c.args[3], 0);
  }
}

}  // namespace
}  // namespace fake_test

// FETCH over the fake driver manager: the call made for each direction,
// what is stored, and the columns whose length cannot be trusted.
#include <functional>

#include "fixture.h"

namespace fake_test {
namespace {

using fake_fetch = fixture;

std::vector<fake::row> twelve_rows() {
  std::vector<fake::row> rows;
  for (int i = 1; i <= 12; ++i) rows.push_back({"r" + std::to_string(i)});
  return rows;
}

// Each direction from row 5 of 12: the call, its fetch type and offset, and
// the row that arrives.
TEST_F(fake_fetch, directions_make_their_calls_and_arrive_at_their_rows) {
  struct direction_case {
    const char* command;
    const char* function;
    long long fetch_type, offset;
    const char* row;  // null: no row (100)
  };
  const direction_case cases[] = {
      {"FETCH USING C1", "SQLFetch", 0, 0, "r6"},
      {"FETCH NEXT 5 USING C1", "SQLFetch", 0, 0, "r6"},
      {"FETCH PRIOR USING C1", "SQLExtendedFetch", SQL_FETCH_PRIOR, 0, "r4"},
      {"fetch prev using C1", "SQLExtendedFetch", SQL_FETCH_PRIOR, 0, "r4"},
      {"FETCH PREVIOUS USING C1", "SQLExtendedFetch", SQL_FETCH_PRIOR, 0, "r4"},
      {"FETCH FIRST USING C1", "SQLExtendedFetch", SQL_FETCH_FIRST, 0, "r1"},
      {"FETCH LAST USING C1", "SQLExtendedFetch", SQL_FETCH_LAST, 0, "r12"},
      {"FETCH RELATIVE -2 USING C1", "SQLExtendedFetch", SQL_FETCH_RELATIVE, -2, "r3"},
      {"FETCH RELATIVE +3 USING C1", "SQLExtendedFetch", SQL_FETCH_RELATIVE, 3, "r8"},
      {"FETCH RELATIVE 5X USING C1", "SQLExtendedFetch", SQL_FETCH_RELATIVE, 5, "r10"},
      {"FETCH RELATIVE 8 USING C1", "SQLExtendedFetch", SQL_FETCH_RELATIVE, 8, nullptr},
      {"FETCH ABSOLUTE 10 USING C1", "SQLExtendedFetch", SQL_FETCH_ABSOLUTE, 10, "r10"},
      {"FETCH RANDOM 10 USING C1", "SQLExtendedFetch", SQL_FETCH_ABSOLUTE, 10, "r10"},
      {"FETCH ABSOLUTE -1 USING C1", "SQLExtendedFetch", SQL_FETCH_ABSOLUTE, -1, "r12"},
  };
  open_cursor({{SQL_VARCHAR, 3}}, twelve_rows(), "SELECT OPTIONS (SCROLL=KEYSET) A FROM T USING C1");
  const long long stmt = handle_of(cursor_table[lookup_cursor_slot("C1")].statement);
  for (const direction_case& k : cases) {
    SCOPED_TRACE(k.command);
    ASSERT_EQ(run("FETCH ABSOLUTE 5 USING C1"), 0);
    forget();
    hv::bytes out = hv::small_char("--", 5);
    EXPECT_EQ(run(k.command, {}, {&out}), k.row ? 0 : 100);
    ASSERT_EQ(names(), std::vector<std::string>{k.function});
    const fake::call c = since(k.function).at(0);
    EXPECT_EQ(c.args[0], stmt);
    if (c.function == "SQLExtendedFetch") {
      EXPECT_EQ(c.args[1], k.fetch_type);
      EXPECT_EQ(c.args[2], k.offset);
      EXPECT_EQ(c.args[3], 0);  // no row count
      EXPECT_EQ(c.args[4], 0);  // no row status array
    }
    EXPECT_EQ(hv::read_small_char(out.data()), k.row ? k.row : "--");
  }
}

// The fetch results: stored with info and its message, not stored on
// failure, nothing captured at the end of the rows.  A positive result that
// is neither 1 nor 100 (no fetch should give one) is passed on with nothing
// stored and nothing captured, NEXT and the scrolling directions alike.
TEST_F(fake_fetch, fetch_results_and_their_diagnostics) {
  struct result_case {
    SQLRETURN scripted;
    int expected;
    const char* stored;  // what the variable holds afterwards
    bool captured;       // zoltsqlm then gives the scripted line
  };
  const result_case cases[] = {
      {SQL_SUCCESS_WITH_INFO, 1, "r1", true},
      {SQL_ERROR, -1, "--", true},
      {SQL_INVALID_HANDLE, -2, "--", true},
      {SQL_NO_DATA, 100, "--", false},
      {SQL_STILL_EXECUTING, 2, "--", false},
      {SQL_NEED_DATA, 99, "--", false},
      {3, 3, "--", false},
  };
  for (const char* command : {"FETCH USING C1", "FETCH FIRST USING C1"}) {
    const char* function = command[6] == 'U' ? "SQLFetch" : "SQLExtendedFetch";
    for (const result_case& k : cases) {
      SCOPED_TRACE(std::string(command) + " -> " + std::to_string(k.expected));
      open_cursor({{SQL_VARCHAR, 3}}, twelve_rows(), "SELECT OPTIONS (SCROLL=KEYSET) A FROM T USING C1");
      fake::script(function, k.scripted, "01S01", "Error in row", -7);
      hv::bytes out = hv::small_char("--", 5);
      EXPECT_EQ(run(command, {}, {&out}), k.expected);
      EXPECT_EQ(since(function).size(), 1u);
      EXPECT_EQ(hv::read_small_char(out.data()), k.stored);
      EXPECT_EQ(since("SQLError").size(), k.captured ? 1u : 0u);
      if (k.captured) {
        EXPECT_EQ(since("SQLError").at(0).args[2], handle_of(cursor_table[lookup_cursor_slot("C1")].statement));
      }
      EXPECT_EQ(message(), k.captured ? "01S01: Error in row: (#-7)" : "");
      zoltsqlc();
    }
  }
}

// Column text whose length the indicator overstates: cut by the buffer and
// reported with info, or SQL_NO_TOTAL.  Only what the buffer holds is
// stored.  A NULL column is stored like an empty one.
TEST_F(fake_fetch, stores_only_what_the_buffer_holds) {
  const std::string long_text(70000, 'L');
  open_cursor({{SQL_VARCHAR, 1},
               {SQL_VARCHAR, 5},
               {SQL_LONGVARCHAR, 1ull << 31},
               {SQL_VARCHAR, 5},
               {SQL_VARCHAR, 5},
               {SQL_VARCHAR, 1}},
              {{std::string("abcdefghij"), std::string("abc"), long_text, std::nullopt, std::string(""),
                std::string("abcdefghij")}});
  fake::force_indicator(2, SQL_NO_TOTAL);
  fake::force_indicator(6, SQL_NO_TOTAL);
  hv::bytes cut = hv::large_char("", 100), no_total = hv::large_char("", 100), capped = hv::large_char("", 65535);
  hv::bytes null_col = hv::small_char("old", 5), empty_col = hv::small_char("old", 5);
  hv::bytes no_total_cut = hv::large_char("", 100);
  EXPECT_EQ(run("FETCH USING C1", {}, {&cut, &no_total, &capped, &null_col, &empty_col, &no_total_cut}), 1);
  EXPECT_EQ(hv::read_large_char(cut.data()), "abcde");  // a 7-byte buffer bound with 6
  EXPECT_EQ(hv::read_large_char(no_total.data()), "abc");
  EXPECT_EQ(hv::read_large_char(capped.data()), std::string(65535, 'L'));
  EXPECT_EQ(hv::read_large_char(no_total_cut.data()), "abcde");
  EXPECT_EQ(null_col, empty_col);
  EXPECT_EQ(message(), "01004: String data, right truncated");
}

// A number too wide for its numeric variable: the variable is filled with
// '*', the rest of the row is stored, and FETCH returns 1 with a message
// that names the first such column, by its number and, where it fits, its
// name.  The same holds when the FETCH is replayed, and beside a warning of
// the driver, which zoltsqlm gives after the message.  A text cut to a
// character variable's capacity is no such failure.
TEST_F(fake_fetch, number_too_wide_for_its_numeric_variable_fills_it_with_stars) {
  const std::string long_name(40, 'N');
  struct row_case {
    fake::row row;
    SQLRETURN scripted;
    int result;
    const char* salary;  // the numeric variable of column 2 afterwards
    std::string message;
  };
  const row_case cases[] = {
      {{"Bob", "-123456.78", "1", "1"}, SQL_SUCCESS, 1, "******", "[ZOLT]: Variable too narrow for column 2 (SALARY)"},
      {{"Alexandra", "12.5", "1", "1"}, SQL_SUCCESS, 0, " 12.50", ""},  // the name cut to 3: no failure
      {{"Al", "234.5", "1", "1"}, SQL_SUCCESS, 0, "234.50", ""},
      {{"Al", "1234.5", "1", "1"}, SQL_SUCCESS, 1, "******", "[ZOLT]: Variable too narrow for column 2 (SALARY)"},
      {{"Al", "0", "123456", "1"}, SQL_SUCCESS, 1, "  0.00", "[ZOLT]: Variable too narrow for column 3"},
      {{"Al", "0", "1", "123456"}, SQL_SUCCESS, 1, "  0.00", "[ZOLT]: Variable too narrow for column 4"},
      {{"Al", "-1000.00", "123456", "1"},
       SQL_SUCCESS,
       1,
       "******",
       "[ZOLT]: Variable too narrow for column 2 (SALARY)"},
      {{"Al", "-10.00", "1", "1"}, SQL_SUCCESS, 0, "-10.00", ""},
      {{"Al", "-100.00", "1", "1"}, SQL_SUCCESS, 1, "******", "[ZOLT]: Variable too narrow for column 2 (SALARY)"},
      {{"Al", "9999.999", "1", "1"},
       SQL_SUCCESS_WITH_INFO,
       1,
       "******",
       "[ZOLT]: Variable too narrow for column 2 (SALARY)"},
  };
  std::vector<fake::row> rows;
  for (const row_case& k : cases) rows.push_back(k.row);
  open_cursor(
      {{SQL_VARCHAR, 10, 0, "NAME"}, {SQL_DECIMAL, 8, 0, "SALARY"}, {SQL_DECIMAL, 8}, {SQL_DECIMAL, 8, 0, long_name}},
      rows, "SELECT * FROM T USING C1");
  for (const row_case& k : cases) {
    SCOPED_TRACE(*k.row[1]);
    if (k.scripted != SQL_SUCCESS) fake::script("SQLFetch", k.scripted, "01004", "String data, right truncated", 0);
    hv::bytes name = hv::small_char("", 3), salary = hv::numeric("   .00"), third = hv::numeric("9.99"),
              fourth = hv::numeric("9.99");
    EXPECT_EQ(run("FETCH USING C1", {}, {&name, &salary, &third, &fourth}), k.result);
    EXPECT_EQ(hv::read_small_char(name.data()), std::string(*k.row[0], 0, 3));
    EXPECT_EQ(hv::read_numeric(salary.data()), k.salary);
    if (k.scripted != SQL_SUCCESS) {
      EXPECT_EQ(message(), k.message);
      EXPECT_EQ(message(), "01004: String data, right truncated");
    } else {
      EXPECT_EQ(message(), k.message);
    }
  }
}

TEST_F(fake_fetch, output_list_decides_how_many_columns_are_stored) {
  open_cursor({{SQL_INTEGER, 10}, {SQL_INTEGER, 10}}, {{std::string("1"), std::string("2")},
                                                       {std::string("3"), std::string("4")},
                                                       {std::string("5"), std::string("6")}});
  hv::bytes a = hv::integer(0), b = hv::integer(0), extra = hv::integer(-9);
  EXPECT_EQ(run("FETCH USING C1", {}, {&a}), 0);
  EXPECT_EQ(hv::read_integer(a.data()), 1);
  EXPECT_EQ(run("FETCH USING C1", {}, {&a, &b, &extra}), 0);
  EXPECT_EQ(hv::read_integer(a.data()), 3);
  EXPECT_EQ(hv::read_integer(b.data()), 4);
  EXPECT_EQ(hv::read_integer(extra.data()), -9);
  EXPECT_EQ(run("FETCH USING C1"), 0);  // moves, stores nothing
  EXPECT_EQ(run("FETCH USING C1", {}, {&a}), 100);
  EXPECT_EQ(hv::read_integer(a.data()), 3);
  EXPECT_EQ(window_recording::current().showings, 2);  // CONNECT and SELECT only
}

// A cursor that is not open, however it got there, answers every FETCH with
// -1 and the message naming it, without a call to the driver and without
// touching the variables; a FETCH repeated word for word (the replay) says
// the same as a fresh one.
TEST_F(fake_fetch, a_cursor_not_open_answers_every_fetch_with_its_name) {
  struct how_case {
    const char* label;
    const char* name;
    // Leaves cursor `name` not open, from a connection with C1 open on one
    // row of one column.
    std::function<void()> leave;
  };
  const how_case hows[] = {
      {"never opened", "NEVER", [] {}},
      {"a name of 19 characters", "ABCDEFGHIJKLMNOPQRS", [] {}},
      {"closed", "C1", [this] { ASSERT_EQ(run("CLOSE C1"), 0); }},
      {"its SELECT failed", "C1",
       [this] {
         fake::script("SQLExecDirect", SQL_ERROR, "42S02", "No such table", 0);
         ASSERT_EQ(run("SELECT * FROM GONE USING C1"), -1);
       }},
      {"its connection ended, connected again", "C1",
       [this] { ASSERT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DB1"), 0); }},
  };
  const char* const forms[] = {"FETCH",      "FETCH NEXT",       "FETCH PRIOR",      "FETCH FIRST",
                               "FETCH LAST", "FETCH RELATIVE 2", "FETCH ABSOLUTE 1", "FETCH NAMES"};
  for (const how_case& h : hows) {
    for (const char* form : forms) {
      SCOPED_TRACE(std::string(h.label) + ": " + form);
      SetUp();
      open_cursor({{SQL_INTEGER, 10}}, rows_of({"1"}));
      h.leave();
      message();
      forget();
      const std::string command = std::string(form) + " USING " + h.name;
      const std::string says = std::string("[ZOLT]: Cursor ") + h.name + " is not open";
      hv::bytes out = hv::small_char("zz");
      for (int time : {1, 2}) {  // the second time, a replay where one is kept
        SCOPED_TRACE(time);
        EXPECT_EQ(run(command, {}, {&out}), -1);
        EXPECT_EQ(message(), says);
        EXPECT_EQ(message(), "");
      }
      EXPECT_TRUE(names().empty());
      EXPECT_EQ(hv::read_small_char(out.data()), "zz");
    }
  }
}

// A FETCH replayed on a cursor that stopped being open since it was
// remembered: the replay finds it so, as preparation would.
TEST_F(fake_fetch, a_replayed_fetch_notices_the_cursor_is_no_longer_open) {
  open_cursor({{SQL_INTEGER, 10}}, rows_of({"1", "2"}));
  hv::bytes out = hv::integer(0);
  ASSERT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 0);
  fake::script("SQLExecDirect", SQL_ERROR, "08S01", "Communication link failure", 0);
  ASSERT_EQ(run("SELECT * FROM T USING C1"), -1);
  EXPECT_EQ(message(), "08S01: Communication link failure");
  forget();
  EXPECT_EQ(run("FETCH NEXT USING C1", {}, {&out}), -1);
  EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(hv::read_integer(out.data()), 1);
  // Opened again, the same text fetches again.
  fake::result_set({{SQL_INTEGER, 10}}, rows_of({"7"}));
  ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
  EXPECT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 0);
  EXPECT_EQ(hv::read_integer(out.data()), 7);
  EXPECT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 100);
  EXPECT_EQ(message(), "");
}

}  // namespace
}  // namespace fake_test

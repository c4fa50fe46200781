// Values the driver cut to a column buffer sized from a description shorter
// than the value, over the fake driver manager: read again with SQLGetData
// where the driver allows it and the variable has room, and otherwise
// stored as the buffer holds them with the driver's warning; drivers that
// refuse, and the result and diagnostic of each case.
#include "fixture.h"

namespace fake_test {
namespace {

using fake_long_value = fixture;

// A VARCHAR(4) column: a buffer of 19 bytes offered as 18, 17 bytes held.
const std::vector<fake::column> short_described = {{SQL_VARCHAR, 4}, {SQL_VARCHAR, 4}};
constexpr size_t held = 17;

std::string text_of(size_t n, char first = 'a') {
  std::string t;
  for (size_t i = 0; i < n; ++i) t += static_cast<char>(first + i % 26);
  return t;
}

// Every way a value cut to its buffer is stored into one variable, and what
// the FETCH gives: whether SQLGetData was asked, the bytes stored, the
// result and zoltsqlm.
TEST_F(fake_long_value, cut_values_by_driver_and_variable) {
  constexpr SQLUINTEGER bound = SQL_GD_BOUND | SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER;
  struct cut_case {
    const char* what;
    std::optional<SQLUINTEGER> extensions;  // nullopt: SQL_GETDATA_EXTENSIONS refused
    size_t value_length;
    int capacity;                // of a large character variable
    SQLRETURN getdata_scripted;  // SQL_SUCCESS: not scripted
    bool getdata_asked;
    size_t stored;  // bytes of the value that arrive
    int result;
  };
  const cut_case cases[] = {
      {"read again whole", bound, 40, 100, SQL_SUCCESS, true, 40, 0},
      {"read again, then cut to the variable silently", bound, 300, 100, SQL_SUCCESS, true, 100, 0},
      {"the variable takes no more than the buffer holds: not read again", bound, 300, 10, SQL_SUCCESS, false, 10, 0},
      {"the variable takes exactly what the buffer holds", bound, 300, held, SQL_SUCCESS, false, held, 0},
      {"one byte more room than the buffer holds", bound, 300, held + 1, SQL_SUCCESS, true, held + 1, 0},
      {"65,535 bytes arrive whole", bound, 65535, 65535, SQL_SUCCESS, true, 65535, 0},
      {"65,536 bytes: the first 65,535, reported cut", bound, 65536, 65535, SQL_SUCCESS, true, 65535, 1},
      {"longer than a variable into a small one: reported cut", bound, 70000, 10, SQL_SUCCESS, false, 10, 1},
      {"a driver that does not say: as the buffer holds it", std::nullopt, 40, 100, SQL_SUCCESS, false, held, 1},
      {"a driver without SQL_GD_BOUND", SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER, 40, 100, SQL_SUCCESS, false, held, 1},
      {"a driver that refuses SQLGetData on a bound column", bound, 40, 100, SQL_ERROR, true, held, 1},
      {"a driver whose SQLGetData warns of something", bound, 40, 100, SQL_SUCCESS_WITH_INFO, true, 40, 0},
  };
  for (const cut_case& k : cases) {
    SCOPED_TRACE(k.what);
    zoltsqlc();
    module_reset();
    fake::reset();
    if (k.extensions) fake::getdata_extensions(*k.extensions);
    const std::string value = text_of(k.value_length);
    open_cursor(short_described, {{value, std::string("ok")}}, "SELECT A, B FROM T USING C1");
    if (k.getdata_scripted != SQL_SUCCESS) fake::script("SQLGetData", k.getdata_scripted, "HY000", "not now");
    hv::bytes a = hv::large_char("", k.capacity), b = hv::small_char("", 5);
    EXPECT_EQ(run("FETCH USING C1", {}, {&a, &b}), k.result);
    const std::string said = message();
    EXPECT_EQ(hv::read_large_char(a.data()), value.substr(0, k.stored));
    EXPECT_EQ(hv::read_small_char(b.data()), "ok") << "the column after it is stored too";
    const std::vector<fake::call> asked = since("SQLGetData");
    ASSERT_EQ(asked.size(), k.getdata_asked ? 1u : 0u);
    if (k.getdata_asked) {
      EXPECT_EQ(asked[0].args[1], 1) << "column";
      EXPECT_EQ(asked[0].args[2], SQL_C_CHAR);
      EXPECT_EQ(asked[0].args[4], 65536) << "the library's limit and a terminator";
    }
    if (k.result == 1) {
      EXPECT_EQ(said.rfind("01004: ", 0), 0u) << "the fetch's own warning, not what SQLGetData said: " << said;
    } else {
      EXPECT_EQ(said, "") << "nothing was cut short of what the variable takes";
    }
  }
}

// A value read again leaves the record a host has not read yet as it was,
// and its indicator gives the whole length, also where the driver gave
// SQL_NO_TOTAL; the capability is asked once per connection.
TEST_F(fake_long_value, a_value_read_again_leaves_no_trace_but_its_length) {
  fake::getdata_extensions(SQL_GD_BOUND);
  connect();
  fake::script("SQLExecDirect", SQL_ERROR, "42000", "an earlier failure");
  EXPECT_EQ(run("DROP TABLE NOTHING"), -1);
  fake::result_set(short_described, {{text_of(50), std::string("x")}, {text_of(60, 'b'), std::string("y")}});
  ASSERT_EQ(run("SELECT A, B FROM T USING C1"), 0);
  fake::force_indicator(1, SQL_NO_TOTAL);
  forget();
  hv::bytes a = hv::large_char("", 1000), n = hv::integer(0);
  EXPECT_EQ(run("FETCH USING C1", {}, {&a}), 0);
  EXPECT_EQ(hv::read_large_char(a.data()), text_of(50));
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&n}), 0);
  EXPECT_EQ(hv::read_integer(n.data()), 50) << "the length SQLGetData gave, not SQL_NO_TOTAL";
  EXPECT_EQ(run("FETCH USING C1", {}, {&a}), 0);
  EXPECT_EQ(hv::read_large_char(a.data()), text_of(60, 'b'));
  EXPECT_EQ(message(), "42000: an earlier failure") << "still pending, not replaced by the cut";
  size_t asked = 0;
  for (const fake::call& c : since("SQLGetInfo")) asked += c.args[1] == SQL_GETDATA_EXTENSIONS;
  EXPECT_EQ(asked, 1u);
}

// A driver that cuts a value without a word: the value is read again
// where the variable has room; one that stays cut gives 1 with the local
// message naming its column, a numeric variable too narrow in the same row
// takes precedence, and a value cut only to its variable is silent.
TEST_F(fake_long_value, a_cut_the_driver_does_not_report) {
  struct silent_case {
    const char* what;
    bool getdata;
    std::string first, second;  // the two columns' values
    hv::bytes a, b;             // the variables
    int result;
    std::string said;
    bool info_without_record = false;  // the fetch answers SQL_SUCCESS_WITH_INFO with no record
  };
  const std::string long_one = text_of(70000);
  silent_case cases[] = {
      {"read again whole", true, text_of(40), "1", hv::large_char("", 100), hv::integer(0), 0, ""},
      {"cut to the variable only", true, text_of(40), "1", hv::large_char("", 10), hv::integer(0), 0, ""},
      {"not given again", false, text_of(40), "1", hv::large_char("", 100), hv::integer(0), 1,
       "[ZOLT]: Value cut without a warning in column 1 (A)"},
      {"longer than any variable", true, long_one, "1", hv::large_char("", 65535), hv::integer(0), 1,
       "[ZOLT]: Value cut without a warning in column 1 (A)"},
      {"in the second column", false, "x", text_of(40), hv::large_char("", 100), hv::large_char("", 100), 1,
       "[ZOLT]: Value cut without a warning in column 2 (B)"},
      {"and a numeric variable too narrow after it", false, text_of(40), "12345", hv::large_char("", 100),
       hv::numeric_layout(3, 0), 1, "[ZOLT]: Variable too narrow for column 2 (B)"},
      {"information without a record", false, text_of(40), "1", hv::large_char("", 100), hv::integer(0), 1,
       "[ZOLT]: Value cut without a warning in column 1 (A)", true},
      {"information without a record, read again whole", true, text_of(40), "1", hv::large_char("", 100),
       hv::integer(0), 0, "", true},
  };
  for (silent_case& k : cases) {
    SCOPED_TRACE(k.what);
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::cuts_unreported();
    if (k.getdata) fake::getdata_extensions(SQL_GD_BOUND);
    open_cursor({{SQL_VARCHAR, 4, 0, "A"}, {SQL_VARCHAR, 4, 0, "B"}}, {{k.first, k.second}},
                "SELECT A, B FROM T USING C1");
    if (k.info_without_record) fake::script("SQLFetch", SQL_SUCCESS_WITH_INFO, nullptr);
    EXPECT_EQ(run("FETCH USING C1", {}, {&k.a, &k.b}), k.result);
    EXPECT_EQ(message(), k.said);
  }
}

// A value cut in a block of rows read ahead is read again at its row
// (SQLSetPos, SQL_POSITION) where the driver allows SQLGetData in a block;
// the rows after it follow in order.  Without SQL_GD_BLOCK, or on MariaDB's
// driver, it is stored as the buffer holds it with the driver's warning.
TEST_F(fake_long_value, cut_values_in_a_block_read_ahead) {
  struct block_case {
    const char* what;
    SQLUINTEGER extensions;
    const char* driver;
    bool unreported;  // the driver gives no warning for the cuts
    bool whole;
  };
  const block_case cases[] = {
      {"SQL_GD_BLOCK", SQL_GD_BOUND | SQL_GD_BLOCK, "fake_odbc.so", false, true},
      {"no SQL_GD_BLOCK", SQL_GD_BOUND, "fake_odbc.so", false, false},
      {"MariaDB's driver", SQL_GD_BOUND | SQL_GD_BLOCK, "libmaodbc.so", false, false},
      {"SQL_GD_BLOCK, cuts without a warning", SQL_GD_BOUND | SQL_GD_BLOCK, "fake_odbc.so", true, true},
      {"no SQL_GD_BLOCK, cuts without a warning", SQL_GD_BOUND, "fake_odbc.so", true, false},
  };
  for (const block_case& k : cases) {
    SCOPED_TRACE(k.what);
    zoltsqlc();
    module_reset();
    fake::reset();
    fake::getdata_extensions(k.extensions);
    fake::driver_name(k.driver);
    if (k.unreported) fake::cuts_unreported();
    std::vector<fake::row> rows;
    for (int i = 1; i <= 150; ++i) {
      const bool cut = i == 2 || i == 64 || i == 65 || i == 130;
      rows.push_back({cut ? text_of(100 + size_t(i), char('a' + i % 20)) : "r" + std::to_string(i), std::to_string(i)});
    }
    open_cursor(short_described, rows, "SELECT OPTIONS (LOCK=READONLY) A, B FROM T USING C1");
    for (int i = 1; i <= 150; ++i) {
      const std::string& value = *rows[size_t(i) - 1][0];
      const bool cut = value.size() > held;
      hv::bytes a = hv::large_char("", 500), b = hv::small_char("", 5);
      const int result = run("FETCH USING C1", {}, {&a, &b});
      const std::string said = message();
      const bool whole = !cut || k.whole;
      EXPECT_EQ(result, whole ? 0 : 1) << "row " << i << ": " << said;
      EXPECT_EQ(hv::read_large_char(a.data()), whole ? value : value.substr(0, held)) << "row " << i;
      EXPECT_EQ(hv::read_small_char(b.data()), std::to_string(i)) << "row " << i;
      if (!whole) {
        EXPECT_EQ(said.rfind(k.unreported ? "[ZOLT]: Value cut without a warning in column 1" : "01004: ", 0), 0u)
            << "row " << i << ": " << said;
      }
    }
    hv::bytes a = hv::large_char("", 500);
    EXPECT_EQ(run("FETCH USING C1", {}, {&a}), 100);
    const std::vector<fake::call> positioned = since("SQLSetPos");
    ASSERT_EQ(positioned.size(), k.whole ? 4u : 0u);
    if (k.whole) {
      // Rows 2, 64 and 65, 130: at 2 and 64 of the first block, 1 of the
      // second, 2 of the third.
      const long long at[] = {2, 64, 1, 2};
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(positioned[i].args[1], at[i]);
        EXPECT_EQ(positioned[i].args[2], SQL_POSITION);
      }
    }
  }
}

}  // namespace
}  // namespace fake_test

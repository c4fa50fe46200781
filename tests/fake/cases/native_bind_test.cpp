// Native binds over the fake driver manager: which driver and which columns
// get them, the SQLBindCol calls made between fetches as the kinds of the
// output variables change, and none when they stay.
#include "fixture.h"

namespace fake_test {
namespace {

class fake_native : public fixture {
 protected:
  // The columns (by number) that SQLBindCol was called for since the log
  // was last forgotten, each with the C type asked for.
  std::vector<std::pair<long long, long long>> binds() const {
    std::vector<std::pair<long long, long long>> out;
    for (const fake::call& c : since("SQLBindCol")) out.push_back({c.args[1], c.args[2]});
    return out;
  }
};

const std::vector<fake::column> mixed_columns = {
    {SQL_INTEGER, 10}, {SQL_SMALLINT, 5}, {SQL_TINYINT, 3}, {SQL_BIGINT, 19}, {SQL_VARCHAR, 5}};
std::vector<fake::row> mixed_rows() {
  return {{"-2147483648", "-32768", "-128", "9000000000", "abc"},
          {std::nullopt, std::nullopt, "7", "1", std::nullopt},
          {"2147483647", "32767", "127", "-1", "x"}};
}

TEST_F(fake_native, a_driver_not_measured_keeps_every_column_as_text) {
  open_cursor(mixed_columns, mixed_rows());
  hv::bytes a = hv::integer(1), b = hv::integer(1), c = hv::integer(1), d = hv::integer(1), e = hv::integer(1);
  ASSERT_EQ(run("FETCH USING C1", {}, {&a, &b, &c, &d, &e}), 0) << message();
  // Asked once per connection, and nothing recorded of it.
  EXPECT_EQ(names(), (std::vector<std::string>{"SQLGetInfo", "SQLFetch"}));
  EXPECT_EQ(since("SQLGetInfo").at(0).args[1], SQL_DRIVER_NAME);
  EXPECT_EQ(hv::read_integer(a.data()), INT32_MIN);
  forget();
  ASSERT_EQ(run("FETCH USING C1", {}, {&a, &b, &c, &d, &e}), 0) << message();
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFetch"});
  fake::result_set(mixed_columns, mixed_rows());
  ASSERT_EQ(run("SELECT * FROM T USING C2"), 0);
  forget();
  ASSERT_EQ(run("FETCH USING C2", {}, {&a, &b}), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFetch"});
}

TEST_F(fake_native, a_result_without_integer_columns_never_asks_the_driver) {
  open_cursor({{SQL_VARCHAR, 5}, {SQL_BIGINT, 19}, {SQL_DOUBLE, 15}}, {{"1", "2", "3"}});
  hv::bytes a = hv::integer(1), b = hv::integer(1), c = hv::float_var(0, 5, 2);
  ASSERT_EQ(run("FETCH USING C1", {}, {&a, &b, &c}), 0) << message();
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFetch"});
}

// On a measured driver: signed INTEGER, SMALLINT and TINYINT columns going
// to integer variables are bound as SQL_C_SLONG; BIGINT, character columns
// and unsigned columns keep text.  An integer column's text buffer holds
// any integer whatever precision the driver describes, so a column
// described with 3 digits is bound natively too.  Each later change of kind
// binds that column again, once.
TEST_F(fake_native, integer_columns_follow_the_kind_of_their_variables) {
  fake::driver_name("libmaodbc.so");
  std::vector<fake::column> columns = mixed_columns;
  columns.push_back({SQL_INTEGER, 10, 0, "", true});  // unsigned
  columns.push_back({SQL_INTEGER, 3});                // described too short for -2147483648
  std::vector<fake::row> rows = mixed_rows();
  for (fake::row& r : rows) r.insert(r.end(), {"5", "6"});
  open_cursor(columns, rows);
  std::vector<hv::bytes> vars(7, hv::integer(-7, 0x33));
  std::vector<hv::bytes*> all;
  for (hv::bytes& v : vars) all.push_back(&v);
  ASSERT_EQ(run("FETCH USING C1", {}, all), 0) << message();
  using bind = std::pair<long long, long long>;
  EXPECT_EQ(binds(), (std::vector<bind>{{1, SQL_C_SLONG}, {2, SQL_C_SLONG}, {3, SQL_C_SLONG}, {7, SQL_C_SLONG}}));
  EXPECT_EQ(vars[0], hv::integer(INT32_MIN, 0x33));
  EXPECT_EQ(vars[1], hv::integer(-32768, 0x33));
  EXPECT_EQ(vars[2], hv::integer(-128, 0x33));
  EXPECT_EQ(vars[3], hv::integer(INT32_MAX, 0x33));  // BIGINT as text, clamped
  EXPECT_EQ(vars[5], hv::integer(5, 0x33));
  EXPECT_EQ(vars[6], hv::integer(6, 0x33));

  // The same kinds: no call but the fetch; NULL stores 0.
  forget();
  ASSERT_EQ(run("FETCH USING C1", {}, all), 0) << message();
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFetch"});
  EXPECT_EQ(vars[0], hv::integer(0, 0x33));
  EXPECT_EQ(vars[1], hv::integer(0, 0x33));
  EXPECT_EQ(vars[2], hv::integer(7, 0x33));

  // Column 2 into a character variable: bound as text again, its text stored.
  forget();
  hv::bytes text = hv::small_char("", 10, 0, '#');
  all[1] = &text;
  ASSERT_EQ(run("FETCH USING C1", {}, all), 0) << message();
  EXPECT_EQ(binds(), (std::vector<bind>{{2, SQL_C_CHAR}}));
  EXPECT_EQ(hv::read_small_char(text.data()), "32767");
  EXPECT_EQ(vars[0], hv::integer(INT32_MAX, 0x33));
}

// The kinds are looked at again at every fetch, but only those of the
// variables up to the last eligible column: a list that ends before it
// binds nothing, one that reaches it binds it once, and each change of
// its kind once more.
TEST_F(fake_native, each_change_of_kind_binds_again_once_and_a_short_list_binds_nothing) {
  fake::driver_name("libmaodbc.so");
  open_cursor({{SQL_VARCHAR, 5}, {SQL_BIGINT, 19}, {SQL_INTEGER, 10}, {SQL_VARCHAR, 5}}, {{"a", "1", "42", "b"},
                                                                                          {"c", "2", "43", "d"},
                                                                                          {"e", "3", "44", "f"},
                                                                                          {"g", "4", "45", "h"},
                                                                                          {"i", "5", "46", "j"}});
  using bind = std::pair<long long, long long>;
  hv::bytes a = hv::small_char("", 5), b = hv::integer(0), c = hv::integer(0), ch = hv::small_char("", 11);
  struct step {
    std::vector<hv::bytes*> outputs;
    std::vector<bind> binds;
  };
  const std::vector<step> steps = {
      {{&a, &b}, {}},                      // the list ends before column 3
      {{&a, &b, &c}, {{3, SQL_C_SLONG}}},  // it reaches it: bound natively
      {{&a, &b, &c}, {}},                  // the same kinds: nothing
      {{&a, &b, &ch}, {{3, SQL_C_CHAR}}},  // a character variable: text again
      {{&a, &b, &ch, &a}, {}},             // nothing eligible changed
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    forget();
    ASSERT_EQ(run("FETCH USING C1", {}, steps[i].outputs), 0) << message();
    EXPECT_EQ(binds(), steps[i].binds) << "fetch " << i + 1;
  }
  EXPECT_EQ(hv::read_integer(c.data()), 44);
  EXPECT_EQ(hv::read_small_char(ch.data()), "46");
}

TEST_F(fake_native, the_driver_is_asked_again_after_a_new_connect) {
  fake::driver_name("libmaodbc.so");
  open_cursor(mixed_columns, mixed_rows());
  hv::bytes a = hv::integer(1);
  ASSERT_EQ(run("FETCH USING C1", {}, {&a}), 0);
  EXPECT_EQ(binds(), (std::vector<std::pair<long long, long long>>{{1, SQL_C_SLONG}}));
  ASSERT_EQ(run("DISCONNECT"), 0);
  fake::driver_name("psqlodbcw.so");  // measured: text is cheaper there
  open_cursor(mixed_columns, mixed_rows());
  ASSERT_EQ(run("FETCH USING C1", {}, {&a}), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"SQLGetInfo", "SQLFetch"}));
  EXPECT_EQ(hv::read_integer(a.data()), INT32_MIN);
}

// A driver that refuses SQL_C_SLONG for a column keeps it bound as text,
// says nothing of it, and is not asked again.
TEST_F(fake_native, a_refused_native_bind_keeps_the_text_binding_silently) {
  fake::driver_name("libmaodbc.so");
  open_cursor(mixed_columns, mixed_rows());
  fake::script("SQLBindCol", SQL_ERROR, "HYC00", "Optional feature not implemented");
  hv::bytes a = hv::integer(1);
  ASSERT_EQ(run("FETCH USING C1", {}, {&a}), 0);
  EXPECT_EQ(binds(), (std::vector<std::pair<long long, long long>>{{1, SQL_C_SLONG}, {1, SQL_C_CHAR}}));
  EXPECT_EQ(hv::read_integer(a.data()), INT32_MIN);
  EXPECT_EQ(message(), "");
  forget();
  ASSERT_EQ(run("FETCH USING C1", {}, {&a}), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFetch"});
}

// A cursor that reads ahead keeps every column bound to its block's arrays,
// even on a measured driver: a native bind of one value there would let the
// driver write a block of rows into it.  Its integers arrive through text.
// A cursor that reads ahead binds its eligible columns once, at its first
// fetch and before its first block, as the kinds of that fetch's variables
// ask; between the rows of a block nothing is bound again, and a variable
// of another kind later gets the value's text.
TEST_F(fake_native, a_cursor_that_reads_ahead_binds_its_block_once) {
  fake::driver_name("libmaodbc.so");
  connect();
  std::vector<fake::row> rows;
  for (int i = 0; i < 70; ++i) rows.push_back({std::to_string(i - 35), std::to_string(i)});
  rows[66][0] = std::nullopt;
  fake::result_set({{SQL_INTEGER, 10}, {SQL_SMALLINT, 5}}, rows);
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) A, B FROM T USING C1"), 0) << message();
  forget();
  hv::bytes a = hv::integer(1), b = hv::integer(1), text = hv::small_char("", 6);
  using bind = std::pair<long long, long long>;
  for (int i = 0; i < 70; ++i) {
    // Rows 40 to 49 (in the first block and the second) store B as text.
    const bool as_text = i >= 40 && i < 50;
    ASSERT_EQ(run("FETCH USING C1", {}, {&a, as_text ? &text : &b}), 0) << message();
    EXPECT_EQ(hv::read_integer(a.data()), i == 66 ? 0 : i - 35) << i;
    if (as_text) {
      EXPECT_EQ(hv::read_small_char(text.data()), std::to_string(i));
    } else {
      EXPECT_EQ(hv::read_integer(b.data()), i) << i;
    }
    if (i == 0) {
      EXPECT_EQ(binds(), (std::vector<bind>{{1, SQL_C_SLONG}, {2, SQL_C_SLONG}}));
      forget();
    }
  }
  EXPECT_EQ(run("FETCH USING C1", {}, {&a, &b}), 100);
  EXPECT_TRUE(binds().empty());
}

}  // namespace
}  // namespace fake_test

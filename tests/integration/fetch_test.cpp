// FETCH into each kind of host variable, NULL columns, long and truncated
// columns, and output lists shorter or longer than the row.
#include "integration/data_source.h"

namespace integ {
namespace {

class Fetch : public on_source {
 protected:
  void make_items() {
    exec_all({"CREATE TABLE ITEMS (ID INTEGER, NAME VARCHAR(20), QTY INTEGER, PRICE DOUBLE PRECISION, NOTE TEXT)",
              "INSERT INTO ITEMS VALUES (1, 'HELLO', 42, 12.5, NULL)",
              "INSERT INTO ITEMS VALUES (2, 'WORLD', -45, -7, '')"});
  }
};

// A character variable that had a value and now holds none: positions 0,
// characters as they were.
hv::bytes without_value(hv::bytes v) {
  if (v[0] == 0xF0) {
    hv::put16(&v[1], 0);
    hv::put16(&v[3], 0);
  } else {
    v[0] = 0;
    v[1] = 0;
  }
  return v;
}

struct store_case {
  const char* what;
  const char* column;
  hv::bytes before;
  hv::bytes after;  // the whole variable, byte for byte
};

TEST_P(Fetch, EveryVariableKindTakesTheColumnInItsOwnLayout) {
  make_items();
  std::vector<store_case> cases = {
      {"small character", "NAME", hv::small_char("", 10, 0, '#'), hv::small_char("HELLO", 10, 1, '#')},
      {"small character, cut to capacity 3", "NAME", hv::small_char("", 3, 0, '#'), hv::small_char("HEL", 3, 1, '#')},
      {"large character", "NAME", hv::large_char("", 300, 0, '#'), hv::large_char("HELLO", 300, 1, '#')},
      {"numeric with a point", "PRICE", hv::numeric_layout(6, 2), hv::numeric(" 12.50")},
      {"numeric without a point", "PRICE", hv::numeric_layout(4, 0), hv::numeric("  12")},
      {"numeric from an integer column", "QTY", hv::numeric("9999.9"), hv::numeric("  42.0")},
      {"numeric from a text that is no number", "NAME", hv::numeric("123.45"), hv::numeric("   .00")},
      {"integer", "QTY", hv::integer(-1, 0x5A), hv::integer(42, 0x5A)},
      {"integer from a float column", "PRICE", hv::integer(-1), hv::integer(12)},
      {"float", "PRICE", hv::float_var(0.0, 5, 2), hv::float_var(12.5, 5, 2)},
      {"literal, left unchanged", "NAME", hv::literal("LIT"), hv::literal("LIT")},
      {"NULL into small character", "NOTE", hv::small_char("xyz", 5), without_value(hv::small_char("xyz", 5))},
      {"NULL into large character", "NOTE", hv::large_char("abc", 5), without_value(hv::large_char("abc", 5))},
      {"NULL into numeric", "NOTE", hv::numeric("123.45"), hv::numeric("   .00")},
      {"NULL into integer", "NOTE", hv::integer(77, 3), hv::integer(0, 3)},
      {"NULL into float", "NOTE", hv::float_var(3.5, 5, 2), hv::float_var(0.0, 5, 2)},
  };
  std::string select = "SELECT ";
  hv::list outputs;
  outputs.ptrs.clear();
  for (store_case& c : cases) {
    select += std::string(select.size() > 7 ? ", " : "") + c.column;
    outputs.ptrs.push_back(c.before.data());
  }
  outputs.ptrs.push_back(nullptr);
  ASSERT_EQ(run(select + " FROM ITEMS WHERE ID = 1 USING C1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING C1", outputs), 0) << message();
  for (const store_case& c : cases) EXPECT_EQ(c.before, c.after) << c.what;
}

// An empty text and NULL arrive alike, as a text of length 0.
TEST_P(Fetch, EmptyTextAndNullLookTheSame) {
  make_items();
  ASSERT_EQ(run("SELECT NOTE, NOTE FROM ITEMS ORDER BY ID USING C1"), 0) << message();
  for (int row = 1; row <= 2; ++row) {
    SCOPED_TRACE(row == 1 ? "NULL" : "empty text");
    hv::bytes small = hv::small_char("xyz", 5), large = hv::large_char("abc", 5);
    ASSERT_EQ(fetch("FETCH USING C1", {&small, &large}), 0) << message();
    EXPECT_EQ(small, without_value(hv::small_char("xyz", 5)));
    EXPECT_EQ(large, without_value(hv::large_char("abc", 5)));
  }
}

// 100,000 characters arrive as 65535 with result 1 and the driver's
// truncation diagnostic; a small variable takes its capacity whatever the
// driver gave.
TEST_P(Fetch, LongTextIsTruncatedWithADiagnostic) {
  exec_all({"CREATE TABLE LONGTEXTS (ID INTEGER, BODY " + src().type_name("LONGTEXT") + ")",
            "INSERT INTO LONGTEXTS (ID, BODY) SELECT 1, " + src().repeated_ab(100000),
            "INSERT INTO LONGTEXTS (ID, BODY) SELECT 2, " + src().repeated_ab(1000)});
  EXPECT_EQ(count("SELECT COUNT(*) FROM LONGTEXTS WHERE ID = 1 AND LENGTH(BODY) = 100000"), 1);
  std::string ab;
  for (int i = 0; i < 50000; ++i) ab += "ab";

  ASSERT_EQ(run("SELECT BODY, BODY FROM LONGTEXTS ORDER BY ID USING C1"), 0) << message();
  hv::bytes large = hv::large_char("", 65535), small = hv::small_char("", 5);
  EXPECT_EQ(fetch("FETCH USING C1", {&large, &small}), 1);
  std::string line = message();
  EXPECT_EQ(line.rfind("01004: ", 0), 0u) << line;
  EXPECT_EQ(message(), "");
  std::string got = hv::read_large_char(large.data()).value_or("");
  EXPECT_EQ(got.size(), 65535u);
  EXPECT_TRUE(got == ab.substr(0, 65535)) << "the first 65535 characters";
  EXPECT_EQ(hv::read_small_char(small.data()), "ababa");

  hv::bytes medium = hv::large_char("", 300);
  EXPECT_EQ(fetch("FETCH USING C1", {&medium, &small}), 0) << "1000 characters fit the column buffer";
  EXPECT_TRUE(hv::read_large_char(medium.data()) == ab.substr(0, 300));
  EXPECT_EQ(message(), "");
}

TEST_P(Fetch, OutputListShorterOrLongerThanTheRow) {
  make_items();
  ASSERT_EQ(run("SELECT NAME, QTY FROM ITEMS ORDER BY ID USING C1"), 0) << message();
  hv::bytes name = hv::large_char("", 20), qty = hv::integer(-1), extra = hv::integer(-1);
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "HELLO");

  ASSERT_EQ(run("SELECT NAME, QTY FROM ITEMS ORDER BY ID USING C1"), 0) << message();
  EXPECT_EQ(fetch("FETCH USING C1", {}), 0) << "moves the cursor, stores nothing";
  EXPECT_EQ(fetch("FETCH USING C1", {&name, &qty, &extra}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "WORLD");
  EXPECT_EQ(hv::read_integer(qty.data()), -45);
  EXPECT_EQ(hv::read_integer(extra.data()), -1) << "a variable beyond the last column keeps its value";
  EXPECT_EQ(fetch("FETCH USING C1", {&name}), 100);
}

// Binary data whose size the driver cannot tell (PostgreSQL describes bytea
// with size 0) still arrives whole, as hexadecimal text.
TEST_P(Fetch, BinaryOfUnknownSizeArrivesWhole) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "only PostgreSQL describes binary columns with size 0";
  ASSERT_EQ(run("SELECT decode(repeat('ab', 300), 'hex') USING C1"), 0) << message();
  hv::bytes bin = hv::large_char("", 1000);
  ASSERT_EQ(fetch("FETCH USING C1", {&bin}), 0) << message();
  std::string hex;
  for (int i = 0; i < 300; ++i) hex += "ab";
  EXPECT_EQ(hv::read_large_char(bin.data()), hex);
}

INTEG_ON_EVERY_SOURCE(Fetch);

}  // namespace
}  // namespace integ

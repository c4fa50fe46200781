// FETCH into each kind of host variable, NULL columns, long and truncated
// columns, and output lists shorter or longer than the row.
#include <cstdio>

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

// A variable's bytes, printable ones as they are, up to the last that is
// not a blank.
std::string shown(const hv::bytes& v) {
  size_t end = v.size();
  while (end > 0 && v[end - 1] == ' ') --end;
  std::string out;
  for (size_t i = 0; i < end; ++i) {
    char b[8];
    if (v[i] >= 0x20 && v[i] < 0x7F)
      out += static_cast<char>(v[i]);
    else
      std::snprintf(b, sizeof b, "\\x%02X", v[i]), out += b;
  }
  return "\"" + out + "\"";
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

// One column of each common type, holding a value in row 1 and NULL in row
// 2, fetched into every kind of variable.  The character kinds take the
// driver's text; numeric, integer and float read the number at its start.
TEST_P(Fetch, EveryColumnTypeIntoEveryVariableKind) {
  struct typed {
    const char* type;
    const char* value;  // as SQL
    const char* text;   // as the driver gives it
    double number;      // the number at the start of the text (float)
    int32_t integer;    // the same, clamped to 32 bits
    double numeric;     // the whole text as a number, 0 when it is none
  };
  // The time comes from a marker: a colon in the statement's own text is
  // the start of a marker.
  const typed columns[] = {
      {"INTEGER", "42", "42", 42, 42, 42},
      {"BIGINT", "9000000000", "9000000000", 9e9, 2147483647, 9e9},
      {"DECIMAL(10,2)", "1234.25", "1234.25", 1234.25, 1234, 1234.25},
      {"DOUBLE PRECISION", "-12.5", "-12.5", -12.5, -12, -12.5},
      {"DATE", "'2024-02-29'", "2024-02-29", 2024, 2024, 0},
      {"DATETIME", "':1'", "2024-02-29 13:45:30", 2024, 2024, 0},
      {"TEXT", "'a text'", "a text", 0, 0, 0},
      {"LONGTEXT", "'7 long texts'", "7 long texts", 7, 7, 0},
  };
  std::string create = "CREATE TABLE TYPED (ID INTEGER", values = "INSERT INTO TYPED VALUES (1",
              nulls = "INSERT INTO TYPED VALUES (2";
  for (size_t k = 0; k < std::size(columns); ++k) {
    create += ", C" + std::to_string(k) + " " + src().type_name(columns[k].type);
    values += std::string(", ") + columns[k].value;
    nulls += ", NULL";
  }
  hv::bytes time = hv::small_char("2024-02-29 13:45:30");
  exec_all({create + ")", nulls + ")"});
  ASSERT_EQ(run_in(values + ")", {&time}), 0) << message();

  // The numeric form of a number: right-justified, two fraction digits, no
  // leading zero.
  auto numeric_text = [](double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%16.2f", v);
    std::string t = text;
    if (v == 0) t = std::string(13, ' ') + ".00";
    return t;
  };
  for (size_t k = 0; k < std::size(columns); ++k) {
    const typed& c = columns[k];
    SCOPED_TRACE(c.type);
    struct kind {
      const char* what;
      hv::bytes before, value, before_null, null;
    } kinds[] = {
        {"small character", hv::small_char("", 30, 0, '#'), hv::small_char(c.text, 30, 1, '#'),
         hv::small_char("old", 30), without_value(hv::small_char("old", 30))},
        {"large character", hv::large_char("", 300, 0, '#'), hv::large_char(c.text, 300, 1, '#'),
         hv::large_char("old", 300), without_value(hv::large_char("old", 300))},
        {"numeric", hv::numeric_layout(16, 2), hv::numeric(numeric_text(c.numeric)), hv::numeric("            1.00"),
         hv::numeric(numeric_text(0))},
        {"integer", hv::integer(-1, 7), hv::integer(c.integer, 7), hv::integer(-1, 7), hv::integer(0, 7)},
        {"float", hv::float_var(-1, 12, 2), hv::float_var(c.number, 12, 2), hv::float_var(-1, 12, 2),
         hv::float_var(0, 12, 2)},
        {"literal", hv::literal("LIT"), hv::literal("LIT"), hv::literal("LIT"), hv::literal("LIT")},
    };
    for (kind& v : kinds) {
      SCOPED_TRACE(v.what);
      ASSERT_EQ(run("SELECT C" + std::to_string(k) + " FROM TYPED ORDER BY ID USING C1"), 0) << message();
      hv::bytes var = v.before;
      ASSERT_EQ(fetch("FETCH USING C1", {&var}), 0) << message();
      EXPECT_TRUE(var == v.value) << shown(var) << " instead of " << shown(v.value);
      var = v.before_null;
      ASSERT_EQ(fetch("FETCH USING C1", {&var}), 0) << message();
      EXPECT_TRUE(var == v.null) << "NULL: " << shown(var) << " instead of " << shown(v.null);
    }
  }
}

// Every 64-bit integer arrives whole into a character variable, with result
// 0, whatever precision the driver describes its column with (SQLite's
// INTEGER, described as 10 digits, holds 64 bits; elsewhere BIGINT).  A
// numeric variable too narrow for the number holds '*' throughout, and the
// FETCH returns 1 with a message naming the column; the other variables
// of the row are stored.
TEST_P(Fetch, IntegersArriveWholeAndNumbersNeverLoseDigits) {
  const std::string type = std::string(src().name()) == "sqlite" ? "INTEGER" : "BIGINT";
  exec_all({"CREATE TABLE WIDE (ID INTEGER, N " + type + ", AMOUNT DECIMAL(10,2))",
            "INSERT INTO WIDE VALUES (1, 1704067200000, -123456.78)",
            "INSERT INTO WIDE VALUES (2, 9223372036854775807, 1234.5)",
            "INSERT INTO WIDE VALUES (3, -9223372036854775808, -12.5)"});
  struct row_case {
    const char* n;
    int result;
    const char* amount;  // into a numeric variable of width 6, two fraction digits
  };
  const row_case rows[] = {
      {"1704067200000", 1, "******"},
      {"9223372036854775807", 1, "******"},
      {"-9223372036854775808", 0, "-12.50"},
  };
  ASSERT_EQ(run("SELECT N, AMOUNT FROM WIDE ORDER BY ID USING C1"), 0) << message();
  for (const row_case& r : rows) {
    SCOPED_TRACE(r.n);
    hv::bytes n = hv::large_char("", 40), amount = hv::numeric("   .00");
    EXPECT_EQ(fetch("FETCH USING C1", {&n, &amount}), r.result);
    EXPECT_EQ(hv::read_large_char(n.data()), r.n);
    EXPECT_EQ(hv::read_numeric(amount.data()), r.amount);
    const std::string line = message();
    if (r.result == 1) {
      EXPECT_EQ(line, "[ZOLT]: Variable too narrow for column 2 (" + src().unquoted_name("AMOUNT") + ")");
    } else {
      EXPECT_EQ(line, "");
    }
  }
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

// UTF-8 text that fills a VARCHAR(5) exactly, with characters of 2, 3 and
// 4 bytes: every byte arrives, with result 0.  A variable with less room
// still takes only what fits.
TEST_P(Fetch, MultiByteTextFillingItsColumnArrivesWhole) {
  const std::vector<std::string> texts = {"\u00e9\u00e9\u00e9\u00e9\u00e9", "\u20ac\u20ac\u20ac\u20ac\u20ac",
                                          "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
                                          "a\u00e9\u20ac\U0001F600b"};
  exec_all({"CREATE TABLE MB (ID INTEGER, V VARCHAR(5))"});
  for (size_t k = 0; k < texts.size(); ++k) {
    hv::bytes v = hv::small_char(texts[k]);
    ASSERT_EQ(run_in("INSERT INTO MB VALUES (" + std::to_string(k) + ", ':1')", {&v}), 0) << message();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM MB WHERE " + src().char_length() + "(V) = 5"), 4)
      << "the data source holds five characters in each";

  ASSERT_EQ(run("SELECT V, V FROM MB ORDER BY ID USING C1"), 0) << message();
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    hv::bytes whole = hv::large_char("", 100), cut = hv::small_char("", 7);
    EXPECT_EQ(fetch("FETCH USING C1", {&whole, &cut}), 0);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(hv::read_large_char(whole.data()), text);
    EXPECT_EQ(hv::read_small_char(cut.data()), text.substr(0, 7));
  }
}

// A single-byte host gets its own bytes back where the connection converts
// text to LATIN1 (PostgreSQL: client_encoding in ConnSettings; MariaDB:
// CHARSET=latin1), and the data source holds the characters, which a UTF-8
// connection reads as UTF-8.
TEST_P(Fetch, SingleByteHostGetsItsOwnBytes) {
  const std::string command = src().single_byte_connect();
  if (command.empty()) GTEST_SKIP() << src().name() << " keeps the bytes it is given";
  ASSERT_EQ(run(command), 0) << message();
  prepare_session();
  const std::string latin1 = "\xE9t\xE9 \xE0 Z\xFCrich";  // "été à Zürich"
  const std::string utf8 = "\u00e9t\u00e9 \u00e0 Z\u00fcrich";
  hv::bytes v = hv::small_char(latin1);
  exec_all({"CREATE TABLE L1 (V VARCHAR(12))"});
  ASSERT_EQ(run_in("INSERT INTO L1 VALUES (':1')", {&v}), 0) << message();
  EXPECT_EQ(count("SELECT COUNT(*) FROM L1 WHERE " + src().char_length() + "(V) = 12"), 1);
  ASSERT_EQ(run("SELECT V FROM L1 USING C1"), 0) << message();
  hv::bytes got = hv::large_char("", 100);
  ASSERT_EQ(fetch("FETCH USING C1", {&got}), 0) << message();
  EXPECT_EQ(hv::read_large_char(got.data()), latin1);

  connect();
  ASSERT_EQ(run("SELECT V FROM L1 USING C1"), 0) << message();
  ASSERT_EQ(fetch("FETCH USING C1", {&got}), 0) << message();
  EXPECT_EQ(hv::read_large_char(got.data()), utf8);
}

// A value that the driver describes with 255 characters whatever its length
// gets the buffer of 255 four-byte characters, which holds 1021 bytes; a
// longer value is read again and arrives whole, with result 0 and no
// message (tests/integration/long_value_test.cpp has every length).
TEST_P(Fetch, ValueDescribedWith255CharactersArrivesWhole) {
  const std::string value = src().unsized_ab(2000);
  if (value.empty()) GTEST_SKIP() << src().name() << " describes every value with its length";
  ASSERT_EQ(run("SELECT " + value + " USING C1"), 0) << message();
  hv::bytes text = hv::large_char("", 3000);
  EXPECT_EQ(fetch("FETCH USING C1", {&text}), 0);
  EXPECT_EQ(message(), "");
  std::string ab;
  for (int i = 0; i < 1000; ++i) ab += "ab";
  EXPECT_TRUE(hv::read_large_char(text.data()) == ab);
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

// Values longer than the size their driver describes the column with
// (SQLite's expression columns and PostgreSQL's varchar without a length
// are described with 255 characters, so the column buffer holds 1,021
// bytes), fetched on every kind of cursor into character variables of
// several capacities: each arrives whole whenever the variable has room,
// is cut silently to a smaller variable, and only a value longer than any
// variable can hold (65,535 bytes) gives 1 with the driver's 01004.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

class LongValue : public on_source {
 protected:
  struct value {
    std::optional<std::string> text;  // nullopt: NULL
    std::string sql;                  // the expression that gives it
  };

  // n bytes of "abab...", as text and as the source's expression.
  value ab(size_t n) const {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += i % 2 == 0 ? 'a' : 'b';
    std::string sql = n >= 2 ? src().repeated_ab(int(n - n % 2)) : "''";
    if (n % 2 == 1) sql = n == 1 ? "'a'" : src().concat(sql, "'a'");
    return {text, sql};
  }
  // a, then b.
  value then(const value& a, const value& b) const { return {*a.text + *b.text, src().concat(a.sql, b.sql)}; }

  // The rows of LONGVALS (N, V) in the order of N.
  std::vector<value> values;

  void make_values() {
    values = {ab(1019),
              ab(1020),
              ab(1021),
              ab(1022),
              ab(5000),
              ab(65535),
              ab(65536),
              // A character of two and one of three bytes across the 1,021st
              // and 1,022nd bytes, where the column buffer ends.
              then(then(ab(1020), {"\xC3\xA9", "'\xC3\xA9'"}), ab(300)),
              then(then(ab(1019), {"\xE2\x82\xAC", "'\xE2\x82\xAC'"}), ab(300)),
              {std::nullopt, "NULL"},
              {"", "''"}};
    exec_all({"CREATE TABLE LONGVALS (N INTEGER, V " + src().type_name("LONGTEXT") + ")"});
    for (size_t i = 0; i < values.size(); ++i)
      exec_all({"INSERT INTO LONGVALS VALUES (" + std::to_string(i + 1) + ", " + values[i].sql + ")"});
  }

  // Reads every row of `select` (which opens cursor C1 over LONGVALS in the
  // order of N) into a variable of `capacity` characters, moving with
  // `move` ("NEXT", or "ABSOLUTE" with the row's number), and checks what
  // arrives, the result, the message and the indicator of each row.
  void read_rows(const std::string& select, const std::string& move, unsigned capacity) {
    const int opened = run(select);
    ASSERT_TRUE(opened == 0 || opened == 1) << select << ": " << message();
    message();  // a cursor type the driver changed
    for (size_t i = 0; i < values.size(); ++i) {
      const value& v = values[i];
      SCOPED_TRACE("row " + std::to_string(i + 1) + (v.text ? ", " + std::to_string(v.text->size()) + " bytes" : ""));
      hv::bytes out = capacity <= 255 ? hv::small_char("", capacity) : hv::large_char("", capacity);
      hv::bytes indicator = hv::integer(0);
      const std::string command =
          "FETCH " + move + (move == "ABSOLUTE" ? " " + std::to_string(i + 1) : "") + " USING C1";
      const bool too_long = v.text && v.text->size() > 65535;
      EXPECT_EQ(fetch(command, {&out}), too_long ? 1 : 0);
      const std::string said = message();
      if (too_long) {
        // MariaDB's driver answers SQL_SUCCESS for a value one byte longer
        // than the buffer holds, and cuts it all the same.
        const std::string cut =
            std::string(src().name()) == "mariadb" ? "[ZOLT]: Value cut without a warning in column 1" : "01004: ";
        EXPECT_EQ(said.rfind(cut, 0), 0u) << said;
      } else {
        EXPECT_EQ(said, "");
      }
      const std::optional<std::string> got =
          capacity <= 255 ? hv::read_small_char(out.data()) : hv::read_large_char(out.data());
      // An empty text and NULL both leave the variable without a value.
      const std::string expected = v.text ? v.text->substr(0, std::min<size_t>({capacity, 65535})) : "";
      EXPECT_TRUE(got.value_or("") == expected)
          << got.value_or("<no value>").size() << " bytes arrived of " << expected.size();
      EXPECT_EQ(fetch("FETCH INDICATORS USING C1", {&indicator}), 0) << message();
      EXPECT_EQ(hv::read_integer(indicator.data()), v.text ? int32_t(v.text->size()) : -1);
    }
    hv::bytes out = hv::large_char("", 10);
    if (move == "NEXT") {
      EXPECT_EQ(fetch("FETCH USING C1", {&out}), 100);
    }
    EXPECT_EQ(run("CLOSE C1"), 0);
  }

  void read_every_way(const std::string& column) {
    const std::string v_only = column + " FROM LONGVALS ORDER BY N USING C1";
    for (const unsigned capacity : {255u, 1021u, 3000u, 65535u}) {
      SCOPED_TRACE("a variable of " + std::to_string(capacity));
      {
        SCOPED_TRACE("a cursor read a row at a time");
        read_rows("SELECT " + v_only, "NEXT", capacity);
      }
      {
        SCOPED_TRACE("a read-only cursor, which reads ahead where the driver allows");
        read_rows("SELECT OPTIONS (LOCK=READONLY) " + v_only, "NEXT", capacity);
      }
      {
        SCOPED_TRACE("a scrolling cursor");
        read_rows("SELECT OPTIONS (SCROLL=KEYSET) " + v_only, "ABSOLUTE", capacity);
      }
    }
  }
};

TEST_P(LongValue, ValuesLongerThanTheirDescribedColumnArriveWhole) {
  make_values();
  const std::string column = src().described_short("V");
  ASSERT_EQ(run("SELECT " + column + " FROM LONGVALS USING C1"), 0) << message();
  hv::bytes type = hv::large_char("", 100);
  EXPECT_EQ(fetch("FETCH TYPES USING C1", {&type}), 0) << message();
  if (std::string(src().name()) != "mariadb") {
    EXPECT_EQ(hv::read_large_char(type.data()), "VARCHAR(255)") << "the description this test is about";
  }
  EXPECT_EQ(run("CLOSE C1"), 0);
  read_every_way(column);
}

// Cut values here and there among 200 rows, on both cursors: on a cursor
// that reads ahead they lie in several blocks, each read again at its row,
// and the rows around them arrive in order.
TEST_P(LongValue, CutValuesAmongManyRows) {
  std::vector<value> rows;
  exec_all({"CREATE TABLE MANY (N INTEGER, V " + src().type_name("LONGTEXT") + ")"});
  for (int n = 1; n <= 200; ++n) {
    const value v = n % 7 == 0 || n == 64 || n == 65 ? ab(size_t(1500 + n)) : value{"r" + std::to_string(n), ""};
    exec_all(
        {"INSERT INTO MANY VALUES (" + std::to_string(n) + ", " + (v.sql.empty() ? "'" + *v.text + "'" : v.sql) + ")"});
    rows.push_back(v);
  }
  for (const std::string options : {"", "OPTIONS (LOCK=READONLY) "}) {
    SCOPED_TRACE(options.empty() ? "a cursor read a row at a time" : "a read-only cursor");
    ASSERT_EQ(run("SELECT " + options + "N, " + src().described_short("V") + " FROM MANY ORDER BY N USING C1"), 0)
        << message();
    for (int n = 1; n <= 200; ++n) {
      hv::bytes number = hv::integer(0), text = hv::large_char("", 65535);
      ASSERT_EQ(fetch("FETCH USING C1", {&number, &text}), 0) << "row " << n << ": " << message();
      EXPECT_EQ(hv::read_integer(number.data()), n);
      EXPECT_TRUE(hv::read_large_char(text.data()) == rows[size_t(n) - 1].text) << "row " << n;
    }
    hv::bytes number = hv::integer(0);
    EXPECT_EQ(fetch("FETCH USING C1", {&number}), 100);
    EXPECT_EQ(run("CLOSE C1"), 0);
  }
}

// SQLite's aggregate and text functions are expression columns too: a
// group_concat of 5,000 bytes arrives whole, and one of 100,000 bytes as
// its first 65,535 with 01004.
TEST_P(LongValue, SqliteFunctionsOfAnyLength) {
  if (std::string(src().name()) != "sqlite") GTEST_SKIP() << "SQLite's expression columns";
  exec_all({"CREATE TABLE PARTS (P TEXT)"});
  for (int i = 0; i < 100; ++i) exec_all({"INSERT INTO PARTS VALUES ('" + std::string(49, char('a' + i % 26)) + "')"});
  struct function_case {
    std::string select;
    size_t length;
  };
  const function_case cases[] = {
      {"SELECT group_concat(P, ',') FROM PARTS", 100 * 50 - 1},
      {"SELECT group_concat(P || P || P || P || P || P || P || P || P || P || P || P || P || P || P || P || P || P || "
       "P || P, '') FROM PARTS",
       100 * 49 * 20},
      {"SELECT substr(group_concat(P, ''), 2, 3000) FROM PARTS", 3000},
      {"SELECT upper(group_concat(P, '')) || 'x' FROM PARTS", 4901},
  };
  for (const function_case& k : cases) {
    SCOPED_TRACE(k.select);
    ASSERT_EQ(run(k.select + " USING C1"), 0) << message();
    hv::bytes out = hv::large_char("", 65535), indicator = hv::integer(0);
    const bool too_long = k.length > 65535;
    EXPECT_EQ(fetch("FETCH USING C1", {&out}), too_long ? 1 : 0);
    const std::string said = message();
    if (too_long) {
      EXPECT_EQ(said.rfind("01004: ", 0), 0u) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(hv::read_large_char(out.data()).value_or("").size(), std::min<size_t>(k.length, 65535));
    EXPECT_EQ(fetch("FETCH INDICATORS USING C1", {&indicator}), 0);
    EXPECT_EQ(hv::read_integer(indicator.data()), int32_t(k.length));
  }
}

// psqlODBC reached by a connection string that sets neither MaxVarcharSize
// nor MaxLongVarcharSize: a varchar without a length is described with 255
// characters and a text with 8,190; the values arrive whole all the same.
TEST_P(LongValue, PostgresWithoutTheSizeSettings) {
  if (std::string(src().name()) != "postgres") GTEST_SKIP() << "psqlODBC's settings";
  make_values();
  zoltsqlc();
  ASSERT_EQ(run("CONNECT STRING=" + src().dsnless_string()), 0) << message();
  prepare_session();
  ASSERT_EQ(run("SELECT V, V::varchar FROM LONGVALS USING C1"), 0) << message();
  hv::bytes text = hv::large_char("", 100), varchar = hv::large_char("", 100);
  EXPECT_EQ(fetch("FETCH TYPES USING C1", {&text, &varchar}), 0) << message();
  EXPECT_EQ(hv::read_large_char(text.data()), "LONGVARCHAR(8190)");
  EXPECT_EQ(hv::read_large_char(varchar.data()), "VARCHAR(255)");
  EXPECT_EQ(run("CLOSE C1"), 0);
  {
    SCOPED_TRACE("text");
    read_every_way("V");
  }
  {
    SCOPED_TRACE("varchar");
    read_every_way("V::varchar");
  }
}

INTEG_ON_EVERY_SOURCE(LongValue);

}  // namespace
}  // namespace integ

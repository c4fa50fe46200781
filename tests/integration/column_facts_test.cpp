// FETCH TYPES, FETCH INDICATORS and the row counts of statements that change
// rows, on each data source: the types each driver describes for the
// columns the fetch tests use, NULL told from '' and 0, a cut value's whole
// length, and counts of no row, one and many.
#include <string>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

class Facts : public on_source {
 protected:
  // The column types of the fetch tests, and a NOT NULL key.
  void make_typed() {
    std::string create = "CREATE TABLE TYPED (ID INTEGER NOT NULL";
    for (size_t k = 0; k < std::size(common_types); ++k)
      create += ", C" + std::to_string(k) + " " + src().type_name(common_types[k]);
    exec_all({create + ")"});
  }
  static constexpr const char* common_types[] = {"INTEGER",  "BIGINT", "DECIMAL(10,2)", "DOUBLE PRECISION", "DATE",
                                                 "DATETIME", "TEXT",   "LONGTEXT",      "VARCHAR(20)"};

  // n variables made by make, and their list.
  struct variables {
    std::vector<hv::bytes> vars;
    hv::list list;
    variables(size_t n, const hv::bytes& each) : vars(n, each) {
      list.ptrs.clear();
      for (hv::bytes& v : vars) list.ptrs.push_back(v.data());
      list.ptrs.push_back(nullptr);
    }
  };
};

// Each column's type as the driver describes it, and its display size.
TEST_P(Facts, TypesOfEveryColumnTheFetchTestsUse) {
  struct described {
    const char* text;
    int display;
  };
  // Measured: SQLite's driver knows no DECIMAL (a VARCHAR of the declared
  // precision) and no NOT NULL; psqlODBC calls DOUBLE PRECISION FLOAT;
  // PostgreSQL's TEXT and SQLite's are long text of the DSN's size.
  const std::vector<described> sqlite = {{"INTEGER", 10},
                                         {"INTEGER", 10},
                                         {"BIGINT", 20},
                                         {"VARCHAR(10)", 10},
                                         {"DOUBLE", 54},
                                         {"DATE", 10},
                                         {"TIMESTAMP", 32},
                                         {"LONGVARCHAR(65536)", 65536},
                                         {"LONGVARCHAR(65536)", 65536},
                                         {"VARCHAR(20)", 20}};
  const std::vector<described> postgres = {{"INTEGER NOT NULL", 11},
                                           {"INTEGER", 11},
                                           {"BIGINT", 20},
                                           {"NUMERIC(10,2)", 12},
                                           {"FLOAT", 24},
                                           {"DATE", 10},
                                           {"TIMESTAMP", 26},
                                           {"LONGVARCHAR(65536)", 65536},
                                           {"LONGVARCHAR(65536)", 65536},
                                           {"VARCHAR(20)", 20}};
  const std::vector<described> mariadb = {{"INTEGER NOT NULL", 11},
                                          {"INTEGER", 11},
                                          {"BIGINT", 20},
                                          {"DECIMAL(10,2)", 12},
                                          {"DOUBLE", 15},
                                          {"DATE", 10},
                                          {"TIMESTAMP", 19},
                                          {"LONGVARCHAR(65535)", 65535},
                                          {"LONGVARCHAR(1073741823)", 1073741823},
                                          {"VARCHAR(20)", 20}};
  const std::string name = src().name();
  const std::vector<described>& expected = name == "sqlite" ? sqlite : name == "postgres" ? postgres : mariadb;

  make_typed();
  ASSERT_EQ(run("SELECT * FROM TYPED USING C1"), 0) << message();
  variables texts(expected.size() + 1, hv::large_char("--", 100)), sizes(expected.size(), hv::integer(-9));
  EXPECT_EQ(fetch("FETCH TYPES USING C1", texts.list), 0) << message();
  EXPECT_EQ(fetch("FETCH TYPES USING C1", sizes.list), 0) << message();
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i == 0 ? std::string("ID") : common_types[i - 1]);
    EXPECT_EQ(hv::read_large_char(texts.vars[i].data()), expected[i].text);
    EXPECT_EQ(hv::read_integer(sizes.vars[i].data()), expected[i].display);
  }
  EXPECT_FALSE(hv::read_large_char(texts.vars.back().data()).has_value()) << "beyond the last column";
  EXPECT_EQ(fetch("FETCH USING C1", texts.list), 100) << "an empty table: FETCH TYPES needs no row";

  // An expression and an alias are described too.
  ASSERT_EQ(run("SELECT COUNT(*) AS N FROM TYPED USING C2"), 0) << message();
  hv::bytes count_type = hv::large_char("", 40);
  EXPECT_EQ(fetch("FETCH TYPES USING C2", {&count_type}), 0) << message();
  EXPECT_EQ(hv::read_large_char(count_type.data()), name == "mariadb"    ? "BIGINT NOT NULL"
                                                    : name == "postgres" ? "BIGINT"
                                                                         : "INTEGER");
}

// NULL, '' and 0 each tell apart by their indicators, on every column type;
// a value cut to its variable, or to the column buffer, shows its whole
// length.
TEST_P(Facts, IndicatorsTellNullFromEmptyFromZeroAndShowACut) {
  make_typed();
  hv::bytes time = hv::small_char("2024-02-29 13:45:30");
  exec_all({"INSERT INTO TYPED (ID, C0, C6, C7, C8) VALUES (1, 0, '', '0', 'HELLO WORLD')",
            "INSERT INTO TYPED (ID, C7) SELECT 2, " + src().repeated_ab(100000)});
  ASSERT_EQ(run_in("INSERT INTO TYPED VALUES (3, 42, 9000000000, 1234.25, -12.5, '2024-02-29', ':1', 'a text', "
                   "'7 long texts', '')",
                   {&time}),
            0)
      << message();
  ASSERT_EQ(run("SELECT * FROM TYPED ORDER BY ID USING C1"), 0) << message();
  const size_t columns = 1 + std::size(common_types);
  variables none(columns, hv::integer(-9));
  EXPECT_EQ(fetch("FETCH INDICATORS USING C1", none.list), 100) << "before the first FETCH";

  // Row 1: a small variable for C8 cuts HELLO WORLD to 5 characters.
  variables row(columns, hv::large_char("", 65535));
  hv::bytes small = hv::small_char("", 5);
  row.list.ptrs[columns - 1] = small.data();
  ASSERT_EQ(fetch("FETCH USING C1", row.list), 0) << message();
  EXPECT_EQ(hv::read_small_char(small.data()), "HELLO");
  variables ind(columns, hv::integer(-9));
  ASSERT_EQ(fetch("FETCH INDICATORS USING C1", ind.list), 0) << message();
  std::vector<int> got;
  for (const hv::bytes& v : ind.vars) got.push_back(hv::read_integer(v.data()));
  EXPECT_EQ(got, (std::vector<int>{1, 1, -1, -1, -1, -1, -1, 0, 1, 11})) << "ID, 0, NULL x5, '', '0', HELLO WORLD";
  EXPECT_FALSE(hv::read_large_char(row.vars[7].data()).has_value()) << "'' itself arrives without a value";
  EXPECT_FALSE(hv::read_large_char(row.vars[3].data()).has_value()) << "as NULL does";

  // Row 2: 100,000 characters, cut to the column buffer's 65535.
  row.list.ptrs[columns - 1] = row.vars[columns - 1].data();
  ASSERT_EQ(fetch("FETCH USING C1", row.list), 1);
  EXPECT_EQ(message().rfind("01004: ", 0), 0u);
  hv::bytes text = hv::small_char("", 20);
  hv::list first_eight;
  first_eight.ptrs.clear();
  for (size_t i = 0; i < 8; ++i) first_eight.ptrs.push_back(ind.vars[i].data());
  first_eight.ptrs.push_back(text.data());
  first_eight.ptrs.push_back(nullptr);
  ASSERT_EQ(fetch("FETCH INDICATORS USING C1", first_eight), 0) << message();
  EXPECT_EQ(hv::read_small_char(text.data()), "100000") << "the whole length, as text";
  EXPECT_EQ(hv::read_large_char(row.vars[8].data()).value_or("").size(), 65535u);

  // Row 3: every column with a value, its text's length.
  ASSERT_EQ(fetch("FETCH USING C1", row.list), 0) << message();
  ASSERT_EQ(fetch("FETCH INDICATORS USING C1", ind.list), 0) << message();
  got.clear();
  for (const hv::bytes& v : ind.vars) got.push_back(hv::read_integer(v.data()));
  std::vector<int> lengths;
  for (const hv::bytes& v : row.vars) lengths.push_back(int(hv::read_large_char(v.data()).value_or("").size()));
  EXPECT_EQ(got, lengths) << "each indicator is the length of the text that arrived";
  EXPECT_EQ(got.back(), 0);
  EXPECT_EQ(fetch("FETCH USING C1", row.list), 100);
  EXPECT_EQ(fetch("FETCH INDICATORS USING C1", ind.list), 100) << "after the last row";
}

// The indicators of the row each FETCH just stored, on a cursor that reads
// one row at a time and on one that reads ahead (whose rows after the first
// of a block are stored straight from the block): the same on both, with
// FETCHes into every column and into the first one only, an integer column
// bound natively where the driver allows it.
TEST_P(Facts, IndicatorsFollowEveryFetchOfAReadAheadCursor) {
  exec_all({"CREATE TABLE AHEAD (ID INTEGER NOT NULL, N INTEGER, S VARCHAR(20))",
            "INSERT INTO AHEAD VALUES (1, 7, 'a')", "INSERT INTO AHEAD VALUES (2, 12345, NULL)",
            "INSERT INTO AHEAD VALUES (3, NULL, 'hello')", "INSERT INTO AHEAD VALUES (4, -3, '')",
            "INSERT INTO AHEAD VALUES (5, 100000, 'xyz')"});
  const std::vector<std::vector<int>> expected = {
      {1, 1, 1}, {1, 5, -1}, {1, -1, 5}, {1, 2, 0}, {1, 6, 3},
  };
  for (const char* options : {"", "OPTIONS (LOCK=READONLY) "}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(run(std::string("SELECT ") + options + "ID, N, S FROM AHEAD ORDER BY ID USING C1"), 0) << message();
    hv::bytes id = hv::integer(0), n = hv::integer(0), text = hv::large_char("", 40);
    hv::list all;
    all.ptrs = {id.data(), n.data(), text.data(), nullptr};
    hv::list first_only;
    first_only.ptrs = {id.data(), nullptr};
    for (size_t row = 0; row < expected.size(); ++row) {
      SCOPED_TRACE(row + 1);
      ASSERT_EQ(fetch("FETCH USING C1", row % 2 == 0 ? all : first_only), 0) << message();
      EXPECT_EQ(hv::read_integer(id.data()), int(row + 1));
      variables ind(3, hv::integer(-9));
      ASSERT_EQ(fetch("FETCH INDICATORS USING C1", ind.list), 0) << message();
      std::vector<int> got;
      for (const hv::bytes& v : ind.vars) got.push_back(hv::read_integer(v.data()));
      EXPECT_EQ(got, expected[row]);
    }
    EXPECT_EQ(fetch("FETCH USING C1", all), 100);
    variables ind(3, hv::integer(-9));
    EXPECT_EQ(fetch("FETCH INDICATORS USING C1", ind.list), 100) << "after the last row";
    ASSERT_EQ(run("CLOSE C1"), 0);
  }
}

// UPDATE, DELETE and INSERT store the rows they affected: none, one, many;
// into an integer and into a character variable.
TEST_P(Facts, RowCountsOfNoneOneAndMany) {
  make_people();
  struct count_case {
    std::string statement;
    int rows;
  };
  const std::vector<count_case> cases = {
      {"UPDATE PEOPLE SET AGE = AGE + 1 WHERE ID = 99", 0},
      {"UPDATE PEOPLE SET AGE = AGE + 1 WHERE ID = 1", 1},
      {"UPDATE PEOPLE SET AGE = AGE + 1", 4},
      {"INSERT INTO PEOPLE (ID, NAME, AGE) SELECT ID + 10, NAME, AGE FROM PEOPLE", 4},
      {"INSERT INTO PEOPLE (ID, NAME, AGE) VALUES (30, 'EVA', 20)", 1},
      {"DELETE FROM PEOPLE WHERE ID = 99", 0},
      {"DELETE FROM PEOPLE WHERE ID > 10", 5},
  };
  for (const count_case& k : cases) {
    SCOPED_TRACE(k.statement);
    hv::bytes count = hv::integer(-9);
    EXPECT_EQ(run(k.statement, {}, {&count}), 0) << message();
    EXPECT_EQ(hv::read_integer(count.data()), k.rows);
  }
  hv::bytes text = hv::small_char("old", 10);
  EXPECT_EQ(run("delete from PEOPLE", {}, {&text}), 0) << message();
  EXPECT_EQ(hv::read_small_char(text.data()), "4");
  EXPECT_EQ(count("SELECT COUNT(*) FROM PEOPLE"), 0);

  hv::bytes untouched = hv::integer(-9);
  EXPECT_EQ(run("UPDATE NOSUCH SET A = 1", {}, {&untouched}), -1);
  EXPECT_TRUE(is_diagnostic_line(message()));
  EXPECT_EQ(untouched, hv::integer(-9)) << "a failed statement stores no count";

  if (std::string(src().name()) == "postgres") {
    exec_all({"INSERT INTO PEOPLE VALUES (1, 'ANNA', 25)", "INSERT INTO PEOPLE VALUES (2, 'BERT', 35)"});
    hv::bytes merged = hv::integer(-9);
    EXPECT_EQ(run("MERGE INTO PEOPLE P USING (SELECT 1 AS ID UNION ALL SELECT 2) S ON P.ID = S.ID "
                  "WHEN MATCHED THEN UPDATE SET AGE = 0",
                  {}, {&merged}),
              0)
        << message();
    EXPECT_EQ(hv::read_integer(merged.data()), 2);
  }
}

INTEG_ON_EVERY_SOURCE(Facts);

}  // namespace
}  // namespace integ

// FETCH NAMES on each data source: the names the driver gives plain
// columns, aliases and expressions, a wide result, a variable too small for
// a name, and the rows of a cursor that FETCH NAMES leaves where it was.
#include <string>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

class Names : public on_source {
 protected:
  // n large character variables of capacity 100 and their list.
  struct variables {
    std::vector<hv::bytes> vars;
    hv::list list;
    explicit variables(size_t n) : vars(n, hv::large_char("--", 100)) {
      list.ptrs.clear();
      for (hv::bytes& v : vars) list.ptrs.push_back(v.data());
      list.ptrs.push_back(nullptr);
    }
    std::vector<std::string> texts() const {
      std::vector<std::string> t;
      for (const hv::bytes& v : vars) t.push_back(hv::read_large_char(v.data()).value_or("<no value>"));
      return t;
    }
  };
};

// The names as the driver describes them, an unnamed column by its number,
// and variables beyond the last column given no value.
TEST_P(Names, PlainColumnsAliasesAndExpressions) {
  make_people();
  const std::string empty = src().empty_alias();
  ASSERT_EQ(run("SELECT ID, NAME, AGE AS total, AGE + 1, NAME AS \"Mixed Case\"" +
                (empty.empty() ? "" : ", 9 " + empty) + " FROM PEOPLE ORDER BY ID USING C1"),
            0)
      << message();
  std::vector<std::string> expected = {src().unquoted_name("ID"), src().unquoted_name("NAME"), "total",
                                       src().expression_name("AGE + 1"), "Mixed Case"};
  if (!empty.empty()) expected.push_back("6");
  const size_t columns = expected.size();
  expected.insert(expected.end(), 2, "<no value>");
  variables names(columns + 2);
  EXPECT_EQ(fetch("FETCH NAMES USING C1", names.list), 0) << message();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(names.texts(), expected);

  hv::bytes id = hv::integer(-1), extra = hv::integer(-1);
  hv::bytes name = hv::small_char("", 10);
  EXPECT_EQ(fetch("FETCH NAMES USING C1", {&id, &name}), 0) << message();
  EXPECT_EQ(hv::read_integer(id.data()), 0) << "an integer variable reads the name as a number";
  EXPECT_EQ(fetch("FETCH NEXT USING C1", {&id, &name}), 0) << message();
  EXPECT_EQ(hv::read_integer(id.data()), 1) << "the first row, FETCH NAMES having moved nothing";
  EXPECT_EQ(hv::read_small_char(name.data()), "ANNA");
}

// 300 columns: every name, then the row with its 300 values.
TEST_P(Names, ThreeHundredColumns) {
  std::string select = "SELECT ";
  std::vector<std::string> expected, values;
  for (int k = 1; k <= 300; ++k) {
    select += (k > 1 ? ", " : "") + std::to_string(k * 7) + " AS c" + std::to_string(k);
    expected.push_back("c" + std::to_string(k));
    values.push_back(std::to_string(k * 7));
  }
  ASSERT_EQ(run(select + " USING C1"), 0) << message();
  variables names(301);
  EXPECT_EQ(fetch("FETCH NAMES USING C1", names.list), 0) << message();
  expected.push_back("<no value>");
  EXPECT_EQ(names.texts(), expected);
  variables row(300);
  EXPECT_EQ(fetch("FETCH USING C1", row.list), 0) << message();
  EXPECT_EQ(row.texts(), values);
  EXPECT_EQ(fetch("FETCH USING C1", row.list), 100);
}

// A name is cut to its variable's capacity, as a value is, with result 0.
TEST_P(Names, VariableTooSmallForAName) {
  make_people();
  ASSERT_EQ(run("SELECT NAME AS total, AGE AS years FROM PEOPLE USING C1"), 0) << message();
  hv::bytes small = hv::small_char("", 3), large = hv::large_char("", 2);
  EXPECT_EQ(fetch("FETCH NAMES USING C1", {&small, &large}), 0) << message();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hv::read_small_char(small.data()), "tot");
  EXPECT_EQ(hv::read_large_char(large.data()), "ye");
}

// On a scrollable cursor, after FETCH LAST and FETCH PRIOR: the names, and
// the next movement goes on from where the cursor stood.
TEST_P(Names, NamesAfterAScroll) {
  make_people();
  ASSERT_EQ(run("SELECT OPTIONS (SCROLL=KEYSET) NAME, AGE AS years FROM PEOPLE ORDER BY ID USING C1"), 0) << message();
  message();
  hv::bytes name = hv::large_char("", 20), age = hv::integer(0);
  EXPECT_EQ(fetch("FETCH LAST USING C1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "DORA");
  EXPECT_EQ(fetch("FETCH NAMES USING C1", {&name, &age}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), src().unquoted_name("NAME"));
  EXPECT_EQ(fetch("FETCH PRIOR USING C1", {&name, &age}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "CARL");
  EXPECT_EQ(hv::read_integer(age.data()), 45);
  hv::bytes years = hv::large_char("", 20);
  EXPECT_EQ(fetch("FETCH NAMES USING C1", {&name, &years}), 0) << message();
  EXPECT_EQ(hv::read_large_char(years.data()), "years");
  EXPECT_EQ(fetch("FETCH RELATIVE 1 USING C1", {&name}), 0) << message();
  EXPECT_EQ(hv::read_large_char(name.data()), "DORA");
}

// FETCH NAMES after every FETCH NEXT, the same FETCH NEXT repeated: the rows
// are those of the loop without it.
TEST_P(Names, BetweenTwoFetchNextTheRowsStayTheSame) {
  make_people();
  const std::string select = "SELECT NAME FROM PEOPLE ORDER BY ID USING C1";
  ASSERT_EQ(run(select), 0) << message();
  const std::vector<std::string> without = fetch_names("C1");
  ASSERT_EQ(without, (std::vector<std::string>{"ANNA", "BERT", "CARL", "DORA"}));

  ASSERT_EQ(run(select), 0) << message();
  std::vector<std::string> with;
  hv::bytes row = hv::large_char("", 20), column = hv::large_char("", 20);
  EXPECT_EQ(fetch("FETCH NAMES USING C1", {&column}), 0) << message();
  for (int guard = 0; guard < 10; ++guard) {
    int r = fetch("FETCH NEXT USING C1", {&row});
    if (r == 100) break;
    ASSERT_EQ(r, 0) << message();
    with.push_back(hv::read_large_char(row.data()).value_or("<no value>"));
    EXPECT_EQ(fetch("FETCH NAMES USING C1", {&column}), 0) << message();
    EXPECT_EQ(hv::read_large_char(column.data()), src().unquoted_name("NAME"));
  }
  EXPECT_EQ(with, without);
}

// No cursor to name: never opened, closed, a SELECT that failed.
TEST_P(Names, NoCursorToNameGivesItsMessage) {
  make_people();
  hv::bytes name = hv::large_char("old", 20);
  const std::string says = "[ZOLT]: Cursor C2 is not open";
  EXPECT_EQ(fetch("FETCH NAMES USING C2", {&name}), -1);
  EXPECT_EQ(message(), says);
  ASSERT_EQ(run("SELECT NAME FROM PEOPLE USING C2"), 0) << message();
  ASSERT_EQ(run("CLOSE C2"), 0);
  EXPECT_EQ(fetch("FETCH NAMES USING C2", {&name}), -1);
  EXPECT_EQ(message(), says);
  EXPECT_EQ(run("SELECT NOSUCH FROM PEOPLE USING C2"), -1);
  message();
  EXPECT_EQ(fetch("FETCH NAMES USING C2", {&name}), -1);
  EXPECT_EQ(message(), says);
  EXPECT_EQ(hv::read_large_char(name.data()), "old");
}

INTEG_ON_EVERY_SOURCE(Names);

}  // namespace
}  // namespace integ

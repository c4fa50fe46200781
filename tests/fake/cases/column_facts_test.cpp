// FETCH TYPES, FETCH INDICATORS and the row counts of statements that change
// rows, over the fake driver manager: the calls each makes, the texts and
// numbers it stores, the results when there is nothing to describe, and the
// failures of the calls beneath.
#include <functional>

#include "fixture.h"

namespace fake_test {
namespace {

using fake_facts = fixture;

// Every SQL type a driver reports, as FETCH TYPES writes it: size where the
// type has a length, size and scale for the exact numbers, NOT NULL from
// the nullability, and a code without a name by its number.
TEST_F(fake_facts, types_are_written_from_the_description) {
  struct type_case {
    fake::column column;
    const char* text;
  };
  auto col = [](SQLSMALLINT type, SQLULEN size, SQLSMALLINT scale = 0, SQLSMALLINT nullable = SQL_NULLABLE) {
    fake::column c{type, size};
    c.scale = scale;
    c.nullable = nullable;
    return c;
  };
  const type_case cases[] = {
      {col(SQL_INTEGER, 10), "INTEGER"},
      {col(SQL_INTEGER, 10, 0, SQL_NO_NULLS), "INTEGER NOT NULL"},
      {col(SQL_INTEGER, 10, 0, SQL_NULLABLE_UNKNOWN), "INTEGER"},
      {col(SQL_BIGINT, 19), "BIGINT"},
      {col(SQL_SMALLINT, 5), "SMALLINT"},
      {col(SQL_TINYINT, 3), "TINYINT"},
      {col(SQL_BIT, 1), "BIT"},
      {col(SQL_VARCHAR, 20), "VARCHAR(20)"},
      {col(SQL_VARCHAR, 20, 0, SQL_NO_NULLS), "VARCHAR(20) NOT NULL"},
      {col(SQL_CHAR, 1), "CHAR(1)"},
      {col(SQL_LONGVARCHAR, 65535), "LONGVARCHAR(65535)"},
      {col(SQL_WVARCHAR, 8), "WVARCHAR(8)"},
      {col(SQL_WCHAR, 2), "WCHAR(2)"},
      {col(SQL_WLONGVARCHAR, 4000), "WLONGVARCHAR(4000)"},
      {col(SQL_BINARY, 16), "BINARY(16)"},
      {col(SQL_VARBINARY, 255), "VARBINARY(255)"},
      {col(SQL_LONGVARBINARY, 0), "LONGVARBINARY(0)"},
      {col(SQL_DECIMAL, 10, 2), "DECIMAL(10,2)"},
      {col(SQL_NUMERIC, 28, 0, SQL_NO_NULLS), "NUMERIC(28,0) NOT NULL"},
      {col(SQL_DOUBLE, 15), "DOUBLE"},
      {col(SQL_FLOAT, 15), "FLOAT"},
      {col(SQL_REAL, 7), "REAL"},
      {col(SQL_DATE, 10), "DATE"},
      {col(SQL_TYPE_DATE, 10), "DATE"},
      {col(SQL_TIME, 8), "TIME"},
      {col(SQL_TYPE_TIME, 8), "TIME"},
      {col(SQL_TIMESTAMP, 19, 0), "TIMESTAMP"},
      {col(SQL_TYPE_TIMESTAMP, 26, 6), "TIMESTAMP"},
      {col(SQL_GUID, 36), "GUID"},
      {col(-150, 12), "TYPE_-150(12)"},
      {col(104, 0, 0, SQL_NO_NULLS), "TYPE_104(0) NOT NULL"},
  };
  std::vector<fake::column> columns;
  for (const type_case& k : cases) columns.push_back(k.column);
  open_cursor(columns, {});
  std::vector<hv::bytes> vars(std::size(cases) + 1, hv::large_char("--", 40));
  std::vector<hv::bytes*> outputs;
  for (hv::bytes& v : vars) outputs.push_back(&v);
  EXPECT_EQ(run("FETCH TYPES USING C1", {}, outputs), 0) << message();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(since("SQLDescribeCol").size(), std::size(cases));
  EXPECT_TRUE(since("SQLColAttributes").empty()) << "character variables ask for no display size";
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(hv::read_large_char(vars[i].data()), cases[i].text) << "column " << i + 1;
  EXPECT_FALSE(hv::read_large_char(vars.back().data()).has_value()) << "beyond the last column: an empty text";
}

// A number variable of each kind takes the display size, asked of the
// driver for that column only; a small variable takes the type's text cut
// to its capacity; a literal is left as it is.  The cursor does not move.
TEST_F(fake_facts, number_variables_take_the_display_size) {
  std::vector<fake::column> columns = {{SQL_VARCHAR, 20}, {SQL_DECIMAL, 10}, {SQL_INTEGER, 10},
                                       {SQL_DOUBLE, 15},  {SQL_VARCHAR, 30}, {SQL_DATE, 10}};
  columns[0].display_size = 20;
  columns[1].display_size = 12;
  columns[2].display_size = 11;
  columns[3].display_size = 24;
  columns[1].scale = 2;
  open_cursor(columns, {{"a", "1.5", "2", "3", "b", "2024-01-01"}});
  hv::bytes size = hv::integer(-1, 0x44), decimal = hv::small_char("", 4), numeric = hv::numeric_layout(5, 1);
  hv::bytes real = hv::float_var(0, 4, 0), literal = hv::literal("LIT"), integer = hv::integer(-1);
  EXPECT_EQ(run("fetch types using C1", {}, {&size, &decimal, &numeric, &real, &literal, &integer}), 0) << message();
  EXPECT_EQ(size, hv::integer(20, 0x44));
  EXPECT_EQ(hv::read_small_char(decimal.data()), "DECI");
  EXPECT_EQ(numeric, hv::numeric(" 11.0"));
  EXPECT_EQ(real, hv::float_var(24, 4, 0));
  EXPECT_EQ(literal, hv::literal("LIT"));
  EXPECT_EQ(integer, hv::integer(0)) << "DATE reports no display size here";
  std::vector<long long> asked;
  for (const fake::call& c : since("SQLColAttributes")) {
    EXPECT_EQ(c.args[2], SQL_COLUMN_DISPLAY_SIZE);
    asked.push_back(c.args[1]);
  }
  EXPECT_EQ(asked, (std::vector<long long>{1, 3, 4, 6}));
  std::vector<long long> described;
  for (const fake::call& c : since("SQLDescribeCol")) described.push_back(c.args[1]);
  EXPECT_EQ(described, (std::vector<long long>{2, 5}));
  hv::bytes row = hv::small_char("", 5);
  EXPECT_EQ(run("FETCH USING C1", {}, {&row}), 0);
  EXPECT_EQ(hv::read_small_char(row.data()), "a") << "FETCH TYPES did not move the cursor";
}

// Nothing to describe, no cursor open, and calls beneath that fail: TYPES
// and INDICATORS answer like NAMES.
TEST_F(fake_facts, without_columns_or_when_a_call_fails) {
  struct no_columns_case {
    const char* what;
    std::function<void()> set_up;  // leaves cursor C1 without result columns
    int result;                    // of FETCH TYPES and FETCH INDICATORS
    const char* says;
  };
  const no_columns_case cases[] = {
      {"never opened", [] {}, -1, "[ZOLT]: Cursor C1 is not open"},
      {"closed",
       [this] {
         fake::result_set({{SQL_VARCHAR, 3}}, {});
         ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
         ASSERT_EQ(run("CLOSE C1"), 0);
       },
       -1, "[ZOLT]: Cursor C1 is not open"},
      {"a statement without result columns",
       [this] {
         fake::result_set({}, {});
         ASSERT_EQ(run("SELECT * FROM T USING C1"), 0);
       },
       100, ""},
  };
  for (const no_columns_case& k : cases) {
    SCOPED_TRACE(k.what);
    connect();
    k.set_up();
    forget();
    for (const char* command : {"FETCH TYPES USING C1", "FETCH INDICATORS USING C1"}) {
      hv::bytes v = hv::small_char("old", 5);
      EXPECT_EQ(run(command, {}, {&v}), k.result) << command;
      EXPECT_EQ(hv::read_small_char(v.data()), "old");
      EXPECT_EQ(message(), k.says) << command;
    }
    EXPECT_TRUE(names().empty());
    zoltsqlc();
  }

  open_cursor({{SQL_VARCHAR, 3}, {SQL_INTEGER, 10}}, {{"a", "1"}});
  fake::script("SQLDescribeCol", SQL_ERROR, "S1002", "Invalid column number");
  hv::bytes a = hv::small_char("", 20), b = hv::integer(5);
  EXPECT_EQ(run("FETCH TYPES USING C1", {}, {&a, &b}), -1);
  EXPECT_EQ(message(), "S1002: Invalid column number");
  EXPECT_EQ(b, hv::integer(5));
  fake::script("SQLColAttributes", SQL_ERROR, "S1091", "Descriptor type out of range");
  EXPECT_EQ(run("FETCH TYPES USING C1", {}, {&a, &b}), -1);
  EXPECT_EQ(message(), "S1091: Descriptor type out of range");
  EXPECT_EQ(hv::read_small_char(a.data()), "VARCHAR(3)") << "the column before the failure holds its type";
}

// The indicators of the row just fetched: the driver's whole length (more
// than the buffer held for a cut value), -1 for NULL, 0 for an empty text,
// SQL_NO_TOTAL as it came; 100 before the first row, after the last and
// after a fetch that failed.  No ODBC call, the cursor stays, and spare
// variables keep their values.
TEST_F(fake_facts, indicators_of_the_row_just_fetched) {
  std::string long_text(300, 'x');
  open_cursor({{SQL_VARCHAR, 20}, {SQL_VARCHAR, 20}, {SQL_VARCHAR, 50}, {SQL_INTEGER, 10}},
              {{std::string("HELLO"), std::nullopt, std::string(""), std::string("0")},
               {std::string(long_text), std::string("a"), std::string("zz"), std::nullopt},
               {std::string("x"), std::string("y"), std::string("z"), std::string("9")}});
  hv::bytes a = hv::integer(9), b = hv::integer(9), c = hv::small_char("", 10), d = hv::integer(9);
  hv::bytes spare = hv::small_char("keep", 5);
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a}), 100) << "before the first FETCH";
  EXPECT_EQ(a, hv::integer(9));

  hv::bytes row = hv::small_char("", 10);
  ASSERT_EQ(run("FETCH USING C1", {}, {&row}), 0);
  forget();
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a, &b, &c, &d, &spare}), 0) << message();
  EXPECT_TRUE(names().empty()) << "the indicators the fetch left, no call";
  EXPECT_EQ(hv::read_integer(a.data()), 5);
  EXPECT_EQ(hv::read_integer(b.data()), -1);
  EXPECT_EQ(hv::read_small_char(c.data()), "0");
  EXPECT_EQ(hv::read_integer(d.data()), 1);
  EXPECT_EQ(spare, hv::small_char("keep", 5));

  fake::force_indicator(3, SQL_NO_TOTAL);
  // The first column is cut to its buffer, and then to the variable's
  // capacity, which takes less than the buffer holds: a silent cut.
  ASSERT_EQ(run("FETCH USING C1", {}, {&row}), 0) << message();
  EXPECT_EQ(hv::read_small_char(row.data()), std::string(long_text).substr(0, 10));
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a, &b, &c, &d}), 0);
  EXPECT_EQ(hv::read_integer(a.data()), 300) << "the whole length, more than the buffer held";
  EXPECT_EQ(hv::read_integer(b.data()), 1);
  EXPECT_EQ(hv::read_small_char(c.data()), "-4") << "SQL_NO_TOTAL as the driver gave it";
  EXPECT_EQ(hv::read_integer(d.data()), -1);
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a}), 0) << "asked again: the same row";
  EXPECT_EQ(hv::read_integer(a.data()), 300);
  EXPECT_EQ(run("FETCH USING C1", {}, {&row}), 0);
  EXPECT_EQ(hv::read_small_char(row.data()), "x") << "FETCH INDICATORS did not move the cursor";

  EXPECT_EQ(run("FETCH USING C1", {}, {&row}), 100);
  a = hv::integer(9);
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a}), 100) << "after the last row";
  EXPECT_EQ(a, hv::integer(9));

  fake::result_set({{SQL_VARCHAR, 5}}, {{std::string("r1")}});
  ASSERT_EQ(run("SELECT A FROM T USING C1"), 0);
  ASSERT_EQ(run("FETCH USING C1", {}, {&row}), 0);
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a}), 0);
  fake::script("SQLFetch", SQL_ERROR, "S1000", "lost");
  EXPECT_EQ(run("FETCH USING C1", {}, {&row}), -1);
  message();
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a}), 100) << "after a fetch that failed";
  fake::result_set({{SQL_VARCHAR, 5}}, {{std::string("r1")}});
  ASSERT_EQ(run("SELECT A FROM T USING C1"), 0);
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a}), 100) << "a cursor opened again stands on no row";
}

// A column bound as a binary integer reports the length of its value's
// decimal text, as its text binding would have; NULL stays -1.
TEST_F(fake_facts, indicators_of_natively_bound_columns) {
  fake::driver_name("libmaodbc.so");
  open_cursor({{SQL_INTEGER, 10}, {SQL_INTEGER, 10}, {SQL_INTEGER, 10}},
              {{std::string("-2147483648"), std::nullopt, std::string("0")}});
  hv::bytes a = hv::integer(1), b = hv::integer(1), c = hv::integer(1);
  ASSERT_EQ(run("FETCH USING C1", {}, {&a, &b, &c}), 0) << message();
  ASSERT_FALSE(since("SQLBindCol").empty()) << "bound natively";
  ASSERT_EQ(since("SQLBindCol").at(0).args[2], SQL_C_SLONG);
  EXPECT_EQ(run("FETCH INDICATORS USING C1", {}, {&a, &b, &c}), 0);
  EXPECT_EQ(hv::read_integer(a.data()), 11);
  EXPECT_EQ(hv::read_integer(b.data()), -1);
  EXPECT_EQ(hv::read_integer(c.data()), 1);
}

// UPDATE, DELETE, INSERT and MERGE store SQLRowCount's number into the first
// output variable, in its own layout; without one, or for another verb,
// SQLRowCount is never called.  A failed statement leaves the variable, and
// a driver that cannot count gives -1.
TEST_F(fake_facts, row_counts_of_statements_that_change_rows) {
  struct count_case {
    const char* command;
    bool counted;
  };
  const count_case cases[] = {
      {"UPDATE T SET A = 1", true},
      {"delete from T", true},
      {"INSERT INTO T VALUES (1)", true},
      {"MERGE INTO T USING U ON (T.A = U.A) WHEN MATCHED THEN DELETE", true},
      {"UPDATE T SET A = 1 WHERE CURRENT OF C1", true},
      {"CREATE TABLE T (A INTEGER)", false},
      {"COMMIT", false},
      {"INSERTED", false},
  };
  connect();
  fake::rows_affected(3);
  for (const count_case& k : cases) {
    SCOPED_TRACE(k.command);
    forget();
    hv::bytes count = hv::integer(-9, 0x21);
    EXPECT_EQ(run(k.command, {}, {&count}), 0) << message();
    EXPECT_EQ(since("SQLRowCount").size(), k.counted ? 1u : 0u);
    EXPECT_EQ(count, hv::integer(k.counted ? 3 : -9, 0x21));
    forget();
    EXPECT_EQ(run(k.command), 0) << "without an output variable";
    EXPECT_TRUE(since("SQLRowCount").empty());
  }

  // Into each kind of variable; 0 and many rows.
  fake::rows_affected(0);
  hv::bytes text = hv::small_char("old", 10), numeric = hv::numeric_layout(6, 0);
  ASSERT_EQ(run("DELETE FROM T", {}, {&text}), 0);
  EXPECT_EQ(hv::read_small_char(text.data()), "0");
  fake::rows_affected(1234567);
  ASSERT_EQ(run("INSERT INTO T SELECT * FROM U", {}, {&numeric}), 0);
  EXPECT_EQ(numeric, hv::numeric("******")) << "filled with '*', as for any number too wide";

  // Affecting no rows with SQL_NO_DATA, a driver that cannot count, a failure.
  hv::bytes count = hv::integer(-9);
  fake::rows_affected(0);
  fake::script("SQLExecDirect", SQL_NO_DATA, nullptr);
  EXPECT_EQ(run("UPDATE T SET A = 2 WHERE 1 = 0", {}, {&count}), 100);
  EXPECT_EQ(count, hv::integer(0));
  fake::script("SQLRowCount", SQL_ERROR, "S1000", "cannot count");
  EXPECT_EQ(run("UPDATE T SET A = 2", {}, {&count}), 0);
  EXPECT_EQ(count, hv::integer(-1));
  EXPECT_EQ(message(), "") << "the count's failure is not the statement's";
  count = hv::integer(-9);
  fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table");
  EXPECT_EQ(run("UPDATE NOSUCH SET A = 2", {}, {&count}), -1);
  EXPECT_EQ(count, hv::integer(-9));
}

}  // namespace
}  // namespace fake_test

// Integer columns that the library may bind natively, against the same
// values bound as text: each row fetched through both must give the same
// result, the same message and the same bytes in every variable, whatever
// kind of variable each FETCH stores the column into.
#include <climits>
#include <string>

#include "integration/data_source.h"

namespace integ {
namespace {

// The kinds of variable one FETCH stores the two columns into.
enum class kind { integer, small_char, large_char, numeric, floating };

class NativeBind : public on_source {
 protected:
  // Rows of INTEGER and SMALLINT edge values, NULLs among them, ordered by K.
  void make_numbers() {
    exec_all({"CREATE TABLE NUMS (K INTEGER, I INTEGER, S SMALLINT)",
              "INSERT INTO NUMS VALUES (1, -2147483648, -32768)", "INSERT INTO NUMS VALUES (2, 2147483647, 32767)",
              "INSERT INTO NUMS VALUES (3, 0, 0)", "INSERT INTO NUMS VALUES (4, NULL, NULL)",
              "INSERT INTO NUMS VALUES (5, -1, -1)", "INSERT INTO NUMS VALUES (6, 42, 7)",
              "INSERT INTO NUMS VALUES (7, 1000000, NULL)"});
  }
  // The same columns as text: a character column holding what the driver
  // renders for the integer.
  std::string as_text(const char* column) const {
    const std::string c = column;
    if (std::string(src().name()) == "sqlite") return "(" + c + " || '')";
    return "CONCAT(" + c + ", '')";
  }
  // options: what follows SELECT on the native cursor ("OPTIONS
  // (LOCK=READONLY) " for one that reads ahead).
  void compare_paths(const std::string& text_columns, const std::vector<kind>& kinds, const char* what,
                     const std::string& options = "");
};


hv::bytes variable_of(kind k) {
  switch (k) {
    case kind::integer:
      return hv::integer(-99, 0x5A);
    case kind::small_char:
      return hv::small_char("", 5, 0, '#');  // "-2147483648" is cut to 5
    case kind::large_char:
      return hv::large_char("", 300, 0, '#');
    case kind::numeric:
      return hv::numeric_layout(16, 2);  // room for -2147483648
    case kind::floating:
      return hv::float_var(1.5, 5, 2);
  }
  return {};
}

// Runs the rows of NUMS through a cursor on the columns as they are and a
// cursor on their text, each FETCH i storing into variables of kinds[i % n].
void NativeBind::compare_paths(const std::string& text_columns, const std::vector<kind>& kinds, const char* what,
                               const std::string& options) {
  ASSERT_EQ(run("SELECT " + options + "I, S FROM NUMS ORDER BY K USING NAT"), 0) << message();
  ASSERT_EQ(run("SELECT " + text_columns + " FROM NUMS ORDER BY K USING TXT"), 0) << message();
  for (int row = 0; row < 9; ++row) {
    const kind k = kinds[static_cast<size_t>(row) % kinds.size()];
    hv::bytes native_i = variable_of(k), native_s = variable_of(k);
    hv::bytes text_i = variable_of(k), text_s = variable_of(k);
    const int native_result = fetch("FETCH NEXT USING NAT", {&native_i, &native_s});
    const std::string native_message = message();
    const int text_result = fetch("FETCH NEXT USING TXT", {&text_i, &text_s});
    const std::string text_message = message();
    EXPECT_EQ(native_result, text_result) << what << ", row " << row + 1;
    EXPECT_EQ(native_message, text_message) << what << ", row " << row + 1;
    EXPECT_EQ(native_i, text_i) << what << ", row " << row + 1 << ", INTEGER";
    EXPECT_EQ(native_s, text_s) << what << ", row " << row + 1 << ", SMALLINT";
    if (row == 0) {
      EXPECT_EQ(native_result, 0) << what;
    }
    if (row >= 7) {
      EXPECT_EQ(native_result, 100) << what;
    }
  }
  run("CLOSE NAT");
  run("CLOSE TXT");
}

TEST_P(NativeBind, IntegerVariablesStoreWhatTheTextGives) {
  make_numbers();
  const std::string text = as_text("I") + ", " + as_text("S");
  compare_paths(text, {kind::integer}, "integer variables");
  // The extremes really arrive, not only agreement.
  ASSERT_EQ(run("SELECT I, S FROM NUMS ORDER BY K USING NAT"), 0) << message();
  hv::bytes i = hv::integer(5, 0x5A), s = hv::integer(5, 0x5A);
  ASSERT_EQ(fetch("FETCH NEXT USING NAT", {&i, &s}), 0) << message();
  EXPECT_EQ(i, hv::integer(INT_MIN, 0x5A));
  EXPECT_EQ(s, hv::integer(-32768, 0x5A));
  ASSERT_EQ(fetch("FETCH NEXT USING NAT", {&i, &s}), 0) << message();
  EXPECT_EQ(i, hv::integer(INT_MAX, 0x5A));
  EXPECT_EQ(s, hv::integer(32767, 0x5A));
}

// A column that one FETCH stores into an integer variable and the next into
// another kind is bound again between them: every kind after every other.
TEST_P(NativeBind, AnotherKindOfVariableBetweenFetchesGetsTheText) {
  make_numbers();
  const std::string text = as_text("I") + ", " + as_text("S");
  compare_paths(text, {kind::integer, kind::small_char, kind::integer, kind::large_char}, "integer, character");
  compare_paths(text, {kind::small_char, kind::integer, kind::numeric, kind::integer, kind::floating},
                "character first");
  compare_paths(text, {kind::numeric, kind::floating, kind::integer, kind::integer, kind::large_char},
                "numeric, float, integer twice");
}

// A cursor that reads ahead binds its columns once, as its first FETCH's
// variables ask, and keeps those binds for every block: every kind after
// every other still stores what the text gives.
TEST_P(NativeBind, ReadOnlyCursorsStoreWhatTheTextGives) {
  make_numbers();
  const std::string text = as_text("I") + ", " + as_text("S");
  const std::string read_only = "OPTIONS (LOCK=READONLY) ";
  compare_paths(text, {kind::integer}, "integer variables, read-only", read_only);
  compare_paths(text, {kind::integer, kind::small_char, kind::integer, kind::large_char}, "integer first, read-only",
                read_only);
  compare_paths(text, {kind::small_char, kind::integer, kind::numeric, kind::integer, kind::floating},
                "character first, read-only", read_only);
}

// An output list that stops before a column leaves that column bound as it
// was; a longer list later stores it as the text path would.
TEST_P(NativeBind, ColumnsPastTheListKeepTheirBinding) {
  make_numbers();
  ASSERT_EQ(run("SELECT I, S FROM NUMS ORDER BY K USING NAT"), 0) << message();
  ASSERT_EQ(run("SELECT " + as_text("I") + ", " + as_text("S") + " FROM NUMS ORDER BY K USING TXT"), 0) << message();
  for (int row = 0; row < 7; ++row) {
    hv::bytes ni = hv::integer(3), ns = hv::small_char("", 9, 0, '#');
    hv::bytes ti = hv::integer(3), ts = hv::small_char("", 9, 0, '#');
    hv::list native_list = row % 2 == 0 ? hv::list{&ni} : hv::list{&ni, &ns};
    hv::list text_list = row % 2 == 0 ? hv::list{&ti} : hv::list{&ti, &ts};
    EXPECT_EQ(fetch("FETCH NEXT USING NAT", native_list), fetch("FETCH NEXT USING TXT", text_list)) << row;
    EXPECT_EQ(ni, ti) << "row " << row + 1;
    EXPECT_EQ(ns, ts) << "row " << row + 1;
  }
}

INTEG_ON_EVERY_SOURCE(NativeBind);

}  // namespace
}  // namespace integ

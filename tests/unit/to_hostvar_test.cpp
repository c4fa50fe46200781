// text_to_hostvar: what a store writes into each kind, byte for byte, and
// what it leaves alone.
#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostvar/hostvar.h"
#include "tests/win32/hex_floats.h"
#include "tools/hostvar_build.h"

namespace {

// Stores text (its whole length, or `length` characters when given) and
// returns the variable.  Every store these helpers make reports nothing: a
// text cut to a character variable's capacity is no failure; only a numeric
// variable too narrow for its number is (NumericVariables).
hv::bytes store(hv::bytes v, const std::string& text) {
  EXPECT_FALSE(text_to_hostvar(text.c_str(), static_cast<uint32_t>(text.size()), v.data()));
  return v;
}
hv::bytes store_length(hv::bytes v, const char* text, uint32_t length) {
  EXPECT_FALSE(text_to_hostvar(text, length, v.data()));
  return v;
}

hv::bytes concat(hv::bytes a, const std::string& chars) {
  a.insert(a.end(), chars.begin(), chars.end());
  return a;
}

// Letters repeat every 26 positions, so characters copied from a wrong offset are likely to show.
// A shorter pattern is a prefix of a longer one, which lets pattern(300) stand for pattern(1000)
// cut to 300.
std::string pattern(size_t n, char base = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(base + i % 26);
  return s;
}

// Large character variable with explicit header fields and characters.
hv::bytes large(unsigned first, unsigned end, unsigned capacity, const std::string& chars) {
  // The header is seven bytes: the type byte, then first, end and capacity with 16 bits each. The
  // capacity is written as given and not checked against the number of characters that follow.
  hv::bytes v(7);
  v[0] = 0xF0;
  hv::put16(&v[1], first);
  hv::put16(&v[3], end);
  hv::put16(&v[5], capacity);
  return concat(v, chars);
}

struct char_case {
  const char* name;
  hv::bytes before;
  std::string text;
  uint32_t length;
  hv::bytes after;
};

// A store with a length above 0 sets first to 1 and end to the smaller of length and capacity:
// HELLO into capacity 3 gives 1, 3, 3 and "HEL". Characters past end keep their old bytes, and the
// capacity never changes. Length 0 sets first and end to 0 and touches no character. With capacity
// 0, first still becomes 1 while end is 0.
TEST(TextToHostvar, CharacterVariables) {
  const std::string ten = "ABCDEFGHIJ";
  const std::vector<char_case> cases = {
      {"small HELLO into capacity 10", concat({1, 10, 10}, ten), "HELLO", 5, concat({1, 5, 10}, "HELLOFGHIJ")},
      {"small HELLO cut to capacity 3", concat({2, 3, 3}, "XYZ"), "HELLO", 5, concat({1, 3, 3}, "HEL")},
      {"small exactly the capacity", concat({0, 0, 5}, "-----"), "HELLO", 5, concat({1, 5, 5}, "HELLO")},
      {"small trailing blanks kept", concat({0, 0, 6}, "------"), "AB  ", 4, concat({1, 4, 6}, "AB  --")},
      {"small bytes taken as they are", concat({0, 0, 3}, "---"), "\xE9\xFF\x80", 3, concat({1, 3, 3}, "\xE9\xFF\x80")},
      {"small length 0 clears first and end only", concat({3, 7, 10}, ten), "ignored", 0, concat({0, 0, 10}, ten)},
      {"small capacity 0", {4, 9, 0}, "HELLO", 5, {1, 0, 0}},
      {"small capacity 255", concat({0, 0, 255}, std::string(255, '-')), pattern(300), 300,
       concat({1, 255, 255}, pattern(255))},
      {"large 1000 into capacity 300", large(0xABCD, 0xEF12, 300, std::string(300, '-')), pattern(1000), 1000,
       large(1, 300, 300, pattern(300))},
      {"large 300 into capacity 600", large(0, 0, 600, std::string(600, '-')), pattern(300), 300,
       large(1, 300, 600, pattern(300) + std::string(300, '-'))},
      {"large length 0 clears both bytes of first and end", large(0x0102, 0x0304, 4, "WXYZ"), "x", 0,
       large(0, 0, 4, "WXYZ")},
      {"large capacity 0", large(0x0505, 0x0505, 0, ""), "HELLO", 5, large(1, 0, 0, "")},
      {"large 65535 characters", large(0, 0, 65535, std::string(65535, '-')), pattern(65535), 65535,
       large(1, 65535, 65535, pattern(65535))},
  };
  for (const char_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps a wrong table row from making the store read past the end of its text.
    ASSERT_EQ(c.text.size() >= c.length, true);
    EXPECT_EQ(store_length(c.before, c.text.c_str(), c.length), c.after);
  }
}

struct numeric_case {
  // These characters are input as well: the position of their first point decides how many integer
  // and fraction positions the result has.
  std::string before;  // the variable's characters; the width is their count
  std::string text;
  std::string after;
};

TEST(TextToHostvar, NumericVariables) {
  const std::vector<numeric_case> cases = {
      // The documented table.
      {"   .00", "12.5", " 12.50"},
      {"   .00", "-7", " -7.00"},
      {"  .00", "345.678", "*****"},   // three digits in two positions: no number
      {"   .00", "1.2345", "  1.23"},  // cut, not rounded
      {"   .00", "-.5", "  -.50"},
      {"   .00", ".5", "   .50"},
      {"   .00", "5.", "   .00"},
      {"   .00", " 1 ", "   .00"},
      {"1234", "12.9", "  12"},
      {"123456", "  42", "    42"},
      {"123456", "5.", "     0"},
      {"12", "-123", "**"},  // neither the sign nor the high-order digit fits
      {".00", "1.5", "***"},
      // An integer part longer than its positions loses leading blanks and
      // zeros first, and the sign of a zero; only then is it too long.
      {"12", "0012", "12"},
      {"12", "  12", "12"},
      {"123", "-0012", "-12"},
      {"12", "-0012", "**"},
      {"  .00", "-0.5", "-0.50"},    // fits as written
      {"  .00", "  -0.5", " -.50"},  // the sign is kept, the 0 before the point goes
      {" .00", "-00.5", "-.50"},
      {".00", "-0.5", "***"},    // no position for the sign
      {".00", "0.5", ".50"},     // the 0 goes: nothing is lost
      {".00", "-0.001", ".00"},  // the number stored is zero: no sign
      {".00", "-0", ".00"},
      {"1", "-0", "0"},    // a zero without fraction positions keeps its 0
      {"1", "-0.7", "0"},  // cut to the integer part, zero
      {"1", "-1.7", "*"},
      {"  ", "-12", "**"},
      {"   ", "-12", "-12"},
      // The point is found in the current characters, whatever else they hold.
      {"99.999", "1.5", " 1.500"},
      {"x.yz..", "7", "7.0000"},
      {"123.", "12.9", " 12."},  // a point and no fraction positions
      {"1234", ".5", "   0"},    // no integer part to write
      {"123456", "007", "   007"},
      {"123", "  42", " 42"},  // leading blanks count in the integer part
      {"  .00", "-1234.5", "*****"},
      // Not valid: the zero form stays.
      {"  .00", "+5", "  .00"},
      {"  .00", "1e5", "  .00"},
      {"123456", "1,000", "     0"},
      {"  .00", "\t5", "  .00"},
      {"  .00", "5 ", "  .00"},
      {"  .00", "-", "  .00"},
      {"  .00", ".", "  .00"},
      {"  .00", "   ", "  .00"},
      {"  .00", "1.2.3", "  .00"},
      {"  .00", "- 5", "  .00"},
      {"  .00", "--5", "  .00"},
      {"  .00", "5-", "  .00"},
      {"  .00", "0x1", "  .00"},
      // Widest variable.
      {std::string(20, ' ') + "." + std::string(10, '0'), "-1234567890123456789.0123456789",
       "-1234567890123456789.0123456789"},
  };
  for (const numeric_case& c : cases) {
    SCOPED_TRACE("before \"" + c.before + "\" text \"" + c.text + "\"");
    // Bytes after the variable must stay as they are.
    hv::bytes v = concat(hv::numeric(c.before), "~~~~~~~~");
    // The store says so exactly when it filled the variable with '*'.
    EXPECT_EQ(text_to_hostvar(c.text.c_str(), uint32_t(c.text.size()), v.data()),
              c.after.find_first_not_of('*') == std::string::npos);
    EXPECT_EQ(v[0], 0x80 + c.before.size()) << "type byte";
    EXPECT_EQ(hv::read_numeric(v.data()), c.after);
    EXPECT_EQ(std::string(v.end() - 8, v.end()), "~~~~~~~~");
  }
}

// The zero form still depends on the old characters: "-12.34" has its point after three positions
// and gives "   .00", while "123456" has none and gives a single 0 at the right. The null text
// shows that nothing is read at length 0.
TEST(TextToHostvar, NumericLengthZeroGivesZeroFormWithoutReadingText) {
  hv::bytes v = store_length(hv::numeric("-12.34"), "99.99", 0);
  EXPECT_EQ(hv::read_numeric(v.data()), "   .00");
  v = store_length(hv::numeric("123456"), nullptr, 0);
  EXPECT_EQ(hv::read_numeric(v.data()), "     0");
}

// A type byte of 0x80 means width 0, so there is not even room for the zero form.
TEST(TextToHostvar, NumericWidthZeroWritesNothing) {
  const hv::bytes before = {0x80, 'X', 'Y'};  // the bytes after the type byte are not the variable's
  EXPECT_EQ(store(before, "12"), before);
  EXPECT_EQ(store_length(before, "", 0), before);
}

struct integer_case {
  std::string text;
  int32_t value;
};

// Reading skips leading white space, takes one optional sign and stops at the first character that
// is no digit. Out-of-range values clamp instead of wrapping: 4294967296 is 2^32, whose low 32
// bits are 0, yet 2147483647 must be stored.
TEST(TextToHostvar, IntegerVariablesReadLikeAtol) {
  const std::vector<integer_case> cases = {
      {"123", 123},
      {"  -45xyz", -45},
      {"+7", 7},
      {"\t\n\v\f\r 12", 12},
      {"0", 0},
      {"-0", 0},
      {"0042", 42},
      {"12.9", 12},
      {"1e3", 1},
      {"abc", 0},
      {"- 5", 0},
      {"+-3", 0},
      {"0x1A", 0},
      {"", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      // Beyond 32 bits the value clamps to the range.
      {"2147483648", 2147483647},
      {"-2147483649", -2147483647 - 1},
      {"99999999999999999999999", 2147483647},
      {"-99999999999999999999999", -2147483647 - 1},
      {"4294967296", 2147483647},
  };
  for (const integer_case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // The old value -1 is the result of no row, so a store that wrote nothing cannot pass.
    hv::bytes v = store(hv::integer(-1, 0xAB), c.text);
    EXPECT_EQ(v[0], 0xFC);
    EXPECT_EQ(v[1], 0xAB) << "reserved byte";
    // An empty text here still has length 0: no value, so 0.
    EXPECT_EQ(hv::read_integer(v.data()), c.value);
  }
  hv::bytes v = store_length(hv::integer(77, 0x5C), "99", 0);
  EXPECT_EQ(v, hv::integer(0, 0x5C)) << "length 0 stores 0";
}

// Comparing bits tells -0.0 from 0.0, which == on doubles would call equal.
uint64_t bits_of(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// A NaN is checked by kind and sign only, so its remaining bits may differ; other values must
// match in each bit.
void expect_same_double(double got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got));
    EXPECT_EQ(std::signbit(got), std::signbit(want));
  } else {
    EXPECT_EQ(bits_of(got), bits_of(want)) << got << " vs " << want;
  }
}

// Texts whose value must be what the C library's atof gives in the "C"
// locale, bit for bit (signs of zero and of NaN included).
const char* const atof_texts[] = {
    "3.25",
    "-1.5",
    "  \t+2",
    ".5",
    "+.5",
    "1e3",
    "  -1.5e3",
    "1.5E-2",
    "1.5xyz",
    "1,5",
    "abc",
    "",
    "-",
    "+",
    "-abc",
    "+-1",
    "--1",
    "- 1",
    "-.",
    ".",
    "-.e1",
    "1e",
    "1e+",
    "1e-",
    "0",
    "-0",
    "  -0",
    "-0.0",
    "0.1",
    "0.30000000000000004",
    "123456789012345678901234567890",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "1e400",
    "-1e400",
    "1e-400",
    "-1e-400",
    "0e99999",
    "4.9e-324",
    "2.4703282292062328e-324",
    "2.4703282292062327e-324",
    "2.2250738585072011e-308",
    "1e-320",
    "0.00000000000000000000000001e330",
    "inf",
    "-INF",
    "infinity",
    "infx",
    "nan",
    "-nan",
    "NaN",
    "0x10",
    "-0x1.8p1",
    "0X1P-1074",
    "0x.8",
    "0x1p",
    "0x",
    "-0x",
    "0xg",
    "0x-1",
    "-0x-1",
    "+0x10",
    "0x1p99999",
    "0x0.0p99999",
};

TEST(TextToHostvar, FloatVariablesReadLikeAtof) {
  // The expected values come from strtod, which follows the process's locale, so the decimal point
  // must be a dot before the loop starts.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  for (const char* text : atof_texts) {
    SCOPED_TRACE(std::string("text \"") + text + "\"");
    // No text in the list gives -99, so a variable left unwritten is noticed.
    hv::bytes v = hv::float_var(-99.0, 9, 3);
    const hv::bytes before = v;
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    text_to_hostvar(text, length, v.data());
    EXPECT_EQ(v[0], before[0]) << "type byte";
    EXPECT_EQ(v[1], before[1]) << "form byte";
    expect_same_double(hv::read_float(v.data()), length == 0 ? 0.0 : std::strtod(text, nullptr));
  }
}

// The table the DLL's host under Wine is held to: the Linux library stores
// these bits, which are atof's.
TEST(TextToHostvar, HexadecimalFloatsGiveTheTablesBits) {
  for (const hex_floats::hex_case& c : hex_floats::cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    hv::bytes v = hv::float_var(-99.0, 9, 3);
    text_to_hostvar(c.text, static_cast<uint32_t>(std::strlen(c.text)), v.data());
    // The double starts at offset 2, behind the type byte and the form byte.
    EXPECT_EQ(hv::get64(&v[2]), c.bits);
    const double atof_value = std::strtod(c.text, nullptr);
    uint64_t atof_bits;
    std::memcpy(&atof_bits, &atof_value, sizeof atof_bits);
    // Checks the table itself against the C library, so a failure tells whether the row or the
    // store is off.
    EXPECT_EQ(atof_bits, c.bits) << "the table is not atof's";
  }
}

// Compares whole variables, so the form in the first two bytes has to survive the store along with
// the value being right.
TEST(TextToHostvar, FloatValuesAndForm) {
  hv::bytes v = store(hv::float_var(1.0, 31, 31), "3.25");
  EXPECT_EQ(v, hv::float_var(3.25, 31, 31));
  v = store_length(hv::float_var(-7.5, 2, 5), "3.25", 0);
  EXPECT_EQ(v, hv::float_var(0.0, 2, 5)) << "length 0 stores +0.0";
  EXPECT_EQ(store(hv::float_var(0, 4, 0), "-0.001"), hv::float_var(-0.001, 4, 0));
}

// Both a text that would be a valid number and length 0, which clears other kinds, must leave
// these bytes as they were.
TEST(TextToHostvar, LiteralsAndUnknownKindsAreLeftAlone) {
  const std::vector<hv::bytes> variables = {
      hv::literal("ABC", 0xE0), hv::literal("ABC", 0xE1),      {0xFD, 1, 2, 3, 4, 5, 6, 7, 8, 9},
      {0xA0, 1, 2, 3, 4, 5},    {0xF1, 1, 0, 1, 0, 5, 0, 'x'}, {0xFF, 0, 0, 0},
  };
  for (const hv::bytes& before : variables) {
    SCOPED_TRACE(static_cast<int>(before[0]));
    EXPECT_EQ(store(before, "12.5"), before);
    EXPECT_EQ(store_length(before, "", 0), before);
  }
}

// A locale whose decimal point is ',': an installed one, or one built with
// localedef into a private directory.  Returns the directory to remove, or
// "" when none was built; `ok` tells whether the locale is in force.
std::string enter_comma_locale(bool& ok) {
  // Changes LC_NUMERIC, and perhaps LOCPATH, for the whole process and restores neither; the
  // caller has to do that on success and on failure.
  ok = false;
  // Asks for the decimal point in force instead of relying on the locale's name.
  auto comma = [] { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; };
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr && comma()) {
      ok = true;
      return "";
    }
  // A writable array, because mkdtemp replaces the X's in place with the name it chose.
  char dir[] = "/tmp/zoltsql-locale-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "";
  std::string command = std::string("localedef -c -i de_DE -f ISO-8859-1 ") + dir + "/de_DE >/dev/null 2>&1";
  // Only a command that could not be started ends here. If localedef itself fails, setlocale below
  // finds no locale and ok stays false. The directory is returned either way so that the caller
  // can remove it.
  if (std::system(command.c_str()) == -1) return dir;
  // Must come before setlocale, which looks in this directory for the locale just built.
  setenv("LOCPATH", dir, 1);
  ok = std::setlocale(LC_NUMERIC, "de_DE") != nullptr && comma();
  return dir;
}

TEST(TextToHostvar, DecimalPointIsAlwaysADot) {
  bool ok = false;
  std::string dir = enter_comma_locale(ok);
  if (ok) {
    // Proves that the locale really affects strtod; otherwise the checks below would pass without
    // showing anything.
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5) << "the C library reads the comma now";
    EXPECT_EQ(hv::read_float(store(hv::float_var(0, 3, 2), "1.5").data()), 1.5);
    // The comma ends the number even in this locale, so only the 1 is read.
    EXPECT_EQ(hv::read_float(store(hv::float_var(0, 3, 2), "1,5").data()), 1.0);
    EXPECT_EQ(hv::read_float(store(hv::float_var(0, 3, 2), "-2.25e1").data()), -22.5);
    // The other direction is checked too: the text made from a float must have a dot.
    hv::bytes v = hv::float_var(1.5, 3, 2);
    char text[8];
    ASSERT_EQ(hostvar_to_text(v.data(), text, 7), 0);
    EXPECT_STREQ(text, "  1.50");
  }
  // The cleanup runs whether or not a locale was found, so later tests in this process get the "C"
  // decimal point back.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  if (!dir.empty()) std::filesystem::remove_all(dir);
  // Comes last because GTEST_SKIP returns from the test, which would leave the locale, LOCPATH and
  // the directory behind.
  if (!ok) GTEST_SKIP() << "no locale with a decimal comma could be had (localedef and the locales package)";
}

}  // namespace

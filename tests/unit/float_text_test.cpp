// The display text of float variables: 17-digit rounding, then rounding to
// the fraction width, the integer field, the sign, and values that are not
// finite.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hostvar/hostvar.h"
#include "tools/hostvar_build.h"

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string zeros(size_t n) { return std::string(n, '0'); }

// The text of a float variable with form L/R read at the largest limit a
// float needs; the text is at least the width L and R give, and nothing may
// follow the terminator.
std::string float_text_of(double x, unsigned L, unsigned R) {
  hv::bytes v = hv::float_var(x, L, R);
  char buffer[400];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(hostvar_to_text(v.data(), buffer, 342), 0);
  std::string text(buffer);
  EXPECT_GE(text.size(), R > 0 ? L + R + 1 : L);
  for (size_t i = text.size() + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
  return text;
}

struct float_case {
  unsigned L, R;
  double x;
  std::string text;
};

TEST(FloatText, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<float_case> cases = {
      // The documented table.
      {3, 2, 1.115, "  1.12"},  // 17 digits make 1.1150000000000000 of the double below 1.115
      {3, 2, 0.125, "   .13"},  // an exact half rounds up
      {3, 2, -1.5, " -1.50"},
      {3, 2, -123.4, "-123.40"},  // no blank left for the sign: the field grows
      {2, 2, 345.678, "345.68"},  // three digits in two positions: the field grows
      {3, 2, 0, "   .00"},
      {3, 0, 0, "  0"},  // without a fraction a zero shows its digit
      {3, 2, 0.05, "   .05"},
      {3, 2, -0.05, "  -.05"},
      {3, 2, -0.001, "  -.00"},  // negative that rounds to zero keeps its sign
      {0, 2, -0.5, "-.50"},
      {2, 0, 7.5, " 8"},
      {3, 0, -0.4, " -0"},
      // Zero and negative zero never show a sign; a form of no positions still
      // shows the number.
      {3, 2, -0.0, "   .00"},
      {3, 0, -0.0, "  0"},
      {0, 0, -7.0, "-7"},
      {0, 0, 7.0, "7"},
      {0, 0, 0.0, "0"},
      {0, 0, 0.4, "0"},
      {0, 1, 0.25, ".3"},
      {1, 0, 0.5, "1"},  // the first dropped digit is the first digit
      {2, 0, -0.5, "-1"},
      {1, 1, 0.05, " .1"},
      {1, 1, 0.005, " .0"},
      // Rounding: exact decimal value first, 17 digits, then the fraction width.
      {3, 2, 2.675, "  2.67"},  // the double is 2.67499999999999982..., 17 digits keep it below
      {1, 1, 0.15, " .1"},
      {1, 1, 0.45, " .5"},
      {1, 17, 0.9999999999999999, " .99999999999999989"},
      {1, 20, 0.9999999999999999, " .99999999999999989000"},  // nothing after the 17th digit
      {1, 16, 0.9999999999999999, " .9999999999999999"},
      {1, 2, 0.99999999999999999, "1.00"},                    // parses to 1.0
      {19, 0, 1152921504606846976.0, "1152921504606847000"},  // 2^60: ...469|76 rounds to ...470
      {23, 0, 1e23, "99999999999999992000000"},               // 99999999999999991611392
      {1, 31, 1e-14, " .0000000000000100000000000000000"},    // 17 nines and an 8: carry to 10^-14
      // Carry of the fraction rounding into a new integer digit.
      {2, 2, 9.999, "10.00"},
      {2, 2, 99.999, "100.00"},  // the carried digit widens the field
      {3, 2, 99.999, "100.00"},
      {3, 2, -99.999, "-100.00"},
      {4, 2, -99.999, "-100.00"},
      // Huge and tiny values.
      {31, 0, DBL_MAX, "17976931348623157" + zeros(292)},  // all 309 digits
      {31, 2, -DBL_MAX, "-17976931348623157" + zeros(292) + ".00"},
      {5, 2, 1e300, "10000000000000001" + zeros(284) + ".00"},  // 1.00000000000000005...e300
      // Forms too narrow for the number: every digit and the sign are kept.
      {1, 3, -3.14159, "-3.142"},
      {3, 0, 12345.678, "12346"},
      {3, 0, -999.5, "-1000"},
      {4, 0, -999.5, "-1000"},
      {5, 0, -999.5, "-1000"},
      {6, 0, -999.5, " -1000"},
      {1, 1, -0.05, "-.1"},
      {3, 0, 0.4, "  0"},
      {1, 0, -0.4, "-0"},
      {3, 31, 5e-324, blanks(3) + "." + zeros(31)},
      {1, 31, -5e-324, "-." + zeros(31)},
      {3, 2, -5e-324, "  -.00"},
      {1, 31, 2.2250738585072009e-308, " ." + zeros(31)},  // largest subnormal
      {1, 31, 1e-31, " ." + zeros(30) + "1"},
      {1, 31, 5e-32, " ." + zeros(30) + "1"},
      {1, 31, 4e-32, " ." + zeros(31)},
      // Extremes of the form.
      {31, 31, -1234.5, blanks(26) + "-1234.5" + zeros(30)},
      {31, 31, 0.1, blanks(31) + ".10000000000000001" + zeros(14)},  // not ...0555111512
      {31, 0, 1234567890123456789012345678901.0, "1234567890123456800000000000000"},
      {31, 0, -123.0, blanks(27) + "-123"},
      // Not finite: the word right-justified, or stars when it does not fit.
      {5, 2, nan, blanks(5) + "NaN"},
      {5, 2, inf, blanks(5) + "Inf"},
      {5, 2, -inf, blanks(4) + "-Inf"},
      {5, 2, -nan, blanks(5) + "NaN"},
      {3, 0, nan, "NaN"},
      {3, 0, inf, "Inf"},
      {3, 0, -inf, "***"},
      {2, 0, nan, "**"},
      {0, 0, inf, ""},
      {0, 1, -inf, "**"},
      {31, 31, -inf, blanks(59) + "-Inf"},
  };
  for (const float_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L=" << c.L << " R=" << c.R << " x=" << c.x);
    EXPECT_EQ(float_text_of(c.x, c.L, c.R), c.text);
  }
}

// The form is spread over the type byte and the form byte; every L and R
// must come out with its own width, the integer field widened to the two
// positions that -2 and -3 need when L is narrower.
TEST(FloatText, EveryFormHasItsWidth) {
  for (unsigned L = 0; L <= 31; ++L)
    for (unsigned R = 0; R <= 31; ++R) {
      SCOPED_TRACE(testing::Message() << "L=" << L << " R=" << R);
      std::string text = float_text_of(-2.5, L, R);
      const unsigned field = L > 2 ? L : 2;
      // Without a fraction 2.5 rounds to 3.
      const std::string digit = R > 0 ? "2" : "3";
      EXPECT_EQ(text.size(), R > 0 ? field + R + 1 : field);
      EXPECT_EQ(text.substr(0, field), blanks(field - 2) + "-" + digit);
      if (R > 0) {
        ASSERT_EQ(text[field], '.');
        EXPECT_EQ(text.substr(field + 1), "5" + zeros(R - 1));
      }
    }
}

}  // namespace

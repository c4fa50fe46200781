// Inputs the fuzzers found that once went wrong, each row naming what it
// caught.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hostvar/hostvar.h"
#include "tools/hostvar_build.h"

namespace {

// A float store gives what atof gives, sign of a zero included.
TEST(FuzzRegression, FloatStoreReadsOneSignOnly) {
  struct row {
    const char* text;
    double value;
    const char* caught;
  } rows[] = {
      {"-#x1.8p3", 0.0, "a sign before no number made -0"},
      {"--5", 0.0, "a second sign was read as the number's own"},
      {"+-5", 0.0, "a second sign after a plus"},
      {"-0x-0p3", -0.0, "a signed hex mantissa after 0x"},
      {"0x-1", 0.0, "a signed hex mantissa after 0x"},
      {"-0x", -0.0, "a bare 0x is the number 0"},
      {"-5", -5.0, "control: one sign"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caught);
    hv::bytes v = hv::float_var(123.0, 3, 2);
    text_to_hostvar(r.text, uint32_t(std::strlen(r.text)), v.data());
    double got = hv::read_float(v.data());
    EXPECT_EQ(got, r.value) << r.text;
    EXPECT_EQ(std::signbit(got), std::signbit(r.value)) << r.text;
  }
}

}  // namespace

// The float store: text into a float variable's value, as atof reads it in
// the C locale.
//
// Three ways to the double, tried in this order:
//   1. the exact decimal: a plain decimal (no exponent) of at most 19
//      digits whose digits, read as an integer, are at most 2^53, with at
//      most 19 after the point.  Both that integer and the power of ten are
//      exact doubles, so one division gives the correctly rounded value.
//      This is what nearly every column text is, and it is the store's
//      quick path, a leaf that calls nothing;
//   2. hexadecimal numbers, from the C library's strtod_l in its C locale
//      where there is one (glibc), else from from_chars;
//   3. everything else from from_chars, with the overflow test where it
//      reports a result out of range.
// Its reference is the C library's atof (strtod in the C locale), bit for
// bit: tests/unit/differential_test.cpp, FloatStoreIsAtofBitForBit.  The
// hexadecimal case is checked on Windows too: tests/win32/hex_floats.h holds
// texts and their bits, which the Linux library's unit test and the DLL's
// host under Wine both compare with.
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#ifdef __GLIBC__
#include <locale.h>
#include <stdlib.h>
#endif

#include "hostvar/fields.h"
#include "hostvar/float_parse.h"
#include "text/text.h"

namespace hostvar {
namespace {

// For a number too large or too small for a double: true when it is too
// large.  p..end is the text after the sign; hex numbers have a binary
// exponent after 'p', decimal ones a decimal exponent after 'e'.
bool overflows(const char* p, const char* end, bool hex) {
  long point = -1, first_nonzero = -1, pos = 0;
  const char* q = p;
  for (; q < end; ++q) {
    char ch = *q;
    bool digit = hex ? (is_digit(ch) || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f')) : is_digit(ch);
    if (ch == '.' && point < 0) {
      point = pos;
      continue;
    }
    if (!digit) break;
    if (first_nonzero < 0 && ch != '0') first_nonzero = pos;
    ++pos;
  }
  if (point < 0) point = pos;
  long exponent = 0;
  if (q < end && ((*q | 0x20) == (hex ? 'p' : 'e'))) {
    ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    for (; q < end && is_digit(*q); ++q)
      if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
    if (negative) exponent = -exponent;
  }
  long magnitude = point - (first_nonzero < 0 ? point : first_nonzero);
  return (hex ? magnitude * 4 : magnitude) + exponent > 0;
}

// Ways 2 and 3: t is the whole text, p the text after the blanks and the
// sign.  Apart, so that the quick path calls nothing and saves no registers.
[[gnu::noinline]] double parse_float_general([[maybe_unused]] const char* t, const char* p, const char* end,
                                             bool negative, bool hex) {
  double value = 0;
#ifdef __GLIBC__
  // Hexadecimal numbers straight from the C library in its C locale, which
  // rounds those that fall below the normal range as atof does (from_chars
  // can differ in the last bit there).  The "C" locale object is the
  // library's static one: nothing is allocated.
  if (hex) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c_locale != locale_t(0)) return strtod_l(t, nullptr, c_locale);
  }
#endif
  const char* start = hex ? p + 2 : p;
  // from_chars would take a second sign ("--5", "0x-1"), which atof never does.
  std::from_chars_result result{start, std::errc::invalid_argument};
  if (start == end || *start != '-')
    result = std::from_chars(start, end, value, hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range)
    value = overflows(start, end, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  else if (result.ec != std::errc()) {
    // No number at all: +0, the sign was never part of a number.  A "0x"
    // with no hex digits is the number 0 before the x, and keeps its sign.
    if (!hex) return 0.0;
    value = 0;
  }
  return negative ? -value : value;
}

inline void write_double(unsigned char* v, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  write64(v + value_at, bits);
}

// The store past its quick path, apart so that the quick path is a leaf.
[[gnu::noinline]] void store_float_general(const char* t, const char* p, const char* end, bool negative, bool hex,
                                           unsigned char* v) {
  write_double(v, parse_float_general(t, p, end, negative, hex));
}

#if FLT_EVAL_METHOD == 0
// The exact powers of ten a double holds: 10^0 to 10^22.
constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Up to this many digits in all are below 2^64 whatever they are: no
// overflow check per digit, one test of the whole against 2^53 after them.
constexpr int exact_digits_max = 19;
static_assert(exact_digits_max < int(std::size(powers_of_ten)));
constexpr uint64_t exact_limit = uint64_t(1) << 53;
#endif

}  // namespace

// Accepts what strtod accepts: white space, a sign, decimal or hexadecimal
// numbers with exponents, INF, INFINITY and NAN; a '.' is the decimal point
// whatever locale the host has set.  The empty text is 0.
bool store_float(const char* t, uint32_t n, unsigned char* v) {
  if (n == 0) {
    write_double(v, 0.0);
    return false;
  }
  const char* p = t;
  const char* end = t + n;
  bool negative = false;
  bool hex = false;
  // A text that starts with a digit other than 0, as most do, has no blanks
  // or sign to pass and is no hexadecimal number.
  if (static_cast<unsigned char>(*p) - unsigned('1') > 8) {
    while (p < end && is_space(*p)) ++p;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    hex = end - p > 2 && p[0] == '0' && (p[1] | 0x20) == 'x';
  }
#if FLT_EVAL_METHOD == 0
  // Way 1, the exact decimal.  Only where doubles are computed in double
  // precision: extended precision would round twice.
  if (!hex && p < end && is_digit(*p)) {
    const char* q = p;
    uint64_t mantissa = 0;
    int fraction_digits = 0;
    const char* digits_end = end - q > exact_digits_max ? q + exact_digits_max : end;
    for (; q < digits_end; ++q) {
      const unsigned digit = static_cast<unsigned char>(*q) - unsigned('0');
      if (digit > 9) break;
      mantissa = mantissa * 10 + digit;
    }
    if (q < end && *q == '.') {
      const char* fraction = ++q;
      // What is left of the digits, after the point.
      const ptrdiff_t left = exact_digits_max - (fraction - 1 - p);
      const char* fraction_end = end - q > left ? q + left : end;
      for (; q < fraction_end; ++q) {
        const unsigned digit = static_cast<unsigned char>(*q) - unsigned('0');
        if (digit > 9) break;
        mantissa = mantissa * 10 + digit;
      }
      fraction_digits = static_cast<int>(q - fraction);
    }
    // A digit left over or an exponent after the number: the general way.
    if ((q == end || (!is_digit(*q) && (*q | 0x20) != 'e')) && mantissa <= exact_limit) {
      const double value = static_cast<double>(mantissa) / powers_of_ten[fraction_digits];
      write_double(v, negative ? -value : value);
      return false;
    }
  }
#endif
  store_float_general(t, p, end, negative, hex, v);
  return false;
}

}  // namespace hostvar

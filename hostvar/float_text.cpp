// Display text of a float variable.
//
// The digits come from the exact decimal expansion of the double, not from the
// C library's printf, which rounds the binary value half-to-even and would give
// other digits for values such as 1.115 or 0.125.  The value is first rounded
// to 17 significant digits (up when the 18th is 5 or more), and that decimal is
// then rounded to the fraction width (up when the first dropped digit is 5 or
// more).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "hostvar/fields.h"

namespace hostvar {
namespace {

constexpr int significant_digits = 17;
// m * 5^1074 for the smallest subnormal needs about 2550 bits.
constexpr int big_words = 84;
// Decimal digits of that product, and of the largest double (309 digits).
constexpr int max_digits = 800;

struct big_uint {
  uint32_t word[big_words];  // little-endian words
  int used;                  // words in use; 0 means zero
};

void big_mul_small(big_uint& b, uint32_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < b.used; ++i) {
    uint64_t t = uint64_t(b.word[i]) * factor + carry;
    b.word[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) b.word[b.used++] = static_cast<uint32_t>(carry);
}

void big_shift_left(big_uint& b, int bits) {
  int words = bits / 32, rest = bits % 32;
  if (rest != 0) {
    uint32_t carry = 0;
    for (int i = 0; i < b.used; ++i) {
      uint32_t w = b.word[i];
      b.word[i] = (w << rest) | carry;
      carry = w >> (32 - rest);
    }
    if (carry != 0) b.word[b.used++] = carry;
  }
  if (words != 0) {
    for (int i = b.used - 1; i >= 0; --i) b.word[i + words] = b.word[i];
    for (int i = 0; i < words; ++i) b.word[i] = 0;
    b.used += words;
  }
}

// Divides in place by d, returns the remainder.
uint32_t big_div_small(big_uint& b, uint32_t d) {
  uint64_t rem = 0;
  for (int i = b.used - 1; i >= 0; --i) {
    uint64_t cur = (rem << 32) | b.word[i];
    b.word[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  while (b.used > 0 && b.word[b.used - 1] == 0) --b.used;
  return static_cast<uint32_t>(rem);
}

// Decimal digits of b (destroyed), most significant first, without leading
// zeros.  Returns the count.
int big_to_decimal(big_uint& b, char* out) {
  char reversed[max_digits + 9];
  int n = 0;
  while (b.used > 0) {
    uint32_t chunk = big_div_small(b, 1000000000u);
    for (int k = 0; k < 9; ++k) {
      reversed[n++] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  while (n > 0 && reversed[n - 1] == '0') --n;
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

// Exact decimal digits of the finite, positive double a: a = 0.digits * 10^point.
int exact_digits(double a, char* digits, int& point) {
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  int exponent;
  if (biased == 0) {
    exponent = -1074;
  } else {
    mantissa |= uint64_t(1) << 52;
    exponent = biased - 1075;
  }
  big_uint b;
  b.word[0] = static_cast<uint32_t>(mantissa);
  b.word[1] = static_cast<uint32_t>(mantissa >> 32);
  b.used = b.word[1] != 0 ? 2 : 1;
  if (exponent >= 0) {
    big_shift_left(b, exponent);
  } else {
    // m * 2^-k = m * 5^k / 10^k
    int k = -exponent;
    while (k >= 13) {
      big_mul_small(b, 1220703125u);  // 5^13
      k -= 13;
    }
    uint32_t rest = 1;
    while (k-- > 0) rest *= 5;
    big_mul_small(b, rest);
  }
  int n = big_to_decimal(b, digits);
  point = exponent >= 0 ? n : n + exponent;
  return n;
}

// Adds one unit to the last of n decimal digits; returns the new count (n + 1
// when the carry runs out at the front).
int increment(char* digits, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return n;
    }
    digits[i] = '0';
  }
  std::memmove(digits + 1, digits, static_cast<size_t>(n));
  digits[0] = '1';
  return n + 1;
}

void non_finite_text(double x, int width, char* dest) {
  const char* word = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
  int n = static_cast<int>(std::strlen(word));
  if (n <= width) {
    std::memset(dest, ' ', static_cast<size_t>(width - n));
    std::memcpy(dest + width - n, word, static_cast<size_t>(n));
  } else {
    std::memset(dest, '*', static_cast<size_t>(width));
  }
  dest[width] = '\0';
}


// The leading exact decimal digits of the finite, positive double a
// (a = 0.digits * 10^point, trailing zeros allowed), at least 18 of them or
// all there are, from 64-bit arithmetic alone: for a = m * 2^e with
// -59 <= e <= 11 the integer part fits 64 bits and each fraction digit is
// one multiplication by ten of a remainder below 2^59.  Returns the count,
// or -1 when a lies outside that range.
int short_digits(double a, char* digits, int& point) {
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return -1;
  const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int exponent = biased - 1075;
  if (exponent < -59 || exponent > 11) return -1;
  uint64_t whole, fraction = 0;
  int k = 0;
  if (exponent >= 0) {
    whole = mantissa << exponent;
  } else {
    k = -exponent;
    whole = mantissa >> k;
    fraction = mantissa & ((uint64_t(1) << k) - 1);
  }
  int n = 0;
  if (whole != 0) {
    char reversed[20];
    int w = 0;
    for (; whole != 0; whole /= 10) reversed[w++] = static_cast<char>('0' + whole % 10);
    while (w > 0) digits[n++] = reversed[--w];
    point = n;
  } else {
    point = 0;
  }
  const uint64_t mask = k > 0 ? (uint64_t(1) << k) - 1 : 0;
  while (fraction != 0 && n < significant_digits + 1) {
    fraction *= 10;
    const char digit = static_cast<char>('0' + (fraction >> k));
    fraction &= mask;
    if (n == 0 && digit == '0') {
      --point;  // a leading zero of the fraction is no significant digit
      continue;
    }
    digits[n++] = digit;
  }
  return n;
}

int float_text_from(double x, int integer_width, int fraction_width, char* dest, bool general) {
  const int L = integer_width, R = fraction_width;
  const int width = R > 0 ? L + R + 1 : L;
  if (!std::isfinite(x)) {
    non_finite_text(x, width, dest);
    return width;
  }

  // V as a count of units of 10^-R, in decimal digits without leading zeros
  // (an empty count is zero).
  char units[max_digits + 64];
  int unit_count = 0;
  double a = std::fabs(x);
  if (a != 0) {
    char digits[max_digits + 16];
    int point;
    int n = general ? -1 : short_digits(a, digits, point);
    if (n < 0) n = exact_digits(a, digits, point);
    if (n > significant_digits) {
      bool up = digits[significant_digits] >= '5';
      n = significant_digits;
      if (up && increment(digits, n) > n) ++point;  // all nines: 10^point
    }
    // Digits kept: those with a place value of 10^-R or more.
    int kept = point + R;
    if (kept >= n) {
      std::memcpy(units, digits, static_cast<size_t>(n));
      std::memset(units + n, '0', static_cast<size_t>(kept - n));
      unit_count = kept;
    } else if (kept >= 0) {
      std::memcpy(units, digits, static_cast<size_t>(kept));
      unit_count = kept;
      if (digits[kept] >= '5') unit_count = increment(units, unit_count);
    }
  }

  // Integer digits are all but the last R units; fraction digits the last R,
  // with zeros in front when the count is shorter.  The integer field is L
  // positions wide, or wider when the sign and the digits need more: a
  // number is never cut.  A text without a fraction shows at least the digit
  // 0, so that it is still a number.
  const int integer_digits = unit_count > R ? unit_count - R : 0;
  const bool negative = x < 0;  // a zero, negative zero too, is never negative
  const bool zero_digit = R == 0 && integer_digits == 0;
  const int shown = integer_digits + (zero_digit ? 1 : 0) + (negative ? 1 : 0);
  const int field = shown > L ? shown : L;
  int pos = field - shown;
  std::memset(dest, ' ', static_cast<size_t>(pos));
  if (negative) dest[pos++] = '-';
  if (zero_digit) dest[pos++] = '0';
  std::memcpy(dest + pos, units, static_cast<size_t>(integer_digits));
  pos += integer_digits;
  if (R > 0) {
    dest[pos++] = '.';
    int available = unit_count - integer_digits;  // at most R
    std::memset(dest + pos, '0', static_cast<size_t>(R - available));
    std::memcpy(dest + pos + (R - available), units + integer_digits, static_cast<size_t>(available));
    pos += R;
  }
  dest[pos] = '\0';
  return pos;
}

}  // namespace

int float_text(double x, int integer_width, int fraction_width, char* dest) {
  return float_text_from(x, integer_width, fraction_width, dest, false);
}

int float_text_general(double x, int integer_width, int fraction_width, char* dest) {
  return float_text_from(x, integer_width, fraction_width, dest, true);
}

}  // namespace hostvar

// Text into host variable.
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#ifdef __GLIBC__
#include <locale.h>
#include <stdlib.h>
#endif

#include "hostvar/fields.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

using namespace hostvar;

namespace {


// Copies n bytes (n small as a rule) with fixed-size moves that overlap
// where n is not a multiple of their size: no library call and no string
// instruction for the short copies that most columns are.
inline void copy_bytes(unsigned char* d, const char* s, size_t n) {
  if (n <= 16) {
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, s, 8);
      std::memcpy(&b, s + n - 8, 8);
      std::memcpy(d, &a, 8);
      std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(d, &a, 4);
      std::memcpy(d + n - 4, &b, 4);
    } else if (n >= 2) {
      uint16_t a, b;
      std::memcpy(&a, s, 2);
      std::memcpy(&b, s + n - 2, 2);
      std::memcpy(d, &a, 2);
      std::memcpy(d + n - 2, &b, 2);
    } else if (n == 1) {
      d[0] = static_cast<unsigned char>(s[0]);
    }
  } else if (n <= 128) {
    // 16 bytes at a time, the last 16 overlapping the ones before.
    unsigned char a[16];
    for (size_t i = 0; i + 16 < n; i += 16) {
      std::memcpy(a, s + i, 16);
      std::memcpy(d + i, a, 16);
    }
    std::memcpy(a, s + n - 16, 16);
    std::memcpy(d + n - 16, a, 16);
  } else {
    std::memcpy(d, s, n);
  }
}

// Sets n bytes (at most 31, a numeric variable's width) to c with 8-byte
// stores that overlap where n is not a multiple of 8.
inline void fill_bytes(char* d, char c, size_t n) {
  const uint64_t word = uint64_t(0x0101010101010101) * static_cast<unsigned char>(c);
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, &word, 8);
    std::memcpy(d + n - 8, &word, 8);
  } else if (n >= 4) {
    std::memcpy(d, &word, 4);
    std::memcpy(d + n - 4, &word, 4);
  } else if (n >= 2) {
    std::memcpy(d, &word, 2);
    std::memcpy(d + n - 2, &word, 2);
  } else if (n == 1) {
    d[0] = c;
  }
}

// Returns the number of characters stored: the text cut to the capacity.
inline unsigned store_characters(const char* text, uint32_t length, unsigned char* position1, unsigned capacity) {
  unsigned m = length < capacity ? length : capacity;
  copy_bytes(position1, text, m);
  return m;
}

// Eight characters at a time, little-endian: a byte of the word is the
// character at the address it came from, the lowest byte the first.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool words_little_endian = true;
#else
constexpr bool words_little_endian = false;
#endif
constexpr uint64_t byte_ones = 0x0101010101010101;

inline uint64_t load_word(const char* s) {
  uint64_t x;
  std::memcpy(&x, s, 8);
  return x;
}

// The position of the first '.' among the n (at most 31) characters of a
// numeric variable, n when there is none.  A word's zero bytes, once the dots
// are made zeros, mark the dots; the test can mark a byte that is no dot only
// above one that is, so the lowest mark is the first dot.
inline int first_point(const char* c, int n) {
  int i = 0;
  if (words_little_endian && n >= 8) {
    for (;;) {
      if (i + 8 > n) i = n - 8;  // the last word overlaps the one before, which had no '.'
      const uint64_t x = load_word(c + i) ^ (byte_ones * '.');
      const uint64_t marks = (x - byte_ones) & ~x & (byte_ones * 0x80);
      if (marks != 0) return i + __builtin_ctzll(marks) / 8;
      if (i + 8 >= n) return n;
      i += 8;
    }
  }
  for (; i < n; ++i)
    if (c[i] == '.') return i;
  return n;
}

// The position of the first character at or after i that is no digit, n when
// they all are.  A byte is a digit when its high half is 3 and its low half
// plus 6 stays below 16; no sum carries into the next byte.
inline uint32_t skip_digits(const char* t, uint32_t i, uint32_t n) {
  if (words_little_endian)
    for (; n - i >= 8; i += 8) {
      const uint64_t x = load_word(t + i);
      const uint64_t others = ((x & (byte_ones * 0xF0)) ^ (byte_ones * 0x30)) |
                              (((x & (byte_ones * 0x0F)) + byte_ones * 6) & (byte_ones * 0xF0));
      if (others != 0) return i + static_cast<uint32_t>(__builtin_ctzll(others)) / 8;
    }
  while (i < n && is_digit(t[i])) ++i;
  return i;
}

// A number as a numeric variable takes it: blanks, an optional '-', digits,
// optionally a '.' and digits, ending in a digit.  Returns the position of
// the '.' (the length when there is none), or -1 when the text is no such
// number.
int64_t number_point(const char* t, uint32_t n) {
  if (n == 0 || !is_digit(t[n - 1])) return -1;
  uint32_t i = 0;
  // A text that starts with a digit, as most do, has no blanks or sign.
  if (!is_digit(t[0])) {
    while (i < n && t[i] == ' ') ++i;
    if (i < n && t[i] == '-') ++i;
  }
  i = skip_digits(t, i, n);
  const uint32_t point = i;
  if (i < n && t[i] == '.') i = skip_digits(t, i + 1, n);
  return i == n ? int64_t(point) : -1;
}

// The number laid out in the variable's fixed decimal form, the point kept
// where the variable's characters have it.
[[gnu::noinline]] void store_numeric(const char* text, uint32_t length, unsigned char* v) {
  const int width = v[0] & numeric_width_mask;
  if (width == 0) return;  // no room even for the zero form
  char* c = reinterpret_cast<char*>(v + 1);
  const int J = first_point(c, width);
  const int K = width - J;

  fill_bytes(c, ' ', static_cast<size_t>(J));
  if (K > 0) {
    c[J] = '.';
    fill_bytes(c + J + 1, '0', static_cast<size_t>(K - 1));
  } else {
    c[width - 1] = '0';
  }
  const int64_t point = number_point(text, length);
  if (point < 0) return;

  const uint32_t A = static_cast<uint32_t>(point);
  const uint32_t F = length - A;
  unsigned char* u = v + 1;
  if (A <= uint32_t(J))
    copy_bytes(u + J - A, text, A);
  else
    copy_bytes(u, text + (A - J), static_cast<size_t>(J));
  const uint32_t G = F < uint32_t(K) ? F : uint32_t(K);
  copy_bytes(u + J, text + A, G);
}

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

// The exact powers of ten a double holds.
constexpr double float_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// What parse_float does past its quick path: p is the text after the
// blanks and the sign.  Apart, so that the quick path calls nothing and saves
// no registers.
[[gnu::noinline]] double parse_float_general([[maybe_unused]] const char* t, const char* p, const char* end, bool negative, bool hex) {
  double value = 0;
#if FLT_EVAL_METHOD == 0
  if (!hex && p < end && is_digit(*p)) {
    constexpr uint64_t exact_limit = uint64_t(1) << 53;
    const char* q = p;
    uint64_t mantissa = 0;
    int fraction_digits = 0;
    bool exact = true;
    for (; q < end && is_digit(*q) && exact; ++q) {
      mantissa = mantissa * 10 + uint64_t(*q - '0');
      exact = mantissa <= exact_limit;
    }
    if (exact && q < end && *q == '.')
      for (++q; q < end && is_digit(*q) && exact; ++q) {
        mantissa = mantissa * 10 + uint64_t(*q - '0');
        exact = mantissa <= exact_limit && ++fraction_digits <= 22;
      }
    // A digit left over or an exponent after the number: the general path.
    if (exact && (q == end || (!is_digit(*q) && (*q | 0x20) != 'e'))) {
      value = static_cast<double>(mantissa) / float_powers_of_ten[fraction_digits];
      return negative ? -value : value;
    }
  }
#endif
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

// The float store past its quick path, apart so that the quick path is a leaf.
[[gnu::noinline]] void store_float_general(const char* t, const char* p, const char* end, bool negative, bool hex,
                                           unsigned char* v) {
  write_double(v, parse_float_general(t, p, end, negative, hex));
}

// One function per kind, so that each kind's store carries only its own code.
// The float store is atof in the C locale: a '.' is the decimal point
// whatever locale the host has set.  Accepts what strtod accepts: white
// space, a sign, decimal or hexadecimal numbers with exponents, INF, INFINITY
// and NAN.  The empty text is 0.
[[gnu::noinline]] void store_float(const char* t, uint32_t n, unsigned char* v) {
  if (n == 0) {
    write_double(v, 0.0);
    return;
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
  // The usual column text, a plain decimal such as 1523.26 whose digits fit
  // in 53 bits with at most 22 after the point, is one exact division: both
  // operands are exact doubles, so the quotient is the correctly rounded
  // value, as from_chars gives it.  (Only where doubles are computed in
  // double precision: extended precision would round twice.)
  if (!hex && p < end && is_digit(*p)) {
    // Up to 15 digits in all are below 2^53 whatever they are: no check per
    // digit.  A number that goes on, or has an exponent, takes the checked
    // loop of parse_float_general from its start.
    const char* q = p;
    uint64_t mantissa = 0;
    int fraction_digits = 0;
    const char* digits_end = end - q > 15 ? q + 15 : end;
    for (; q < digits_end; ++q) {
      const unsigned digit = static_cast<unsigned char>(*q) - unsigned('0');
      if (digit > 9) break;
      mantissa = mantissa * 10 + digit;
    }
    if (q < end && *q == '.') {
      const char* fraction = ++q;
      // What is left of the 15 digits, after the point.
      const ptrdiff_t left = 15 - (fraction - 1 - p);
      const char* fraction_end = end - q > left ? q + left : end;
      for (; q < fraction_end; ++q) {
        const unsigned digit = static_cast<unsigned char>(*q) - unsigned('0');
        if (digit > 9) break;
        mantissa = mantissa * 10 + digit;
      }
      fraction_digits = static_cast<int>(q - fraction);
    }
    if (q == end || (!is_digit(*q) && (*q | 0x20) != 'e')) {
      const double value = static_cast<double>(mantissa) / float_powers_of_ten[fraction_digits];
      write_double(v, negative ? -value : value);
      return;
    }
  }
#endif
  store_float_general(t, p, end, negative, hex, v);
}

[[gnu::noinline]] void store_small_char(const char* text, uint32_t length, unsigned char* v) {
  const unsigned m = length == 0 ? 0 : store_characters(text, length, v + small_char_header, v[2]);
  v[0] = length == 0 ? 0 : 1;
  v[1] = static_cast<unsigned char>(m);
}

[[gnu::noinline]] void store_large_char(const char* text, uint32_t length, unsigned char* v) {
  const unsigned m = length == 0 ? 0 : store_characters(text, length, v + large_char_header, read16(v + 5));
  write16(v + 1, length == 0 ? 0 : 1);
  write16(v + 3, m);
}

[[gnu::noinline]] void store_integer(const char* text, uint32_t length, unsigned char* v) {
  int32_t value = length > 0 ? parse_int32(text, length) : 0;
  write32(v + value_at, static_cast<uint32_t>(value));
}

// Literals and unknown kinds: left as they are.
void store_nothing(const char*, uint32_t, unsigned char*) {}

constexpr text_store store_for(unsigned type) {
  if (type <= small_char_last) return store_small_char;
  if (type <= numeric_last) return store_numeric;
  if (type == large_char) return store_large_char;
  if (type >= float_first && type <= float_last) return store_float;
  if (type == integer) return store_integer;
  return store_nothing;
}

constexpr text_store_table make_store_table() {
  text_store_table t{};
  for (unsigned type = 0; type < 256; ++type) t.by_type[type] = store_for(type);
  return t;
}

}  // namespace

// The store of each kind byte, built when the library is compiled.
constexpr text_store_table text_stores = make_store_table();

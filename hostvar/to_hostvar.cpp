// Text into host variable.
#include <cstddef>
#include <cstring>

#include "hostvar/fields.h"
#include "hostvar/float_parse.h"
#include "hostvar/hostvar.h"
#include "text/bytes.h"
#include "text/text.h"

using namespace hostvar;
using bytes::copy_bytes;
using bytes::fill_bytes;

namespace {

// Returns the number of characters stored: the text cut to the capacity.
// Tuned: copy_bytes' overlapping word moves.  Twin: store_characters_plain in
// to_hostvar_plain.cpp; differential case CharacterStoresCopyThePlainWay.
inline unsigned store_characters(const char* text, uint32_t length, unsigned char* position1, unsigned capacity) {
  unsigned m = length < capacity ? length : capacity;
  copy_bytes(position1, text, m);
  return m;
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
  i = static_cast<uint32_t>(bytes::skip_digits(t, i, n));
  const uint32_t point = i;
  if (i < n && t[i] == '.') i = static_cast<uint32_t>(bytes::skip_digits(t, i + 1, n));
  return i == n ? int64_t(point) : -1;
}

// An integer part of A characters (blanks, an optional '-', digits) longer
// than the J integer positions at c: its leading blanks and zeros go, and
// the sign with them when the number stored is zero (no digit but 0 in the
// integer digits and the G characters of the fraction kept, its '.' first).
// Without fraction positions (K = 0) a zero keeps one digit 0.  Writes what is
// left right-justified into c[0..J), whose blanks are in place, and returns
// true; returns false, writing nothing, when that is still more than J.
bool fit_integer_part(const char* t, uint32_t A, const char* fraction, uint32_t G, char* c, int J, int K) {
  uint32_t i = 0;
  while (t[i] == ' ') ++i;  // A > J >= 0, so at least the sign or a digit follows
  const bool minus = i < A && t[i] == '-';
  if (minus) ++i;
  while (i < A && t[i] == '0') ++i;
  const char* digits = t + i;
  uint32_t count = A - i;
  bool nonzero = count > 0;
  for (uint32_t k = 1; k < G && !nonzero; ++k) nonzero = fraction[k] != '0';
  if (count == 0 && K == 0) {
    digits = "0";
    count = 1;
  }
  const uint32_t needed = count + (minus && nonzero ? 1 : 0);
  // count <= needed: tested too, so that no count is taken for a needed
  // that wrapped (the compiler cannot see that count is at most A).
  if (needed > uint32_t(J) || count > uint32_t(J)) return false;
  char* at = c + (uint32_t(J) - needed);
  if (needed > count) *at++ = '-';
  copy_bytes(reinterpret_cast<unsigned char*>(at), digits, count);
  return true;
}

// The number laid out in the variable's fixed decimal form, the point kept
// where the variable's characters have it.  An integer part that does not
// fit the integer positions as written loses its leading blanks and zeros;
// when its sign and digits still do not fit, the variable is filled with
// '*' and the store returns true.  Tuned: the point found and the digits
// skipped a word at a time, the form filled and the parts copied by the
// word moves of text/bytes.h.  Twin: store_numeric_plain in
// to_hostvar_plain.cpp; differential case NumericStoreLaysOutThePlainWay.
[[gnu::noinline]] bool store_numeric(const char* text, uint32_t length, unsigned char* v) {
  const int width = v[0] & numeric_width_mask;
  if (width == 0) return false;  // no room even for the zero form
  char* c = reinterpret_cast<char*>(v + numeric_header);
  const int J = static_cast<int>(bytes::find_byte(c, static_cast<size_t>(width), '.'));
  const int K = width - J;

  fill_bytes(c, ' ', static_cast<size_t>(J));
  if (K > 0) {
    c[J] = '.';
    fill_bytes(c + J + 1, '0', static_cast<size_t>(K - 1));
  } else {
    c[width - 1] = '0';
  }
  const int64_t point = number_point(text, length);
  if (point < 0) return false;

  const uint32_t A = static_cast<uint32_t>(point);
  const uint32_t F = length - A;
  const uint32_t G = F < uint32_t(K) ? F : uint32_t(K);
  unsigned char* u = v + numeric_header;
  if (A <= uint32_t(J)) {
    copy_bytes(u + J - A, text, A);
  } else if (!fit_integer_part(text, A, text + A, G, c, J, K)) {
    fill_bytes(c, '*', static_cast<size_t>(width));
    return true;
  }
  copy_bytes(u + J, text + A, G);
  return false;
}

[[gnu::noinline]] bool store_small_char(const char* text, uint32_t length, unsigned char* v) {
  const unsigned m = length == 0 ? 0 : store_characters(text, length, v + small_char_header, v[small_capacity_at]);
  v[0] = length == 0 ? 0 : 1;
  v[small_end_at] = static_cast<unsigned char>(m);
  return false;
}

[[gnu::noinline]] bool store_large_char(const char* text, uint32_t length, unsigned char* v) {
  const unsigned m =
      length == 0 ? 0 : store_characters(text, length, v + large_char_header, read16(v + large_capacity_at));
  write16(v + large_first_at, length == 0 ? 0 : 1);
  write16(v + large_end_at, m);
  return false;
}

[[gnu::noinline]] bool store_integer(const char* text, uint32_t length, unsigned char* v) {
  int32_t value = length > 0 ? parse_int32(text, length) : 0;
  write32(v + value_at, static_cast<uint32_t>(value));
  return false;
}

// Literals and unknown kinds: left as they are.
bool store_nothing(const char*, uint32_t, unsigned char*) { return false; }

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

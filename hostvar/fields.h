// The host variable layouts, in one place: the type bytes (taken from the
// public header, which a C host includes), the header sizes and field
// positions, and field access (little-endian, unaligned).  The library's
// conversions and the fuzzers read the layouts from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zoltsql.h"

namespace hostvar {

constexpr unsigned char small_char_last = ZOLTSQL_SMALL_CHAR_MAX;
constexpr unsigned char numeric_first = ZOLTSQL_NUMERIC;
constexpr unsigned char numeric_last = ZOLTSQL_NUMERIC_MAX;
constexpr unsigned char literal_a = ZOLTSQL_LITERAL;
constexpr unsigned char literal_b = ZOLTSQL_LITERAL_ALT;
constexpr unsigned char large_char = ZOLTSQL_LARGE_CHAR;
constexpr unsigned char float_first = ZOLTSQL_FLOAT;
constexpr unsigned char float_last = ZOLTSQL_FLOAT_MAX;
constexpr unsigned char integer = ZOLTSQL_INTEGER;

// The kinds' ranges lie in this order, and each numeric width fits its mask.
static_assert(small_char_last < numeric_first && numeric_last < literal_a && literal_b < large_char &&
              large_char < float_first && float_last < integer);
static_assert(numeric_last - numeric_first == 0x1F && float_last - float_first == 3);

// Small character: [first][end][capacity][chars...].
constexpr int small_char_header = 3;
constexpr int small_end_at = 1, small_capacity_at = 2;
// Large character: [type][first:u16][end:u16][capacity:u16][chars...].
constexpr int large_char_header = 7;
constexpr int large_first_at = 1, large_end_at = 3, large_capacity_at = 5;
// Numeric: [0x80 + width][width characters].
constexpr int numeric_width_mask = 0x1F;
constexpr int numeric_header = 1;
// Literal: [type][length][chars...].
constexpr int literal_header = 2;
constexpr int literal_length_at = 1;
// Float: [0xF8 + (L >> 3)][(L & 7) << 5 | R][double].
constexpr int float_size = 10;
constexpr int float_fraction_mask = 0x1F;
// Integer: [0xFC][reserved][int32].
constexpr int integer_size = 6;
// Where the value of a float or integer variable starts.
constexpr int value_at = 2;
// The longest header of any kind: what must be readable to know a
// variable's extent.
constexpr int longest_header = large_char_header;

// The extent of a variable as its own header fields describe it (at least
// longest_header readable bytes): what a host allocates for it.  A type byte
// of no known kind stands for a variable of that one byte.
inline size_t declared_extent(const unsigned char* v) {
  const unsigned char t = v[0];
  if (t <= small_char_last) return small_char_header + size_t(v[small_capacity_at]);
  if (t <= numeric_last) return numeric_header + size_t(t & numeric_width_mask);
  if (t == literal_a || t == literal_b) return literal_header + size_t(v[literal_length_at]);
  if (t == large_char)
    return large_char_header + size_t(v[large_capacity_at] | (unsigned(v[large_capacity_at + 1]) << 8));
  if (t >= float_first && t <= float_last) return float_size;
  if (t == integer) return integer_size;
  return 1;
}

inline unsigned read16(const unsigned char* p) { return p[0] | (unsigned(p[1]) << 8); }
inline void write16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline uint32_t read32(const unsigned char* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void write32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline uint64_t read64(const unsigned char* p) { return uint64_t(read32(p)) | (uint64_t(read32(p + 4)) << 32); }
inline void write64(unsigned char* p, uint64_t v) {
  write32(p, static_cast<uint32_t>(v));
  write32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Characters first..end of a character variable whose positions 1..capacity
// start at `position1`.  An end beyond the capacity is cut to it, and a first
// position beyond the (cut) end gives no characters, so nothing outside the
// variable is read whatever its header says.
inline void char_positions(const unsigned char* position1, unsigned first, unsigned end, unsigned capacity,
                           const char** text, size_t* length) {
  if (end > capacity) end = capacity;
  *text = reinterpret_cast<const char*>(position1 + (first - 1));
  *length = first > end ? 0 : size_t(end) - first + 1;
}

// The longest text of a float variable: a sign, the 309 integer digits of
// the largest double, the point and 31 fraction digits.
constexpr int float_text_max = 1 + 309 + 1 + 31;

// Writes the display text of a float variable (integer width L, fraction
// width R, width W = L + R + 1, or L when R = 0) and a terminator into
// destination, which must hold float_text_max + 1 bytes; returns the
// number of characters.  The text is W characters unless the sign and the
// integer digits need more than L positions: then the integer field grows
// to hold them, and the text is longer than W.  Tuned: the digits of a
// double of moderate size from 64-bit arithmetic instead of the exact
// expansion.  Twin: float_text_general; differential case
// FloatTextShortcutMatchesTheExactExpansion.
int float_text(double x, int integer_width, int fraction_width, char* destination);
// The same from the exact expansion in every case, without the shortcut
// float_text takes for doubles of moderate size: the reference the tests
// hold float_text to.
int float_text_general(double x, int integer_width, int fraction_width, char* destination);

}  // namespace hostvar

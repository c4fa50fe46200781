// Byte helpers for the short runs that the conversions and the command path
// move, fill, compare and scan: a word at a time, with the last word
// overlapping the one before where a length is no multiple of the word.
// Each tuned helper stands beside its plain twin, a loop of one byte per
// step that says what the helper computes; tests/unit/bytes_test.cpp holds
// each pair equal over every length, alignment and position of a difference.
// No library call, no allocation; unaligned access through memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/text.h"

namespace bytes {

// Eight characters at a time, little-endian: a byte of the word is the
// character at the address it came from, the lowest byte the first.  On a
// big-endian machine the scans take their plain twins.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool words_little_endian = true;
#else
constexpr bool words_little_endian = false;
#endif
constexpr uint64_t byte_ones = 0x0101010101010101;

inline uint64_t load_word(const void* s) {
  uint64_t x;
  std::memcpy(&x, s, 8);
  return x;
}

// --- copy: n bytes from s to d, which do not overlap.

inline void copy_bytes_plain(unsigned char* d, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(s[i]);
}

// n bytes (sizeof(Word) <= n <= 2 * sizeof(Word)) as the first and the last
// Word, which overlap where n is less than two of them; both are read before
// either is written.
template <typename Word>
inline void copy_two_words(unsigned char* d, const char* s, size_t n) {
  Word a, b;
  std::memcpy(&a, s, sizeof a);
  std::memcpy(&b, s + n - sizeof b, sizeof b);
  std::memcpy(d, &a, sizeof a);
  std::memcpy(d + n - sizeof b, &b, sizeof b);
}

// Short copies (most columns are) as two fixed-size moves that overlap
// where n is no power of two, up to 128 bytes 16 at a time with the last 16
// overlapping, above that memcpy: no library call and no string instruction
// for what a column usually holds.  Twin: copy_bytes_plain.
inline void copy_bytes(unsigned char* d, const char* s, size_t n) {
  if (n <= 16) {
    if (n >= 8) {
      copy_two_words<uint64_t>(d, s, n);
    } else if (n >= 4) {
      copy_two_words<uint32_t>(d, s, n);
    } else if (n >= 2) {
      copy_two_words<uint16_t>(d, s, n);
    } else if (n == 1) {
      d[0] = static_cast<unsigned char>(s[0]);
    }
  } else if (n <= 128) {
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

// --- fill: n bytes of d set to c.

inline void fill_bytes_plain(char* d, char c, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = c;
}

// 8-byte stores, the last overlapping the one before; below 8 bytes two
// overlapping stores of 4 or 2.  Meant for short runs (a numeric variable's
// width, at most 31).  Twin: fill_bytes_plain.
inline void fill_bytes(char* d, char c, size_t n) {
  const uint64_t word = byte_ones * static_cast<unsigned char>(c);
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

// --- compare: true when the n bytes of a and b are alike.

inline bool same_bytes_plain(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Eight bytes at a time, the differences gathered and tested once; the last
// word overlaps the one before so that no byte is left out.  Below 8 bytes
// the plain twin.  For short texts (a remembered command), too short for a
// library call to pay.  Twin: same_bytes_plain.  The replay of a repeated
// FETCH relies on it to tell apart two commands of one length; the fake
// driver manager's test alternating_fetches_of_equal_length_move_their_own_
// cursors (tests/fake/cases/repeat_test.cpp) fails when a byte is left out.
inline bool same_bytes(const char* a, const char* b, size_t n) {
  if (n < 8) return same_bytes_plain(a, b, n);
  uint64_t differ = 0;
  for (size_t i = 0; i + 8 < n; i += 8) differ |= load_word(a + i) ^ load_word(b + i);
  return (differ | (load_word(a + n - 8) ^ load_word(b + n - 8))) == 0;
}

// --- scan for a byte: the position of the first c among the n bytes of s,
// n when there is none.

inline size_t find_byte_plain(const char* s, size_t n, char c) {
  size_t i = 0;
  while (i < n && s[i] != c) ++i;
  return i;
}

// A word's zero bytes, once the bytes equal to c are made zeros, mark the
// matches; the test can mark a byte that is no match only above one that is,
// so the lowest mark is the first match.  The last word overlaps the one
// before, which had none.  Below 8 bytes the plain twin.  Meant for short
// runs (a numeric variable's characters).  Twin: find_byte_plain.
inline size_t find_byte(const char* s, size_t n, char c) {
  if (!words_little_endian || n < 8) return find_byte_plain(s, n, c);
  const uint64_t pattern = byte_ones * static_cast<unsigned char>(c);
  for (size_t i = 0;;) {
    if (i + 8 > n) i = n - 8;
    const uint64_t x = load_word(s + i) ^ pattern;
    const uint64_t marks = (x - byte_ones) & ~x & (byte_ones * 0x80);
    if (marks != 0) return i + static_cast<size_t>(__builtin_ctzll(marks)) / 8;
    if (i + 8 >= n) return n;
    i += 8;
  }
}

// --- scan past digits: the position of the first byte at or after i
// (i <= n) that is no decimal digit, n when they all are.

inline size_t skip_digits_plain(const char* s, size_t i, size_t n) {
  while (i < n && is_digit(s[i])) ++i;
  return i;
}

// A byte is a digit when its high half is 3 and its low half plus 6 stays
// below 16; no sum carries into the next byte.  Whole words first, then the
// plain twin for the rest.  Twin: skip_digits_plain.
inline size_t skip_digits(const char* s, size_t i, size_t n) {
  if (words_little_endian)
    for (; n - i >= 8; i += 8) {
      const uint64_t x = load_word(s + i);
      const uint64_t others = ((x & (byte_ones * 0xF0)) ^ (byte_ones * 0x30)) |
                              (((x & (byte_ones * 0x0F)) + byte_ones * 6) & (byte_ones * 0xF0));
      if (others != 0) return i + static_cast<size_t>(__builtin_ctzll(others)) / 8;
    }
  return skip_digits_plain(s, i, n);
}

}  // namespace bytes

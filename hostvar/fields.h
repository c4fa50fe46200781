// Field access for the host variable layouts: little-endian, unaligned.
#pragma once

#include <cstdint>

namespace hostvar {

constexpr unsigned char small_char_last = 0x7F;
constexpr unsigned char numeric_first = 0x80;
constexpr unsigned char numeric_last = 0x9F;
constexpr unsigned char literal_a = 0xE0;
constexpr unsigned char literal_b = 0xE1;
constexpr unsigned char large_char = 0xF0;
constexpr unsigned char float_first = 0xF8;
constexpr unsigned char float_last = 0xFB;
constexpr unsigned char integer = 0xFC;

constexpr int small_char_header = 3;
constexpr int large_char_header = 7;
constexpr int numeric_width_mask = 0x1F;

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
inline uint64_t read64(const unsigned char* p) {
  return uint64_t(read32(p)) | (uint64_t(read32(p + 4)) << 32);
}
inline void write64(unsigned char* p, uint64_t v) {
  write32(p, static_cast<uint32_t>(v));
  write32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Writes the display text of a float variable, exactly `width` characters
// (integer width L, fraction width R, width = L + R + 1 or L when R = 0), and
// a terminator, into destination.
void float_text(double x, int integer_width, int fraction_width, char* destination);

}  // namespace hostvar

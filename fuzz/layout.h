// Shared by the fuzz targets: how many bytes a host variable occupies as its
// own header fields describe it, and the fuzzer's input read as a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// The extent of a variable whose header bytes are `v` (at least 7 readable
// bytes): what a host would have allocated for it.  A type byte of no known
// kind stands for a variable of that one byte.
inline size_t variable_size(const unsigned char* v) {
  unsigned char t = v[0];
  if (t <= 0x7F) return 3 + size_t(v[2]);
  if (t <= 0x9F) return 1 + size_t(t & 0x1F);
  if (t == 0xE0 || t == 0xE1) return 2 + size_t(v[1]);
  if (t == 0xF0) return 7 + size_t(v[5] | (unsigned(v[6]) << 8));
  if (t >= 0xF8 && t <= 0xFB) return 10;
  if (t == 0xFC) return 6;
  return 1;
}

// Consumes the fuzzer's bytes front to back; past the end it yields zeros.
struct stream {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  size_t left() const { return at < size ? size - at : 0; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint32_t u16() { return byte() | (uint32_t(byte()) << 8); }
  uint32_t u32() { return u16() | (u16() << 16); }
  // n bytes into out; zeros where the input has run out.
  void take(unsigned char* out, size_t n) {
    size_t have = left() < n ? left() : n;
    if (have) std::memcpy(out, data + at, have);
    if (n > have) std::memset(out + have, 0, n - have);
    at += have;
  }
};

// A heap block of exactly the variable's extent, so that AddressSanitizer
// reports any byte read or written past it (or before it).  The header comes
// from the stream as it stands, breaking whatever invariant it happens to;
// the characters follow.
struct variable {
  unsigned char* bytes = nullptr;
  size_t size = 0;

  void build(stream& in) {
    unsigned char header[7];
    in.take(header, sizeof header);
    size = variable_size(header);
    bytes = static_cast<unsigned char*>(std::malloc(size));
    size_t head = size < sizeof header ? size : sizeof header;
    std::memcpy(bytes, header, head);
    if (size > head) in.take(bytes + head, size - head);
  }
  ~variable() { std::free(bytes); }
};

}  // namespace fuzz

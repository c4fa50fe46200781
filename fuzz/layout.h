// Shared by the fuzz targets: how many bytes a host variable occupies as its
// own header fields describe it, and the fuzzer's input read as a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostvar/fields.h"

namespace fuzz {

// The extent of a variable whose header bytes are `v` (at least
// hostvar::longest_header readable bytes): what a host would have allocated
// for it.
inline size_t variable_size(const unsigned char* v) { return hostvar::declared_extent(v); }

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
    unsigned char header[hostvar::longest_header];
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

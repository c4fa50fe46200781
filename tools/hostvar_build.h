// Builds host variables byte by byte, the way a host runtime lays them out,
// and reads them back.  Shared by the unit tests, the integration tests, the
// shell and the Windows test host; header-only, no dependency on the library.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

using bytes = std::vector<unsigned char>;

inline void put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
inline unsigned get16(const unsigned char* p) { return p[0] | (unsigned(p[1]) << 8); }
inline void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
inline uint32_t get32(const unsigned char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
inline void put64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
inline uint64_t get64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// Small character variable of the given capacity (0..255) holding value at
// positions first..first+len-1.  first = 0 makes a variable with no value.
inline bytes small_char(std::string_view value, unsigned capacity, unsigned first = 1, unsigned char fill = ' ') {
  bytes v(3 + capacity, fill);
  v[0] = static_cast<unsigned char>(first);
  v[1] = static_cast<unsigned char>(first == 0 ? 0 : first + value.size() - 1);
  v[2] = static_cast<unsigned char>(capacity);
  if (first != 0)
    for (size_t i = 0; i < value.size() && first + i - 1 < capacity; ++i) v[2 + first + i] = value[i];
  return v;
}
inline bytes small_char(std::string_view value) { return small_char(value, unsigned(value.size())); }
// A small character variable with no value (first position 0).
inline bytes small_char_null(unsigned capacity) { return small_char("", capacity, 0); }

// Large character variable (capacity 0..65535).
inline bytes large_char(std::string_view value, unsigned capacity, unsigned first = 1, unsigned char fill = ' ') {
  bytes v(7 + capacity, fill);
  v[0] = 0xF0;
  put16(&v[1], first);
  put16(&v[3], first == 0 ? 0 : unsigned(first + value.size() - 1));
  put16(&v[5], capacity);
  if (first != 0)
    for (size_t i = 0; i < value.size() && first + i - 1 < capacity; ++i) v[6 + first + i] = value[i];
  return v;
}
inline bytes large_char(std::string_view value) { return large_char(value, unsigned(value.size())); }

// Numeric variable whose characters are exactly text (width = its length, 0..31).
inline bytes numeric(std::string_view text) {
  bytes v(1 + text.size());
  v[0] = static_cast<unsigned char>(0x80 + text.size());
  std::memcpy(v.data() + 1, text.data(), text.size());
  return v;
}
// Numeric variable of width w laid out for f fraction digits (f = 0: no point),
// holding the zero form.
inline bytes numeric_layout(unsigned w, unsigned f) {
  std::string s(w, ' ');
  if (f > 0 && f < w) {
    s[w - f - 1] = '.';
    for (unsigned i = w - f; i < w; ++i) s[i] = '0';
  } else if (w > 0) {
    s[w - 1] = '0';
  }
  return numeric(s);
}

inline bytes literal(std::string_view text, unsigned char type = 0xE0) {
  bytes v(2 + text.size());
  v[0] = type;
  v[1] = static_cast<unsigned char>(text.size());
  std::memcpy(v.data() + 2, text.data(), text.size());
  return v;
}

inline bytes integer(int32_t value, unsigned char reserved = 0) {
  bytes v(6);
  v[0] = 0xFC;
  v[1] = reserved;
  put32(&v[2], static_cast<uint32_t>(value));
  return v;
}

// Float variable with integer width L (0..31) and fraction width R (0..31).
inline bytes float_var(double value, unsigned L, unsigned R) {
  bytes v(10);
  v[0] = static_cast<unsigned char>(0xF8 | ((L >> 3) & 3));
  v[1] = static_cast<unsigned char>(((L & 7) << 5) | (R & 0x1F));
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  put64(&v[2], bits);
  return v;
}

// Readers.  A character variable without a value reads as nullopt.
inline std::optional<std::string> read_small_char(const unsigned char* v) {
  if (v[0] == 0) return std::nullopt;
  unsigned first = v[0], end = v[1];
  if (end + 1 < first) return std::string();
  return std::string(reinterpret_cast<const char*>(v + 2 + first), end + 1 - first);
}
inline std::optional<std::string> read_large_char(const unsigned char* v) {
  unsigned first = get16(v + 1), end = get16(v + 3);
  if (first == 0) return std::nullopt;
  if (end + 1 < first) return std::string();
  return std::string(reinterpret_cast<const char*>(v + 6 + first), end + 1 - first);
}
inline std::string read_numeric(const unsigned char* v) {
  return std::string(reinterpret_cast<const char*>(v + 1), v[0] & 0x1F);
}
inline int32_t read_integer(const unsigned char* v) { return static_cast<int32_t>(get32(v + 2)); }
inline double read_float(const unsigned char* v) {
  uint64_t bits = get64(v + 2);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// A null-terminated list of pointers to variables, as the host passes it.
struct list {
  std::vector<unsigned char*> ptrs{nullptr};
  list() = default;
  list(std::initializer_list<bytes*> vars) {
    ptrs.clear();
    for (bytes* b : vars) ptrs.push_back(b->data());
    ptrs.push_back(nullptr);
  }
  unsigned char** get() { return ptrs.data(); }
};

}  // namespace hv

// Fuzz target for the two host variable conversions.  Every variable and
// buffer lives in a heap block of exactly its own size, so a read or write
// outside it is reported; beyond that, each call is checked against what the
// conversion promises about the bytes it may touch and the text it gives.
//
// Input: one byte choosing the conversion, then
//   to text:  limit (4 bytes), the variable (header, then characters);
//   to store: text length (3 bytes), the text, the variable.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/layout.h"
#include "hostvar/hostvar.h"

namespace {

constexpr int32_t max_limit = 70000;  // more than any variable's text
constexpr uint32_t max_text = 70000;  // more than any variable's capacity
constexpr unsigned char untouched = 0xA5;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}
void check(bool ok, const char* what) {
  if (!ok) finding(what);
}

unsigned read16(const unsigned char* p) { return p[0] | (unsigned(p[1]) << 8); }

// The text a variable must give when its header keeps the layout's
// invariants; false when the outcome is left open (broken invariants, float
// digits) and only the general promises are checked.
bool expected_text(const unsigned char* v, std::vector<unsigned char>& text) {
  unsigned char t = v[0];
  text.clear();
  if (t == 0) return true;
  if (t <= hostvar::small_char_last) {
    unsigned first = t, end = v[1], capacity = v[2];
    if (end > capacity || first > end + 1) return false;
    text.assign(v + 2 + first, v + 3 + end);
    return true;
  }
  if (t <= hostvar::numeric_last) {
    text.assign(v + 1, v + 1 + (t & hostvar::numeric_width_mask));
    return true;
  }
  if (t == hostvar::literal_a || t == hostvar::literal_b) {
    text.assign(v + 2, v + 2 + v[1]);
    return true;
  }
  if (t == hostvar::large_char) {
    unsigned first = read16(v + 1), end = read16(v + 3), capacity = read16(v + 5);
    if (first == 0) return true;
    if (first != 1 || end > capacity) return false;
    text.assign(v + 7, v + 7 + end);
    return true;
  }
  if (t == hostvar::integer) {
    int32_t value = int32_t(uint32_t(v[2]) | (uint32_t(v[3]) << 8) | (uint32_t(v[4]) << 16) | (uint32_t(v[5]) << 24));
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", value);
    text.assign(digits, digits + n);
    return true;
  }
  if (t >= hostvar::float_first && t <= hostvar::float_last) return false;
  return true;  // no known kind: empty text
}

void fuzz_to_text(fuzz::stream& in) {
  int32_t limit = int32_t(in.u32() % uint32_t(max_limit + 2)) - 1;  // -1 .. max_limit
  fuzz::variable var;
  var.build(in);
  std::vector<unsigned char> before(var.bytes, var.bytes + var.size);

  size_t room = limit >= 0 ? size_t(limit) + 1 : 0;
  char* dest = static_cast<char*>(std::malloc(room ? room : 1));
  std::memset(dest, untouched, room);
  int result = hostvar_to_text(var.bytes, dest, limit);

  check(std::memcmp(before.data(), var.bytes, var.size) == 0, "hostvar_to_text changed the variable");
  check(result == 0 || result == -1, "hostvar_to_text gave a result other than 0 and -1");
  if (result == -1) {
    for (size_t i = 0; i < room; ++i) check(dest[i] == char(untouched), "refused text touched the destination");
  } else {
    check(room > 0, "accepted a text with no room for the terminator");
  }

  std::vector<unsigned char> text;
  if (expected_text(var.bytes, text)) {
    bool fits = int64_t(text.size()) <= limit;
    check(fits == (result == 0), "hostvar_to_text accepted or refused against the limit");
    if (fits) {
      check(text.empty() || std::memcmp(dest, text.data(), text.size()) == 0,
            "hostvar_to_text gave the wrong characters");
      check(dest[text.size()] == '\0', "hostvar_to_text did not terminate the text");
    }
  } else if (result == 0) {
    // Left open: the text must still end inside the destination.
    check(std::memchr(dest, '\0', room) != nullptr, "text runs past the limit");
    unsigned char t = var.bytes[0];
    if (t >= hostvar::float_first && t <= hostvar::float_last) {
      int L = (t & 3) * 8 + (var.bytes[1] >> 5), R = var.bytes[1] & hostvar::float_fraction_mask;
      size_t W = R > 0 ? size_t(L + R + 1) : size_t(L);
      double x;
      std::memcpy(&x, var.bytes + 2, sizeof x);
      size_t n = std::strlen(dest);
      if (std::isfinite(x)) {
        // Wider only when the sign and the integer digits need more room.
        check(n >= W, "float text is narrower than its width");
        for (size_t i = 0; i < n; ++i)
          check(std::strchr(" -.0123456789", dest[i]) != nullptr, "float text holds a stray character");
      } else {
        check(n <= W, "float text of a non-finite value is longer than its width");
      }
    }
  }
  std::free(dest);
}

void fuzz_to_hostvar(fuzz::stream& in) {
  uint32_t length = (in.u16() | (uint32_t(in.byte()) << 16)) % (max_text + 1);
  // The text is exactly length characters and a NUL; with length 0 it must
  // not be looked at, so it is a block of no bytes at all.
  char* text = static_cast<char*>(std::malloc(length ? length + 1 : 0));
  if (length) {
    in.take(reinterpret_cast<unsigned char*>(text), length);
    text[length] = '\0';
  }
  fuzz::variable var;
  var.build(in);
  std::vector<unsigned char> before(var.bytes, var.bytes + var.size);
  const bool too_narrow = text_to_hostvar(text, length, var.bytes);
  const unsigned char* v = var.bytes;
  const unsigned char* b = before.data();
  unsigned char t = b[0];

  if (t <= hostvar::small_char_last) {
    unsigned capacity = b[2], m = length < capacity ? length : capacity;
    check(v[2] == b[2], "store changed a capacity");
    check(v[0] == (length ? 1 : 0) && v[1] == (length ? m : 0), "store set wrong positions");
    check(std::memcmp(v + 3, text, m) == 0, "store wrote wrong characters");
    check(std::memcmp(v + 3 + m, b + 3 + m, capacity - m) == 0, "store touched characters after the value");
  } else if (t == hostvar::large_char) {
    unsigned capacity = read16(b + 5), m = length < capacity ? length : capacity;
    check(v[0] == t && read16(v + 5) == capacity, "store changed a type byte or capacity");
    check(read16(v + 1) == (length ? 1u : 0u) && read16(v + 3) == (length ? m : 0), "store set wrong positions");
    check(std::memcmp(v + 7, text, m) == 0, "store wrote wrong characters");
    check(std::memcmp(v + 7 + m, b + 7 + m, capacity - m) == 0, "store touched characters after the value");
  } else if (t <= hostvar::numeric_last) {
    int width = t & hostvar::numeric_width_mask;
    check(v[0] == t, "store changed a numeric type byte");
    const void* point_before = std::memchr(b + 1, '.', width);
    const void* point_after = std::memchr(v + 1, '.', width);
    if (width == 0) return std::free(text);
    if (too_narrow) {
      // A number the variable cannot hold: every position is '*'.
      for (int i = 0; i < width; ++i) check(v[1 + i] == '*', "a numeric too narrow is not filled with '*'");
      return std::free(text);
    }
    size_t J = point_before ? size_t(static_cast<const unsigned char*>(point_before) - (b + 1)) : size_t(width);
    size_t J_after = point_after ? size_t(static_cast<const unsigned char*>(point_after) - (v + 1)) : size_t(width);
    check(J == J_after, "store moved the point of a numeric variable");
    for (int i = 0; i < width; ++i)
      check(std::strchr(" -.0123456789", v[1 + i]) != nullptr && v[1 + i] != 0, "numeric holds a stray character");
  } else if (t >= hostvar::float_first && t <= hostvar::float_last) {
    check(v[0] == t && v[1] == b[1], "store changed a float's form");
    double got;
    std::memcpy(&got, v + 2, sizeof got);
    double want = length ? std::strtod(text, nullptr) : 0.0;
    check((std::isnan(got) && std::isnan(want)) || std::memcmp(&got, &want, sizeof got) == 0,
          "float store differs from atof");
  } else if (t == hostvar::integer) {
    check(v[0] == t && v[1] == b[1], "store changed an integer's type or reserved byte");
    int32_t got = int32_t(uint32_t(v[2]) | (uint32_t(v[3]) << 8) | (uint32_t(v[4]) << 16) | (uint32_t(v[5]) << 24));
    if (length == 0) {
      check(got == 0, "integer store of no value is not 0");
    } else {
      errno = 0;
      long long want = std::strtoll(text, nullptr, 10);
      if (errno == 0 && want >= INT32_MIN && want <= INT32_MAX) check(got == want, "integer store differs from atol");
    }
  } else {
    check(std::memcmp(v, b, var.size) == 0, "store changed a literal or unknown kind");
  }
  std::free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::stream in{data, size};
  if (in.byte() & 1)
    fuzz_to_hostvar(in);
  else
    fuzz_to_text(in);
  return 0;
}

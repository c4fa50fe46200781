// The text helpers of text.h.
#include "text/text.h"

#include <cstring>

bool equal_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_upper(*a) != ascii_upper(*b)) return false;
  return *a == *b;
}

bool upper_at(const char* text, size_t length, size_t at, const char* upper, size_t n) {
  if (at > length || n > length - at) return false;
  for (size_t i = 0; i < n; ++i)
    if (ascii_upper(text[at + i]) != upper[i]) return false;
  return true;
}

int32_t parse_int32(const char* t, size_t n) {
  const char* p = t;
  const char* const end = t + n;
  bool negative = false;
  // A text that starts with a digit other than 0, as most do, has no blanks,
  // sign or leading zeros to pass.
  if (n == 0 || static_cast<unsigned char>(*p) - unsigned('1') > 8) {
    while (p < end && is_space(*p)) ++p;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    while (p < end && *p == '0') ++p;
  }
  // Up to 18 digits cannot overflow 64 bits: no check per digit.  More than
  // that is beyond the clamp whatever they are.
  const char* const short_end = end - p > 18 ? p + 18 : end;
  uint64_t value = 0;
  for (; p < short_end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  if (p < end && is_digit(*p)) value = uint64_t(INT32_MAX) + 1;
  if (negative) return value > uint64_t(INT32_MAX) ? INT32_MIN : -static_cast<int32_t>(value);
  return value > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

namespace {
// A delimiter set as a bitmap of the 256 character values: one test per
// character of the command instead of a search of the set.
struct delimiter_set {
  uint64_t bits[4] = {0, 0, 0, 0};
  explicit delimiter_set(const char* delimiters) {
    for (; *delimiters != '\0'; ++delimiters) {
      unsigned char d = static_cast<unsigned char>(*delimiters);
      bits[d >> 6] |= uint64_t(1) << (d & 63);
    }
  }
  bool has(char c) const {
    unsigned char u = static_cast<unsigned char>(c);
    return (bits[u >> 6] >> (u & 63)) & 1;
  }
};
}  // namespace

char* next_token(char** cursor, const char* delimiters) {
  const delimiter_set set(delimiters);
  char* p = *cursor;
  while (*p != '\0' && set.has(*p)) ++p;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* token = p;
  while (*p != '\0' && !set.has(*p)) ++p;
  if (*p != '\0') *p++ = '\0';
  *cursor = p;
  return token;
}

void bounded_text::add(const char* text, size_t n) {
  if (n > capacity - 1 - length) n = capacity - 1 - length;
  std::memcpy(out + length, text, n);
  length += n;
  out[length] = '\0';
}

void bounded_text::add(const char* text) { add(text, std::strlen(text)); }

void secure_wipe(void* p, size_t n) {
  volatile unsigned char* q = static_cast<volatile unsigned char*>(p);
  while (n-- > 0) *q++ = 0;
}

size_t decimal_text(int64_t v, char* out) {
  char digits[20];
  size_t n = 0;
  uint64_t magnitude = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t k = 0;
  if (v < 0) out[k++] = '-';
  while (n > 0) out[k++] = digits[--n];
  out[k] = '\0';
  return k;
}

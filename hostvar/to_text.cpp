// Host variable to text.
#include <cstring>

#include "hostvar/fields.h"
#include "hostvar/hostvar.h"

using namespace hostvar;

namespace {

// Copies n characters and a terminator, or refuses without touching dest.
int emit(const unsigned char* chars, int64_t n, char* dest, int32_t limit) {
  if (n > limit) return -1;
  if (n > 0) std::memcpy(dest, chars, static_cast<size_t>(n));
  dest[n] = '\0';
  return 0;
}

// Characters first..end of a character variable whose positions 1..capacity
// start at `position1`.  An end beyond the capacity is cut to it, and a first
// position beyond the (cut) end gives no characters, so nothing outside the
// variable is read whatever its header says.
int char_positions(const unsigned char* position1, unsigned first, unsigned end,
                   unsigned capacity, char* dest, int32_t limit) {
  if (end > capacity) end = capacity;
  if (first > end) return emit(nullptr, 0, dest, limit);
  return emit(position1 + (first - 1), int64_t(end) - first + 1, dest, limit);
}

int integer_text(int32_t value, char* dest, int32_t limit) {
  char digits[12];
  int n = 0;
  // Work on the magnitude as unsigned so that -2147483648 needs no special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = n + (value < 0 ? 1 : 0);
  if (length > limit) return -1;
  int k = 0;
  if (value < 0) dest[k++] = '-';
  while (n > 0) dest[k++] = digits[--n];
  dest[k] = '\0';
  return 0;
}

}  // namespace

int hostvar_to_text(const unsigned char* v, char* dest, int32_t limit) {
  if (v == nullptr) return emit(nullptr, 0, dest, limit);
  unsigned char type = v[0];
  if (type <= small_char_last) {
    if (type == 0) return emit(nullptr, 0, dest, limit);
    return char_positions(v + small_char_header, type, v[1], v[2], dest, limit);
  }
  if (type <= numeric_last) return emit(v + 1, type & numeric_width_mask, dest, limit);
  if (type == literal_a || type == literal_b) return emit(v + 2, v[1], dest, limit);
  if (type == large_char) {
    unsigned first = read16(v + 1);
    if (first == 0) return emit(nullptr, 0, dest, limit);
    return char_positions(v + large_char_header, first, read16(v + 3), read16(v + 5), dest, limit);
  }
  if (type >= float_first && type <= float_last) {
    int integer_width = (type & 3) * 8 + (v[1] >> 5);
    int fraction_width = v[1] & 0x1F;
    int width = fraction_width > 0 ? integer_width + fraction_width + 1 : integer_width;
    if (width > limit) return -1;
    uint64_t bits = read64(v + 2);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    float_text(x, integer_width, fraction_width, dest);
    return 0;
  }
  if (type == integer) return integer_text(static_cast<int32_t>(read32(v + 2)), dest, limit);
  return emit(nullptr, 0, dest, limit);
}

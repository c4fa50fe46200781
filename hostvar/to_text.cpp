// Host variable to text.
#include <cstring>

#include "hostvar/fields.h"
#include "hostvar/hostvar.h"

using namespace hostvar;

namespace {

// Characters first..end of a character variable whose positions 1..capacity
// start at `position1`.  An end beyond the capacity is cut to it, and a first
// position beyond the (cut) end gives no characters, so nothing outside the
// variable is read whatever its header says.
void char_positions(const unsigned char* position1, unsigned first, unsigned end, unsigned capacity,
                    const char** text, size_t* length) {
  if (end > capacity) end = capacity;
  *text = reinterpret_cast<const char*>(position1 + (first - 1));
  *length = first > end ? 0 : size_t(end) - first + 1;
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

bool hostvar_text_view(const unsigned char* v, const char** text, size_t* length) {
  static const char empty[] = "";
  *text = empty;
  *length = 0;
  if (v == nullptr) return true;
  const unsigned char type = v[0];
  if (type <= small_char_last) {
    if (type != 0) char_positions(v + small_char_header, type, v[1], v[2], text, length);
    return true;
  }
  if (type <= numeric_last) {
    *text = reinterpret_cast<const char*>(v + 1);
    *length = type & numeric_width_mask;
    return true;
  }
  if (type == literal_a || type == literal_b) {
    *text = reinterpret_cast<const char*>(v + 2);
    *length = v[1];
    return true;
  }
  if (type == large_char) {
    unsigned first = read16(v + 1);
    if (first != 0) char_positions(v + large_char_header, first, read16(v + 3), read16(v + 5), text, length);
    return true;
  }
  return !(type >= float_first && type <= float_last) && type != integer;
}

int hostvar_to_text(const unsigned char* v, char* dest, int32_t limit) {
  const char* text;
  size_t length;
  if (hostvar_text_view(v, &text, &length)) {
    if (limit < 0 || length > size_t(limit)) return -1;
    if (length > 0) std::memcpy(dest, text, length);
    dest[length] = '\0';
    return 0;
  }
  const unsigned char type = v[0];
  if (type == integer) return integer_text(static_cast<int32_t>(read32(v + value_at)), dest, limit);
  int integer_width = (type & 3) * 8 + (v[1] >> 5);
  int fraction_width = v[1] & float_fraction_mask;
  int width = fraction_width > 0 ? integer_width + fraction_width + 1 : integer_width;
  if (width > limit) return -1;
  uint64_t bits = read64(v + value_at);
  double x;
  std::memcpy(&x, &bits, sizeof x);
  float_text(x, integer_width, fraction_width, dest);
  return 0;
}

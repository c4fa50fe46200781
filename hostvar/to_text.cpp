// Host variable to text.
#include <cstring>

#include "hostvar/fields.h"
#include "hostvar/hostvar.h"

using namespace hostvar;

namespace {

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
  // The text is at least the width; more when the number needs it.
  if (width > limit) return -1;
  uint64_t bits = read64(v + value_at);
  double x;
  std::memcpy(&x, &bits, sizeof x);
  if (limit >= float_text_max) {
    float_text(x, integer_width, fraction_width, dest);
    return 0;
  }
  char grown[float_text_max + 1];
  const int grown_length = float_text(x, integer_width, fraction_width, grown);
  if (grown_length > limit) return -1;
  std::memcpy(dest, grown, static_cast<size_t>(grown_length) + 1);
  return 0;
}

// The plain twins of the character and numeric stores of to_hostvar.cpp:
// one character per step, each rule written as it reads, with no word
// moves and no scans.  Built into the tests only (tests/unit): the
// differential test holds the tuned stores equal to these over a million
// generated variables and texts.
#include <cstdint>
#include <string>

#include "hostvar/fields.h"
#include "hostvar/hostvar.h"
#include "text/text.h"

using namespace hostvar;

namespace {

bool store_characters_plain(const char* text, uint32_t length, unsigned char* v) {
  const bool large = v[0] == large_char;
  const unsigned capacity = large ? read16(v + large_capacity_at) : v[2];
  unsigned char* position1 = v + (large ? large_char_header : small_char_header);
  unsigned first = 0, end = 0;
  if (length > 0) {
    first = 1;
    for (uint32_t i = 0; i < length && i < capacity; ++i) position1[i] = static_cast<unsigned char>(text[i]);
    end = length < capacity ? length : capacity;
  }
  if (large) {
    write16(v + large_first_at, first);
    write16(v + large_end_at, end);
  } else {
    v[0] = static_cast<unsigned char>(first);
    v[1] = static_cast<unsigned char>(end);
  }
  return false;
}

// The variable's own '.' (the first one) fixes the integer and fraction
// widths; the zero form is blanks, then '0' (no point) or '.' and zeros; a
// text of blanks, an optional '-', digits and an optional fraction ending in
// a digit is laid into it, its integer part right-aligned before the point,
// its fraction cut on the right.  An integer part longer than the integer
// positions is written again without its leading blanks and zeros, and
// without its sign when the number stored is zero (a zero without fraction
// positions keeps one 0); when even that does not fit, every position
// takes a '*' and the store returns true.
bool store_numeric_plain(const char* text, uint32_t n, unsigned char* v) {
  const int width = v[0] & numeric_width_mask;
  if (width == 0) return false;
  char* c = reinterpret_cast<char*>(v + 1);
  int J = width;
  for (int i = width - 1; i >= 0; --i)
    if (c[i] == '.') J = i;
  const int K = width - J;
  for (int i = 0; i < J; ++i) c[i] = ' ';
  if (K > 0) {
    c[J] = '.';
    for (int i = J + 1; i < width; ++i) c[i] = '0';
  } else {
    c[width - 1] = '0';
  }
  if (n == 0 || !is_digit(text[n - 1])) return false;
  uint32_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  if (i < n && text[i] == '-') ++i;
  while (i < n && is_digit(text[i])) ++i;
  const uint32_t point = i;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i;
  }
  if (i != n) return false;

  // The integer part as it will stand before the point.
  std::string integer(text, point);
  if (point > uint32_t(J)) {
    std::string sign, digits;
    for (char ch : integer) {
      if (ch == '-') sign = "-";
      if (is_digit(ch) && !(digits.empty() && ch == '0')) digits += ch;
    }
    // The fraction digits the variable keeps: K - 1 of them at most.
    std::string kept;
    for (uint32_t k = point + 1; k < n && int(kept.size()) < K - 1; ++k) kept += text[k];
    const bool zero = digits.empty() && kept.find_first_not_of('0') == std::string::npos;
    if (zero) sign = "";
    if (digits.empty() && K == 0) digits = "0";
    integer = sign + digits;
    if (integer.size() > size_t(J)) {
      for (int k = 0; k < width; ++k) c[k] = '*';
      return true;
    }
  }
  for (size_t k = 0; k < integer.size(); ++k) c[size_t(J) - integer.size() + k] = integer[k];
  for (uint32_t k = point; k < n && int(k - point) < K; ++k) c[J + (k - point)] = text[k];
  return false;
}

}  // namespace

bool text_to_hostvar_plain(const char* text, uint32_t length, unsigned char* variable) {
  const unsigned char type = variable[0];
  if (type <= small_char_last || type == large_char) return store_characters_plain(text, length, variable);
  if (type <= numeric_last) return store_numeric_plain(text, length, variable);
  return false;
}

// The text the library reads from each kind of host variable.  The shell
// shows it in \vars, so that what a marker will turn into is visible before a
// command runs.  The rules are the library's own; the float digits come from
// the exact decimal expansion of the double (glibc's printf prints it exactly
// at any precision), rounded the way the library rounds: first to 17
// significant digits, up when the 18th is 5 or more, then to the fraction
// width, up when the first dropped digit is 5 or more.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "variables.h"
#include "zoltsql.h"

namespace shell {
namespace {

constexpr int significant_digits = 17;
// Enough digits for the exact expansion of every double, subnormals included.
constexpr int exact_precision = 800;

// Adds one unit in the last place of a digit string; a carry out of the
// front adds a digit there and returns true.
bool increment(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

std::string non_finite_text(double x, unsigned width) {
  std::string word = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
  if (word.size() > width) return std::string(width, '*');
  return std::string(width - word.size(), ' ') + word;
}

}  // namespace

std::string float_text(double x, unsigned L, unsigned R) {
  unsigned width = R > 0 ? L + R + 1 : L;
  if (!std::isfinite(x)) return non_finite_text(x, width);

  // digits: the significant digits of |x|; point: how many of them stand
  // before the decimal point (0 or less for values below 1).
  std::string digits;
  int point = 0;
  if (x != 0) {
    static char expansion[exact_precision + 16];
    std::snprintf(expansion, sizeof expansion, "%.*e", exact_precision, std::fabs(x));
    const char* e = std::strchr(expansion, 'e');
    int exponent = std::atoi(e + 1);
    std::string all;
    all += expansion[0];
    all.append(expansion + 2, static_cast<size_t>(e - (expansion + 2)));
    digits = all.substr(0, significant_digits);
    point = exponent + 1;
    if (all[significant_digits] >= '5' && increment(digits)) ++point;
    // Round to R fraction digits: keep the digits through the R-th after
    // the point.
    int keep = point + static_cast<int>(R);
    if (keep < static_cast<int>(digits.size())) {
      bool up = keep >= 0 && digits[static_cast<size_t>(keep)] >= '5';
      if (keep <= 0) {
        // Nothing is kept: the value is 0, or one unit in the last place.
        digits.clear();
        if (up) {
          digits.push_back('1');
          point = 1 - static_cast<int>(R);
        }
      } else {
        digits.resize(static_cast<size_t>(keep));
        if (up && increment(digits)) ++point;
      }
    }
  }

  std::string integer_digits, fraction_digits;
  if (point > 0) {
    integer_digits = digits.substr(0, std::min(digits.size(), static_cast<size_t>(point)));
    integer_digits.resize(static_cast<size_t>(point), '0');
    fraction_digits = digits.size() > static_cast<size_t>(point) ? digits.substr(static_cast<size_t>(point)) : "";
  } else {
    fraction_digits = std::string(static_cast<size_t>(-point), '0') + digits;
  }
  // A value that rounded to zero has no integer digits at all.
  size_t nonzero = integer_digits.find_first_not_of('0');
  integer_digits = nonzero == std::string::npos ? "" : integer_digits.substr(nonzero);
  fraction_digits.resize(R, '0');

  std::string text;
  if (integer_digits.size() >= L) {
    text = integer_digits.substr(integer_digits.size() - L);
  } else {
    text = std::string(L - integer_digits.size(), ' ') + integer_digits;
  }
  if (R > 0) text += "." + fraction_digits;

  if (x < 0 && !text.empty()) {
    size_t blanks = text.find_first_not_of(' ');
    if (blanks == std::string::npos) {
      text.back() = '-';
    } else if (blanks > 0) {
      text[blanks - 1] = '-';
    }
  }
  return text;
}

std::string variable_text(const unsigned char* v) {
  if (v == nullptr) return "";
  unsigned type = v[0];
  if (type <= ZOLTSQL_SMALL_CHAR_MAX) {
    if (type == 0 || v[1] + 1u < type) return "";
    return std::string(reinterpret_cast<const char*>(v + 2 + type), v[1] + 1u - type);
  }
  if (type >= ZOLTSQL_NUMERIC && type <= ZOLTSQL_NUMERIC_MAX) return hv::read_numeric(v);
  if (type == ZOLTSQL_LITERAL || type == ZOLTSQL_LITERAL_ALT)
    return std::string(reinterpret_cast<const char*>(v + 2), v[1]);
  if (type == ZOLTSQL_LARGE_CHAR) {
    unsigned first = hv::get16(v + 1), end = hv::get16(v + 3);
    if (first == 0 || end + 1 < first) return "";
    return std::string(reinterpret_cast<const char*>(v + 6 + first), end + 1 - first);
  }
  if (type == ZOLTSQL_INTEGER) return std::to_string(hv::read_integer(v));
  if (type >= ZOLTSQL_FLOAT && type <= ZOLTSQL_FLOAT_MAX) {
    unsigned L = (type & 3) * 8 + (v[1] >> 5), R = v[1] & 0x1F;
    return float_text(hv::read_float(v), L, R);
  }
  return "";
}

}  // namespace shell

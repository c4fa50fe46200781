// Reading variable descriptions, building input and output variables, and
// reading back what a FETCH stored.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "variables.h"
#include "zoltsql.h"

namespace shell {
namespace {

// A signaling NaN with a payload that atof never produces: the value of a
// float variable that no store has reached.
constexpr uint64_t unstored_float_bits = 0x7FF05A4F4C540001ull;
// A marked numeric variable holds this in each place except the point's, and was_stored looks for
// it: a single one left means that the row did not reach the variable.
constexpr unsigned char unstored_numeric = '?';

// Folds only the ASCII letters A to Z, by hand, so the locale has no say in which layout words are
// recognized.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A whole word of decimal digits, at most 9 of them.
bool read_count(std::string_view text, unsigned& out) {
  // Nine digits reach 999999999 at most, which fits a 32-bit unsigned, so the conversion cannot
  // overflow. The empty word is refused here; a sign or trailing text fails below, as in "12x",
  // where the conversion stops before the end. `out` may have been written even when the result is
  // false.
  if (text.empty() || text.size() > 9) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "W" or "W.F".
bool read_pair(std::string_view text, unsigned& first, unsigned& second, bool& has_second) {
  // Splits at the first point: "6.2" gives 6 and 2. "6." fails on its empty second half, and
  // "6.2.1" fails because "2.1" is not all digits.
  size_t dot = text.find('.');
  has_second = dot != std::string_view::npos;
  second = 0;
  if (!has_second) return read_count(text, first);
  return read_count(text.substr(0, dot), first) && read_count(text.substr(dot + 1), second);
}

// Tests the form only, not the ranges: "99.2" after numeric counts as its layout and is then
// refused for its width, rather than being left for the caller as another word.
bool looks_like_pair(std::string_view text) {
  unsigned a, b;
  bool has;
  return read_pair(text, a, b, has);
}

// Always returns false, so that a check can set its reason and leave in one statement.
bool fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Keeps error messages to one short line: past 24 bytes the value is cut and "..." marks the cut.
std::string quoted(std::string_view value) {
  constexpr size_t shown = 24;
  if (value.size() <= shown) return "'" + std::string(value) + "'";
  return "'" + std::string(value.substr(0, shown)) + "...'";
}

bool check_numeric_layout(const layout& f, std::string& error) {
  if (f.width == 0) return fail(error, "a numeric variable has a width of at least 1");
  if (f.width > numeric_width_max)
    return fail(error, "numeric width " + std::to_string(f.width) + " is over " + std::to_string(numeric_width_max));
  // The fraction digits and the point together take fraction + 1 places. numeric:3.2 just fits,
  // with no integer digit (".50"); numeric:2.2 does not. mark_unstored relies on this when it
  // computes where the point stands.
  if (f.fraction >= f.width)
    return fail(error, "numeric:" + std::to_string(f.width) + "." + std::to_string(f.fraction) +
                           " leaves no place for the point");
  return true;
}

// Lays a decimal number out right-justified in the numeric layout, fraction
// padded with zeros: "12.5" in numeric:6.2 gives " 12.50".
bool numeric_characters(const layout& f, std::string_view value, std::string& out, std::string& error) {
  std::string_view v = value;
  // Only '-' is taken off as a sign; a '+' stays in the integer part and fails the digit test.
  bool negative = !v.empty() && v[0] == '-';
  if (negative) v.remove_prefix(1);
  size_t dot = v.find('.');
  std::string_view integer = v.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
  auto all_digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  // One side of the point may be missing, but only the left one: ".5" passes, "5." does not. A
  // second point ends up in the fraction and fails there, and "-" or an empty value has no digits
  // at all.
  if (!all_digits(integer) || !all_digits(fraction) || (dot != std::string_view::npos && fraction.empty()) ||
      integer.size() + fraction.size() == 0)
    return fail(error, quoted(value) + " is not a decimal number (digits, optional '-' and '.')");
  // Surplus digits are refused, never rounded or dropped, even zeros: "1.50" does not go into
  // numeric:4.1. This also keeps the padding count below from going under zero.
  if (fraction.size() > f.fraction)
    return fail(error, quoted(value) + " has " + std::to_string(fraction.size()) + " fraction digits; " +
                           layout_name(f) + " holds " + std::to_string(f.fraction));
  std::string text = negative ? "-" : "";
  text += integer;
  if (f.fraction > 0) {
    text += '.';
    text += fraction;
    text.append(f.fraction - fraction.size(), '0');
  }
  // The sign and the point count towards the width. In numeric:6.2, "-7" becomes "-7.00", 5
  // characters, and gets one blank in front; "1234.5" becomes "1234.50", 7 characters, and is
  // refused.
  if (text.size() > f.width)
    return fail(error, quoted(value) + " needs " + std::to_string(text.size()) + " characters; " + layout_name(f) +
                           " has " + std::to_string(f.width));
  out = std::string(f.width - text.size(), ' ') + text;
  return true;
}

}  // namespace

// Writes the notation that parse_layout reads. A numeric without fraction digits leaves out the
// point, while a float always shows both widths.
std::string layout_name(const layout& f) {
  switch (f.k) {
    case kind::small_char:
      return "char:" + std::to_string(f.capacity);
    case kind::large_char:
      return "large:" + std::to_string(f.capacity);
    case kind::numeric:
      return "numeric:" + std::to_string(f.width) + (f.fraction > 0 ? "." + std::to_string(f.fraction) : "");
    case kind::floating:
      return "float:" + std::to_string(f.width) + "." + std::to_string(f.fraction);
    case kind::integer:
      return "int";
    case kind::literal:
      return "literal";
  }
  return "?";
}

bool parse_layout(std::string_view word, std::optional<std::string_view> detail, layout& out, bool& used_detail,
                  std::string& error) {
  // Cleared before anything can fail. It may be true on a failed return, when the detail was taken
  // and its numbers were then refused; `out` is written only on success.
  used_detail = false;
  size_t colon = word.find(':');
  std::string_view name = word.substr(0, colon);
  // No colon and nothing after the colon are different cases: "char" takes the default capacity,
  // "char:" has an empty suffix and is refused.
  std::optional<std::string_view> suffix;
  if (colon != std::string_view::npos) suffix = word.substr(colon + 1);
  layout f;

  if (equals_ignoring_case(name, "char") || equals_ignoring_case(name, "large")) {
    bool large = equals_ignoring_case(name, "large");
    f.k = large ? kind::large_char : kind::small_char;
    unsigned max = large ? large_char_max : small_char_max;
    // Without a suffix the capacity is the largest the kind allows, and capacity_given stays
    // false. build_output then uses that full size, while build_input shrinks it to the value.
    f.capacity = max;
    if (suffix) {
      if (!read_count(*suffix, f.capacity)) return fail(error, "'" + std::string(word) + "': the capacity is a number");
      if (f.capacity > max)
        return fail(error, std::string(large ? "large" : "char") + " capacity " + std::to_string(f.capacity) +
                               " is over " + std::to_string(max) + (large ? "" : " (large holds up to 65535)"));
      f.capacity_given = true;
    }
  } else if (equals_ignoring_case(name, "numeric") || equals_ignoring_case(name, "float")) {
    bool numeric = equals_ignoring_case(name, "numeric");
    f.k = numeric ? kind::numeric : kind::floating;
    std::string_view pair;
    // A layout after the colon wins, and the detail is then left unused, so the caller still has
    // that word to interpret.
    if (suffix) {
      pair = *suffix;
    } else if (detail && looks_like_pair(*detail)) {
      pair = *detail;
      used_detail = true;
    } else {
      return fail(error, std::string(name) + (numeric ? " needs its layout, width.fraction: numeric:6.2 or numeric 6.2"
                                                      : " needs its layout, integer.fraction widths: float:8.2 or "
                                                        "float 8.2"));
    }
    bool has_fraction;
    if (!read_pair(pair, f.width, f.fraction, has_fraction))
      return fail(error, "'" + std::string(pair) + "' is no layout: write W or W.F with whole numbers");
    if (numeric) {
      if (!check_numeric_layout(f, error)) return false;
    } else {
      // Float widths count digits on each side separately, so each has its own limit, neither
      // depends on the other, and 0 is accepted for both.
      if (f.width > float_width_max)
        return fail(error,
                    "float integer width " + std::to_string(f.width) + " is over " + std::to_string(float_width_max));
      if (f.fraction > float_width_max)
        return fail(error, "float fraction width " + std::to_string(f.fraction) + " is over " +
                               std::to_string(float_width_max));
    }
  } else if (equals_ignoring_case(name, "int") || equals_ignoring_case(name, "integer")) {
    f.k = kind::integer;
    if (suffix) return fail(error, "int takes no layout");
  } else if (equals_ignoring_case(name, "literal")) {
    f.k = kind::literal;
    if (suffix) return fail(error, "literal takes no layout");
  } else {
    return fail(error, "unknown kind '" + std::string(name) + "': char, large, numeric, float, int or literal");
  }
  out = f;
  return true;
}

bool build_input(const layout& form, std::optional<std::string_view> value, variable& out, std::string& error) {
  // Built aside and moved to `out` at the end, so a refused value leaves the caller's variable as
  // it was.
  variable v;
  v.form = form;
  switch (form.k) {
    case kind::small_char:
    case kind::large_char: {
      bool large = form.k == kind::large_char;
      unsigned max = large ? large_char_max : small_char_max;
      // A variable of no stated capacity is made just large enough for its value, 0 when there is
      // none. The cap at max keeps an overlong value failing the next test: 300 characters in a
      // char give capacity 255, and 300 is over it.
      if (!form.capacity_given)
        v.form.capacity = value ? static_cast<unsigned>(std::min<size_t>(value->size(), max)) : 0;
      if (value && value->size() > v.form.capacity) {
        std::string why = form.capacity_given ? "the capacity of " + layout_name(form)
                                              : std::string(large ? "the 65535 characters a large variable holds"
                                                                  : "the 255 characters a char variable holds");
        return fail(error, "the value is " + std::to_string(value->size()) + " characters, over " + why);
      }
      // An empty value and no value are different: the empty one is built as a value of length 0,
      // the other in the no-value form that build_output uses too.
      if (large) {
        v.bytes = value ? hv::large_char(*value, v.form.capacity) : hv::large_char("", v.form.capacity, 0);
      } else {
        v.bytes = value ? hv::small_char(*value, v.form.capacity) : hv::small_char_null(v.form.capacity);
      }
      break;
    }
    case kind::numeric: {
      if (!value) return fail(error, "a numeric variable needs a value");
      std::string characters;
      if (!numeric_characters(form, *value, characters, error)) return false;
      v.bytes = hv::numeric(characters);
      break;
    }
    case kind::floating: {
      if (!value) return fail(error, "a float variable needs a value");
      // strtod needs a terminating null, which a string_view does not promise, hence the copy.
      std::string text(*value);
      char* end = nullptr;
      errno = 0;
      double x = std::strtod(text.c_str(), &end);
      // The end test refuses trailing text such as "1.5x". The finite test refuses "inf" and
      // "nan", which strtod accepts, and numbers too large for a double, such as "1e999".
      if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(x))
        return fail(error, quoted(*value) + " is not a finite number");
      v.bytes = hv::float_var(x, form.width, form.fraction);
      break;
    }
    case kind::integer: {
      if (!value) return fail(error, "an int variable needs a value");
      std::string_view t = *value;
      // from_chars accepts a leading '-' but not a '+'.
      if (!t.empty() && t[0] == '+') t.remove_prefix(1);
      // Read in 64 bits so that a value just out of range, such as 2147483648, is parsed and then
      // caught by the comparison; one beyond 64 bits is reported through ec.
      int64_t x = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
      if (t.empty() || ec != std::errc() || end != t.data() + t.size() || x < INT32_MIN || x > INT32_MAX)
        return fail(error, quoted(*value) + " is not a 32-bit integer (-2147483648 to 2147483647)");
      v.bytes = hv::integer(static_cast<int32_t>(x));
      break;
    }
    case kind::literal: {
      // A literal has no no-value form here: nullopt gives an empty literal.
      std::string_view t = value ? *value : std::string_view();
      if (t.size() > literal_max)
        return fail(error, "the value is " + std::to_string(t.size()) + " characters, over the 255 a literal holds");
      v.bytes = hv::literal(t);
      break;
    }
  }
  out = std::move(v);
  return true;
}

// Does no checking of its own: the layout should be one that parse_layout accepted. The label
// stays empty for the caller to set.
variable build_output(const layout& form) {
  variable v;
  v.form = form;
  switch (form.k) {
    case kind::small_char:
      v.bytes = hv::small_char_null(form.capacity);
      break;
    case kind::large_char:
      v.bytes = hv::large_char("", form.capacity, 0);
      break;
    case kind::numeric:
      v.bytes = hv::numeric_layout(form.width, form.fraction);
      break;
    case kind::floating:
      v.bytes = hv::float_var(0.0, form.width, form.fraction);
      break;
    case kind::integer:
      v.bytes = hv::integer(0);
      break;
    case kind::literal:
      v.bytes = hv::literal("");
      break;
  }
  return v;
}

void mark_unstored(variable& v) {
  // The offsets below follow from v.form, so the bytes must have been built for that same form.
  // Type and layout bytes outside the mark are left alone, since a store needs them to know what
  // it writes to.
  unsigned char* b = v.bytes.data();
  switch (v.form.k) {
    case kind::small_char:
      // A store always writes the end position: 255 with no value is a pair
      // of positions that no store leaves.
      b[0] = 0;
      b[1] = 0xFF;
      break;
    case kind::large_char:
      // The same impossible pair in 16 bits: start 0, end 65535. Byte 0 holds the type and is not
      // touched.
      hv::put16(b + 1, 0);
      hv::put16(b + 3, 0xFFFF);
      break;
    case kind::numeric: {
      // Every character is rewritten by a store; the point stays where it is,
      // since the store reads the layout from it.
      unsigned w = v.form.width;
      for (unsigned i = 0; i < w; ++i) b[1 + i] = unstored_numeric;
      if (v.form.fraction > 0) b[1 + w - v.form.fraction - 1] = '.';
      break;
    }
    case kind::floating:
      // Written as raw bits: passing a signaling NaN through a double could quiet it and change
      // the pattern that was_stored compares.
      hv::put64(b + 2, unstored_float_bits);
      break;
    case kind::integer:
      // No value is out of a store's reach: 0 at least never repeats an
      // earlier row.
      hv::put32(b + 2, 0);
      break;
    case kind::literal:
      break;
  }
}

// Meaningful only after mark_unstored, whose patterns it tests kind by kind; the two must be
// changed together.
bool was_stored(const variable& v) {
  const unsigned char* b = v.bytes.data();
  switch (v.form.k) {
    case kind::small_char:
      return !(b[0] == 0 && b[1] == 0xFF);
    case kind::large_char:
      return !(hv::get16(b + 1) == 0 && hv::get16(b + 3) == 0xFFFF);
    case kind::numeric:
      return std::memchr(b + 1, unstored_numeric, v.form.width) == nullptr;
    case kind::floating:
      // Compared as bits, because a NaN is unequal to everything as a double, itself included.
      // Another NaN still counts as stored.
      return hv::get64(b + 2) != unstored_float_bits;
    case kind::integer:
      return true;
    case kind::literal:
      // mark_unstored leaves literals unmarked, and they are reported as not reached whatever they
      // hold.
      return false;
  }
  return true;
}

// Does not look for the mark, so ask was_stored first when the variable may not have been reached
// by the row.
std::optional<std::string> stored_value(const variable& v) {
  const unsigned char* b = v.bytes.data();
  switch (v.form.k) {
    case kind::small_char:
      return hv::read_small_char(b);
    case kind::large_char:
      return hv::read_large_char(b);
    case kind::numeric:
      return hv::read_numeric(b);
    case kind::integer:
      return std::to_string(hv::read_integer(b));
    case kind::floating: {
      char text[40];
      // Without a precision, to_chars gives the shortest text that reads back as the same double,
      // 0.1 as "0.1". The widths of the layout play no part here, unlike in variable_text. The
      // longest such text has 24 characters, so the buffer is ample.
      auto [end, ec] = std::to_chars(text, text + sizeof text, hv::read_float(b));
      return std::string(text, ec == std::errc() ? end : text);
    }
    case kind::literal:
      return variable_text(b);
  }
  return std::nullopt;
}

}  // namespace shell

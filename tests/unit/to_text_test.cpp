// hostvar_to_text for every kind but the float variable's digits: which
// characters each layout gives, the limit, and that a refused text leaves the
// destination untouched.
#include <gtest/gtest.h>

#include <cfloat>

#include <string>
#include <vector>

#include "hostvar/hostvar.h"
#include "tools/hostvar_build.h"

namespace {

constexpr char canary = '\x5A';
constexpr size_t slack = 16;

std::string blanks(size_t n) { return std::string(n, ' '); }

// Converts into a canary-filled buffer larger than limit + 1 and checks that
// exactly the text and its terminator were written (result 0), or nothing at
// all (result -1).
void expect_text(const unsigned char* variable, int32_t limit, int result, const std::string& text) {
  std::vector<char> buffer(static_cast<size_t>(limit) + 1 + slack, canary);
  ASSERT_EQ(hostvar_to_text(variable, buffer.data(), limit), result);
  size_t written = 0;
  if (result == 0) {
    ASSERT_LE(text.size(), static_cast<size_t>(limit));
    EXPECT_EQ(std::string(buffer.data(), text.size()), text);
    EXPECT_EQ(buffer[text.size()], '\0');
    written = text.size() + 1;
  }
  for (size_t i = written; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], canary) << "byte " << i << " was written";
}

// A large character variable with explicit header fields; position k holds
// 'a' + (k - 1) % 26.
hv::bytes large(unsigned first, unsigned end, unsigned capacity) {
  hv::bytes v(7 + capacity);
  v[0] = 0xF0;
  hv::put16(&v[1], first);
  hv::put16(&v[3], end);
  hv::put16(&v[5], capacity);
  for (unsigned k = 1; k <= capacity; ++k) v[6 + k] = static_cast<unsigned char>('a' + (k - 1) % 26);
  return v;
}

// The characters that large() puts at positions first..last.
std::string pattern(unsigned first, unsigned last) {
  std::string s;
  for (unsigned k = first; k <= last; ++k) s += static_cast<char>('a' + (k - 1) % 26);
  return s;
}

hv::bytes small_full(unsigned first, unsigned end, unsigned capacity) {
  hv::bytes v(3 + capacity);
  v[0] = static_cast<unsigned char>(first);
  v[1] = static_cast<unsigned char>(end);
  v[2] = static_cast<unsigned char>(capacity);
  for (unsigned k = 1; k <= capacity; ++k) v[2 + k] = static_cast<unsigned char>('a' + (k - 1) % 26);
  return v;
}

struct text_case {
  const char* name;
  hv::bytes variable;
  int32_t limit;
  int result;
  std::string text;
};

const hv::bytes abcdefg_3_5 = hv::bytes({3, 5, 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G'});

std::vector<text_case> text_cases() {
  return {
      // Small character variables.
      {"small first 3 end 5", abcdefg_3_5, 10, 0, "CDE"},
      {"small exactly the limit", abcdefg_3_5, 3, 0, "CDE"},
      {"small one over the limit", abcdefg_3_5, 2, -1, ""},
      {"small first one above end is empty", hv::bytes({6, 5, 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}), 10, 0, ""},
      {"small empty value at limit 0", hv::bytes({6, 5, 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}), 0, 0, ""},
      {"small one character at limit 0", hv::bytes({3, 3, 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}), 0, -1, ""},
      {"small no value whatever end says", hv::bytes({0, 5, 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}), 10, 0, ""},
      {"small trailing blanks kept", hv::bytes({1, 4, 5, 'A', 'B', ' ', ' ', 'x'}), 10, 0, "AB  "},
      {"small 255 characters", small_full(1, 255, 255), 255, 0, pattern(1, 255)},
      {"small 255 characters over limit 254", small_full(1, 255, 255), 254, -1, ""},
      {"small highest first position", small_full(127, 129, 130), 3, 0, pattern(127, 129)},
      {"small end beyond capacity is cut", hv::bytes({2, 9, 4, 'W', 'X', 'Y', 'Z'}), 10, 0, "XYZ"},
      {"small first beyond end + 1 is empty", hv::bytes({5, 2, 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}), 10, 0, ""},
      {"small first beyond capacity is empty", hv::bytes({9, 12, 4, 'W', 'X', 'Y', 'Z'}), 10, 0, ""},
      {"small capacity 0", hv::bytes({1, 0, 0}), 10, 0, ""},
      // Large character variables.
      {"large first 1 end 3", large(1, 3, 5), 10, 0, "abc"},
      {"large no value whatever end says", large(0, 3, 5), 10, 0, ""},
      {"large first above 1 stops at end", large(3, 5, 5), 10, 0, "cde"},
      {"large first above 1 counted against the limit", large(3, 5, 5), 2, -1, ""},
      {"large first one above end is empty", large(2, 1, 5), 10, 0, ""},
      {"large end beyond capacity is cut", large(2, 1000, 5), 10, 0, "bcde"},
      {"large first beyond end + 1 is empty", large(5, 2, 5), 10, 0, ""},
      {"large high bytes of first and end read", large(0x0102, 0x0104, 300), 10, 0, pattern(258, 260)},
      {"large high byte of capacity read", large(1, 300, 300), 300, 0, pattern(1, 300)},
      {"large 300 over limit 299", large(1, 300, 300), 299, -1, ""},
      {"large 65535 characters", large(1, 65535, 65535), 65535, 0, pattern(1, 65535)},
      {"large 65535 over limit 65534", large(1, 65535, 65535), 65534, -1, ""},
      // Numeric variables: every character as it stands.
      {"numeric blanks kept", hv::numeric("  -1.5"), 6, 0, "  -1.5"},
      {"numeric over the limit", hv::numeric("  -1.5"), 5, -1, ""},
      {"numeric width 31", hv::numeric("-123456789012345678901234567.89"), 31, 0, "-123456789012345678901234567.89"},
      {"numeric width 0", hv::bytes{0x80}, 0, 0, ""},
      // Literals.
      {"literal E0", hv::literal("ABC", 0xE0), 3, 0, "ABC"},
      {"literal E1", hv::literal("ABC", 0xE1), 3, 0, "ABC"},
      {"literal over the limit", hv::literal("ABC", 0xE1), 2, -1, ""},
      {"literal length 0", hv::literal("", 0xE0), 0, 0, ""},
      {"literal length 255", hv::literal(pattern(1, 255)), 255, 0, pattern(1, 255)},
      // Integer variables; the reserved byte plays no part.
      {"integer 0", hv::integer(0, 0xAB), 1, 0, "0"},
      {"integer -42", hv::integer(-42, 0xAB), 3, 0, "-42"},
      {"integer -42 over the limit", hv::integer(-42), 2, -1, ""},
      {"integer max", hv::integer(2147483647), 10, 0, "2147483647"},
      {"integer max over limit 9", hv::integer(2147483647), 9, -1, ""},
      {"integer min", hv::integer(-2147483647 - 1), 11, 0, "-2147483648"},
      {"integer min over limit 10", hv::integer(-2147483647 - 1), 10, -1, ""},
      {"integer 1000000000", hv::integer(1000000000), 11, 0, "1000000000"},
      // Float variables: the width counts against the limit first, then the
      // text that grew past it for a number the width cannot hold.
      {"float width exactly the limit", hv::float_var(1.5, 3, 2), 6, 0, "  1.50"},
      {"float width over the limit", hv::float_var(1.5, 3, 2), 5, -1, ""},
      {"float without fraction over the limit", hv::float_var(0, 5, 0), 4, -1, ""},
      {"float 31/31 at limit 63", hv::float_var(-1234.5, 31, 31), 63, 0, blanks(26) + "-1234.5" + std::string(30, '0')},
      {"float 31/31 over limit 62", hv::float_var(-1234.5, 31, 31), 62, -1, ""},
      {"float grown for its sign", hv::float_var(-123.4, 3, 2), 7, 0, "-123.40"},
      {"float grown past the limit", hv::float_var(-123.4, 3, 2), 6, -1, ""},
      {"float of 21 digits", hv::float_var(1e20, 3, 0), 21, 0, "1" + std::string(20, '0')},
      {"float of 21 digits over limit 20", hv::float_var(1e20, 3, 0), 20, -1, ""},
      {"float, the longest text", hv::float_var(-DBL_MAX, 0, 31), 342, 0,
       "-17976931348623157" + std::string(292, '0') + "." + std::string(31, '0')},
      {"float, the longest text over limit 341", hv::float_var(-DBL_MAX, 0, 31), 341, -1, ""},
  };
}

TEST(HostvarToText, EveryKindAndTheLimit) {
  for (const text_case& c : text_cases()) {
    SCOPED_TRACE(c.name);
    expect_text(c.variable.data(), c.limit, c.result, c.text);
  }
}

TEST(HostvarToText, NullVariableIsEmptyWhateverTheLimit) {
  for (int32_t limit : {0, 1, 10240}) {
    SCOPED_TRACE(limit);
    expect_text(nullptr, limit, 0, "");
  }
}

TEST(HostvarToText, TypeBytesOfNoKindAreEmpty) {
  for (unsigned type : {0xA0u, 0xC5u, 0xDFu, 0xE2u, 0xEFu, 0xF1u, 0xF7u, 0xFDu, 0xFEu, 0xFFu}) {
    SCOPED_TRACE(type);
    hv::bytes v{static_cast<unsigned char>(type), 5, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    expect_text(v.data(), 0, 0, "");
  }
}

}  // namespace

// PostgreSQL array literal elements (text/array_literal.h): every byte
// comes back from the quoted element as array input reads it (a backslash
// takes the next byte as it is, a quote ends the element), and NULL is the
// unquoted word.
#include <gtest/gtest.h>

#include <string>

#include "text/array_literal.h"

namespace {

std::string element(const char* value, size_t n) {
  std::string out(array_element_length(value, n), '?');
  const size_t written = write_array_element(value, n, out.data());
  EXPECT_EQ(written, out.size());
  return out;
}

// Array input's reading of one quoted element: what the server stores.
std::string read_back(const std::string& e) {
  EXPECT_GE(e.size(), 2u);
  EXPECT_EQ(e.front(), '"');
  std::string out;
  size_t i = 1;
  for (; i < e.size() && e[i] != '"'; ++i) {
    if (e[i] == '\\') ++i;
    if (i < e.size()) out += e[i];
  }
  EXPECT_EQ(i, e.size() - 1) << "the element ends before its last byte: " << e;
  return out;
}

TEST(ArrayElement, QuotedEscapedAndNull) {
  struct element_case {
    std::string value;
    std::string written;
  };
  const element_case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"NULL", R"("NULL")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"\\", R"("\\")"},
      {"\"\"", R"("\"\"")"},
      {"\\\"", R"("\\\"")"},
      {"a,b{c}d", R"("a,b{c}d")"},
      {" lead and trail ", R"(" lead and trail ")"},
      {"two\nlines\r\ttab", "\"two\nlines\r\ttab\""},
      {"gr\xc3\xbc\xc3\x9f", "\"gr\xc3\xbc\xc3\x9f\""},
      {"x\"", R"("x\"")"},
  };
  for (const element_case& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(element(k.value.data(), k.value.size()), k.written);
    EXPECT_EQ(read_back(k.written), k.value);
  }
  EXPECT_EQ(array_element_length(nullptr, 0), 4u);
  char out[4];
  EXPECT_EQ(write_array_element(nullptr, 0, out), 4u);
  EXPECT_EQ(std::string(out, 4), "NULL");
}

TEST(ArrayElement, EveryByteComesBack) {
  // Every byte value but NUL, alone and in runs between escapes, and a
  // value that is all escapes: the length is exact and the text reads back.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  const std::string values[] = {all, std::string(1000, '"'), std::string(999, '\\') + "end",
                                "\"" + std::string(70000, 'x') + "\\"};
  for (const std::string& v : values) {
    const std::string e = element(v.data(), v.size());
    EXPECT_EQ(read_back(e), v);
  }
  EXPECT_EQ(array_element_length(values[1].data(), values[1].size()), 2002u);
}

}  // namespace

// The shell's own rules, case by case: passwords masked for the history,
// terminal widths and cuts of UTF-8 text, and JSON values.
#include <gtest/gtest.h>

#include "display.h"
#include "input.h"
#include "session.h"

namespace {

struct mask_case {
  const char* line;
  const char* stored;
};

TEST(ShellHistory, PasswordsAreMasked) {
  const mask_case cases[] = {
      {"CONNECT NAME=ann, PASSWORD=s3cret, SERVER=dsn", "CONNECT NAME=ann, PASSWORD=***, SERVER=dsn"},
      {"  connect password=s3cret", "  connect password=***"},
      {"CONNECT STRING=DSN=x;UID=ann;PWD=s3cret", "CONNECT STRING=DSN=x;UID=ann;PWD=***"},
      {"CONNECT STRING=DSN=x;PWD=s3cret;UID=ann", "CONNECT STRING=DSN=x;PWD=***;UID=ann"},
      {"CONNECT STRING=PWD={a;b}c;UID=ann", "CONNECT STRING=PWD=***c;UID=ann"},
      {"CONNECT STRING=DSN=x;pwd=s3cret", "CONNECT STRING=DSN=x;pwd=***"},
      {"CONNECT PASSWORD=a,PASSWORD=b", "CONNECT PASSWORD=***,PASSWORD=***"},
      {"CONNECT PASSWORD=", "CONNECT PASSWORD=***"},
      // Only CONNECT lines, and only the keywords themselves.
      {"SELECT 'PWD=x' FROM t", "SELECT 'PWD=x' FROM t"},
      {"CONNECT STRING=DSN=x;XPWD=kept", "CONNECT STRING=DSN=x;XPWD=kept"},
      {"CONNECTED PASSWORD=kept", "CONNECTED PASSWORD=kept"},
      {"\\echo PASSWORD=kept", "\\echo PASSWORD=kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::mask_passwords(c.line), c.stored) << c.line;
}

struct width_case {
  const char* text;
  const char* shown;  // visible(text)
  size_t width;       // display_width(shown)
  size_t cut_at;      // columns for cut_to_width
  const char* cut;
};

TEST(ShellDisplay, WidthsAndCutsByCharacter) {
  const width_case cases[] = {
      {"abc", "abc", 3, 2, "ab"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB", 3, 3, "Zo\xC3\xAB"},
      {"Zo\xC3\xAB!", "Zo\xC3\xAB!", 4, 3, "Zo\xC3\xAB"},
      // Wide characters take two columns; a cut never takes half of one.
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", 4, 3, "\xE6\x97\xA5"},
      // A combining accent takes none and stays with its letter.
      {"e\xCC\x81x", "e\xCC\x81x", 2, 1, "e\xCC\x81"},
      // Bytes that form no character, and control characters, made visible.
      {"A\xC3", "A\\xC3", 5, 2, "A\\"},
      {"\xE6\x97", "\\xE6\\x97", 8, 4, "\\xE6"},
      {"\xC0\x80", "\\xC0\\x80", 8, 8, "\\xC0\\x80"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", 12, 0, ""},
      {"a\nb\tc\x01", "a\\nb\\tc\\x01", 11, 3, "a\\n"},
      // A C1 control character is no printable character.
      {"\xC2\x85", "\\u{0085}", 8, 8, "\\u{0085}"},
  };
  for (const auto& c : cases) {
    std::string shown = shell::visible(c.text);
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_EQ(shell::display_width(shown), c.width) << c.text;
    EXPECT_EQ(shell::cut_to_width(shown, c.cut_at), c.cut) << c.text;
  }
}

shell::variable output(const char* layout_text, const char* label) {
  shell::layout form;
  bool used = false;
  std::string error;
  EXPECT_TRUE(shell::parse_layout(layout_text, std::nullopt, form, used, error)) << error;
  shell::variable v = shell::build_output(form);
  v.label = label;
  return v;
}

struct json_case {
  const char* layout;
  std::optional<std::string> value;
  const char* member;
};

TEST(ShellJson, NumbersNullsAndStrings) {
  const json_case cases[] = {
      {"numeric:6.2", " 12.50", "\"v\":12.50"},
      {"numeric:6.2", "   .00", "\"v\":0.00"},
      {"numeric:6.2", "  -.50", "\"v\":-0.50"},
      {"numeric:6", "   007", "\"v\":7"},
      {"numeric:6", "  5.", "\"v\":5"},
      {"numeric:6", "******", "\"v\":\"******\""},
      {"int", "-42", "\"v\":-42"},
      {"float:8.2", "1e+21", "\"v\":1e+21"},
      {"float:8.2", "inf", "\"v\":\"inf\""},
      {"char:20", "12", "\"v\":\"12\""},
      {"char:20", std::nullopt, "\"v\":null"},
      {"char:20", "say \"hi\"\\\n\x01", "\"v\":\"say \\\"hi\\\"\\\\\\n\\u0001\""},
      {"char:20", "Zo\xC3\xAB\xC3", "\"v\":\"Zo\xC3\xAB\\ufffd\""},
  };
  for (const auto& c : cases) {
    shell::session s;
    s.format = shell::output_format::json;
    s.default_outputs = false;
    s.outputs.push_back(output(c.layout, "v"));
    std::vector<shell::cell> row{shell::cell{true, c.value}};
    EXPECT_EQ(shell::data_line(s, row), std::string("{") + c.member + "}") << c.layout;
  }
}

TEST(ShellJson, KeysFromLabelsOrNumbersAndUnreachedColumnsLeftOut) {
  shell::session s;
  s.format = shell::output_format::json;
  s.default_outputs = false;
  s.outputs = {output("char:5", "name"), output("int", ""), output("char:5", "x\"y"), output("char:5", "gone")};
  std::vector<shell::cell> row{{true, "Ann"}, {true, "7"}, {true, "z"}, {false, std::nullopt}};
  EXPECT_EQ(shell::data_line(s, row), "{\"name\":\"Ann\",\"2\":7,\"x\\\"y\":\"z\"}");
}

}  // namespace

// substitute_markers: numbered markers replaced by the texts of the input
// variables, and the 10239-character limit on both sides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/interpreter.h"
#include "tools/hostvar_build.h"

namespace {

// A command buffer as the interpreter has it: command_capacity characters and
// a terminator, the bytes after the text filled with a marker.
struct buffer {
  // The extra byte is for the terminator. The constructor checks no bounds, so a text may hold at
  // most command_capacity characters.
  std::vector<char> bytes = std::vector<char>(command_capacity + 1, '#');
  explicit buffer(const std::string& text) {
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[text.size()] = '\0';
  }
  // Stops at the first null byte, so a result that lost its terminator would show up with '#'
  // filler behind it.
  std::string text() const { return std::string(bytes.data()); }
};

// The list holds pointers into the callers' vectors, which must outlive it and not be resized. A
// null entry becomes a null pointer and so ends the list early; the last null is added even when
// there are no variables.
std::vector<unsigned char*> input_list(std::vector<hv::bytes*> variables) {
  std::vector<unsigned char*> list;
  for (hv::bytes* v : variables) list.push_back(v != nullptr ? v->data() : nullptr);
  list.push_back(nullptr);
  return list;
}

struct substitution_case {
  std::string command;
  std::vector<hv::bytes*> inputs;
  std::string result;
};

// Each row checks both the text built and the returned length. A marker takes all digits after its
// colon, so ":01" is variable 1, and a number without a variable is replaced by nothing: "A :3 B"
// with two inputs leaves both blanks, "A  B".
TEST(SubstituteMarkers, Table) {
  hv::bytes forty_two = hv::integer(42);
  hv::bytes smith = hv::small_char("SMITH");
  hv::bytes holds_marker = hv::literal("x:1y");
  hv::bytes no_value = hv::small_char_null(4);
  // Form 3/2 makes a six-character text, so the marker becomes " -1.50" with its leading blank
  // kept.
  hv::bytes price = hv::float_var(-1.5, 3, 2);
  const std::vector<hv::bytes*> one = {&forty_two};
  const std::vector<hv::bytes*> two = {&forty_two, &smith};
  const std::vector<substitution_case> cases = {
      {"SELECT A FROM T WHERE B = :1", one, "SELECT A FROM T WHERE B = 42"},
      {"WHERE N = ':2'", two, "WHERE N = 'SMITH'"},  // the quotes are the command's
      {"A :0 B", two, "A  B"},
      {"A :3 B", two, "A  B"},
      {":1 :2 :3", {}, "  "},
      {"A:B", two, "A:B"},
      {"ENDS WITH:", two, "ENDS WITH:"},
      {"::1", two, ":42"},
      {":1:2", two, "42SMITH"},
      {":1A", two, "42A"},
      {":01 :002", two, "42 SMITH"},
      {":999999999999", two, ""},
      {":99999999999999999999999999999999999999", two, ""},
      {"'12:30'", two, "'12'"},
      {":1", {&holds_marker}, "x:1y"},  // inserted text is not scanned again
      {":1|:2", {&no_value, &forty_two}, "|42"},
      {":1 :2", {&price, &smith}, " -1.50 SMITH"},
      {":2", {&forty_two, nullptr, &smith}, ""},  // the first null ends the list
      {"", two, ""},
      {"NO MARKERS", {}, "NO MARKERS"},
  };
  for (const substitution_case& c : cases) {
    SCOPED_TRACE("command \"" + c.command + "\"");
    buffer b(c.command);
    std::vector<unsigned char*> list = input_list(c.inputs);
    EXPECT_EQ(substitute_markers(b.bytes.data(), list.data()), static_cast<int>(c.result.size()));
    EXPECT_EQ(b.text(), c.result);
  }
}

struct limit_case {
  const char* name;
  std::string command;
  // With 0 the marker is replaced by nothing: 10237 characters and ":1" shrink from 10239 to
  // 10237.
  size_t variable_length;  // characters of the one input variable
  int result;              // the length built, or -1
};

// The limit holds for the command as given and for the text built from it. 10240 plain characters
// fail without any marker, while ":1:1" is short but fails once its variable has 5120 characters,
// since 2 * 5120 = 10240; with 5119 it gives 10238 and passes.
TEST(SubstituteMarkers, LimitOf10239Characters) {
  const std::vector<limit_case> cases = {
      {"command of 10239", std::string(10239, 'x'), 0, 10239},
      {"command of 10240", std::string(10240, 'x'), 0, -1},
      {"variable of 10239", ":1", 10239, 10239},
      {"variable of 10240", ":1", 10240, -1},
      {"text before and variable make 10239", "ab:1", 10237, 10239},
      {"text before and variable make 10240", "ab:1", 10238, -1},
      {"variable and text after make 10240", ":1ab", 10238, -1},
      {"twice a variable makes 10238", ":1:1", 5119, 10238},
      {"twice a variable makes 10240", ":1:1", 5120, -1},
      {"marker at the end of 10239", std::string(10237, 'x') + ":1", 0, 10237},
      {"digits run to the end of 10239", ":" + std::string(10238, '9'), 5, 0},
      {"colon at the end of 10239", std::string(10238, 'x') + ":", 5, 10239},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::bytes variable = hv::large_char(std::string(c.variable_length, 'v'), static_cast<unsigned>(c.variable_length));
    std::vector<unsigned char*> list = input_list({&variable});
    buffer b(c.command);
    // Copies the whole buffer, filler included, so a failed call that wrote anything past the
    // terminator is noticed too.
    const std::vector<char> before = b.bytes;
    ASSERT_EQ(substitute_markers(b.bytes.data(), list.data()), c.result);
    if (c.result < 0) {
      EXPECT_TRUE(b.bytes == before) << "the command buffer must be left as it was";
    } else {
      // Guards against a returned length that disagrees with where the terminator was put.
      EXPECT_EQ(b.text().size(), static_cast<size_t>(c.result));
    }
  }
}

}  // namespace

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

TEST(SubstituteMarkers, Table) {
  hv::bytes forty_two = hv::integer(42);
  hv::bytes smith = hv::small_char("SMITH");
  hv::bytes holds_marker = hv::literal("x:1y");
  hv::bytes no_value = hv::small_char_null(4);
  hv::bytes price = hv::float_var(-1.5, 3, 2);
  hv::bytes quotes = hv::small_char("it's");
  hv::bytes backslash = hv::small_char("a\\'b");
  hv::bytes empty = hv::small_char("");
  hv::bytes double_quoted = hv::small_char("a\"b");
  const std::vector<hv::bytes*> one = {&forty_two};
  const std::vector<hv::bytes*> two = {&forty_two, &smith};
  const std::vector<substitution_case> cases = {
      {"SELECT A FROM T WHERE B = :1", one, "SELECT A FROM T WHERE B = 42"},
      {"WHERE N = ':2'", two, "WHERE N = 'SMITH'"},  // the quotes are the command's
      // A marker that selects no variable stays as written.
      {"A :0 B", two, "A :0 B"},
      {"A :3 B", two, "A :3 B"},
      {":1 :2 :3", {}, ":1 :2 :3"},
      {":30 with two", two, ":30 with two"},
      {"A:B", two, "A:B"},
      {"ENDS WITH:", two, "ENDS WITH:"},
      {"::1", two, ":42"},
      {":1:2", two, "42SMITH"},
      {":3:1", two, ":342"},  // a marker of no variable still ends where its digits do
      {":1A", two, "42A"},
      {":01 :002", two, "42 SMITH"},
      {":999999999999", two, ":999999999999"},
      {":99999999999999999999999999999999999999", two, ":99999999999999999999999999999999999999"},
      // A colon right after a digit that ends no marker starts none.
      {"'12:30'", two, "'12:30'"},
      {"'12:1'", two, "'12:1'"},
      {"VALUES (:1, '10:01:02')", one, "VALUES (42, '10:01:02')"},
      {"'08:01' 16:9 [1:2] x[1:2]", two, "'08:01' 16:9 [1:2] x[1:2]"},
      {"'2024-05-01 10:00:00' '1 day 02:03:04'", two, "'2024-05-01 10:00:00' '1 day 02:03:04'"},
      {"'http://h:8080/x'", two, "'http://h:8080/x'"},
      {"'::1'::inet", {}, "'::1'::inet"},
      {"':1' '%:2%'", two, "'42' '%SMITH%'"},
      {":1", {&holds_marker}, "x:1y"},  // inserted text is not scanned again
      {":1|:2", {&no_value, &forty_two}, "|42"},
      {":1 :2", {&price, &smith}, " -1.50 SMITH"},
      {":2", {&forty_two, nullptr, &smith}, ":2"},  // the first null ends the list
      // :'k' gives a literal, :"k" a quoted name; a number of no variable
      // stays, and so does a form not closed.
      {"= :'2'", two, "= 'SMITH'"},
      {"= :'1'", one, "= '42'"},
      {"= :'1'", {&quotes}, "= 'it''s'"},
      {"= :'1'", {&backslash}, "= 'a\\''b'"},  // standard SQL: a backslash is a character
      {"= :'1'", {&no_value}, "= NULL"},
      {"= :'1'", {&empty}, "= ''"},
      {"= :'3' :'0'", two, "= :'3' :'0'"},
      {"= :'1 :'x' :''", two, "= :'1 :'x' :''"},
      {"FROM :\"2\"", two, "FROM \"SMITH\""},
      {"FROM :\"1\"", {&double_quoted}, "FROM \"a\"\"b\""},
      {"FROM :\"1'", two, "FROM :\"1'"},
      {"5:'1' 5:\"1\"", two, "5:'1' 5:\"1\""},
      {":1:'2':\"2\"", two, "42'SMITH'\"SMITH\""},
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
      {"digits run to the end of 10239", ":" + std::string(10238, '9'), 5, 10239},
      {"colon at the end of 10239", std::string(10238, 'x') + ":", 5, 10239},
      {"literal of 10239", ":'1'", 10237, 10239},
      {"literal of 10240", ":'1'", 10238, -1},
      {"quoted name of 10240", ":\"1\"", 10238, -1},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::bytes variable = hv::large_char(std::string(c.variable_length, 'v'), static_cast<unsigned>(c.variable_length));
    std::vector<unsigned char*> list = input_list({&variable});
    buffer b(c.command);
    const std::vector<char> before = b.bytes;
    ASSERT_EQ(substitute_markers(b.bytes.data(), list.data()), c.result);
    if (c.result < 0) {
      EXPECT_TRUE(b.bytes == before) << "the command buffer must be left as it was";
    } else {
      EXPECT_EQ(b.text().size(), static_cast<size_t>(c.result));
    }
  }
}

// The literal and the quoted name as each kind of data source reads them.
// Without a connection, a MariaDB literal holding a backslash cannot learn
// how the server reads it: the substitution fails and the command stays.
TEST(SubstituteMarkers, QuotingOfEachDataSource) {
  struct dialect_case {
    sql_dialect dialect;
    std::string command;
    std::string value;
    int result;          // the length, or a failure
    std::string output;  // the command afterwards
  };
  const std::vector<dialect_case> cases = {
      {sql_dialect::postgresql, "= :'1'", "it's", 9, "= 'it''s'"},
      {sql_dialect::postgresql, "= :'1'", "a\\'b", 11, "= E'a\\\\''b'"},
      {sql_dialect::postgresql, "= :'1'", "$$--/*", 10, "= '$$--/*'"},
      {sql_dialect::postgresql, "FROM :\"1\"", "we\"ird", 14, "FROM \"we\"\"ird\""},
      {sql_dialect::sqlite, "= :'1'", "a\\'b", 9, "= 'a\\''b'"},
      {sql_dialect::sqlite, "FROM :\"1\"", "x`y", 10, "FROM \"x`y\""},
      {sql_dialect::mariadb, "= :'1'", "it's", 9, "= 'it''s'"},
      {sql_dialect::mariadb, "FROM :\"1\"", "x`y\"", 12, "FROM `x``y\"`"},
      {sql_dialect::mariadb, "= :'1'", "a\\b", substitution_source_unread, "= :'1'"},
  };
  for (const dialect_case& c : cases) {
    SCOPED_TRACE(c.command + " with " + c.value + " on " + dialect_name(c.dialect));
    hv::bytes value = hv::small_char(c.value);
    std::vector<unsigned char*> list = input_list({&value});
    buffer b(c.command);
    EXPECT_EQ(substitute_markers(b.bytes.data(), list.data(), c.dialect), c.result);
    EXPECT_EQ(b.text(), c.output);
  }
}

}  // namespace

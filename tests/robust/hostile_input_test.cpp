// Hostile input from a host: texts at and past every limit, cursor names and
// tables pushed past their room, variables whose headers break the layouts,
// and null pointers, all through the shipped library's entry points.  Every
// variable sits against an inaccessible page, so a read or write past it
// fails the test in any build.  Each test runs in a process of its own, so
// each starts with the library freshly loaded and not connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robust/host.h"

namespace {

using robust::guarded;
using robust::guarded_list;
using robust::message;
using robust::run;

const std::string not_connected_select = "[ZOLT]: Attempt to select when not connected";
const std::string build_1 = "[ZOLT]: Could not build command string: 1";
const std::string build_2 = "[ZOLT]: Could not build command string: 2";
const std::string build_3 = "[ZOLT]: Could not build command string: 3";
const std::string cursors_full = "[ZOLT]: Exceeded maximum cursors";
const std::string name_too_long = "[ZOLT]: Cursor name longer than 19 characters";

// "SELECT " padded with blanks to exactly n characters.
std::string select_of_length(size_t n) { return "SELECT X" + std::string(n - 8, ' '); }

TEST(HostileInput, CommandLengthAroundTheLimit) {
  struct row {
    size_t length;
    int result;
    std::string message;
  } rows[] = {
      {10239, -1, not_connected_select},  // read, substituted, refused for want of a connection
      {10240, -1, build_3},               // read, but substitution takes at most 10239
      {10241, -1, build_1},               // longer than the command buffer
      {65535, -1, build_1},               // the longest text a variable can hold
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.length);
    EXPECT_EQ(run(select_of_length(r.length - 8) + " USING L"), r.result);  // the clause counts
    EXPECT_EQ(message(), r.message);
    EXPECT_EQ(message(), "");  // handed out once
  }
}

TEST(HostileInput, MarkersExpandingPastTheLimit) {
  struct row {
    std::string value;  // text of input variable 1
    int markers;        // how many times :1 stands in the command
    std::string message;
  } rows[] = {
      // "SELECT " and " USING M" take 15: the clause leaves only after substitution.
      {std::string(10239 - 15, 'v'), 1, not_connected_select},  // exactly 10239 after substitution
      {std::string(10240 - 15, 'v'), 1, build_3},               // one more
      {std::string(65535, 'v'), 1, build_3},                    // a full large variable
      {std::string(255, 'v'), 200, build_3},                    // many small ones
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value.size() * size_t(r.markers));
    std::string command = "SELECT ";
    for (int k = 0; k < r.markers; ++k) command += ":1";
    command += " USING M";
    guarded value(r.value.size() <= 255 ? hv::small_char(r.value) : hv::large_char(r.value));
    guarded_list inputs{&value};
    EXPECT_EQ(run(command, inputs.get()), -1);
    EXPECT_EQ(message(), r.message);
  }
}

// Fifty names fill the table; the next new name, and a command without a
// clause (its "table_cursor" is new too), are refused; known names still work.
TEST(HostileInput, FiftyFirstCursor) {
  for (int k = 0; k < 50; ++k) {
    ASSERT_EQ(run("SELECT A FROM T USING C" + std::to_string(k)), -1) << k;
    ASSERT_EQ(message(), not_connected_select);
  }
  EXPECT_EQ(run("SELECT A FROM T USING C50"), -3);
  EXPECT_EQ(message(), cursors_full);
  EXPECT_EQ(run("SELECT A FROM T"), -3);
  EXPECT_EQ(message(), cursors_full);
  // A command that works on no cursor needs no slot: DISCONNECT takes no
  // clause, and its text is its own.
  EXPECT_EQ(run("DISCONNECT USING OTHER"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to disconnect when not connected");
  EXPECT_EQ(run("SELECT A FROM T USING C49"), -1);
  EXPECT_EQ(message(), not_connected_select);
}

// A name of 19 characters takes a slot; longer ones are refused in
// preparation and take none, which the table's count of 50 shows.
TEST(HostileInput, CursorNameLengths) {
  const std::string n19(19, 'a'), n20(20, 'b'), n200(200, 'c');
  EXPECT_EQ(run("SELECT A FROM T USING " + n19), -1);
  EXPECT_EQ(message(), not_connected_select);
  for (const std::string& name : {n20, n200}) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(run("SELECT A FROM T USING " + name), -1);
    EXPECT_EQ(message(), name_too_long);
    EXPECT_EQ(run("UPDATE T SET A = 1 WHERE CURRENT OF " + name), -1);
    EXPECT_EQ(message(), name_too_long);
  }
  for (int k = 1; k < 50; ++k) ASSERT_EQ(run("SELECT A FROM T USING K" + std::to_string(k)), -1) << k;
  EXPECT_EQ(message(), not_connected_select);
  EXPECT_EQ(run("SELECT A FROM T USING K50"), -3);
}

// Variables whose headers break every invariant of their layouts, each sized
// to exactly what its header claims.
std::vector<hv::bytes> broken_variables() {
  std::vector<hv::bytes> v;
  auto small = [](unsigned char first, unsigned char end, unsigned char capacity) {
    hv::bytes b(3 + capacity, 'S');
    b[0] = first, b[1] = end, b[2] = capacity;
    return b;
  };
  v.push_back(small(9, 3, 20));     // first position two above the end
  v.push_back(small(1, 255, 4));    // end position past the capacity
  v.push_back(small(127, 255, 0));  // both, with no characters at all
  v.push_back(small(0, 255, 0));    // no value, garbage end
  auto large = [](unsigned first, unsigned end, unsigned capacity) {
    hv::bytes b(7 + capacity, 'L');
    b[0] = 0xF0;
    hv::put16(&b[1], first), hv::put16(&b[3], end), hv::put16(&b[5], capacity);
    return b;
  };
  v.push_back(large(1, 65535, 10));  // end position past the capacity
  v.push_back(large(600, 5, 700));   // first position above the end
  v.push_back(large(65535, 65535, 3));
  v.push_back(large(2, 40, 40));  // first above 1
  v.push_back(hv::bytes{0x80});   // numeric of width 0
  v.push_back(hv::numeric("...-.-..-"));
  v.push_back(hv::numeric(std::string(31, '9')));
  v.push_back(hv::literal(std::string(255, '\'')));
  v.push_back(hv::literal("", 0xE1));
  v.push_back(hv::float_var(-1e308, 31, 31));  // widest text: 63 characters
  v.push_back(hv::float_var(0.0 / 0.0, 31, 31));
  v.push_back(hv::float_var(-1.0 / 0.0, 2, 0));
  v.push_back(hv::float_var(5e-324, 0, 31));
  v.push_back(hv::integer(INT32_MIN, 0xFF));
  for (unsigned char t : {0xA0, 0xC3, 0xE2, 0xF1, 0xF7, 0xFD, 0xFE, 0xFF}) v.push_back(hv::bytes{t});
  return v;
}

TEST(HostileInput, BrokenVariableAsCommand) {
  for (const hv::bytes& b : broken_variables()) {
    SCOPED_TRACE(testing::PrintToString(b[0]));
    guarded var(b);
    unsigned char* none[1] = {nullptr};
    int result = zoltsqlx(var.data(), none, none);
    // Never connected: every text fails with a local message, whatever it says.
    EXPECT_TRUE(result == -1 || result == -3) << result;
    EXPECT_EQ(message().rfind("[ZOLT]: ", 0), 0u);
    EXPECT_EQ(var.bytes(), b) << "the command variable was written";
  }
}

TEST(HostileInput, BrokenVariableAsInput) {
  for (const hv::bytes& b : broken_variables()) {
    SCOPED_TRACE(testing::PrintToString(b[0]));
    guarded var(b);
    guarded_list inputs{&var, &var, &var};
    EXPECT_EQ(run("SELECT :1, ':2', :3:1 FROM T USING I", inputs.get()), -1);
    std::string m = message();
    EXPECT_TRUE(m == not_connected_select || m == build_3) << m;
    EXPECT_EQ(var.bytes(), b) << "an input variable was written";
  }
}

TEST(HostileInput, NullPointers) {
  unsigned char* none[1] = {nullptr};
  // A null command reads as an empty text.
  EXPECT_EQ(zoltsqlx(nullptr, none, none), -1);
  EXPECT_EQ(message(), build_2);
  EXPECT_EQ(zoltsqlx(nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(message(), build_2);
  // Null lists are empty lists: the marker vanishes, nothing is read.
  guarded cmd(hv::small_char("SELECT :1 FROM T USING N"));
  EXPECT_EQ(zoltsqlx(cmd.data(), nullptr, nullptr), -1);
  EXPECT_EQ(message(), not_connected_select);
  // zoltsqlm never hands out a null pointer, whatever its argument.
  for (int arg : {0, -1, 123456}) {
    const char* m = zoltsqlm(arg);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m, "");
  }
  zoltsqlc();  // not connected: nothing to do, twice
  zoltsqlc();
}

}  // namespace

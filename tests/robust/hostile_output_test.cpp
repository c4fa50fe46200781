// Output variables with broken headers, and columns longer than any buffer,
// fetched from a real SQLite database.  Each output variable sits against an
// inaccessible page: a store past its extent fails the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "robust/host.h"
#include "robust/sqlite_db.h"

namespace {

using robust::guarded;
using robust::guarded_list;
using robust::message;
using robust::run;

class HostileOutput : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(db.connect_command()), 0) << message();
    ASSERT_EQ(run("CREATE TABLE t (a VARCHAR(10), b TEXT, c INTEGER)"), 0) << message();
    // b is 70000 characters: more than a column buffer (and any variable) holds.
    ASSERT_EQ(run("INSERT INTO t VALUES ('abcdefghij', hex(zeroblob(35000)), -7)"), 0) << message();
    ASSERT_EQ(run("INSERT INTO t VALUES (NULL, NULL, NULL)"), 0) << message();
  }
  void TearDown() override { zoltsqlc(); }
  robust::sqlite_db db;
};

hv::bytes small(unsigned char first, unsigned char end, unsigned char capacity) {
  hv::bytes b(3 + capacity, 'S');
  b[0] = first, b[1] = end, b[2] = capacity;
  return b;
}
hv::bytes large(unsigned first, unsigned end, unsigned capacity) {
  hv::bytes b(7 + capacity, 'L');
  b[0] = 0xF0;
  hv::put16(&b[1], first), hv::put16(&b[3], end), hv::put16(&b[5], capacity);
  return b;
}

// Each broken variable receives every column of both rows; the fields a store
// may not write must come out as they went in.
TEST_F(HostileOutput, BrokenVariablesReceiveEveryColumn) {
  struct kind {
    hv::bytes bytes;
    bool unchanged;  // width 0, literal or no known kind: not a byte written
  } kinds[] = {
      {small(9, 3, 0), false},       {small(1, 255, 4), false},  {small(0, 200, 255), false},
      {large(1, 65535, 10), false},  {large(700, 5, 3), false},  {hv::bytes{0x80}, true},
      {hv::numeric(".-.-."), false}, {hv::literal("abc"), true}, {hv::float_var(0, 31, 31), false},
      {hv::integer(5, 0x77), false}, {hv::bytes{0xFD}, true},    {hv::bytes{0xE2}, true},
  };
  for (const kind& k : kinds) {
    SCOPED_TRACE(testing::PrintToString(k.bytes));
    ASSERT_EQ(run("SELECT a, b, c FROM t ORDER BY c DESC"), 0) << message();
    for (int row = 0; row < 2; ++row) {
      guarded a(k.bytes), b(k.bytes), c(k.bytes);
      guarded_list outputs{&a, &b, &c};
      int r = run("FETCH", nullptr, outputs.get());
      EXPECT_TRUE(r == 0 || r == 1) << r << " " << message();
      for (guarded* g : {&a, &b, &c}) {
        hv::bytes after = g->bytes();
        if (k.unchanged) {
          EXPECT_EQ(after, k.bytes);
        }
        EXPECT_EQ(after[0] == k.bytes[0] || k.bytes[0] <= 0x7F, true) << "type byte changed";
        if (k.bytes[0] == 0xFC) {
          EXPECT_EQ(after[1], 0x77) << "reserved byte written";
        }
        if (k.bytes[0] >= 0xF8 && k.bytes[0] <= 0xFB) {
          EXPECT_EQ(after[1], k.bytes[1]) << "float form written";
        }
      }
    }
    EXPECT_EQ(run("FETCH", nullptr, nullptr), 100);
  }
}

// A column longer than the largest buffer arrives cut, with the driver's
// truncation reported, and never overruns the variable or the buffer.
TEST_F(HostileOutput, ColumnLongerThanEveryBuffer) {
  ASSERT_EQ(run("SELECT b FROM t WHERE c = -7"), 0) << message();
  guarded full(hv::large_char("", 65535)), tiny(hv::small_char("", 2));
  guarded_list outputs{&full};
  int r = run("FETCH", nullptr, outputs.get());
  EXPECT_TRUE(r == 0 || r == 1) << r;
  if (r == 1) {
    EXPECT_NE(message(), "");  // the truncation's diagnostic
  }
  std::optional<std::string> text = hv::read_large_char(full.data());
  ASSERT_TRUE(text.has_value());
  EXPECT_GT(text->size(), 0u);
  EXPECT_LE(text->size(), 65535u);
  EXPECT_EQ(text->find_first_not_of('0'), std::string::npos);

  ASSERT_EQ(run("SELECT b FROM t WHERE c = -7 USING L2"), 0) << message();
  guarded_list small_out{&tiny};
  r = run("FETCH USING L2", nullptr, small_out.get());
  EXPECT_TRUE(r == 0 || r == 1) << r;
  EXPECT_EQ(hv::read_small_char(tiny.data()), "00");
}

// Output lists: none at all, shorter than the row, longer than the row.
TEST_F(HostileOutput, OutputListsOfEveryLength) {
  ASSERT_EQ(run("SELECT a, c FROM t ORDER BY c DESC"), 0) << message();
  EXPECT_EQ(run("FETCH", nullptr, nullptr), 0);  // moves, stores nothing
  ASSERT_EQ(run("SELECT a, c FROM t ORDER BY c DESC"), 0) << message();
  guarded x(hv::integer(99)), extra(hv::integer(42));
  guarded_list longer{&x, &x, &extra, &extra};
  EXPECT_EQ(run("FETCH", nullptr, longer.get()), 0);
  EXPECT_EQ(hv::read_integer(x.data()), -7);  // a, then c, into the same variable
  EXPECT_EQ(hv::read_integer(extra.data()), 42);
}

// CLOSE takes its name token whole; one too long for any slot closes nothing.
TEST_F(HostileOutput, CloseWithOverlongName) {
  ASSERT_EQ(run("SELECT a FROM t USING KEEP"), 0) << message();
  EXPECT_EQ(run("CLOSE " + std::string(200, 'k')), 0);
  EXPECT_EQ(run("CLOSE KEEPKEEPKEEPKEEPKEEP"), 0);
  guarded a(hv::small_char("", 20));
  guarded_list outputs{&a};
  EXPECT_EQ(run("FETCH USING KEEP", nullptr, outputs.get()), 0);
  EXPECT_EQ(hv::read_small_char(a.data()), "abcdefghij");
}

}  // namespace

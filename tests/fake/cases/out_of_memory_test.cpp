// Memory running out while SELECT binds its columns: a calloc of this
// program that fails once on demand stands in for the C library's.
#include <cstdlib>

#include "fixture.h"

extern "C" void* __libc_calloc(size_t count, size_t size);

namespace {
bool fail_next_calloc = false;
bool calloc_failed = false;
int callocs_before_failing = 0;  // callocs served before fail_next_calloc takes effect
}  // namespace

extern "C" void* calloc(size_t count, size_t size) {
  if (fail_next_calloc && callocs_before_failing > 0) {
    --callocs_before_failing;
  } else if (fail_next_calloc) {
    fail_next_calloc = false;
    calloc_failed = true;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

namespace fake_test {
namespace {

using fake_out_of_memory = fixture;

TEST_F(fake_out_of_memory, select_reports_that_the_columns_do_not_fit) {
  connect();
  fake::result_set({{SQL_INTEGER, 10}, {SQL_VARCHAR, 20}}, {{std::string("1"), std::string("a")}});
  fail_next_calloc = true;
  const int result = run("SELECT A, B FROM T USING C1");
  fail_next_calloc = false;
  if (!calloc_failed) GTEST_SKIP() << "another allocator (valgrind) serves calloc here";
  EXPECT_EQ(result, -1);
  EXPECT_EQ(message(), "[ZOLT]: Not enough memory for the result columns");
  const cursor_slot& s = cursor_table[lookup_cursor_slot("C1")];
  EXPECT_EQ(s.column_count, 0);
  EXPECT_EQ(s.column_buffers, nullptr);
  EXPECT_TRUE(since("SQLBindCol").empty());
  forget();
  EXPECT_EQ(run("FETCH USING C1"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
  EXPECT_TRUE(names().empty());
  // The statement stays allocated until the cursor is reopened or closed.
  EXPECT_EQ(run("CLOSE C1"), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFreeStmt"});
}

// The block of a read-only cursor, the second calloc of its SELECT, cannot
// be had: the cursor reads one row at a time, and the SELECT's result and
// rows are what they would have been.
TEST_F(fake_out_of_memory, a_read_only_cursor_without_its_block_reads_one_row_at_a_time) {
  connect();
  fake::result_set({{SQL_INTEGER, 10}, {SQL_VARCHAR, 20}},
                   {{std::string("1"), std::string("a")}, {std::string("2"), std::nullopt}});
  fail_next_calloc = true;
  callocs_before_failing = 1;
  const int result = run("SELECT OPTIONS (LOCK=READONLY) A, B FROM T USING C1");
  fail_next_calloc = false;
  callocs_before_failing = 0;
  if (!calloc_failed) GTEST_SKIP() << "another allocator (valgrind) serves calloc here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message(), "");
  for (const fake::call& c : since("SQLSetStmtOption")) EXPECT_EQ(c.args[1], SQL_CONCURRENCY);
  const cursor_slot& s = cursor_table[lookup_cursor_slot("C1")];
  ASSERT_EQ(since("SQLBindCol").size(), 2u);
  EXPECT_EQ(since("SQLBindCol")[0].args[3], handle_of(s.column_buffers[0]));
  forget();
  hv::bytes a = hv::integer(-1), b = hv::small_char("--", 5);
  EXPECT_EQ(run("FETCH USING C1", {}, {&a, &b}), 0);
  EXPECT_EQ(hv::read_integer(a.data()), 1);
  EXPECT_EQ(hv::read_small_char(b.data()), "a");
  EXPECT_EQ(run("FETCH USING C1", {}, {&a, &b}), 0);
  EXPECT_EQ(hv::read_integer(a.data()), 2);
  EXPECT_EQ(run("FETCH USING C1", {}, {&a, &b}), 100);
  // One row a call, as a plain cursor reads (whose first FETCH of an integer
  // column into an integer variable asks the driver's name, once).
  EXPECT_EQ(names(), (std::vector<std::string>{"SQLGetInfo", "SQLFetch", "SQLFetch", "SQLFetch"}));
}

}  // namespace
}  // namespace fake_test

// Memory running out while SELECT binds its columns: a calloc of this
// program that fails once on demand stands in for the C library's.
#include <cstdlib>

#include "fixture.h"

extern "C" void* __libc_calloc(size_t count, size_t size);

namespace {
bool fail_next_calloc = false;
bool calloc_failed = false;
}  // namespace

extern "C" void* calloc(size_t count, size_t size) {
  if (fail_next_calloc) {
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
  EXPECT_EQ(run("FETCH USING C1"), 100);
  EXPECT_TRUE(names().empty());
  // The statement stays allocated until the cursor is reopened or closed.
  EXPECT_EQ(run("CLOSE C1"), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFreeStmt"});
}

}  // namespace
}  // namespace fake_test

// Length indicators that say more than the column buffer holds: a driver's
// full length after truncation, SQL_NO_TOTAL, and values no driver should
// give.  Over the fake driver manager, which fills the bound buffer as a
// driver does and reports the forced indicator; the output variable sits
// against an inaccessible page.
#include <gtest/gtest.h>

#include "fake/fake_odbc.h"
#include "robust/host.h"

namespace {

using robust::guarded;
using robust::guarded_list;
using robust::message;
using robust::run;

// A CHAR(1) column gets a 7-byte buffer (4 bytes for its character, the
// rest for the terminator) bound with length 6: the driver writes at most 5
// characters and a NUL, whatever the value's length.
TEST(LengthIndicators, NeverReadPastTheColumnBuffer) {
  struct row {
    SQLLEN indicator;  // 0: the fake's own, the full length of the value
    std::optional<std::string> stored;
    const char* what;
  } rows[] = {
      {0, "abcde", "truncated, the indicator gives the full 300"},
      {SQL_NO_TOTAL, "abcde", "SQL_NO_TOTAL"},
      {6, "abcde", "exactly the bound length"},
      {SQLLEN(1) << 40, "abcde", "beyond 32 bits"},
      {-5, "abcde", "a negative length that is no NULL"},
      {3, "abc", "shorter than the text held"},
      {SQL_NULL_DATA, std::nullopt, "NULL"},
  };
  ASSERT_EQ(run("CONNECT STRING=DSN=fake"), 0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake::result_set({{SQL_CHAR, 1}}, {{std::string(300, 'x').replace(0, 6, "abcdef")}});
    ASSERT_EQ(run("SELECT A FROM T"), 0) << message();
    if (r.indicator != 0) fake::force_indicator(1, r.indicator);
    guarded var(hv::large_char("", 400, 1, '#'));
    guarded_list outputs{&var};
    int result = run("FETCH", nullptr, outputs.get());
    EXPECT_TRUE(result == 0 || result == 1) << result;
    EXPECT_EQ(hv::read_large_char(var.data()), r.stored);
    message();
  }
  zoltsqlc();
  EXPECT_EQ(fake::live_handles(), 0);
}

// Precisions a long data type may report: the buffer is capped, and a value
// of any length arrives cut to what a variable can hold.
TEST(LengthIndicators, HugePrecisions) {
  ASSERT_EQ(run("CONNECT STRING=DSN=fake"), 0);
  for (SQLULEN precision : {SQLULEN(0), SQLULEN(65535), SQLULEN(0x7FFFFFFF), SQLULEN(0xFFFFFFFF), ~SQLULEN(0)}) {
    SCOPED_TRACE(precision);
    for (SQLSMALLINT type : {SQL_LONGVARCHAR, SQL_LONGVARBINARY, SQL_DOUBLE, SQL_INTEGER}) {
      fake::result_set({{type, precision}}, {{std::string(70000, 'y')}});
      ASSERT_EQ(run("SELECT A FROM T"), 0) << message();
      guarded var(hv::large_char("", 65535));
      guarded_list outputs{&var};
      int result = run("FETCH", nullptr, outputs.get());
      EXPECT_TRUE(result == 0 || result == 1) << result;
      std::optional<std::string> text = hv::read_large_char(var.data());
      ASSERT_TRUE(text.has_value());
      EXPECT_LE(text->size(), 65535u);
      EXPECT_EQ(text->find_first_not_of('y'), std::string::npos);
      message();
    }
  }
  zoltsqlc();
  EXPECT_EQ(fake::live_handles(), 0);
}

}  // namespace

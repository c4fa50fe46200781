// The word-at-a-time byte helpers of text/bytes.h against their plain twins:
// every length up to past the largest word loop, every alignment of the
// start, and for the compare and the scans a difference or a match at each
// position, with bytes one bit away from the one looked for.  Dropping the
// overlapping last word of a helper, or reading one word short, fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/bytes.h"

namespace {

constexpr size_t longest = 200;  // beyond copy_bytes' 128 and the scans' words
constexpr size_t alignments = 8;
constexpr size_t guard = 16;

// A source of distinct bytes, none of them a digit, a '.' or a blank, so that
// only what a case puts in is found.
std::vector<char> source(size_t n) {
  std::vector<char> s(n + 2 * guard);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('A' + i % 26);
  return s;
}

struct copy_case {
  const char* name;
  void (*run)(unsigned char* d, const char* s, size_t n, char c);
};
const copy_case copy_cases[] = {
    {"copy_bytes", [](unsigned char* d, const char* s, size_t n, char) { bytes::copy_bytes(d, s, n); }},
    {"fill_bytes",
     [](unsigned char* d, const char*, size_t n, char c) { bytes::fill_bytes(reinterpret_cast<char*>(d), c, n); }}};
void (*const copy_twins[])(unsigned char*, const char*, size_t, char) = {
    [](unsigned char* d, const char* s, size_t n, char) { bytes::copy_bytes_plain(d, s, n); },
    [](unsigned char* d, const char*, size_t n, char c) { bytes::fill_bytes_plain(reinterpret_cast<char*>(d), c, n); }};

// The copy and the fill write the n bytes the twin writes and not one more.
TEST(Bytes, CopyAndFillWriteWhatTheirTwinsWrite) {
  const std::vector<char> s = source(longest);
  for (size_t k = 0; k < std::size(copy_cases); ++k)
    for (size_t at = 0; at < alignments; ++at)
      for (size_t n = 0; n <= longest; ++n) {
        std::vector<unsigned char> got(longest + 2 * guard, 0xEE), want = got;
        copy_cases[k].run(got.data() + guard + at, s.data() + at, n, '0');
        copy_twins[k](want.data() + guard + at, s.data() + at, n, '0');
        ASSERT_EQ(got, want) << copy_cases[k].name << ", " << n << " bytes at offset " << at;
      }
}

// Equal texts of every length, and texts differing in one byte at each
// position (by one bit, or by the high bit), also in the last byte of the
// overlapping word.
TEST(Bytes, SameBytesFindsEveryDifference) {
  const std::vector<char> a = source(longest);
  for (size_t at = 0; at < alignments; ++at)
    for (size_t n = 0; n <= 80; ++n) {
      std::vector<char> b = a;
      ASSERT_TRUE(bytes::same_bytes(a.data() + at, b.data() + at, n)) << n;
      ASSERT_TRUE(bytes::same_bytes_plain(a.data() + at, b.data() + at, n)) << n;
      for (size_t i = 0; i < n; ++i)
        for (char flip : {char(0x01), char(0x80)}) {
          b[at + i] = static_cast<char>(a[at + i] ^ flip);
          ASSERT_FALSE(bytes::same_bytes(a.data() + at, b.data() + at, n)) << n << " bytes, differ at " << i;
          ASSERT_FALSE(bytes::same_bytes_plain(a.data() + at, b.data() + at, n)) << n << ", " << i;
          b[at + i] = a[at + i];
        }
      // A difference just past the n bytes is none of theirs.
      b[at + n] = static_cast<char>(a[at + n] ^ 1);
      ASSERT_TRUE(bytes::same_bytes(a.data() + at, b.data() + at, n)) << n << ", differ just after";
    }
}

// find_byte: the first of one or two matches at each position, or none,
// among near misses ('/' and '\xae' are one bit from '.'), for the bytes the
// library looks for and a high one.
TEST(Bytes, FindByteFindsTheFirstMatch) {
  for (char c : {'.', ':', '\xae'})
    for (size_t at = 0; at < alignments; ++at)
      for (size_t n = 0; n <= 72; ++n) {
        std::vector<char> s(n + 2 * guard);
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(c ^ (i % 2 == 0 ? 0x01 : 0x80));
        const char* t = s.data() + at;
        ASSERT_EQ(bytes::find_byte(t, n, c), n) << "none in " << n;
        ASSERT_EQ(bytes::find_byte_plain(t, n, c), n);
        s[at + n] = c;  // just past the n bytes: not found
        ASSERT_EQ(bytes::find_byte(t, n, c), n) << "one past " << n;
        for (size_t i = 0; i < n; ++i) {
          s[at + i] = c;
          if (i + 3 < n) s[at + i + 3] = c;
          ASSERT_EQ(bytes::find_byte(t, n, c), i) << "'" << c << "' at " << i << " of " << n;
          ASSERT_EQ(bytes::find_byte_plain(t, n, c), i);
          s[at + i] = static_cast<char>(c ^ 1);
          if (i + 3 < n) s[at + i + 3] = static_cast<char>(c ^ 1);
        }
      }
}

// skip_digits: from each start, a run of digits ended by each byte that is
// nearly a digit, at each position, or by the end.
TEST(Bytes, SkipDigitsStopsAtTheFirstOtherByte) {
  const std::string near_digits = std::string("/:?\xb0\xb9\xf3 .-a") + '\0';
  for (size_t at = 0; at < alignments; ++at)
    for (size_t n = 0; n <= 40; ++n)
      for (size_t start = 0; start <= n; start += (n < 20 ? 1 : 7)) {
        std::vector<char> s(n + 2 * guard, '5');
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('0' + i % 10);
        const char* t = s.data() + at;
        ASSERT_EQ(bytes::skip_digits(t, start, n), n) << "all digits, " << n;
        ASSERT_EQ(bytes::skip_digits_plain(t, start, n), n);
        for (size_t i = start; i < n; ++i)
          for (char other : near_digits) {
            const char kept = s[at + i];
            s[at + i] = other;
            ASSERT_EQ(bytes::skip_digits(t, start, n), i) << "0x" << std::hex << (other & 0xFF) << " at " << i;
            ASSERT_EQ(bytes::skip_digits_plain(t, start, n), i);
            s[at + i] = kept;
          }
      }
}

}  // namespace

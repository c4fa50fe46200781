// Differential test of the conversions and of the marker substitution: each
// tuned function against a plain reference over millions of generated cases
// (fixed seeds), zero mismatches.  The integer and float stores are held to
// the C library's atol and atof (in the C locale, with the integer clamped to
// 32 bits), the float display shortcut to the exact expansion
// (float_text_general); the character and numeric stores, the substitution
// and the cursor clause scan to their plain twins, one character per step
// (the verb table's lookup to the walk of every verb),
// which stand beside them in the sources (hostvar/to_hostvar_plain.cpp,
// command/substitute_plain.cpp, command/cursor_clause_plain.cpp) and are
// built into the tests only.  The store of a natively bound integer column
// is held to the text store of that value's text.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/interpreter.h"
#include "datasource/native_bind.h"
#include "hostvar/fields.h"
#include "hostvar/hostvar.h"
#include "text/cursor_clause.h"
#include "text/rows.h"
#include "tools/hostvar_build.h"

namespace {

using rng = std::mt19937_64;

// Debug builds (the sanitizer stage among them) run a tenth of the cases:
// still hundreds of thousands each, in a time the stage can afford.
#ifdef NDEBUG
constexpr int case_divisor = 1;
#else
constexpr int case_divisor = 10;
#endif

size_t pick(rng& g, size_t n) { return static_cast<size_t>(g() % n); }
char pick_of(rng& g, const char* set) { return set[pick(g, std::strlen(set))]; }

std::string digits(rng& g, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('0' + pick(g, 10));
  return s;
}

// Leading white space, and zero, one or two signs (a second sign ends the
// number for atof and atol).
std::string lead(rng& g) {
  std::string s;
  switch (pick(g, 6)) {
    case 0:
      s += ' ';
      break;
    case 1:
      s += "  \t";
      break;
    case 2:
      s += "\n\v\f\r ";
      break;
    default:
      break;
  }
  switch (pick(g, 8)) {
    case 0:
    case 1:
      s += '-';
      break;
    case 2:
      s += '+';
      break;
    case 3:
      s += pick_of(g, "+-");
      s += pick_of(g, "+-");
      break;
    default:
      break;
  }
  return s;
}

// What may follow a number: nothing mostly, else a partial parse.
std::string tail(rng& g) {
  switch (pick(g, 10)) {
    case 0:
      return " ";
    case 1:
      return std::string(1, pick_of(g, "x.eE+-a9 ")) + digits(g, pick(g, 3));
    case 2:
      return "e";
    case 3:
      return ".";
    default:
      return "";
  }
}

// Texts for the integer store: decimal digits around every clamp boundary,
// long digit runs, random characters.
std::string integer_text(rng& g) {
  static const char* const boundaries[] = {"2147483647",
                                           "2147483648",
                                           "2147483649",
                                           "4294967296",
                                           "9223372036854775807",
                                           "9223372036854775808",
                                           "18446744073709551616",
                                           "0",
                                           "00000000000000000000002147483647"};
  switch (pick(g, 5)) {
    case 0:
      return lead(g) + boundaries[pick(g, std::size(boundaries))] + tail(g);
    case 1:
      return lead(g) + digits(g, 1 + pick(g, 25)) + tail(g);
    case 2: {
      std::string s;
      size_t n = pick(g, 14);
      for (size_t i = 0; i < n; ++i) s += pick_of(g, " \t+-0123456789x.a");
      return s;
    }
    default:
      return lead(g) + digits(g, 1 + pick(g, 11)) + tail(g);
  }
}

// Texts for the float store: the column texts of the fast path (14-17
// digits, a point anywhere), exponents near overflow and underflow, hex
// numbers, INF and NAN spellings, random characters.
std::string float_text(rng& g) {
  switch (pick(g, 10)) {
    case 0:
    case 1:
    case 2: {
      std::string d = digits(g, 1 + pick(g, 20));
      if (pick(g, 4) != 0) d.insert(pick(g, d.size() + 1), ".");
      return lead(g) + d + tail(g);
    }
    case 3: {
      std::string d = digits(g, 14 + pick(g, 4));
      d.insert(pick(g, d.size() + 1), ".");
      return lead(g) + d;
    }
    case 4: {
      // Random doubles written as %.17g, and rounded to fewer digits.
      uint64_t bits = g();
      double x;
      std::memcpy(&x, &bits, sizeof x);
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.*g", int(1 + pick(g, 17)), x);
      return lead(g) + buffer;
    }
    case 5: {
      std::string s = digits(g, 1 + pick(g, 6));
      if (pick(g, 2)) s += "." + digits(g, pick(g, 6));
      s += pick_of(g, "eE");
      if (pick(g, 2)) s += pick_of(g, "+-");
      static const int exponents[] = {300, 307, 308, 309, 310, 320, 323, 324, 325, 330, 400, 5, 0, 99999999};
      s += std::to_string(exponents[pick(g, std::size(exponents))] + int(pick(g, 3)) - 1);
      return lead(g) + s + tail(g);
    }
    case 6: {
      std::string s = pick(g, 2) ? "0x" : "0X";
      size_t n = pick(g, 16);
      for (size_t i = 0; i < n; ++i) s += pick_of(g, "0123456789abcdefABCDEF");
      if (pick(g, 2)) {
        s += '.';
        for (size_t i = pick(g, 6); i > 0; --i) s += pick_of(g, "0123456789abcdef");
      }
      if (pick(g, 2)) s += pick_of(g, "pP") + std::string(pick(g, 2) ? "-" : "") + std::to_string(pick(g, 1100));
      return lead(g) + s + tail(g);
    }
    case 7: {
      static const char* const words[] = {"inf",      "INF",        "infinity", "Infinity", "infin", "nan", "NaN",
                                          "nan(123)", "nan(abc_9)", "nan(",     "nan()",    "in",    "na"};
      return lead(g) + words[pick(g, std::size(words))] + tail(g);
    }
    default: {
      std::string s;
      size_t n = pick(g, 16);
      for (size_t i = 0; i < n; ++i) s += pick_of(g, " \t+-0123456789.eExXpPabcdfinINty");
      return s;
    }
  }
}

uint64_t bits_of(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(Differential, IntegerStoreIsAtolClampedTo32Bits) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  rng g(14001);
  long mismatches = 0;
  for (int i = 0; i < 2000000 / case_divisor; ++i) {
    const std::string text = integer_text(g);
    long wide = std::strtol(text.c_str(), nullptr, 10);  // atol, saturating as glibc does
    int32_t expected = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : int32_t(wide);
    unsigned char v[hostvar::integer_size] = {hostvar::integer, 0x5A, 1, 2, 3, 4};
    text_to_hostvar(text.c_str(), uint32_t(text.size()), v);
    const int32_t got = int32_t(hostvar::read32(v + hostvar::value_at));
    if (got != expected || v[1] != 0x5A) {
      if (++mismatches <= 5) ADD_FAILURE() << "\"" << text << "\": " << got << ", atol " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Differential, FloatStoreIsAtofBitForBit) {
  rng g(14002);
  long mismatches = 0;
  for (int i = 0; i < 2000000 / case_divisor; ++i) {
    const std::string text = float_text(g);
    const double expected = std::strtod(text.c_str(), nullptr);  // atof
    const unsigned char type = static_cast<unsigned char>(hostvar::float_first + pick(g, 4));
    const unsigned char shape = static_cast<unsigned char>(g());
    unsigned char v[hostvar::float_size] = {type, shape, 9, 9, 9, 9, 9, 9, 9, 9};
    text_to_hostvar(text.c_str(), uint32_t(text.size()), v);
    const uint64_t got = hostvar::read64(v + hostvar::value_at);
    // A NaN is stored as the plain quiet NaN of its sign: a payload written
    // in NAN(...) is not carried over as strtod carries it.
    uint64_t want = bits_of(expected);
    if (std::isnan(expected)) want = (want & (uint64_t(1) << 63)) | 0x7FF8000000000000u;
    if (got != want || v[0] != type || v[1] != shape) {
      if (++mismatches <= 5) ADD_FAILURE() << "\"" << text << "\": bits " << std::hex << got << ", atof " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The display text of a float variable: the shortcut for doubles of
// moderate size against the exact expansion, for every width, on values of
// every magnitude, on decimal values such as column texts give, and on
// values just beside a rounding boundary.
TEST(Differential, FloatTextShortcutMatchesTheExactExpansion) {
  rng g(14006);
  long mismatches = 0;
  char got[hostvar::float_text_max + 1], want[hostvar::float_text_max + 1];
  for (int i = 0; i < 1000000 / case_divisor; ++i) {
    double x;
    switch (pick(g, 5)) {
      case 0: {
        uint64_t bits = g();
        std::memcpy(&x, &bits, sizeof x);
        break;
      }
      case 1:
        x = std::ldexp(double(g() >> 11), int(pick(g, 90)) - 70);
        break;
      case 2:
        x = std::strtod(float_text(g).c_str(), nullptr);
        break;
      case 3: {
        // Values from far below 1 to 10^22, either sign: integer digits and
        // signs that L has no room for, where the integer field grows, and
        // values that round to zero, which show a 0 without a fraction.
        x = std::ldexp(double(g() >> 11), -int(pick(g, 60))) * std::pow(10.0, double(pick(g, 25)) - 3);
        if (pick(g, 2)) x = -x;
        break;
      }
      default: {
        // k / 10^d and its neighbours: halfway cases of the rounding.
        static const double scale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
        x = (double(g() % 100000000) + 0.5) / scale[pick(g, 9)];
        for (int s = int(pick(g, 3)) - 1; s != 0; s += s < 0 ? 1 : -1)
          x = std::nextafter(x, s < 0 ? -INFINITY : INFINITY);
        if (pick(g, 2)) x = -x;
      }
    }
    const int L = int(pick(g, 32)), R = int(pick(g, 32));
    const int got_length = hostvar::float_text(x, L, R, got);
    const int want_length = hostvar::float_text_general(x, L, R, want);
    if ((std::strcmp(got, want) != 0 || got_length != want_length || size_t(got_length) != std::strlen(got)) &&
        ++mismatches <= 5)
      ADD_FAILURE() << std::hexfloat << x << " L " << L << " R " << R << ": \"" << got << "\", exact \"" << want
                    << "\"";
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Differential, CharacterStoresCopyThePlainWay) {
  rng g(14003);
  long mismatches = 0;
  constexpr size_t guard = 64;
  for (int i = 0; i < 1000000 / case_divisor; ++i) {
    const bool large = pick(g, 4) == 0;
    const unsigned capacity = unsigned(pick(g, 8) == 0 ? pick(g, 600) : pick(g, 40));
    size_t length = pick(g, 8) == 0 ? pick(g, 700) : pick(g, 48);
    if (!large && capacity > 255) continue;
    std::string text;
    for (size_t k = 0; k < length; ++k) text += char(1 + pick(g, 255));
    const size_t header = large ? hostvar::large_char_header : hostvar::small_char_header;
    std::vector<unsigned char> v(header + capacity + guard);
    for (auto& b : v) b = static_cast<unsigned char>(g());
    if (large) {
      v[0] = hostvar::large_char;
      hostvar::write16(&v[5], capacity);
    } else {
      v[0] = static_cast<unsigned char>(pick(g, hostvar::small_char_last + 1));
      v[2] = static_cast<unsigned char>(capacity);
    }
    std::vector<unsigned char> expected = v;
    text_to_hostvar_plain(text.c_str(), uint32_t(text.size()), expected.data());
    text_to_hostvar(text.c_str(), uint32_t(text.size()), v.data());
    if (v != expected && ++mismatches <= 5)
      ADD_FAILURE() << (large ? "large" : "small") << " capacity " << capacity << ", length " << length;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Differential, NumericStoreLaysOutThePlainWay) {
  rng g(14004);
  long mismatches = 0;
  for (int i = 0; i < 2000000 / case_divisor; ++i) {
    const int width = int(pick(g, 32));
    std::vector<unsigned char> v(1 + size_t(width) + 16);
    // '/' and '\xae' sit one bit from a '.', ':' and '?' beside the digits.
    for (auto& b : v) b = static_cast<unsigned char>(pick_of(g, "0123456789 -x/\xae"));
    v[0] = static_cast<unsigned char>(hostvar::numeric_first + width);
    if (width > 0 && pick(g, 3) != 0) v[1 + pick(g, size_t(width))] = '.';
    if (width > 0 && pick(g, 10) == 0) v[1 + pick(g, size_t(width))] = '.';
    std::string text;
    if (pick(g, 4) == 0) {
      for (size_t k = pick(g, 40); k > 0; --k) text += pick_of(g, " -.0123456789a/:?\xb5\xff");
    } else {
      // Leading zeros and zero fractions now and then: what a numeric
      // variable too narrow for the text as written may still hold.
      text = std::string(pick(g, 3), ' ') + (pick(g, 3) == 0 ? "-" : "") +
             std::string(pick(g, 3) == 0 ? pick(g, 5) : 0, '0') + digits(g, pick(g, pick(g, 2) ? 34 : 6));
      if (pick(g, 2)) text += "." + (pick(g, 3) == 0 ? std::string(pick(g, 5), '0') : digits(g, pick(g, 34)));
      // Now and then one character that is nearly a digit, anywhere.
      if (!text.empty() && pick(g, 8) == 0) text[pick(g, text.size())] = pick_of(g, "/:?\xb0\xb9\x39\xf3");
    }
    std::vector<unsigned char> expected = v;
    const bool expected_too_narrow = text_to_hostvar_plain(text.c_str(), uint32_t(text.size()), expected.data());
    const bool too_narrow = text_to_hostvar(text.c_str(), uint32_t(text.size()), v.data());
    if ((v != expected || too_narrow != expected_too_narrow) && ++mismatches <= 5)
      ADD_FAILURE() << "width " << width << ", \"" << text << "\"";
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Differential, SubstitutionMatchesThePlainWay) {
  rng g(14005);
  // Inputs of every kind that has text: characters of several lengths, an
  // integer, a float, an empty one.
  std::vector<std::vector<unsigned char>> variables;
  for (unsigned n : {0u, 1u, 7u, 40u, 200u, 255u}) {
    std::vector<unsigned char> v(3 + n);
    v[0] = n > 0 ? 1 : 0;
    v[1] = static_cast<unsigned char>(n);
    v[2] = static_cast<unsigned char>(n);
    for (unsigned k = 0; k < n; ++k) v[3 + k] = static_cast<unsigned char>(pick_of(g, "ab:1 9'x\\\"`"));
    variables.push_back(v);
  }
  std::vector<unsigned char> large(7 + 3000, 'L');
  large[0] = hostvar::large_char;
  hostvar::write16(&large[1], 1);
  hostvar::write16(&large[3], 3000);
  hostvar::write16(&large[5], 3000);
  variables.push_back(large);
  variables.push_back({hostvar::integer, 0, 0x85, 0xFF, 0xFF, 0xFF});
  std::vector<unsigned char> f(hostvar::float_size, 0);
  f[0] = hostvar::float_first;
  f[1] = (1 << 5) | 3;
  hostvar::write64(&f[2], bits_of(-12.625));
  variables.push_back(f);

  long mismatches = 0;
  // The quoting of the generic, SQLite and PostgreSQL kinds (MariaDB's asks
  // its server how it reads a backslash).
  sql_dialect dialect = sql_dialect::generic;
  std::vector<char> buffer(command_capacity + 1), plain(command_capacity + 1);
  auto compare = [&](const std::string& command, std::vector<unsigned char*>& inputs) {
    std::memcpy(buffer.data(), command.c_str(), command.size() + 1);
    std::memcpy(plain.data(), command.c_str(), command.size() + 1);
    const int got = substitute_markers(buffer.data(), inputs.data(), dialect);
    const int want = substitute_markers_plain(plain.data(), inputs.data(), dialect);
    // Both leave the command as it was on failure.
    const bool same = got == want && std::strcmp(buffer.data(), plain.data()) == 0;
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << "command of " << command.size() << " characters: " << got << ", reference " << want;
  };

  // Results that end just short of the limit, on it and just past it, the
  // last characters coming from a span or from a marker.
  std::vector<unsigned char*> three = {variables[variables.size() - 3].data(), variables[2].data(), nullptr};
  for (int delta = -3; delta <= 3; ++delta)
    for (int layout = 0; layout < 5; ++layout) {
      const std::string filler(size_t(command_capacity - 9000 - (layout == 3 ? 7 : 0) + delta), 'y');
      const std::string markers = ":1:1:1";
      compare(layout == 0   ? markers + filler
              : layout == 1 ? filler + markers
              : layout == 2 ? ":1" + filler + ":1:1"
              : layout == 3 ? markers + filler + ":2"
                            : markers + filler + ":9",  // a marker of no input ends the text
              three);
    }

  for (int i = 0; i < 200000 / case_divisor; ++i) {
    std::vector<unsigned char*> inputs;
    for (size_t k = pick(g, 12); k > 0; --k) inputs.push_back(variables[pick(g, variables.size())].data());
    inputs.push_back(nullptr);
    std::string command;
    const size_t pieces = pick(g, 10) == 0 ? pick(g, 400) : pick(g, 30);
    for (size_t k = 0; k < pieces; ++k) {
      switch (pick(g, 8)) {
        case 0:
          command += ":" + std::to_string(pick(g, 14));
          break;
        case 6:
          command += ":'" + std::to_string(pick(g, 14)) + (pick(g, 4) ? "'" : "");
          break;
        case 7:
          command += ":\"" + std::to_string(pick(g, 14)) + (pick(g, 4) ? "\"" : "'");
          break;
        case 1:
          command += pick(g, 2) ? ":" : "::";
          break;
        case 2:
          command += ":" + digits(g, 1 + pick(g, 25));
          break;
        default:
          for (size_t c = pick(g, 60); c > 0; --c) command += pick_of(g, "SELECT * FROM t WHERE a = 'x:y' 0123");
          break;
      }
    }
    if (pick(g, 50) == 0) command += std::string(command_capacity - 10 + pick(g, 20), 'z');
    if (command.size() > size_t(command_capacity)) command.resize(command_capacity);
    dialect = pick(g, 2) ? sql_dialect::postgresql : sql_dialect::generic;
    compare(command, inputs);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Differential, CursorClauseMatchesThePlainWay) {
  rng g(14007);
  static const char* const pieces[] = {"USING ",
                                       "using ",
                                       "OF ",
                                       "of ",
                                       "USING (",
                                       "OF (",
                                       "Using\t",
                                       "USINGX",
                                       "'",
                                       "\"",
                                       "`",
                                       "[",
                                       "]",
                                       " ",
                                       "  ",
                                       "C1",
                                       "cur_2",
                                       "(",
                                       ")",
                                       ",",
                                       "column_with_a_long_name",
                                       "ou",
                                       "UO",
                                       "\xC3\xA9",
                                       "xyzzy",
                                       "--",
                                       "-- ",
                                       "/*",
                                       "*/",
                                       "#",
                                       "\\",
                                       "\n",
                                       "E'",
                                       "$$",
                                       "$q$",
                                       "WHERE CURRENT ",
                                       "FOR UPDATE ",
                                       "for share ",
                                       "FOR NO KEY UPDATE ",
                                       "KEY SHARE ",
                                       "RETURNING ",
                                       "returning(",
                                       "<",
                                       "OPERATOR (",
                                       "a_very_long_"
                                       "cursor_name_beyond"};
  static const sql_dialect dialects[] = {sql_dialect::generic, sql_dialect::sqlite, sql_dialect::postgresql,
                                         sql_dialect::mariadb, sql_dialect::mariadb_no_backslash_escapes};
  static const clause_rule rules[] = {clause_rule::first_or_default, clause_rule::first, clause_rule::at_end,
                                      clause_rule::after_returning};
  long mismatches = 0;
  for (int i = 0; i < 500000 / case_divisor; ++i) {
    std::string command;
    const size_t n = pick(g, 20) == 0 ? pick(g, 300) : pick(g, 24);
    for (size_t k = 0; k < n; ++k) command += pieces[pick(g, std::size(pieces))];
    const sql_dialect d = dialects[pick(g, std::size(dialects))];
    const clause_rule rule = rules[pick(g, std::size(rules))];
    clause_span got{}, want{};
    const bool found = find_cursor_clause(command.c_str(), command.size(), d, rule, &got);
    const bool reference = find_cursor_clause_plain(command.c_str(), command.size(), d, rule, &want);
    bool same = found == reference;
    if (same && found)
      same = got.start == want.start && got.name_start == want.name_start && got.name_end == want.name_end;
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << "\"" << command << "\" (" << dialect_name(d) << "): " << found << ", reference " << reference;
  }
  EXPECT_EQ(mismatches, 0);
}

// The RETURNING scan that jumps sixteen characters at a time finds the word
// where the one that looks at every character finds it, in every dialect:
// texts of the word, its near misses, quotes, comments and long runs
// between them.
TEST(Differential, ReturningWordMatchesThePlainWay) {
  rng g(14053);
  static const char* const pieces[] = {"RETURNING",
                                       "returning ",
                                       "Returning(",
                                       "RETURNINGS",
                                       "xRETURNING",
                                       "RETURNIN",
                                       "R",
                                       "r",
                                       " ",
                                       "  ",
                                       "'",
                                       "\"",
                                       "`",
                                       "[",
                                       "]",
                                       "--",
                                       "-- ",
                                       "/*",
                                       "*/",
                                       "#",
                                       "\\",
                                       "\n",
                                       "E'",
                                       "$$",
                                       "$q$",
                                       "_",
                                       "9",
                                       "\xC3\xA9",
                                       "a_long_run_of_plain_text_without_it",
                                       "(",
                                       ")"};
  static const sql_dialect dialects[] = {sql_dialect::generic, sql_dialect::sqlite, sql_dialect::postgresql,
                                         sql_dialect::mariadb, sql_dialect::mariadb_no_backslash_escapes};
  long mismatches = 0;
  for (int i = 0; i < 300000 / case_divisor; ++i) {
    std::string text;
    const size_t n = pick(g, 20) == 0 ? pick(g, 300) : pick(g, 24);
    for (size_t k = 0; k < n; ++k) text += pieces[pick(g, std::size(pieces))];
    const sql_dialect d = dialects[pick(g, std::size(dialects))];
    // A length short of the text now and then: the scan must stop there.
    const size_t length = pick(g, 8) == 0 && !text.empty() ? pick(g, text.size()) : text.size();
    const size_t got = returning_word_end(text.c_str(), length, d);
    const size_t want = returning_word_end_plain(text.c_str(), length, d);
    if (got != want && ++mismatches <= 5)
      ADD_FAILURE() << "\"" << text << "\" (" << dialect_name(d) << ", " << length << "): " << got << ", reference "
                    << want;
  }
  EXPECT_EQ(mismatches, 0);
}

// The verb table's lookup by first letter gives what comparing every verb
// gives: for each verb of the table in mixed letter case, each of it cut,
// lengthened and with one character changed (letters, the characters
// around the letters' ranges, bytes above 127), and for random words.
TEST(Differential, VerbRowMatchesThePlainWay) {
  rng g(14031);
  std::vector<std::string> words = {"", "@", "[", "`", "{", "\xC1"};
  for (size_t e = 0; e < clause_detail::verb_table_size; ++e) {
    const std::string verb = clause_detail::verb_table[e].verb;
    words.push_back(verb);
    for (size_t cut = 0; cut < verb.size(); ++cut) words.push_back(verb.substr(0, cut));
    for (char c : std::string("SAZ_9 @[`{")) words.push_back(verb + c);
    for (size_t k = 0; k < verb.size(); ++k) {
      for (int c :
           {int{'A'}, int{'Z'}, int{'a'}, int{'z'}, int{'@'}, int{'['}, int{'`'}, int{'{'}, 0x80, 0xC1, 0xE1, 0xFF}) {
        std::string changed = verb;
        changed[k] = static_cast<char>(c);
        words.push_back(changed);
      }
    }
  }
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_@[`{\x80\xC1";
  for (int i = 0; i < 200000 / case_divisor; ++i) {
    std::string w;
    if (pick(g, 2) == 0) {
      w = clause_detail::verb_table[pick(g, clause_detail::verb_table_size)].verb;
      for (char& c : w)
        if (pick(g, 2) == 0) c = static_cast<char>(c | 0x20);
      if (pick(g, 3) == 0) w[pick(g, w.size())] = letters[pick(g, letters.size())];
    } else {
      const size_t n = pick(g, 10);
      for (size_t k = 0; k < n; ++k) w += letters[pick(g, letters.size())];
    }
    words.push_back(w);
  }
  long mismatches = 0, found = 0;
  for (const std::string& w : words) {
    const verb_row got = verb_row_of(w.data(), w.size());
    const verb_row want = verb_row_of_plain(w.data(), w.size());
    if (want.rule != clause_rule::none || want.rows != verb_rows::none) ++found;
    if ((got.rule != want.rule || got.rows != want.rows) && ++mismatches <= 5)
      ADD_FAILURE() << "\"" << w << "\": rule " << int(got.rule) << " rows " << int(got.rows) << ", reference rule "
                    << int(want.rule) << " rows " << int(want.rows);
  }
  EXPECT_EQ(mismatches, 0);
  // Every verb of the table was among the words, each found.
  EXPECT_GE(found, static_cast<long>(clause_detail::verb_table_size));
}

// A column bound as SQL_C_SLONG stores what the text path stores for the
// text the driver gives for the same value (its plain decimal) or for NULL:
// into every kind of variable, the integer one natively, the others through
// the text.
TEST(Differential, NativeIntegerStoreIsTheTextStoreOfItsValue) {
  rng g(14022);
  const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -32768, -128, -1, 0, 1, 127, 32767, INT32_MAX - 1, INT32_MAX};
  const std::vector<hv::bytes> kinds = {
      hv::integer(-7, 0x5A),    hv::small_char("#####", 5, 0, '#'), hv::small_char("", 11, 0, '#'),
      hv::small_char("", 0, 0), hv::large_char("", 300, 0, '#'),    hv::numeric_layout(8, 2),
      hv::numeric_layout(4, 0), hv::numeric("12345678901.0"),       hv::float_var(1.5, 5, 2),
      hv::literal("LIT"),
  };
  long mismatches = 0;
  for (int i = 0; i < 400000 / case_divisor; ++i) {
    const bool null = pick(g, 20) == 0;
    native_column n{};
    n.value = i < int(std::size(edges)) * 4 ? edges[size_t(i) % std::size(edges)]
                                            : static_cast<SQLINTEGER>(static_cast<uint32_t>(g()));
    if (pick(g, 3) == 0) n.value %= 100000;
    n.native = 1;
    const SQLLEN indicator = null ? SQL_NULL_DATA : static_cast<SQLLEN>(sizeof(SQLINTEGER));
    char text[16];
    const int length = null ? 0 : std::snprintf(text, sizeof text, "%d", static_cast<int>(n.value));
    for (const hv::bytes& kind : kinds) {
      hv::bytes native = kind, through_text = kind;
      native_store(n, indicator, native.data());
      text_to_hostvar(text, uint32_t(length), through_text.data());
      if (native != through_text && ++mismatches <= 5)
        ADD_FAILURE() << (null ? std::string("NULL") : std::string(text)) << " into kind 0x" << std::hex
                      << int(kind[0]);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

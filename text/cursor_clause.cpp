// The cursor clause (text/cursor_clause.h).
#include "text/cursor_clause.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/rows.h"
#include "text/text.h"

namespace {

// The verbs that take a clause, and where; and what their statements give
// back.  A verb not listed takes none and gives no rows.
using clause_detail::verb_entry;
constexpr verb_entry entry(const char* verb, clause_rule rule, verb_rows rows = verb_rows::none) {
  return verb_entry{verb, std::char_traits<char>::length(verb), verb_row{rule, rows}};
}
constexpr verb_entry verb_rules[] = {
    entry("SELECT", clause_rule::first_or_default),
    entry("WITH", clause_rule::first_or_default),
    entry("FETCH", clause_rule::first_or_default),
    entry("CLOSE", clause_rule::first),
    entry("UPDATE", clause_rule::at_end, verb_rows::returning),
    entry("DELETE", clause_rule::at_end, verb_rows::returning),
    entry("INSERT", clause_rule::none, verb_rows::returning),
    entry("MERGE", clause_rule::none, verb_rows::returning),
    entry("SHOW", clause_rule::first_or_default, verb_rows::always),
    entry("EXPLAIN", clause_rule::first_or_default, verb_rows::always),
    entry("DESCRIBE", clause_rule::first_or_default, verb_rows::always),
    entry("DESC", clause_rule::first_or_default, verb_rows::always),
    entry("PRAGMA", clause_rule::first_or_default, verb_rows::always),
    entry("VALUES", clause_rule::first_or_default, verb_rows::always),
    entry("TABLE", clause_rule::first_or_default, verb_rows::always),
    entry("CALL", clause_rule::first_or_default, verb_rows::always),
    // The insert cursor's verbs (BULK declares it, PUT adds a row, SEND
    // sends the rows held) work on the first clause's cursor, or on
    // table_cursor; the library reads them itself.
    entry("BULK", clause_rule::first_or_default),
    entry("PUT", clause_rule::first_or_default),
    entry("SEND", clause_rule::first_or_default),
};
constexpr size_t verb_count = std::size(verb_rules);
static_assert(verb_count <= 32, "the letter index holds an entry per bit");

// Per first letter A to Z, the entries whose verb starts with it, one bit
// each (bit e for verb_rules[e]): a lookup compares only those.
constexpr std::array<uint32_t, 26> verbs_by_letter = [] {
  std::array<uint32_t, 26> by{};
  for (size_t e = 0; e < verb_count; ++e) by[static_cast<size_t>(verb_rules[e].verb[0] - 'A')] |= uint32_t{1} << e;
  return by;
}();

// True when the verb (n characters, any letter case) is entry e's.
bool is_entry(const char* verb, size_t n, const verb_entry& e) {
  if (e.length != n) return false;
  size_t k = 1;  // the first letter chose the entry
  while (k < n && ascii_upper(verb[k]) == e.verb[k]) ++k;
  return k == n;
}

constexpr const char* keywords[] = {"USING ", "OF "};

bool keyword_at(const char* p, const char* end, const char* keyword) {
  for (; *keyword; ++p, ++keyword) {
    if (p >= end) return false;
    if (*keyword == ' ') {
      if (*p != ' ') return false;
    } else if (ascii_upper(*p) != *keyword) {
      return false;
    }
  }
  return true;
}

// True when the text from p names a sort operator: it begins with an
// operator's character, or is the word OPERATOR followed by "(".
bool sorts_by_operator(const char* p, const char* end) {
  if (std::strchr("<>=~!@#%^&|`?+-*/", *p) != nullptr) return true;
  if (!keyword_at(p, end, "OPERATOR")) return false;
  p += 8;
  while (p < end && *p == ' ') ++p;
  return p < end && *p == '(';
}

// The characters the scan stops at outside hidden parts: those that may
// start one, the parentheses, and the first letters of the keywords.
bool matters(char c) { return may_hide(c) || c == '(' || c == ')' || clause_detail::starts_keyword(c); }

// The next position at or after i (before length) that matters; length when
// there is none.  Sixteen characters per step with SSE2, the rest one at a
// time.  Differential case: CursorClauseMatchesThePlainWay.
size_t next_that_matters(const char* text, size_t i, size_t length) {
#ifdef __SSE2__
  static constexpr char openers[] = {'\'', '"', '`', '[', '$', '-', '/', '#', '(', ')'};
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= length; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i folded = _mm_or_si128(c, case_bit);
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('u')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('o')));
    for (char o : openers) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(o)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < length && !matters(text[i])) ++i;
  return i;
}

// The word that ends just before end, white space before end skipped: its
// bounds into *start and *end_out and true, or false when no word ends there.
bool word_before(const char* text, size_t end, size_t* start, size_t* end_out) {
  while (end > 0 && is_space(text[end - 1])) --end;
  size_t k = end;
  while (k > 0 && is_identifier_char(text[k - 1])) --k;
  if (k == end) return false;
  *start = k;
  *end_out = end;
  return true;
}

// True when the word from start to end, in any case, is upper_word.
bool word_is(const char* text, size_t start, size_t end, const char* upper_word) {
  const size_t n = std::strlen(upper_word);
  if (end - start != n) return false;
  for (size_t k = 0; k < n; ++k)
    if (ascii_upper(text[start + k]) != upper_word[k]) return false;
  return true;
}

}  // namespace

bool clause_detail::after_row_lock(const char* text, size_t i, sql_dialect d) {
  if (d != sql_dialect::postgresql && !is_mariadb(d)) return false;
  // Read backwards: UPDATE or SHARE; before it KEY (FOR KEY SHARE, FOR NO
  // KEY UPDATE) or not; then NO before the KEY of an UPDATE; then FOR.
  size_t start, end;
  if (!word_before(text, i, &start, &end)) return false;
  const bool update = word_is(text, start, end, "UPDATE");
  if (!update && !word_is(text, start, end, "SHARE")) return false;
  if (!word_before(text, start, &start, &end)) return false;
  if (word_is(text, start, end, "KEY")) {
    if (!word_before(text, start, &start, &end)) return false;
    if (update) {
      if (!word_is(text, start, end, "NO") || !word_before(text, start, &start, &end)) return false;
    }
  }
  return word_is(text, start, end, "FOR");
}

const clause_detail::verb_entry* const clause_detail::verb_table = verb_rules;
const size_t clause_detail::verb_table_size = verb_count;

verb_row verb_row_of(const char* verb, size_t n) {
  if (n == 0) return verb_row{};
  const unsigned letter = static_cast<unsigned char>(ascii_upper(verb[0])) - unsigned{'A'};
  if (letter >= verbs_by_letter.size()) return verb_row{};
  for (uint32_t candidates = verbs_by_letter[letter]; candidates != 0; candidates &= candidates - 1) {
    const verb_entry& e = verb_rules[__builtin_ctz(candidates)];
    if (is_entry(verb, n, e)) return e.row;
  }
  return verb_row{};
}

clause_rule clause_rule_of_verb(const char* verb, size_t n, bool returns_rows) {
  return clause_rule_of(verb_row_of(verb, n), returns_rows);
}

verb_rows rows_of_verb(const char* verb, size_t n) { return verb_row_of(verb, n).rows; }

size_t clause_detail::name_at(const char* text, size_t length, size_t i, sql_dialect d) {
  if (i > 0 && is_identifier_char(text[i - 1])) return 0;
  for (const char* k : keywords) {
    if (!keyword_at(text + i, text + length, k)) continue;
    if (k[0] == 'O' && after_row_lock(text, i, d)) return 0;
    size_t after = i + std::strlen(k);
    while (after < length && text[after] == ' ') ++after;
    if (after < length && text[after] == '(') return 0;
    // PostgreSQL's ORDER BY a USING < (or USING OPERATOR(s.<)) names a sort
    // operator, SQL's own: no cursor name begins with an operator's
    // character or is OPERATOR followed by "(".
    if (k[0] == 'U' && d == sql_dialect::postgresql && after < length && sorts_by_operator(text + after, text + length))
      return 0;
    return after;
  }
  return 0;
}

bool clause_detail::accept(const char* text, size_t length, size_t i, size_t j, clause_rule rule, clause_span* span) {
  size_t k = j;
  if (rule == clause_rule::at_end) {
    // The clause must end the text: its name ends at white space, and only
    // white space follows.
    while (k < length && !is_space(text[k])) ++k;
    for (size_t rest = k; rest < length; ++rest)
      if (!is_space(text[rest])) return false;
  } else {
    while (k < length && text[k] != ' ') ++k;
  }
  *span = clause_span{i, j, k};
  return true;
}

size_t clause_detail::scan_start(const char* text, size_t length, sql_dialect d, clause_rule rule) {
  if (rule != clause_rule::after_returning) return 0;
  const size_t end = returning_word_end(text, length, d);
  return end == 0 ? length : end;
}

bool clause_depends_on_backslashes(const char* text, size_t length, clause_rule rule) {
  if (rule == clause_rule::none || std::memchr(text, '\\', length) == nullptr) return false;
  clause_span escaped{}, plain{};
  const bool found = find_cursor_clause(text, length, sql_dialect::mariadb, rule, &escaped);
  if (found != find_cursor_clause(text, length, sql_dialect::mariadb_no_backslash_escapes, rule, &plain)) return true;
  return found && (escaped.start != plain.start || escaped.name_end != plain.name_end);
}

bool find_cursor_clause(const char* text, size_t length, sql_dialect d, clause_rule rule, clause_span* span) {
  if (rule == clause_rule::none) return false;
  size_t i = clause_detail::scan_start(text, length, d, rule);
  size_t depth = 0;
  while (i < length) {
    i = next_that_matters(text, i, length);
    if (i >= length) break;
    // Only a character that may_hide starts a hidden part: a letter or a
    // parenthesis needs no call.
    if (may_hide(text[i])) {
      const size_t after = skip_hidden(text, i, length, d);
      if (after != i) {
        i = after;
        continue;
      }
    }
    depth = clause_detail::depth_after(text[i], depth);
    if (depth == 0)
      if (const size_t j = clause_detail::name_at(text, length, i, d))
        if (clause_detail::accept(text, length, i, j, rule, span)) return true;
    ++i;
  }
  return false;
}

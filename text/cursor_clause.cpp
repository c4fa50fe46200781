// The cursor clause (text/cursor_clause.h).
#include "text/cursor_clause.h"

#include <array>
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
constexpr struct verb_rule {
  const char* verb;
  clause_rule rule;
  verb_rows rows = verb_rows::none;
} verb_rules[] = {
    {"SELECT", clause_rule::first_or_default},
    {"WITH", clause_rule::first_or_default},
    {"FETCH", clause_rule::first_or_default},
    {"CLOSE", clause_rule::first},
    {"UPDATE", clause_rule::at_end, verb_rows::returning},
    {"DELETE", clause_rule::at_end, verb_rows::returning},
    {"INSERT", clause_rule::none, verb_rows::returning},
    {"MERGE", clause_rule::none, verb_rows::returning},
    {"SHOW", clause_rule::first_or_default, verb_rows::always},
    {"EXPLAIN", clause_rule::first_or_default, verb_rows::always},
    {"DESCRIBE", clause_rule::first_or_default, verb_rows::always},
    {"DESC", clause_rule::first_or_default, verb_rows::always},
    {"PRAGMA", clause_rule::first_or_default, verb_rows::always},
    {"VALUES", clause_rule::first_or_default, verb_rows::always},
    {"TABLE", clause_rule::first_or_default, verb_rows::always},
    {"CALL", clause_rule::first_or_default, verb_rows::always},
    // The insert cursor's verbs (BULK declares it, PUT adds a row, SEND
    // sends the rows held) work on the first clause's cursor, or on
    // table_cursor; the library reads them itself.
    {"BULK", clause_rule::first_or_default},
    {"PUT", clause_rule::first_or_default},
    {"SEND", clause_rule::first_or_default},
};

// The verbs' lengths, counted once: every command looks its verb up.
constexpr size_t verb_count = std::size(verb_rules);
constexpr std::array<size_t, verb_count> verb_lengths = [] {
  std::array<size_t, verb_count> n{};
  for (size_t k = 0; k < verb_count; ++k) n[k] = std::char_traits<char>::length(verb_rules[k].verb);
  return n;
}();

// The entry of the verb (n characters, any letter case); null when it has none.
const verb_rule* rule_of(const char* verb, size_t n) {
  for (size_t e = 0; e < verb_count; ++e) {
    if (verb_lengths[e] != n) continue;
    const char* word = verb_rules[e].verb;
    size_t k = 0;
    while (k < n && ascii_upper(verb[k]) == word[k]) ++k;
    if (k == n) return &verb_rules[e];
  }
  return nullptr;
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

// The characters the scan stops at outside hidden parts: those that may
// start one, and the first letters of the keywords.
bool matters(char c) { return may_hide(c) || clause_detail::starts_keyword(c); }

// The next position at or after i (before length) that matters; length when
// there is none.  Sixteen characters per step with SSE2, the rest one at a
// time.  Differential case: CursorClauseMatchesThePlainWay.
size_t next_that_matters(const char* text, size_t i, size_t length) {
#ifdef __SSE2__
  static constexpr char openers[] = {'\'', '"', '`', '[', '$', '-', '/', '#'};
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

clause_rule clause_rule_of_verb(const char* verb, size_t n, bool returns_rows) {
  const verb_rule* r = rule_of(verb, n);
  if (r == nullptr) return clause_rule::none;
  return returns_rows && r->rows == verb_rows::returning ? clause_rule::after_returning : r->rule;
}

verb_rows rows_of_verb(const char* verb, size_t n) {
  const verb_rule* r = rule_of(verb, n);
  return r == nullptr ? verb_rows::none : r->rows;
}

size_t clause_detail::name_at(const char* text, size_t length, size_t i, sql_dialect d) {
  if (i > 0 && is_identifier_char(text[i - 1])) return 0;
  for (const char* k : keywords) {
    if (!keyword_at(text + i, text + length, k)) continue;
    if (k[0] == 'O' && after_row_lock(text, i, d)) return 0;
    size_t after = i + std::strlen(k);
    while (after < length && text[after] == ' ') ++after;
    return after < length && text[after] == '(' ? 0 : after;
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
  while (i < length) {
    i = next_that_matters(text, i, length);
    if (i >= length) break;
    const size_t after = skip_hidden(text, i, length, d);
    if (after != i) {
      i = after;
      continue;
    }
    if (const size_t j = clause_detail::name_at(text, length, i, d))
      if (clause_detail::accept(text, length, i, j, rule, span)) return true;
    ++i;
  }
  return false;
}

// Which commands return rows (text/rows.h).
#include "text/rows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "text/cursor_clause.h"
#include "text/text.h"

bool verb_returns_rows(const char* verb, size_t n) { return rows_of_verb(verb, n) == verb_rows::always; }

bool verb_may_return(const char* verb, size_t n) { return rows_of_verb(verb, n) == verb_rows::returning; }

namespace {

// The next position at or after i (before length) where a hidden part may
// start (may_hide) or an R or r stands; length when there is none.  Sixteen
// characters per step with SSE2, the rest one at a time.  Differential
// case: ReturningWordMatchesThePlainWay.
size_t next_that_matters(const char* text, size_t i, size_t length) {
#ifdef __SSE2__
  static constexpr char openers[] = {'\'', '"', '`', '[', '$', '-', '/', '#'};
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i r = _mm_set1_epi8('r');
  for (; i + 16 <= length; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(c, case_bit), r);
    for (char o : openers) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(o)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < length && !may_hide(text[i]) && ascii_upper(text[i]) != 'R') ++i;
  return i;
}

}  // namespace

size_t returning_detail::word_end_at(const char* text, size_t length, size_t i) {
  static constexpr char keyword[] = "RETURNING";
  constexpr size_t keyword_length = sizeof keyword - 1;
  if (ascii_upper(text[i]) != 'R' || (i > 0 && is_identifier_char(text[i - 1])) || length - i < keyword_length)
    return 0;
  size_t n = 1;
  while (n < keyword_length && ascii_upper(text[i + n]) == keyword[n]) ++n;
  return n == keyword_length && (i + n == length || !is_identifier_char(text[i + n])) ? i + n : 0;
}

size_t returning_word_end(const char* text, size_t length, sql_dialect d) {
  size_t i = 0;
  while (i < length) {
    i = next_that_matters(text, i, length);
    if (i >= length) break;
    // Only a character that may_hide starts a hidden part: an R needs no
    // call.
    if (may_hide(text[i])) {
      const size_t after = skip_hidden(text, i, length, d);
      if (after != i) {
        i = after;
        continue;
      }
    }
    if (const size_t end = returning_detail::word_end_at(text, length, i)) return end;
    ++i;
  }
  return 0;
}

bool has_returning_clause(const char* text, size_t length, sql_dialect d) {
  return returning_word_end(text, length, d) != 0;
}

bool statement_returns_rows(const char* verb, size_t n, const char* text, size_t length, sql_dialect d) {
  switch (rows_of_verb(verb, n)) {
    case verb_rows::always:
      return true;
    case verb_rows::returning:
      return has_returning_clause(text, length, d);
    case verb_rows::none:
      break;
  }
  return false;
}

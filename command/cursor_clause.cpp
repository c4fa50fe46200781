// The cursor clause (USING name, OF name).
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "command/cursor_clause.h"
#include "command/interpreter.h"

namespace {

// The position of the next character at or after i (before length) that
// matters outside quotes (clause::matters), length when there is none; one
// character per step.
size_t next_that_matters_plain(const char* command, size_t i, size_t length) {
  while (i < length && !clause::matters(command[i])) ++i;
  return i;
}

// The same, sixteen characters per step with SSE2: each byte compared with
// the openers of clause::quotes and, case folded, with the first letters of
// clause::keywords; the rest to the plain twin.  Differential case:
// CursorClauseMatchesThePlainWay, through extract_cursor_clause_plain.
size_t next_that_matters(const char* command, size_t i, size_t length) {
#ifdef __SSE2__
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= length; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(command + i));
    const __m128i folded = _mm_or_si128(c, case_bit);
    __m128i hit = _mm_setzero_si128();
    for (const clause::quote_pair& q : clause::quotes)
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(q.opens)));
    for (const char* k : clause::keywords)
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(k[0] | 0x20))));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  return next_that_matters_plain(command, i, length);
}

}  // namespace

int clause::take(char* command, size_t length, size_t i, size_t j, char* name) {
  size_t k = j;
  while (command[k] != '\0' && command[k] != ' ') ++k;
  const size_t name_length = k - j;
  if (name_length == 0) return clause_name_empty;
  if (name_length > size_t(cursor_name_max)) return clause_name_long;
  std::memcpy(name, command + j, name_length);
  name[name_length] = '\0';
  std::memmove(command + i, command + k, length - k + 1);
  return 1;
}

// Tuned: from one character that matters to the next, memchr to the end of
// a quoted part and next_that_matters (SSE2) outside.  Twin:
// extract_cursor_clause_plain (cursor_clause_plain.cpp); differential case
// CursorClauseMatchesThePlainWay.
int extract_cursor_clause(char* command, char* name) {
  const size_t length = std::strlen(command);
  for (size_t i = 0; i < length; ++i) {
    i = next_that_matters(command, i, length);
    if (i >= length) break;
    if (const char closer = clause::closer_of(command[i])) {
      const void* end = std::memchr(command + i + 1, closer, length - i - 1);
      if (end == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(end) - command);
      continue;
    }
    if (const size_t j = clause::name_at(command, i)) return clause::take(command, length, i, j, name);
  }
  std::memcpy(name, clause::default_name, sizeof clause::default_name);
  return 0;
}

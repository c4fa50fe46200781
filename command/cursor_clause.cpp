// The cursor clause (USING name, OF name).
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "command/interpreter.h"
#include "text/text.h"

namespace {
constexpr char default_cursor_name[] = "table_cursor";

bool keyword_at(const char* p, const char* keyword) {
  for (; *keyword; ++p, ++keyword) {
    if (*keyword == ' ') {
      if (*p != ' ') return false;  // a tab does not end the keyword
    } else if (ascii_upper(*p) != *keyword) {
      return false;
    }
  }
  return true;
}

// Characters that can belong to an identifier; bytes above ASCII are taken
// as parts of letters in the text's encoding.
bool is_identifier_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
         u == '#' || u == '@' || u >= 0x80;
}
// The position of the next character at or after i (before length) that
// starts a quoted part or may start a keyword: one of " ' ` [ U u O o;
// length when there is none.  With SSE2, sixteen characters per step.
size_t next_that_matters(const char* command, size_t i, size_t length) {
#ifdef __SSE2__
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i u = _mm_set1_epi8('u'), o = _mm_set1_epi8('o');
  const __m128i dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\''), bq = _mm_set1_epi8('`'),
                bracket = _mm_set1_epi8('[');
  for (; i + 16 <= length; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(command + i));
    const __m128i folded = _mm_or_si128(c, case_bit);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(folded, u), _mm_cmpeq_epi8(folded, o)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, dq), _mm_cmpeq_epi8(c, sq)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, bq), _mm_cmpeq_epi8(c, bracket))));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < length; ++i) {
    const char c = command[i];
    const char f = static_cast<char>(c | 0x20);
    if (f == 'u' || f == 'o' || c == '"' || c == '\'' || c == '`' || c == '[') return i;
  }
  return length;
}

}  // namespace

int extract_cursor_clause(char* command, char* name) {
  size_t length = std::strlen(command);
  char closer = 0;  // while inside a quoted part: the character that ends it
  size_t i = 0, j = 0;
  bool found = false;
  for (; i < length; ++i) {
    // Jump to the next character that matters: inside a quoted part the one
    // that ends it, outside a character that starts one or a letter that can
    // start a keyword.
    if (closer != 0) {
      const void* end = std::memchr(command + i, closer, length - i);
      i = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - command) : length;
      if (i < length) closer = 0;
      continue;
    }
    i = next_that_matters(command, i, length);
    if (i >= length) break;
    char c = command[i];
    if (c == '"' || c == '\'' || c == '`') {
      closer = c;
      continue;
    }
    if (c == '[') {
      closer = ']';
      continue;
    }
    // A keyword counts only where a word begins.
    if (i > 0 && is_identifier_char(command[i - 1])) continue;
    size_t after = 0;
    char u = ascii_upper(c);
    if (u == 'U' && keyword_at(command + i, "USING "))
      after = i + 6;
    else if (u == 'O' && keyword_at(command + i, "OF "))
      after = i + 3;
    if (after == 0) continue;
    while (command[after] == ' ') ++after;
    // USING (...) and OF (...) are SQL's own clauses: the scan goes on.
    if (command[after] == '(') continue;
    j = after;
    found = true;
    break;
  }
  if (!found) {
    std::memcpy(name, default_cursor_name, sizeof default_cursor_name);
    return 0;
  }
  size_t k = j;
  while (command[k] != '\0' && command[k] != ' ') ++k;
  size_t name_length = k - j;
  if (name_length == 0) return clause_name_empty;
  if (name_length > size_t(cursor_name_max)) return clause_name_long;
  std::memcpy(name, command + j, name_length);
  name[name_length] = '\0';
  std::memmove(command + i, command + k, length - k + 1);
  return 1;
}

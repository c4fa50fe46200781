// Text helpers shared by every layer: ASCII case, the blank and space tests,
// the one integer parse, the tokenizer, a bounded text, and a wipe the
// compiler keeps.  The
// host's locale plays no part in any of them.
#pragma once

#include <cstddef>
#include <cstdint>

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline void upper_in_place(char* s) {
  for (; *s; ++s) *s = ascii_upper(*s);
}
// Case-blind whole-text comparison on ASCII letters.
bool equal_nocase(const char* a, const char* b);
// True when the n characters of upper (upper case) stand at text + at, text
// having length characters: ASCII letters compared without regard to case.
bool upper_at(const char* text, size_t length, size_t at, const char* upper, size_t n);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// White space as the C locale's isspace knows it.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// A blank as the C locale's isblank knows it: a space or a tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// atol over the first n characters of t: white space, an optional sign,
// decimal digits up to the first other character.  A value beyond 32 bits is
// clamped to the range.  Tuned: no overflow check for the first 18 digits.
// Reference: the C library's strtol, clamped; differential case
// IntegerStoreIsAtolClampedTo32Bits.
int32_t parse_int32(const char* t, size_t n);

// The decimal text of v, as "%lld" writes it, into out (decimal_text_capacity
// bytes at least) with its terminator; returns its length.
constexpr size_t decimal_text_capacity = 21;
size_t decimal_text(int64_t v, char* out);

// Splits like strtok: skips delimiters, ends the token with a NUL and leaves
// *cursor after it.  Returns null when only delimiters remain.
char* next_token(char** cursor, const char* delimiters);

// A text of capacity bytes (terminator included) that is appended to, cut
// where it is full and always terminated.
struct bounded_text {
  char* out;
  size_t capacity;
  size_t length = 0;
  void add(const char* text, size_t n);
  void add(const char* text);
};

// Overwrites n bytes in a way the compiler may not drop.
void secure_wipe(void* p, size_t n);

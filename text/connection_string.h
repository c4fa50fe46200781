// Connection-string words and the secrets in them: the brace rule, the
// PWD= and PASSWORD= keywords, the walk over a connection string's
// attributes, and the masking of secrets in texts that leave the library (a
// driver's diagnostic recorded by CONNECT, the lines of the command trace).
#pragma once

#include <cstddef>

#include "text/text.h"

// The brace rule: where the "{" at p has a matching "}" (a doubled "}}"
// inside is one brace of the value), the position after that "}"; p itself
// when it has none.  Reads up to the terminator at most.
const char* past_braces(const char* p);

// The length of "PWD=" or "PASSWORD=" (keyword in any case) when one starts
// at p, else 0.
size_t secret_keyword(const char* p);

// One attribute of a connection string: from its first character to the
// ";" that ends it, a ";" between a "{" and its matching "}" not counted.
struct attribute {
  const char* start;
  const char* equals;  // the first "=" of the attribute, or null
  const char* end;     // its ";", or the end of the string
};
// The attribute that starts at p, in a string that ends at end (p < end).
attribute attribute_at(const char* p, const char* end);

// The value of a PWD= or PASSWORD= attribute (keyword in any case, blanks
// before it passed): as a driver reads it (a braced value without its
// braces) and as written (from after the "=" to the attribute's end).
struct secret_value {
  const char* value;
  size_t length;
  const char* whole;
  size_t whole_length;
};
// Hands take every secret attribute value of the n characters of connection
// string s, in order.
void for_each_secret_in(const char* s, size_t n, void (*take)(const secret_value& secret, void* context),
                        void* context);
// Hands take the value of every PWD= and PASSWORD= attribute of the
// connection string s (NUL-terminated), in order, as a driver reads it.
void for_each_secret(const char* s, void (*take)(const char* value, size_t n, void* context), void* context);

// Appends the n characters of connection string s to out with every
// attribute value written as *** but the DSN's; an empty value stays empty,
// and an attribute without "=" is written as ***.
void add_masked_connection_string(bounded_text& out, const char* s, size_t n);

// Masks login secrets in text (NUL-terminated, changed in place, its length
// kept): every character of the value of a PWD= or PASSWORD= attribute
// (keyword in any case, at a word start; the value up to ";", "}" or the end,
// or a braced value up to its closing brace), and password (null or empty:
// none) wherever it stands as a whole token: neither preceded nor followed by
// an ASCII letter or digit, "_", or a "." that continues a number.  A byte
// above ASCII never protects it, beside it or as its own first or last
// character.  Every other byte stays as it was.
void mask_secrets(char* text, const char* password);

// PostgreSQL's array literal, element by element: `{"a","b \"c\"",NULL}`.
// Array input reads a quoted element back byte for byte once each `"` and
// `\` inside it stands after a backslash; an unquoted NULL is an element
// without value, and a quoted "NULL" the four letters.  The shell's \copy
// sends a batch of a column's values as one such literal.
#pragma once

#include <cstddef>

// The length of the element for value (n bytes), quoted and escaped; 4 (the
// word NULL) when value is null.
size_t array_element_length(const char* value, size_t n);

// Writes that element into out, which has room for array_element_length
// bytes (no terminator is written); returns the length written.
size_t write_array_element(const char* value, size_t n, char* out);

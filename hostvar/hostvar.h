// Host variables: the byte layouts that the host runtime owns, and the two
// conversions between a host variable and NUL-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the value of the host variable `variable` (null reads as empty) as
// text into `destination`, which must hold limit + 1 bytes.  Returns 0 when the
// text and its terminator were written, -1 when the text would be longer than
// `limit` characters; then not a byte of `destination` is touched.  Never reads
// outside the variable as its own header fields bound it.
int hostvar_to_text(const unsigned char* variable, char* destination, int32_t limit);

// The text of a variable whose characters stand in it as they are (no
// variable, character variables, numeric variables, literals, unknown kinds):
// points *text at them and sets *length, the text hostvar_to_text writes,
// without copying.  Returns false for integer and float variables, whose text
// is computed.
bool hostvar_text_view(const unsigned char* variable, const char** text, size_t* length);

// Stores `length` characters of `text` into the host variable `variable`
// (never null), converted to the variable's layout.  When length is above 0,
// text[length] must be a NUL; length 0 means no value and text is not read.
// Literals and unknown kinds are left unchanged.
void text_to_hostvar(const char* text, uint32_t length, unsigned char* variable);

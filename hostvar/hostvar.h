// Host variables: the byte layouts that the host runtime owns, and the two
// conversions between a host variable and NUL-terminated text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostvar/fields.h"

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
// Inline: the FETCH replay asks it of every command.
inline bool hostvar_text_view(const unsigned char* v, const char** text, size_t* length) {
  using namespace hostvar;
  static constexpr char empty[] = "";
  *text = empty;
  *length = 0;
  if (v == nullptr) return true;
  const unsigned char type = v[0];
  if (type <= small_char_last) {
    if (type != 0) char_positions(v + small_char_header, type, v[small_end_at], v[small_capacity_at], text, length);
    return true;
  }
  if (type <= numeric_last) {
    *text = reinterpret_cast<const char*>(v + numeric_header);
    *length = type & numeric_width_mask;
    return true;
  }
  if (type == literal_a || type == literal_b) {
    *text = reinterpret_cast<const char*>(v + literal_header);
    *length = v[literal_length_at];
    return true;
  }
  if (type == large_char) {
    unsigned first = read16(v + large_first_at);
    if (first != 0)
      char_positions(v + large_char_header, first, read16(v + large_end_at), read16(v + large_capacity_at), text,
                     length);
    return true;
  }
  return !(type >= float_first && type <= float_last) && type != integer;
}


// True when the variable holds no value: a character variable whose first
// position is 0 (an SQL NULL where the variable is written as a literal).
inline bool hostvar_has_no_value(const unsigned char* v) {
  using namespace hostvar;
  if (v == nullptr) return false;
  if (v[0] <= small_char_last) return v[0] == 0;
  return v[0] == large_char && read16(v + large_first_at) == 0;
}

// Stores `length` characters of `text` into the host variable `variable`
// (never null), converted to the variable's layout.  When length is above 0,
// text[length] must be a NUL; length 0 means no value and text is not read.
// Literals and unknown kinds are left unchanged.  Returns true when a
// numeric variable is too narrow for the number's sign and integer digits:
// the variable is then filled with '*' throughout, and holds no number.
// Every other store returns false; a text cut to a character variable's
// capacity too.  Inline: one load of the store for the kind byte and one
// call, in the caller's own loop.
// The stores are tuned (word moves and scans of text/bytes.h, an exact
// decimal quick path for floats); their references, in
// tests/unit/differential_test.cpp: text_to_hostvar_plain for the character
// stores (CharacterStoresCopyThePlainWay) and the numeric store
// (NumericStoreLaysOutThePlainWay), the C library's atol and atof for the
// integer and float stores (IntegerStoreIsAtolClampedTo32Bits,
// FloatStoreIsAtofBitForBit).
using text_store = bool (*)(const char* text, uint32_t length, unsigned char* variable);
struct text_store_table {
  text_store by_type[256];
};
extern const text_store_table text_stores;
inline bool text_to_hostvar(const char* text, uint32_t length, unsigned char* variable) {
  return text_stores.by_type[variable[0]](text, length, variable);
}

// The plain twin of text_to_hostvar for the character and numeric kinds, one
// character per step (hostvar/to_hostvar_plain.cpp, built into the tests
// only); other kinds are left unchanged.  Returns what text_to_hostvar
// returns for the character and numeric kinds, false for the others.
bool text_to_hostvar_plain(const char* text, uint32_t length, unsigned char* variable);

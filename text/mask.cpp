// Masking of login secrets in texts that leave the library: a driver's
// diagnostic recorded by CONNECT, and the lines of the command trace.
#include <cstring>

#include "text/mask.h"
#include "text/text.h"

namespace {

// ASCII letters and digits only.  A byte above ASCII never joins a password
// into a longer word: the encoding of a driver's message is unknown, and such
// bytes are quotes and spaces as often as letters (a low quote E2 80 9E in
// UTF-8, a guillemet AB in Latin-1, a no-break space).  So the password "stra"
// is masked in "stra\xc3\x9fe" as well: a few characters too many masked,
// never a password left in clear.
bool is_letter_or_digit(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool keyword_here(const char* p, const char* keyword) {
  for (; *keyword != '\0'; ++p, ++keyword)
    if (ascii_upper(*p) != *keyword) return false;
  return true;
}

// Masks the value that starts at p: a braced value up to its closing brace
// (a doubled "}}" inside is one brace of the value), otherwise up to ";", "}"
// or the end.  Returns the position after the value.
char* mask_value(char* p) {
  if (*p == '{') {
    char* q = p + 1;
    while (*q != '\0' && !(q[0] == '}' && q[1] != '}')) q += (q[0] == '}') ? 2 : 1;
    if (*q == '}') {
      for (char* m = p + 1; m < q; ++m) *m = '*';
      return q + 1;
    }
  }
  for (; *p != '\0' && *p != ';' && *p != '}'; ++p) *p = '*';
  return p;
}

// True when the character at `side` (next to a match, in the direction
// `step`) joins the match into a longer word, name or number: an ASCII
// letter or digit, "_" (zt.zpw_orders is one name), or a "." with a digit beyond it (a
// password "1" is no token of 127.0.0.1).
bool joins(const char* text, const char* side, const char* end, int step) {
  if (side < text || side >= end) return false;
  if (is_letter_or_digit(*side) || *side == '_') return true;
  const char* beyond = side + step;
  return *side == '.' && beyond >= text && beyond < end && is_digit(*beyond);
}

}  // namespace

void mask_secrets(char* text, const char* password) {
  // Attribute values: PWD=... and PASSWORD=..., keywords in any case, each at
  // the start of a word.
  for (char* p = text; *p != '\0'; ++p) {
    if (p != text && is_letter_or_digit(p[-1])) continue;
    size_t skip = keyword_here(p, "PWD=") ? 4 : keyword_here(p, "PASSWORD=") ? 9 : 0;
    if (skip == 0) continue;
    p = mask_value(p + skip);
    if (*p == '\0') break;
    --p;  // the loop steps onto the character that ended the value
  }

  size_t n = password == nullptr ? 0 : std::strlen(password);
  if (n == 0) return;
  const char* end = text + std::strlen(text);
  for (char* hit = std::strstr(text, password); hit != nullptr;) {
    if (!joins(text, hit - 1, end, -1) && !joins(text, hit + n, end, 1)) {
      std::memset(hit, '*', n);
      hit = std::strstr(hit + n, password);
    } else {
      hit = std::strstr(hit + 1, password);
    }
  }
}

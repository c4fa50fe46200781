// Connection-string words and secrets (text/connection_string.h).
#include "text/connection_string.h"

#include <cstring>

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

// Masks the value that starts at p in a free text: a braced value inside its
// braces, otherwise up to ";", "}" or the end (a driver may quote the whole
// connection string in braces).  Returns the position after the value.
char* mask_value(char* p) {
  if (*p == '{') {
    char* after = const_cast<char*>(past_braces(p));
    if (after != p) {
      for (char* m = p + 1; m < after - 1; ++m) *m = '*';
      return after;
    }
  }
  for (; *p != '\0' && *p != ';' && *p != '}'; ++p) *p = '*';
  return p;
}

// True when the character at `side` (next to a match, in the direction
// `step`) joins the match into a longer word, name or number: an ASCII
// letter or digit, "_" (zt.zpw_orders is one name), or a "." with a digit
// beyond it (a password "1" is no token of 127.0.0.1).  Only a match whose
// own character on that side (`edge`) is an ASCII letter, digit or "_" can
// be joined: a byte above ASCII there is a word's edge as much as one
// beside it, so "\xc3\x9feQz8" is masked inside "Gro\xc3\x9feQz8".
bool joins(const char* text, const char* side, const char* end, int step, char edge) {
  if (!is_letter_or_digit(edge) && edge != '_') return false;
  if (side < text || side >= end) return false;
  if (is_letter_or_digit(*side) || *side == '_') return true;
  const char* beyond = side + step;
  return *side == '.' && beyond >= text && beyond < end && is_digit(*beyond);
}

}  // namespace

const char* past_braces(const char* p) {
  for (const char* q = p + 1; *q != '\0'; ++q) {
    if (*q != '}') continue;
    if (q[1] == '}') {
      ++q;
      continue;
    }
    return q + 1;
  }
  return p;
}

size_t secret_keyword(const char* p) {
  static const char* const keywords[] = {"PWD=", "PASSWORD="};
  for (const char* k : keywords) {
    size_t n = 0;
    while (k[n] != '\0' && ascii_upper(p[n]) == k[n]) ++n;
    if (k[n] == '\0') return n;
  }
  return 0;
}

attribute attribute_at(const char* p, const char* end) {
  const char* q = p;
  while (q < end && *q != ';') {
    const char* after = *q == '{' ? past_braces(q) : q;
    q = (after != q && after <= end) ? after : q + 1;
  }
  const char* equals = static_cast<const char*>(std::memchr(p, '=', size_t(q - p)));
  return {p, equals, q};
}

void for_each_secret_in(const char* s, size_t n, void (*take)(const secret_value& secret, void* context),
                        void* context) {
  const char* const end = s + n;
  for (const char* p = s; p < end;) {
    const attribute a = attribute_at(p, end);
    const char* k = p;
    while (k < a.end && is_blank(*k)) ++k;
    // The keyword holds neither ";" nor "{": a match lies inside the attribute.
    const size_t skip = secret_keyword(k);
    if (skip != 0 && k + skip <= a.end) {
      const char* value = k + skip;
      secret_value secret{value, size_t(a.end - value), value, size_t(a.end - value)};
      const char* after = *value == '{' ? past_braces(value) : value;
      if (after != value && after <= a.end) {
        secret.value = value + 1;
        secret.length = size_t(after - 1 - secret.value);
      }
      take(secret, context);
    }
    p = a.end + 1;
  }
}

namespace {
struct inner_walk {
  void (*take)(const char* value, size_t n, void* context);
  void* context;
};
void take_inner(const secret_value& secret, void* context) {
  const inner_walk& w = *static_cast<const inner_walk*>(context);
  w.take(secret.value, secret.length, w.context);
}
}  // namespace

void for_each_secret(const char* s, void (*take)(const char* value, size_t n, void* context), void* context) {
  inner_walk w{take, context};
  for_each_secret_in(s, std::strlen(s), take_inner, &w);
}

void add_masked_connection_string(bounded_text& out, const char* s, size_t n) {
  const char* const end = s + n;
  for (const char* p = s; p < end;) {
    const attribute a = attribute_at(p, end);
    if (a.equals == nullptr) {
      if (a.end > p) out.add("***");
    } else {
      const size_t k = size_t(a.equals - p);
      out.add(p, k + 1);
      if (k == 3 && ascii_upper(p[0]) == 'D' && ascii_upper(p[1]) == 'S' && ascii_upper(p[2]) == 'N')
        out.add(a.equals + 1, size_t(a.end - a.equals - 1));
      else if (a.end > a.equals + 1)
        out.add("***");
    }
    if (a.end < end) out.add(";");
    p = a.end + 1;
  }
}

void mask_secrets(char* text, const char* password) {
  // Attribute values: PWD=... and PASSWORD=..., keywords in any case, each at
  // the start of a word.
  for (char* p = text; *p != '\0'; ++p) {
    if (p != text && is_letter_or_digit(p[-1])) continue;
    size_t skip = secret_keyword(p);
    if (skip == 0) continue;
    p = mask_value(p + skip);
    if (*p == '\0') break;
    --p;  // the loop steps onto the character that ended the value
  }

  size_t n = password == nullptr ? 0 : std::strlen(password);
  if (n == 0) return;
  const char* end = text + std::strlen(text);
  for (char* hit = std::strstr(text, password); hit != nullptr;) {
    if (!joins(text, hit - 1, end, -1, hit[0]) && !joins(text, hit + n, end, 1, hit[n - 1])) {
      std::memset(hit, '*', n);
      hit = std::strstr(hit + n, password);
    } else {
      hit = std::strstr(hit + 1, password);
    }
  }
}

// Widths of UTF-8 text on a terminal.  The characters are decoded here and
// measured with wcwidth under a UTF-8 locale of their own (C.UTF-8), set for
// this thread only while it measures, so that the widths do not depend on
// the locale the shell was started in and nothing else sees a change.
#include "display.h"

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>

namespace shell {
namespace {

// Decodes one UTF-8 character at text[at]; returns its length in bytes, or
// 0 when the bytes there are no well-formed character (overlong forms,
// surrogates and values past U+10FFFF included).
size_t decode(std::string_view text, size_t at, char32_t& out) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  size_t n;
  char32_t value, least;
  if (c < 0x80) {
    out = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2, value = c & 0x1F, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, value = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, value = c & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (at + n > text.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    unsigned char k = static_cast<unsigned char>(text[at + i]);
    if ((k & 0xC0) != 0x80) return 0;
    value = (value << 6) | (k & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return n;
}

locale_t utf8_locale() {
  static locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return l;
}

// wcwidth of one character under the UTF-8 locale; without that locale,
// every character outside ASCII counts as one column.
int char_width(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : -1;
  locale_t l = utf8_locale();
  if (l == static_cast<locale_t>(0)) return 1;
  locale_t previous = uselocale(l);
  int w = wcwidth(static_cast<wchar_t>(c));
  uselocale(previous);
  return w;
}

}  // namespace

size_t utf8_length(std::string_view text, size_t at) {
  char32_t value;
  return decode(text, at, value);
}

std::string visible(std::string_view text) {
  std::string out;
  char hex[16];
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char32_t value;
      size_t n = decode(text, i, value);
      if (n == 0) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      } else if (char_width(value) < 0) {
        std::snprintf(hex, sizeof hex, "\\u{%04X}", static_cast<unsigned>(value));
        out += hex;
        i += n;
        continue;
      } else {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    ++i;
  }
  return out;
}

std::string cell_layout(std::string_view text) {
  std::string out;
  size_t line_start = 0;  // where the line being laid out begins in `out`
  for (size_t i = 0; i < text.size();) {
    size_t next = text.find_first_of("\n\t", i);
    if (next == std::string_view::npos) next = text.size();
    out += visible(text.substr(i, next - i));
    if (next == text.size()) break;
    if (text[next] == '\n') {
      out += '\n';
      line_start = out.size();
    } else {
      size_t column = display_width(std::string_view(out).substr(line_start));
      out.append(8 - column % 8, ' ');
    }
    i = next + 1;
  }
  return out;
}

namespace {
// The character at text[i]: sets *columns to its display width (a byte that
// starts no valid character counts as one '?') and returns its length.
size_t next_character(std::string_view text, size_t i, size_t* columns) {
  char32_t value;
  size_t n = decode(text, i, value);
  if (n == 0) n = 1, value = '?';
  int w = char_width(value);
  *columns = w > 0 ? static_cast<size_t>(w) : 0;
  return n;
}
}  // namespace

size_t display_width(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    size_t cw;
    i += next_character(text, i, &cw);
    width += cw;
  }
  return width;
}

std::string_view cut_to_width(std::string_view text, size_t columns) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    size_t cw;
    size_t n = next_character(text, i, &cw);
    if (width + cw > columns) return text.substr(0, i);
    width += cw;
    i += n;
  }
  return text;
}

}  // namespace shell

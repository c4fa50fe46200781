// Text as a terminal shows it: UTF-8 characters, each as wide as wcwidth
// says, with control characters and bytes that are no UTF-8 made visible.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// The text made visible for one aligned cell: line breaks, tabs and other
// control characters as \n, \t, \r, \xHH; bytes that do not form UTF-8
// characters as \xHH; characters that a terminal cannot show (wcwidth below
// 0) as \u{HHHH}.
std::string visible(std::string_view text);

// The text of one cell of an aligned table, laid out line by line: the
// value's line breaks stay (each one ends a line of the cell), a tab becomes
// the blanks up to the next multiple of 8 columns of its line, and every
// other character is made visible as visible() makes it.
std::string cell_layout(std::string_view text);

// The columns a visible text takes on a terminal (each character as wide as
// wcwidth says; the text must come from visible()).
size_t display_width(std::string_view text);

// The longest leading part of a visible text that takes at most `columns`
// columns, never ending inside a character.
std::string_view cut_to_width(std::string_view text, size_t columns);

// The length in bytes of the UTF-8 character at text[at], or 0 when the
// bytes there form none.
size_t utf8_length(std::string_view text, size_t at);

}  // namespace shell

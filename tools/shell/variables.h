// Host variables as the shell builds, describes and reads them.  The bytes are
// laid out exactly as a host runtime lays them out (see include/zoltsql.h);
// the library only ever sees them through zoltsqlx.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/hostvar_build.h"

namespace shell {

enum class kind { small_char, large_char, numeric, floating, integer, literal };

// The largest layouts each kind allows.
constexpr unsigned small_char_max = 255;
constexpr unsigned large_char_max = 65535;
constexpr unsigned numeric_width_max = 31;
constexpr unsigned float_width_max = 31;
constexpr unsigned literal_max = 255;

// Kind and layout: capacity for character variables, width and fraction
// digits for numeric variables, integer and fraction widths for floats.
struct layout {
  kind k = kind::small_char;
  unsigned capacity = 0;  // character kinds
  unsigned width = 0;     // numeric: total width; float: integer width L
  unsigned fraction = 0;  // numeric: fraction digits (0: no point); float: R
  bool capacity_given = false;
};

struct variable {
  layout form;
  hv::bytes bytes;
  std::string label;  // output variables: the column's header; empty for none
  // Output variables sized from the column: FETCH TYPES calls the column a
  // number, so JSON writes its text as a number.
  bool number_column = false;
};

// Reads "char", "char:20", "large:1000", "numeric:6.2", "float:8.2", "int",
// "literal".  `detail` is an optional separate layout word ("6.2" in
// "numeric 6.2"); `used_detail` tells whether it was taken.  On failure
// returns false with a one-line reason in `error`.
bool parse_layout(std::string_view word, std::optional<std::string_view> detail, layout& out, bool& used_detail,
                  std::string& error);

// Builds an input variable of the given layout holding `value` (nullopt: a
// character variable with no value).  Refuses values that the layout cannot
// hold, with a one-line reason.
bool build_input(const layout& form, std::optional<std::string_view> value, variable& out, std::string& error);

// An output variable in its initial state (no value, zero form, 0).
variable build_output(const layout& form);

// Puts an output variable into a state that no store by the library leaves
// behind, so that after a FETCH the shell can tell which variables the row
// reached.  Integer variables have no such state: they are set to 0, so
// that one the row does not reach never shows an earlier value.
void mark_unstored(variable& v);
// False when the variable still holds the mark of mark_unstored; always true
// for integer variables.
bool was_stored(const variable& v);

// "char:20", "numeric:6.2", "float:8.2", "int", "large:65535", "literal".
std::string layout_name(const layout& form);

// The text the library reads from a host variable: its own rule
// (hostvar_to_text), which it applies when it substitutes a marker or reads
// a command.
std::string variable_text(const unsigned char* v);

// What a variable holds, for display: nullopt for a character variable with
// no value; the characters of character and numeric variables; the value of
// integer and float variables.
std::optional<std::string> stored_value(const variable& v);

}  // namespace shell

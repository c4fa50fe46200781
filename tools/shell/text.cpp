// The text the library reads from each kind of host variable.  The shell
// shows it in \vars and predicts the text a marker turns into with it; it is
// the library's own rule (hostvar/to_text.cpp), linked from the shell's text
// library, so the two never differ.
#include <string>

#include "hostvar/hostvar.h"
#include "variables.h"

namespace shell {

std::string variable_text(const unsigned char* v) {
  // The longest text of any variable: a large character variable's 65535
  // characters (a float's is far shorter).
  static char text[large_char_max + 1];
  if (hostvar_to_text(v, text, large_char_max) != 0) return "";
  return text;
}

}  // namespace shell

// The float store, in a file of its own (hostvar/float_parse.cpp) beside the
// other stores of to_hostvar.cpp, which put it in their table.
#pragma once

#include <cstdint>

namespace hostvar {

// Stores the double that atof gives for the n characters of t (t[n] is a
// NUL when n is above 0; n = 0 stores 0.0) into the float variable v, whose
// type byte and form stay as they are.  Returns false: a double holds
// every number (the stores' result, see text_to_hostvar).
bool store_float(const char* t, uint32_t n, unsigned char* v);

}  // namespace hostvar

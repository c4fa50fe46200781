// What the shell adds to a connection string (step_api.cpp).
#pragma once

#include <string>
#include <string_view>

namespace shell {

// A CONNECT STRING= that names an SQLite driver and does not set StepAPI,
// with StepAPI=1 added: the driver then steps through a result row by row
// instead of reading it whole into memory at the SELECT.  Every other
// command as it is.
std::string with_step_api(std::string_view command);
// What with_step_api appends to the command, after its trailing blanks are
// cut: ";StepAPI=1", "StepAPI=1" after a ";", or nothing.
std::string_view step_api_suffix(std::string_view command);

}  // namespace shell

// What the shell adds to a connection string (step_api.cpp).
#pragma once

#include <string>
#include <string_view>

namespace shell {

// A CONNECT STRING= that names an SQLite driver and does not set StepAPI,
// with StepAPI=1 added: the driver then steps through a result row by row
// instead of reading it whole into memory at the SELECT.  One that names a
// PostgreSQL driver, with MaxVarcharSize=65535 and MaxLongVarcharSize=65536
// where it sets neither: psqlODBC then describes a varchar without a length
// and a text wide enough for the library to bind room for 65535 bytes.
// Every other command as it is.
std::string with_added_attributes(std::string_view command);
// What with_added_attributes appends to the command, after its trailing
// blanks are cut: ";StepAPI=1", "StepAPI=1" after a ";", or nothing.
std::string added_attributes(std::string_view command);

}  // namespace shell

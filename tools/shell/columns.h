// The result columns of a cursor, as the library names them (columns.cpp).
#pragma once

#include <optional>
#include <string>

#include "session.h"

namespace shell {

// Asks the library for the names of the
// cursor's columns and keeps them in s.column_names (empty when it cannot
// tell), for the headers, the CSV header row and the JSON keys.  False when
// the library says the cursor has no result columns (FETCH NAMES gives 100).
bool learn_columns(session& s, const std::string& cursor);
// How many columns the row has, when the names say it.
std::optional<size_t> column_count(const session& s);
// check_column_count once per cursor and set of output variables, not at
// every FETCH or \fetchall: a SELECT that opens the cursor again, or \into,
// lets it speak again.
void warn_column_count_once(session& s, const std::string& cursor);

}  // namespace shell

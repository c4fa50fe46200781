// The result columns of a cursor, as the library names them (columns.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "session.h"

namespace shell {

// Asks the library for the names of the
// cursor's columns and keeps them in s.column_names (empty when it cannot
// tell), for the headers, the CSV header row and the JSON keys.  False when
// the library says the cursor has no result columns (FETCH NAMES gives 100).
bool learn_columns(session& s, const std::string& cursor);
// With the default output variables and the columns known: one large
// character variable per column, marked as a number column where the type
// FETCH TYPES names is one and then sized from the display size FETCH
// TYPES gives (4 bytes per character, at least 64, at most 65535); any
// other column gets 65535, since drivers describe some texts shorter than
// their values are.  When the library cannot describe the columns the
// variables stay as they are.
void fit_default_outputs(session& s, const std::string& cursor);
// The capacity of a default output variable for a column of this display
// size (0 or less: unknown).
unsigned capacity_for_display_size(long long display_size);
// True for a type text of FETCH TYPES that names a number: INTEGER, BIGINT,
// SMALLINT, TINYINT, DECIMAL(p,s), NUMERIC(p,s), DOUBLE, FLOAT, REAL.
bool numeric_type(std::string_view type_text);
// How many columns the row has, when the names say it.
std::optional<size_t> column_count(const session& s);
// check_column_count once per cursor and set of output variables, not at
// every FETCH or \fetchall: a SELECT that opens the cursor again, or \into,
// lets it speak again.
void warn_column_count_once(session& s, const std::string& cursor);

}  // namespace shell

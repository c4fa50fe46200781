// The data source's tables and their columns, for \dt, \d and completion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace shell {

// \dt: the tables of the current schema (PostgreSQL), database (MariaDB) or
// file (SQLite), as a table in the session's format.
line_result list_tables(session& s);
// \d NAME: the table's columns, their types and whether they take NULL.
line_result describe_table(session& s, std::string_view table);
// The table names, read once per connection (for completion); empty when
// not connected.
const std::vector<std::string>& table_names(session& s);
// What kind of data source the connection reaches ("sqlite", "postgresql"
// or "mariadb"), asked once per connection and kept in s.source_kind.
const std::string& source_kind(session& s);

}  // namespace shell

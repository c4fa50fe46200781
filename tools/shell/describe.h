// The data source's tables and their columns, for \dt, \d and completion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pattern.h"
#include "session.h"

namespace shell {

// What \dt, \dv, \di and \df list: the tables, views, indexes or
// functions (and procedures) of the current schema (PostgreSQL), database
// (MariaDB) or file (SQLite), as a table in the session's format; with a
// pattern (pattern.h), those whose names match it.
enum class object_list { tables, views, indexes, functions };
line_result list_objects(session& s, object_list what, const name_pattern* pattern = nullptr);
// \d NAME: the table's (or view's) columns, each with its type as the data
// source declares it (varchar(10)), "not null" and its default, then its
// indexes and constraints.  NAME is read as the data source reads a name:
// schema-qualified (s2.other) and quoted ("MixedCase") too.  \d+ adds each
// column's comment (PostgreSQL, MariaDB) and, on SQLite, the table's CREATE
// statement.
line_result describe_table(session& s, std::string_view table, bool more);
// "SQLite", "PostgreSQL" or "MariaDB" for a source_kind().
const char* source_name(const std::string& kind);
// The table names, read once per connection (for completion); empty when
// not connected.
const std::vector<std::string>& table_names(session& s);
// What kind of data source the connection reaches ("sqlite", "postgresql"
// or "mariadb"), asked once per connection and kept in s.source_kind.
// On MariaDB, also learns the session's sql_mode (learn_sql_mode).
const std::string& source_kind(session& s);
// Asks a MariaDB connection for its @@sql_mode, through the library on the
// shell's own cursor (closed again), and keeps in s how it reads quotes.
// When it cannot be read, a warning says so (once until it is read again),
// the default reading holds and s.sql_mode_known is false.
void learn_sql_mode(session& s);

}  // namespace shell

// A fake ODBC driver manager for unit tests of failure paths.  It defines the
// ODBC functions the library calls (link it instead of libodbc), records each
// call with its arguments, and returns scripted results.  Never linked into
// the shipped library.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

namespace fake {

struct call {
  std::string function;       // "SQLAllocEnv", "SQLBindCol", ...
  std::vector<long long> args;  // integer arguments in order (handles as numbers)
  std::string text;           // the text argument, if any (statement, cursor name, connection string)
};

struct column {
  SQLSMALLINT type;     // SQL type SQLDescribeCol reports
  SQLULEN precision;    // precision SQLDescribeCol reports
};

using row = std::vector<std::optional<std::string>>;  // nullopt: NULL

// Back to the initial state: no script, empty log, no handles.
void reset();

// The next call of `function` returns `result`; when the result is not
// SQL_SUCCESS, SQLError then reports sqlstate/message/native for it.
// Several calls queue in order.
void script(const char* function, SQLRETURN result, const char* sqlstate = "S1000",
            const char* message = "fake failure", SQLINTEGER native = 0);

// The result set the next successful SQLExecDirect produces (none: no columns).
void result_set(std::vector<column> columns, std::vector<row> rows);

// Every call made since reset().
const std::vector<call>& calls();
// Names of the calls made, in order, e.g. {"SQLAllocEnv","SQLAllocConnect",...}.
std::vector<std::string> call_names();

// Handles allocated and not yet freed.
int live_handles();

}  // namespace fake

// The one door to ODBC: every ODBC call of the library is made as
//
//   ODBC_CALL(SQLFunction, rule, statement, arguments...)
//
// which calls the driver manager, records the diagnostic of the call for
// zoltsqlm when `rule` says so (statement: the statement handle of the call,
// or SQL_NULL_HSTMT; the environment and connection are the module's own),
// and in a debug build traces the call to stderr when the environment
// variable ZOLTSQL_ODBC_TRACE is set.  The function must be one of the list
// in datasource/odbc_functions.h.  A statement that zoltsqli may cancel is
// executed with odbc::execute_cancellable (datasource/cancel.h) instead.
#pragma once

#include "datasource/odbc_headers.h"

#include "datasource/odbc_functions.h"

namespace odbc {

enum class function {
#define ZOLTSQL_ODBC_ID(name, role) name,
  ZOLTSQL_ODBC_FUNCTIONS(ZOLTSQL_ODBC_ID)
#undef ZOLTSQL_ODBC_ID
};

// The function's name, "SQLFetch" for function::SQLFetch.
const char* name_of(function f);

// The one test of success of an ODBC return code.
inline bool succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// When the diagnostic of a call is recorded.
enum class record {
  never,           // releases, and calls whose failure changes nothing
  on_failure,      // the call did not succeed
  unless_success,  // anything but SQL_SUCCESS, a warning too
  negative,        // a negative result only: a fetch, whose warning
                   // the caller takes itself, and whose end of the rows
                   // (100) and any other positive result (2, 99) record
                   // nothing
};

// Records the diagnostic of the call just made on statement (may be null)
// and the module's environment and connection.
void record_diagnostic(SQLHSTMT statement);
// Writes the trace line of a call (debug builds only).
void trace(function f, SQLRETURN r, SQLHSTMT statement);

inline bool recorded(SQLRETURN r, record rule) {
  switch (rule) {
    case record::never:
      return false;
    case record::on_failure:
      return !succeeded(r);
    case record::unless_success:
      return r != SQL_SUCCESS;
    case record::negative:
      return r < 0;
  }
  return false;
}

// Finishes a call that returned r: traces it, records its diagnostic as
// `rule` says.  Returns r.  Inline: on the command path it costs a test.
inline SQLRETURN finish([[maybe_unused]] function f, SQLRETURN r, record rule, SQLHSTMT statement) {
#ifndef NDEBUG
  trace(f, r, statement);
#endif
  if (recorded(r, rule)) record_diagnostic(statement);
  return r;
}

}  // namespace odbc

#define ODBC_CALL(name, rule, statement, ...) \
  ::odbc::finish(::odbc::function::name, ::name(__VA_ARGS__), rule, statement)

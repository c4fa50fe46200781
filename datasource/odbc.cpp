// The door to ODBC: the names of its functions, the trace of a debug build,
// and the recording of a diagnostic.
#include "datasource/odbc.h"

#include <cassert>
#include <iterator>

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#endif

#include "datasource/internal.h"

namespace odbc {

namespace {
constexpr const char* names[] = {
#define ZOLTSQL_ODBC_NAME(name, role) #name,
    ZOLTSQL_ODBC_FUNCTIONS(ZOLTSQL_ODBC_NAME)
#undef ZOLTSQL_ODBC_NAME
};

}  // namespace

#ifndef NDEBUG
void trace(function f, SQLRETURN r, SQLHSTMT statement) {
  // Read on every call: a debug build may pay for it, and a test can turn
  // the trace on and off.
  if (std::getenv("ZOLTSQL_ODBC_TRACE") != nullptr)
    std::fprintf(stderr, "odbc: %s -> %d statement=%p\n", name_of(f), int(r), static_cast<void*>(statement));
}
#else
void trace(function, SQLRETURN, SQLHSTMT) {}
#endif

const char* name_of(function f) {
  assert(static_cast<size_t>(f) < std::size(names));
  return names[static_cast<int>(f)];
}

void record_diagnostic(SQLHSTMT statement) { capture_diagnostic(statement); }

}  // namespace odbc

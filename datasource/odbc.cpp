// The door to ODBC: the trace of a debug build and the recording rules.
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

bool recorded(SQLRETURN r, record rule) {
  switch (rule) {
    case record::never:
      return false;
    case record::on_failure:
      return !succeeded(r);
    case record::unless_success:
      return r != SQL_SUCCESS;
    case record::unless_success_or_no_data:
      return r != SQL_SUCCESS && r != SQL_NO_DATA;
  }
  return false;
}

#ifndef NDEBUG
void trace(function f, SQLRETURN r, SQLHSTMT statement) {
  // Read on every call: a debug build may pay for it, and a test can turn
  // the trace on and off.
  if (std::getenv("ZOLTSQL_ODBC_TRACE") != nullptr)
    std::fprintf(stderr, "odbc: %s -> %d statement=%p\n", name_of(f), int(r), static_cast<void*>(statement));
}
#endif
}  // namespace

const char* name_of(function f) {
  assert(static_cast<size_t>(f) < std::size(names));
  return names[static_cast<int>(f)];
}

SQLRETURN finish([[maybe_unused]] function f, SQLRETURN r, record rule, SQLHSTMT statement) {
#ifndef NDEBUG
  trace(f, r, statement);
#endif
  if (recorded(r, rule)) capture_diagnostic(statement);
  return r;
}

}  // namespace odbc

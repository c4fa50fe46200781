// Wrappers the linker puts between the library and the driver manager for
// every ODBC call that allocates or releases a handle: the functions of
// datasource/odbc_functions.h whose role is allocates or releases.  Each
// forwards to the real function and keeps the set of live handles.
#include <sql.h>
#include <sqlext.h>

#include <unordered_set>

#include "datasource/odbc_functions.h"
#include "soak/handle_count.h"

namespace {

std::unordered_set<void*>& live() {
  static std::unordered_set<void*> handles;
  return handles;
}
soak::handle_counts totals;

bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

void allocated(SQLRETURN r, void* handle) {
  if (!ok(r) || handle == nullptr) return;
  live().insert(handle);
  ++totals.allocated;
}

void released(void* handle) {
  if (live().erase(handle) == 1)
    ++totals.freed;
  else
    ++totals.unknown;
}

}  // namespace

namespace soak {
handle_counts counts() {
  handle_counts c = totals;
  c.live = static_cast<long>(live().size());
  return c;
}
}  // namespace soak

extern "C" {

SQLRETURN __real_SQLAllocEnv(SQLHENV*);
SQLRETURN __real_SQLAllocConnect(SQLHENV, SQLHDBC*);
SQLRETURN __real_SQLAllocStmt(SQLHDBC, SQLHSTMT*);
SQLRETURN __real_SQLFreeStmt(SQLHSTMT, SQLUSMALLINT);
SQLRETURN __real_SQLFreeConnect(SQLHDBC);
SQLRETURN __real_SQLFreeEnv(SQLHENV);

SQLRETURN __wrap_SQLAllocEnv(SQLHENV* env) {
  SQLRETURN r = __real_SQLAllocEnv(env);
  allocated(r, *env);
  return r;
}
SQLRETURN __wrap_SQLAllocConnect(SQLHENV env, SQLHDBC* dbc) {
  SQLRETURN r = __real_SQLAllocConnect(env, dbc);
  allocated(r, *dbc);
  return r;
}
SQLRETURN __wrap_SQLAllocStmt(SQLHDBC dbc, SQLHSTMT* stmt) {
  SQLRETURN r = __real_SQLAllocStmt(dbc, stmt);
  allocated(r, *stmt);
  return r;
}
SQLRETURN __wrap_SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  if (option == SQL_DROP) released(stmt);
  return __real_SQLFreeStmt(stmt, option);
}
SQLRETURN __wrap_SQLFreeConnect(SQLHDBC dbc) {
  released(dbc);
  return __real_SQLFreeConnect(dbc);
}
SQLRETURN __wrap_SQLFreeEnv(SQLHENV env) {
  released(env);
  return __real_SQLFreeEnv(env);
}
}  // extern "C"

// A function of the list that allocates or releases has its wrapper above:
// the linker is told to wrap it, so a missing one would fail the link with a
// less telling message.
#define SOAK_WRAPPED_allocates(name) static_assert(sizeof(&__wrap_##name) != 0, #name " has no counting wrapper");
#define SOAK_WRAPPED_releases(name) SOAK_WRAPPED_allocates(name)
#define SOAK_WRAPPED_works(name)
#define SOAK_WRAPPED(name, role) SOAK_WRAPPED_##role(name)
ZOLTSQL_ODBC_FUNCTIONS(SOAK_WRAPPED)

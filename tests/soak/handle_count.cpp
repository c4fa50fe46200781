// Wrappers the linker puts between the library and the driver manager for
// every ODBC call that allocates or releases a handle.  Each forwards to the
// real function and keeps the set of live handles.
#include <sql.h>
#include <sqlext.h>

#include <unordered_set>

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
SQLRETURN __real_SQLAllocHandle(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
SQLRETURN __real_SQLFreeStmt(SQLHSTMT, SQLUSMALLINT);
SQLRETURN __real_SQLFreeConnect(SQLHDBC);
SQLRETURN __real_SQLFreeEnv(SQLHENV);
SQLRETURN __real_SQLFreeHandle(SQLSMALLINT, SQLHANDLE);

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
SQLRETURN __wrap_SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  SQLRETURN r = __real_SQLAllocHandle(type, input, output);
  allocated(r, *output);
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
SQLRETURN __wrap_SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  (void)type;
  released(handle);
  return __real_SQLFreeHandle(type, handle);
}

}  // extern "C"

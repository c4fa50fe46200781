// Every ODBC function the library calls, written once: X(name, role), role
// one of
//   allocates  produces a handle (the soak test counts it)
//   releases   gives a handle back (the soak test counts it)
//   works      every other call
// Expanded by the door to ODBC (datasource/odbc.h) for the names its trace
// prints, by the fake driver manager of the tests to refuse a function name
// not in the list, by the command fuzzer for the functions it scripts, and
// by the soak test for its wrapped functions (tests/soak/CMakeLists.txt
// finds the entries below by their X(name, role) form).
#pragma once

#define ZOLTSQL_ODBC_FUNCTIONS(X) \
  X(SQLAllocEnv, allocates)       \
  X(SQLAllocConnect, allocates)   \
  X(SQLSetConnectOption, works)   \
  X(SQLSetConnectAttr, works)     \
  X(SQLGetConnectAttr, works)     \
  X(SQLConnect, works)            \
  X(SQLDriverConnect, works)      \
  X(SQLGetInfo, works)            \
  X(SQLDisconnect, works)         \
  X(SQLFreeConnect, releases)     \
  X(SQLFreeEnv, releases)         \
  X(SQLAllocStmt, allocates)      \
  X(SQLFreeStmt, releases)        \
  X(SQLSetCursorName, works)      \
  X(SQLSetStmtOption, works)      \
  X(SQLExecDirect, works)         \
  X(SQLRowCount, works)           \
  X(SQLPrepare, works)            \
  X(SQLNumParams, works)          \
  X(SQLBindParameter, works)      \
  X(SQLParamOptions, works)       \
  X(SQLExecute, works)            \
  X(SQLNumResultCols, works)      \
  X(SQLDescribeCol, works)        \
  X(SQLColAttributes, works)      \
  X(SQLBindCol, works)            \
  X(SQLFetch, works)              \
  X(SQLExtendedFetch, works)      \
  X(SQLSetPos, works)             \
  X(SQLGetData, works)            \
  X(SQLMoreResults, works)        \
  X(SQLCancel, works)             \
  X(SQLError, works)

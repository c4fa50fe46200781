// The one connection: allocation, connecting directly or through the driver
// manager's dialog, and disconnection.
#include <cstring>

#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/window.h"

SQLHENV environment_handle;
SQLHDBC connection_handle;

namespace {

constexpr SQLSMALLINT completed_capacity = 10240;

void free_handles() {
  if (connection_handle != SQL_NULL_HDBC) SQLFreeConnect(connection_handle);
  if (environment_handle != SQL_NULL_HENV) SQLFreeEnv(environment_handle);
  connection_handle = SQL_NULL_HDBC;
  environment_handle = SQL_NULL_HENV;
}

bool failed(SQLRETURN r) { return r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO; }

}  // namespace

int sql_connect(char* completed, const char* user, const char* password, const char* data_source,
                const char* connection_string) {
  // A connection still open is ended first rather than left unreachable.
  if (connection_handle != SQL_NULL_HDBC) sql_disconnect();

  SQLRETURN r = SQLAllocEnv(&environment_handle);
  if (r != SQL_SUCCESS) {
    connection_handle = SQL_NULL_HDBC;
    capture_diagnostic(environment_handle, SQL_NULL_HDBC, SQL_NULL_HSTMT);
    if (failed(r)) {
      free_handles();
      return r;
    }
  }
  r = SQLAllocConnect(environment_handle, &connection_handle);
  if (r != SQL_SUCCESS) {
    capture_diagnostic(environment_handle, connection_handle, SQL_NULL_HSTMT);
    if (failed(r)) {
      free_handles();
      return r;
    }
  }
  SQLSetConnectOption(connection_handle, SQL_ODBC_CURSORS, SQL_CUR_USE_IF_NEEDED);

  wait_cursor_show();
  if (user[0] != '\0' && password[0] != '\0' && data_source[0] != '\0') {
    r = SQLConnect(connection_handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(data_source)), SQL_NTS,
                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(user)), SQL_NTS,
                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(password)), SQL_NTS);
  } else {
    SQLSMALLINT completed_length = 0;
    r = SQLDriverConnect(connection_handle, dialog_owner(),
                         reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string)),
                         connection_string[0] != '\0' ? SQL_NTS : 0, reinterpret_cast<SQLCHAR*>(completed),
                         completed_capacity, &completed_length, SQL_DRIVER_COMPLETE_REQUIRED);
  }
  if (r != SQL_SUCCESS) {
    capture_diagnostic(environment_handle, connection_handle, SQL_NULL_HSTMT);
    // A failed attempt keeps nothing allocated; its diagnostic is recorded.
    if (failed(r)) free_handles();
  }
  wait_cursor_restore();
  return r;
}

int sql_disconnect() {
  // Statements belong to the connection: drop them while it still exists so
  // that no handle of an ended connection is ever used again.
  release_all_statements();
  if (connection_handle != SQL_NULL_HDBC) SQLDisconnect(connection_handle);
  free_handles();
  return 0;
}

void datasource_reset() {
  cursor_table_clear();
  environment_handle = SQL_NULL_HENV;
  connection_handle = SQL_NULL_HDBC;
  failure_clear();
}

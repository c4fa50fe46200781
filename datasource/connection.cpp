// The one connection: allocation, connecting directly or through the driver
// manager's dialog (where the platform has one), and disconnection.
#include <cstring>

#include "datasource/cancel.h"
#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/long_value.h"
#include "datasource/native_bind.h"
#include "datasource/odbc.h"
#include "datasource/server_cursor.h"
#include "datasource/window.h"
#include "text/limits.h"

SQLHENV environment_handle;
SQLHDBC connection_handle;
bool cursor_names_unsupported;

namespace {

// The completed connection string may be as long as a command.
constexpr SQLSMALLINT completed_capacity = command_capacity;

void free_handles() {
  if (connection_handle != SQL_NULL_HDBC)
    ODBC_CALL(SQLFreeConnect, odbc::record::never, SQL_NULL_HSTMT, connection_handle);
  if (environment_handle != SQL_NULL_HENV)
    ODBC_CALL(SQLFreeEnv, odbc::record::never, SQL_NULL_HSTMT, environment_handle);
  connection_handle = SQL_NULL_HDBC;
  environment_handle = SQL_NULL_HENV;
}

}  // namespace

int sql_connect(char* completed, const char* user, const char* password, const char* data_source,
                const char* connection_string) {
  // A connection still open is ended first rather than left unreachable.
  if (connection_handle != SQL_NULL_HDBC) sql_disconnect();
  cursor_names_unsupported = false;
  native_bind_forget_driver();
  server_cursor_forget();
  long_value_forget_driver();

  // A warning is recorded too; a failure keeps nothing allocated.
  SQLRETURN r = ODBC_CALL(SQLAllocEnv, odbc::record::unless_success, SQL_NULL_HSTMT, &environment_handle);
  if (!odbc::succeeded(r)) {
    free_handles();
    return r;
  }
  r = ODBC_CALL(SQLAllocConnect, odbc::record::unless_success, SQL_NULL_HSTMT, environment_handle, &connection_handle);
  if (!odbc::succeeded(r)) {
    free_handles();
    return r;
  }
  ODBC_CALL(SQLSetConnectOption, odbc::record::never, SQL_NULL_HSTMT, connection_handle, SQL_ODBC_CURSORS,
            SQL_CUR_USE_IF_NEEDED);

  wait_cursor_show();
  if (user[0] != '\0' && password[0] != '\0' && data_source[0] != '\0') {
    r = ODBC_CALL(SQLConnect, odbc::record::unless_success, SQL_NULL_HSTMT, connection_handle,
                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(data_source)), SQL_NTS,
                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(user)), SQL_NTS,
                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(password)), SQL_NTS);
  } else {
    SQLSMALLINT completed_length = 0;
    r = ODBC_CALL(SQLDriverConnect, odbc::record::unless_success, SQL_NULL_HSTMT, connection_handle, dialog_owner(),
                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string)),
                  connection_string[0] != '\0' ? SQL_NTS : 0, reinterpret_cast<SQLCHAR*>(completed), completed_capacity,
                  &completed_length, dialog_completion());
  }
  // A failed attempt keeps nothing allocated; its diagnostic is recorded.
  // A connection made is asked which data source it reaches and which
  // driver serves it: the cancel's path depends on the driver.
  if (!odbc::succeeded(r)) {
    free_handles();
  } else {
    learn_connection_dialect();
    connection_driver_is_mariadb();
  }
  wait_cursor_restore();
  return r;
}

int sql_disconnect() {
  // Statements belong to the connection: drop them while it still exists so
  // that no handle of an ended connection is ever used again.
  release_all_statements();
  release_immediate_statement();
  release_cancel_statement();
  if (connection_handle != SQL_NULL_HDBC)
    ODBC_CALL(SQLDisconnect, odbc::record::never, SQL_NULL_HSTMT, connection_handle);
  free_handles();
  cursor_names_unsupported = false;
  native_bind_forget_driver();
  server_cursor_forget();
  long_value_forget_driver();
  forget_connection_dialect();
  return 0;
}

void datasource_reset() {
  cursor_table_clear();
  forget_immediate_statement();
  forget_cancel_statement();
  environment_handle = SQL_NULL_HENV;
  connection_handle = SQL_NULL_HDBC;
  cursor_names_unsupported = false;
  native_bind_forget_driver();
  server_cursor_forget();
  long_value_forget_driver();
  forget_connection_dialect();
  diagnostic_clear();
}

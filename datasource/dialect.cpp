// The way the connected data source reads statement text: asked of the
// driver once when the connection opens (its DBMS name), and MariaDB's
// sql_mode asked whenever a value holding a backslash is to become a literal,
// since SET can change it at any moment.
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"

namespace {
sql_dialect dialect = sql_dialect::generic;
}  // namespace

sql_dialect connection_dialect() { return dialect; }

void learn_connection_dialect() {
  char name[64] = {};
  SQLSMALLINT length = 0;
  SQLRETURN r = ODBC_CALL(SQLGetInfo, odbc::record::never, SQL_NULL_HSTMT, connection_handle, SQL_DBMS_NAME, name,
                          sizeof name, &length);
  dialect = odbc::succeeded(r) ? dialect_of_dbms(name) : sql_dialect::generic;
}

void forget_connection_dialect() { dialect = sql_dialect::generic; }

int source_reads_backslash_escapes() {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLRETURN r = ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT, connection_handle, &statement);
  if (!odbc::succeeded(r)) return -1;
  // Room for every mode MariaDB knows, each once.
  char mode[1024] = {};
  SQLLEN indicator = 0;
  r = ODBC_CALL(SQLExecDirect, odbc::record::on_failure, statement, statement,
                reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT @@sql_mode")), SQL_NTS);
  if (odbc::succeeded(r))
    r = ODBC_CALL(SQLBindCol, odbc::record::on_failure, statement, statement, 1, SQL_C_CHAR, mode, sizeof mode,
                  &indicator);
  if (odbc::succeeded(r)) r = ODBC_CALL(SQLFetch, odbc::record::on_failure, statement, statement);
  ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_DROP);
  if (!odbc::succeeded(r)) return -1;
  if (indicator == SQL_NULL_DATA) return 1;
  return mariadb_dialect_of_mode(mode) == sql_dialect::mariadb_no_backslash_escapes ? 0 : 1;
}

// Statements run directly, on one statement handle kept for the next.
//
// Allocating and dropping a handle for every statement costs the driver
// manager about as much as the library's own work on the statement, so the
// handle stays allocated from one statement to the next.  It is kept only in the state a fresh handle is
// in: its cursor closed (SQL_CLOSE) right after the statement, so a
// statement that leaves a result (a PRAGMA, a SHOW) holds no rows or locks
// until the next one.  Nothing is ever bound to it and no option set on it
// (the text arrives with its markers substituted), so closing is all the
// reset it needs.  A statement that fails, or a close that the driver
// refuses, drops the handle: the next statement starts on a fresh one, as
// it would have without the keeping.
#include <cstring>

#include "datasource/cancel.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "datasource/odbc.h"
#include "datasource/window.h"
#include "text/text.h"

namespace {

// The kept handle, closed, of the connection in connection_handle; or null.
SQLHSTMT kept_statement = SQL_NULL_HSTMT;

// A result after which the handle is as its execution left it with no
// error: a row count, a result set, a warning, or no rows affected.
bool keeps_handle(SQLRETURN r) { return odbc::succeeded(r) || r == SQL_NO_DATA; }

// What is known of the connection's driver: asked as the connection opens,
// forgotten with the connection.
enum class driver : unsigned char { not_asked, mariadb, psqlodbc, other };
driver connection_driver = driver::not_asked;

// The driver of the connection, by the start of the name SQL_DRIVER_NAME
// reports: MariaDB Connector/ODBC (the Linux and the Windows library) or
// psqlODBC (psqlodbca.so, psqlodbcw.so; PSQLODBC35W.DLL and the like).
driver ask_driver() {
  char name[64] = {};
  SQLSMALLINT length = 0;
  SQLRETURN r = ODBC_CALL(SQLGetInfo, odbc::record::never, SQL_NULL_HSTMT, connection_handle, SQL_DRIVER_NAME, name,
                          sizeof name, &length);
  if (!odbc::succeeded(r)) return driver::other;
  static constexpr const char* names[] = {"libmaodbc", "maodbc"};
  for (const char* known : names)
    if (std::strncmp(name, known, std::strlen(known)) == 0) return driver::mariadb;
  static constexpr char psqlodbc[] = "psqlodbc";
  for (size_t i = 0; i < sizeof psqlodbc - 1; ++i)
    if (ascii_upper(name[i]) != ascii_upper(psqlodbc[i])) return driver::other;
  return driver::psqlodbc;
}

driver known_driver() {
  if (connection_driver == driver::not_asked) connection_driver = ask_driver();
  return connection_driver;
}

bool mariadb_driver() { return known_driver() == driver::mariadb; }

// What SQLRowCount says of the statement just run; -1 when the driver
// cannot tell.  The diagnostic of the statement stays as it was.
int64_t rows_affected(SQLHSTMT statement) {
  SQLLEN rows = -1;
  if (!odbc::succeeded(ODBC_CALL(SQLRowCount, odbc::record::never, statement, statement, &rows))) return -1;
  return rows;
}

// The kept handle, or a new one; null when none can be had (recorded).
SQLHSTMT take_statement() {
  SQLHSTMT statement = kept_statement;
  kept_statement = SQL_NULL_HSTMT;
  if (statement == SQL_NULL_HSTMT && !odbc::succeeded(ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT,
                                                                connection_handle, &statement)))
    return SQL_NULL_HSTMT;
  return statement;
}

// Keeps the handle after a statement that left it usable, else drops it.
void give_back_statement(SQLHSTMT statement, SQLRETURN result) {
  if (keeps_handle(result) &&
      odbc::succeeded(ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_CLOSE)))
    kept_statement = statement;
  else
    ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_DROP);
}

}  // namespace

// MariaDB Connector/ODBC carries out WHERE CURRENT OF itself: preparing the
// statement, it replaces the clause by a WHERE of its own with one
// parameter per column of the cursor, whose values it takes from the
// cursor's row.  It can build that WHERE only when the cursor's columns
// hold the table's primary key, or its unique columns, or as many columns
// as the table has; otherwise the preparation cuts the clause off and
// keeps the rest, which then changes every row of the table.  Such a
// statement prepares with no parameter: it is refused before it runs.
// Every other driver gets the text as execute_immediate gives it.
int execute_positioned(const char* statement_text, int64_t* row_count) {
  if (!mariadb_driver()) return execute_immediate(statement_text, 1, row_count);
  SQLHSTMT statement = take_statement();
  if (statement == SQL_NULL_HSTMT) return -1;
  SQLCHAR* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement_text));
  SQLRETURN result = ODBC_CALL(SQLPrepare, odbc::record::unless_success, statement, statement, text, SQL_NTS);
  if (odbc::succeeded(result)) {
    SQLSMALLINT parameters = 0;
    SQLRETURN counted = ODBC_CALL(SQLNumParams, odbc::record::on_failure, statement, statement, &parameters);
    if (!odbc::succeeded(counted)) {
      result = counted;
    } else if (parameters == 0) {
      give_back_statement(statement, SQL_SUCCESS);
      return positioned_without_key;
    } else {
      result = ODBC_CALL(SQLExecute, odbc::record::unless_success, statement, statement);
      if (row_count != nullptr && keeps_handle(result)) *row_count = rows_affected(statement);
    }
  }
  give_back_statement(statement, result);
  return result;
}

bool connection_driver_is_mariadb() { return mariadb_driver(); }

bool connection_driver_is_psqlodbc() { return known_driver() == driver::psqlodbc; }

int execute_immediate(const char* statement_text, int no_wait, int64_t* row_count) {
  if (!no_wait) wait_cursor_show();
  SQLHSTMT statement = kept_statement;
  kept_statement = SQL_NULL_HSTMT;
  if (statement == SQL_NULL_HSTMT) {
    SQLRETURN r = ODBC_CALL(SQLAllocStmt, odbc::record::on_failure, SQL_NULL_HSTMT, connection_handle, &statement);
    if (!odbc::succeeded(r)) {
      if (!no_wait) wait_cursor_restore();
      return -1;
    }
  }
  SQLRETURN result = odbc::execute_cancellable(odbc::record::unless_success, statement, statement_text);
  // The diagnostic is recorded by now: none of the calls below touches it.
  if (row_count != nullptr && keeps_handle(result)) *row_count = rows_affected(statement);
  if (keeps_handle(result) &&
      odbc::succeeded(ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_CLOSE)))
    kept_statement = statement;
  else
    ODBC_CALL(SQLFreeStmt, odbc::record::never, statement, statement, SQL_DROP);
  if (!no_wait) wait_cursor_restore();
  return result;
}

void release_immediate_statement() {
  connection_driver = driver::not_asked;
  if (kept_statement != SQL_NULL_HSTMT)
    ODBC_CALL(SQLFreeStmt, odbc::record::never, kept_statement, kept_statement, SQL_DROP);
  kept_statement = SQL_NULL_HSTMT;
}

void forget_immediate_statement() {
  kept_statement = SQL_NULL_HSTMT;
  connection_driver = driver::not_asked;
}

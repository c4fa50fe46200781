// A driver manager that does no work, for timing the library's own command
// path: every call succeeds at once, nothing is recorded and nothing is
// allocated.  A SELECT gets the benchmark table's five columns and an endless
// supply of one fixed row (price NULL in one row of ten); every other
// statement gets no result set.  Linked only into the command benchmark.
#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace {

constexpr int max_statements = 64;
constexpr int max_columns = 8;

struct column_spec {
  SQLSMALLINT type;
  SQLULEN precision;
  const char* text;
};

constexpr column_spec table_columns[] = {
    {SQL_INTEGER, 10, "123456"},
    {SQL_VARCHAR, 20, "name-00123456"},
    {SQL_DOUBLE, 15, "1523.26"},
    {SQL_VARCHAR, 100, "row 123456: the quick brown fox jumps over the lazy dog while the five"},
    {SQL_DECIMAL, 10, "123456.56"},
};
constexpr int table_column_count = sizeof table_columns / sizeof table_columns[0];

struct binding {
  char* buffer;
  SQLLEN length;
  SQLLEN* indicator;
};

struct statement {
  bool live;
  int columns;
  long fetched;
  binding bound[max_columns];
};

char environment, connection;
statement statements[max_statements];

statement* as_statement(SQLHSTMT h) { return static_cast<statement*>(h); }

bool starts_with_select(const SQLCHAR* text) {
  const char* word = "SELECT";
  for (int i = 0; word[i] != '\0'; ++i) {
    char c = static_cast<char>(text[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

SQLRETURN fetch_row(statement* s) {
  if (s == nullptr || !s->live) return SQL_INVALID_HANDLE;
  if (s->columns == 0) return SQL_ERROR;
  ++s->fetched;
  for (int c = 0; c < s->columns; ++c) {
    binding& b = s->bound[c];
    if (b.buffer == nullptr) continue;
    if (c == table_column_count - 1 && s->fetched % 10 == 0) {
      if (b.indicator != nullptr) *b.indicator = SQL_NULL_DATA;
      continue;
    }
    SQLLEN n = static_cast<SQLLEN>(std::strlen(table_columns[c].text));
    SQLLEN room = b.length > 0 ? b.length - 1 : 0;
    SQLLEN copied = n < room ? n : room;
    std::memcpy(b.buffer, table_columns[c].text, static_cast<size_t>(copied));
    b.buffer[copied] = '\0';
    if (b.indicator != nullptr) *b.indicator = n;
  }
  return SQL_SUCCESS;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocEnv(SQLHENV* out) {
  *out = &environment;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLAllocConnect(SQLHENV, SQLHDBC* out) {
  *out = &connection;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC, SQLUSMALLINT, SQLULEN) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) { return SQL_ERROR; }
SQLRETURN SQL_API SQLGetInfo(SQLHDBC, SQLUSMALLINT, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
  if (value != nullptr && capacity > 0) static_cast<char*>(value)[0] = '\0';
  if (length != nullptr) *length = 0;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLConnect(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLDriverConnect(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR* out, SQLSMALLINT capacity,
                                   SQLSMALLINT* out_length, SQLUSMALLINT) {
  if (out != nullptr && capacity > 0) out[0] = '\0';
  if (out_length != nullptr) *out_length = 0;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLDisconnect(SQLHDBC) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLFreeConnect(SQLHDBC) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLFreeEnv(SQLHENV) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC, SQLHSTMT* out) {
  for (statement& s : statements)
    if (!s.live) {
      s = statement{};
      s.live = true;
      *out = &s;
      return SQL_SUCCESS;
    }
  *out = SQL_NULL_HSTMT;
  return SQL_ERROR;
}
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
  statement* s = as_statement(h);
  if (s == nullptr || !s->live) return SQL_INVALID_HANDLE;
  // SQL_CLOSE keeps the handle for the next statement; only SQL_DROP frees it.
  if (option == SQL_DROP) s->live = false;
  s->columns = 0;
  s->fetched = 0;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT, SQLCHAR*, SQLSMALLINT) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT, SQLUSMALLINT, SQLULEN) { return SQL_SUCCESS; }

// A prepared statement runs nothing: every execution succeeds.
SQLRETURN SQL_API SQLPrepare(SQLHSTMT, SQLCHAR*, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                                   SQLPOINTER, SQLLEN, SQLLEN*) {
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLParamOptions(SQLHSTMT, SQLULEN, SQLULEN*) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLNumParams(SQLHSTMT, SQLSMALLINT* count) {
  if (count != nullptr) *count = 0;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLExecute(SQLHSTMT) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER) {
  statement* s = as_statement(h);
  if (s == nullptr || !s->live) return SQL_INVALID_HANDLE;
  s->columns = starts_with_select(text) ? table_column_count : 0;
  s->fetched = 0;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count) {
  *count = static_cast<SQLSMALLINT>(as_statement(h)->columns);
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT, SQLUSMALLINT number, SQLCHAR*, SQLSMALLINT, SQLSMALLINT* name_length,
                                 SQLSMALLINT* type, SQLULEN* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable) {
  if (number < 1 || number > table_column_count) return SQL_ERROR;
  const column_spec& c = table_columns[number - 1];
  if (name_length != nullptr) *name_length = 0;
  if (type != nullptr) *type = c.type;
  if (precision != nullptr) *precision = c.precision;
  if (scale != nullptr) *scale = 0;
  if (nullable != nullptr) *nullable = SQL_NULLABLE;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLColAttributes(SQLHSTMT, SQLUSMALLINT number, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                                   SQLLEN* value) {
  if (number < 1 || number > table_column_count) return SQL_ERROR;
  if (value != nullptr) *value = 0;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT, SQLPOINTER buffer, SQLLEN length,
                             SQLLEN* indicator) {
  if (number < 1 || number > max_columns) return SQL_ERROR;
  as_statement(h)->bound[number - 1] = binding{static_cast<char*>(buffer), length, indicator};
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLFetch(SQLHSTMT h) { return fetch_row(as_statement(h)); }
SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*) {
  return fetch_row(as_statement(h));
}
SQLRETURN SQL_API SQLSetPos(SQLHSTMT, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) { return SQL_ERROR; }
SQLRETURN SQL_API SQLGetData(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) { return SQL_ERROR; }
SQLRETURN SQL_API SQLCancel(SQLHSTMT) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT) { return SQL_NO_DATA; }
SQLRETURN SQL_API SQLRowCount(SQLHSTMT, SQLLEN* rows) {
  *rows = 1;
  return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLError(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*) {
  return SQL_NO_DATA;
}

}  // extern "C"

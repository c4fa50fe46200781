// How each data source reads the parts of a statement that hide text from
// the statement's own words: quoted literals and names, and comments.  The
// library's cursor clause scan, its COPY check and the shell all read a
// statement through these, so that a word inside a literal or a comment is
// never taken for a keyword.
#pragma once

#include <cstddef>

// The data source a connection reaches, as far as the way it reads text is
// concerned.  generic: standard SQL ('...' and "..." with doubled quotes,
// -- and /* */ comments) with backquotes and brackets taken as quotes too.
// mariadb_no_backslash_escapes: MariaDB while NO_BACKSLASH_ESCAPES is in its
// @@sql_mode, a backslash in a quoted part then a character like any other;
// no connection is of this dialect, the library reads a statement so when
// the server's mode of the moment decides where a cursor clause stands.
enum class sql_dialect : unsigned char { generic, sqlite, postgresql, mariadb, mariadb_no_backslash_escapes };

// True for both readings of MariaDB.
constexpr bool is_mariadb(sql_dialect d) {
  return d == sql_dialect::mariadb || d == sql_dialect::mariadb_no_backslash_escapes;
}

// The dialect of a data source by the name its driver reports as the
// DBMS name (SQL_DBMS_NAME): "SQLite", "PostgreSQL", "MariaDB" or "MySQL"
// in any case; generic for any other name and for null.
sql_dialect dialect_of_dbms(const char* dbms_name);

// True when a MariaDB @@sql_mode value (the mode names, comma-separated, in
// upper case, as the server reports them, composite modes like ANSI spelt
// out) holds `name` as one of its entries; false for null.
bool sql_mode_holds(const char* modes, const char* name);

// The dialect a MariaDB connection reads statements in while its @@sql_mode
// is `modes` (null: the server's default reading, backslash escapes).
sql_dialect mariadb_dialect_of_mode(const char* modes);

// The name of a dialect in lower case, as the shell and the trace show it.
const char* dialect_name(sql_dialect d);

// True when c can belong to an unquoted identifier (letters, digits, "_",
// "$", "#", "@"); a byte above ASCII is taken as part of a letter of the
// text's encoding.
inline bool is_identifier_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '$' ||
         u == '#' || u == '@' || u >= 0x80;
}

// True when c can start a part that skip_hidden passes over, in some
// dialect: a quote, "[", "$", "-", "/" or "#".  A scan may jump from one
// such character to the next.
constexpr bool may_hide(char c) {
  return c == '\'' || c == '"' || c == '`' || c == '[' || c == '$' || c == '-' || c == '/' || c == '#';
}

// When a quoted part or a comment of dialect d starts at i (i < length,
// text[length] the terminator or the end of what is read), the position
// just after it; length when it runs to the end unclosed (a "--" or "#"
// comment ends at the line break, which is not part of it).  i itself when
// nothing that hides text starts there.  Reads text[i - 2] and text[i - 1]
// when they exist (E'...' on PostgreSQL, a "$" inside a word).
//   all:        '...' and "..." with a doubled quote inside; -- to the end
//               of the line; /* ... */
//   generic, sqlite: `...` and [...] as well
//   postgresql: E'...' (either case, not inside a word) with backslash
//               escapes; $tag$...$tag$ (tag empty or an identifier that
//               starts with no digit), not after a character of a word;
//               /* */ nests
//   mariadb:    backslash escapes in '...' and "..." (not in
//               mariadb_no_backslash_escapes); `...`; "--" only when a
//               blank, a control character or the end follows it; # to the
//               end of the line
size_t skip_hidden(const char* text, size_t i, size_t length, sql_dialect d);

// True when the statement text (length characters) of dialect d is a COPY
// whose data would pass through the client: the first word is COPY and,
// outside quotes, comments and parentheses, FROM is followed by STDIN or TO
// by STDOUT (words in any case, separated by white space).
bool copy_through_client(const char* text, size_t length, sql_dialect d);

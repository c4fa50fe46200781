// What the shell reads in a command before it sends it, by the library's own
// text rules (text/markers.h, text/cursor_clause.h, text/sql_scan.h): the
// text the markers become, the cursor the command works on, and the markers
// the shell refuses because they would change a quoted literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/sql_scan.h"

namespace shell {

struct session;

// The dialect the library reads the connection's statements in, from the
// kind of data source the shell found ("postgresql", "mariadb", "sqlite"):
// generic before a connection; on MariaDB mariadb_no_backslash_escapes
// while the session's sql_mode holds NO_BACKSLASH_ESCAPES.  The library reads an unknown data source as
// generic, which quotes and comments as SQLite does.
sql_dialect library_dialect(const session& s);

// The command as the library hands it on once the session's input variables
// have replaced its markers: :k the variable's text, :'k' a literal and :"k"
// a quoted name of dialect d, a marker of no variable as written.  A MariaDB
// literal holding a backslash is written for the server's default mode
// (backslash escapes); with NO_BACKSLASH_ESCAPES the library writes one
// character fewer per backslash.
std::string substituted(const session& s, std::string_view text, sql_dialect d);

// The cursor a command works on as the library finds it in the text it
// reads (the substituted text), read as dialect d reads it: the name in the
// cursor clause where the verb takes one, "table_cursor" for a SELECT, WITH
// or FETCH without one, empty for every other command.
std::string cursor_of(std::string_view text, sql_dialect d);

// A marker the shell does not send, and why.
struct refused_marker {
  std::string marker;   // as written: ":2"
  std::string literal;  // the quoted literal it stands in; empty for a gap
};

// The markers of a command that would change what it says, each once in the
// order they first appear:
//   - a marker below a set one that selects no variable (a gap in the list,
//     which the library would replace by empty text);
//   - a marker :k of a set variable inside a quoted string literal of
//     dialect d, glued to a word of the literal's text: a character of a
//     word or a ":" right before it, or a character of a word right after
//     it ('note:1', '::1', ':1x').  Markers that stand apart (':1', '%:1%',
//     '[:1]', 'at :1', ':1:2') are meant.
std::vector<refused_marker> refused_markers(const session& s, std::string_view text, sql_dialect d);

// True when `word` (upper case) stands at `at` in `text`, ASCII letters
// compared without regard to case (text/text.h upper_at).
bool upper_equals(std::string_view text, size_t at, std::string_view word);

}  // namespace shell

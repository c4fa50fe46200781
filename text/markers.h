// Numbered markers, the places in a command that take the texts of the
// caller's input variables, and the quoting of a value as a literal or a
// name of a data source.  Written once here for the library (which replaces
// the markers) and the shell (which tells its user what a command will
// become before it is sent).
//
// Where a marker stands, found anywhere in the text, inside quotes too:
//   :k    the variable's text as it is                 (form text)
//   :'k'  the text as a string literal of the source   (form literal)
//   :"k"  the text as a quoted name of the source      (form name)
// k is a run of decimal digits (leading zeros count for nothing).  A ":"
// right after a digit starts no marker unless that digit ends a marker
// itself: 10:01:02, '08:01' and [1:2] hold none, while :1:2 holds two.  A
// marker whose number selects no input variable stays in the text as
// written.
#pragma once

#include <cstddef>

#include "text/sql_scan.h"

enum class marker_form : unsigned char { text, literal, name };

struct marker {
  size_t at, length;  // the marker's characters in the command
  marker_form form;
  // The number; one too large for any count is marker_number_beyond.
  unsigned long number;
};
constexpr unsigned long marker_number_beyond = 1000000000UL;

// Reads the markers of a text in order.  Start it with the text and its
// length and call next until it returns false.
struct marker_scan {
  const char* text;
  size_t length;
  size_t position = 0;
  // Where the last marker found ends: a ":" there may follow its digit.
  size_t last_end = size_t(-1);
  // The next marker at or after position, into *m; false when none is left.
  // Tuned: the ":" found with memchr.  Twin: next_plain; differential case
  // MarkerScanMatchesThePlainWay.
  bool next(marker* m);
  bool next_plain(marker* m);
};

// The marker that starts at i (text[i] == ':'), when one does; last_end as
// in marker_scan.  What next and next_plain share.
bool marker_at(const char* text, size_t length, size_t i, size_t last_end, marker* m);

// How a value is written as a string literal.
enum class literal_style : unsigned char {
  doubled,              // '...', each ' doubled: standard SQL
  doubled_backslashes,  // '...', each ' and each \ doubled: a source that
                        // reads \ as an escape in every literal
  escape_string,        // E'...', each ' and each \ doubled: PostgreSQL,
                        // read the same whatever standard_conforming_strings
};

// The style dialect d needs for a value; backslash tells whether the value
// holds a "\", backslash_escapes whether a MariaDB connection reads one as an
// escape (its sql_mode lacks NO_BACKSLASH_ESCAPES; asked only when the value
// holds one).
literal_style literal_style_for(sql_dialect d, bool backslash, bool backslash_escapes);

// The quote character of a quoted name on dialect d: "`" on MariaDB, '"'
// elsewhere.
char name_quote(sql_dialect d);

// Writes value (n characters) quoted into out, which has room for `room`
// characters and a terminator; returns the length written, or -1 when it
// does not fit (out then holds no terminator of use).  The literal text of
// a value without value is NULL, which the caller writes itself.
long write_literal(const char* value, size_t n, literal_style style, char* out, size_t room);
long write_name(const char* value, size_t n, char quote, char* out, size_t room);
// The lengths those would write.
size_t literal_length(const char* value, size_t n, literal_style style);
size_t name_length(const char* value, size_t n, char quote);

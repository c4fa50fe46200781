// The text of a CONNECT command: its NAME=, PASSWORD=, SERVER= and STRING=
// pairs, where each value ends, and where the login secrets in it stand.
// The library reads its CONNECT with these rules and the shell masks the
// CONNECT lines of its history with them.
#pragma once

#include <cstddef>

// The fields of CONNECT, and one pair of its text as the keyword scan reads
// it: the keyword as written (up to its "=") and the value, each a span of
// the text.
enum class connect_field { name, password, server, string };
struct connect_pair {
  const char* keyword;
  size_t keyword_length;
  connect_field field;
  const char* value;
  size_t value_length;
};

// The position after the verb of a CONNECT text (blanks before it passed).
const char* connect_verb_end(const char* text);

// The field that the n characters at keyword name: NAME, PASSWORD, SERVER or
// STRING, whole, in any case.
bool connect_keyword(const char* keyword, size_t n, connect_field* field);

// The length of the value of field that starts at value.  NAME, PASSWORD
// and SERVER values end at the first blank, tab or comma.  A STRING value
// is a connection string: it runs to the end of the text and ends before a
// comma only when that comma, outside a "{...}", is followed (blanks and
// tabs passed) by another CONNECT keyword and its "=", as in
// "STRING=DSN=x, NAME=u"; blanks and tabs at its end are not part of it.
// So host lists ("Server=a,b") and blanks inside a value stay in it.
size_t connect_value_length(const char* value, connect_field field);

// Reads the keyword pairs of a CONNECT text, handing each to take in order
// (a keyword given twice comes twice); the text is not changed.  Pairs are
// separated by commas, each followed by blanks or tabs or not.  Returns
// where the scan ended: the terminator when the whole text was read (blanks
// and one comma at the end are no text), else the first character not read:
// a word that is no pair, text after a value, a second comma.
const char* read_connect_pairs(const char* text, void (*take)(const connect_pair& pair, void* context), void* context);

// Hands take the span of every login secret of a CONNECT text, for a copy
// of it shown or kept (the shell's history): a PASSWORD value, the whole
// value of each PWD= and PASSWORD= attribute of a STRING value, braces
// included, and a PWD= value standing alone.  Unlike the keyword scan it
// reads on past what it does not understand, and it reads a keyword with
// blanks before or after its "=" as one: a text the library refuses keeps
// its secrets out of sight too.  Spans come in order and do not overlap.
void for_each_connect_secret(const char* text, void (*take)(const char* start, size_t n, void* context), void* context);

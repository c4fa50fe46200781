// Command interpreter state that the data source operations use: the command
// buffer, the connected flag, the local message, and the cursor table.
#pragma once

#ifdef _WIN32
#include <windows.h>  // the Windows ODBC headers build on its base types
#endif
#include <sql.h>
#include <sqlext.h>

constexpr int command_capacity = 10240;  // characters, terminator not counted
constexpr int max_cursors = 50;
constexpr int cursor_name_max = 19;
constexpr int local_message_max = 62;

// The command being executed; also the completed-string buffer of CONNECT and
// the text that zoltsqlm returns for an ODBC diagnostic.
extern char command_buffer[command_capacity + 1];
extern int connected_flag;

// Sets a local message (text copied, pending flag set); text must start with
// "[ZOLT]: " and fit local_message_max characters.
void set_local_message(const char* text);
// The local message still to be returned by zoltsqlm, or null.
const char* take_local_message();

// Masks login secrets in text (NUL-terminated, changed in place, its length
// kept): every character of the value of a PWD= or PASSWORD= attribute
// (keyword in any case, at a word start; the value up to ";", "}" or the end,
// or a braced value up to its closing brace), and password (null or empty:
// none) wherever it stands as a whole token: neither preceded nor followed by
// a letter, a digit, "_", or a "." that continues a number.  Every other byte
// stays as it was.
void mask_secrets(char* text, const char* password);

// One named cursor.  A slot is free when its name is empty.  The column
// storage (buffers and the arrays) exists exactly when column_buffers is not
// null, and then has column_count entries.
struct cursor_slot {
  SQLHSTMT statement;
  char name[cursor_name_max + 1];
  SQLSMALLINT column_count;
  char** column_buffers;
  SQLLEN* length_indicators;
  SQLULEN* column_sizes;
  SQLLEN* buffer_lengths;  // length offered to SQLBindCol: buffer size - 1
};

extern cursor_slot cursor_table[max_cursors];

// Index of the slot named `name`, claiming the lowest free slot when the name
// is new; -1 when it is new and no slot is free, or when it could never be
// stored (empty, or longer than cursor_name_max).
int lookup_cursor_slot(const char* name);

// The cursor clause taken out of the command (where it stands:
// text/cursor_clause.h).
#include <cstring>

#include "command/interpreter.h"
#include "datasource/datasource.h"
#include "text/cursor_clause.h"

bool clause_dialect(const char* command, clause_rule rule, sql_dialect d, int* mode, sql_dialect* reading) {
  *reading = d;
  if (d != sql_dialect::mariadb || !clause_depends_on_backslashes(command, std::strlen(command), rule)) return true;
  if (*mode < 0) *mode = source_reads_backslash_escapes();
  if (*mode < 0) return false;
  if (*mode == 0) *reading = sql_dialect::mariadb_no_backslash_escapes;
  return true;
}

int extract_cursor_clause(char* command, char* name, sql_dialect d, clause_rule rule) {
  const size_t length = std::strlen(command);
  clause_span span;
  if (!find_cursor_clause(command, length, d, rule, &span)) {
    std::memcpy(name, default_cursor_name, sizeof default_cursor_name);
    return 0;
  }
  const size_t name_length = span.name_end - span.name_start;
  if (name_length == 0) return clause_name_empty;
  if (name_length > size_t(cursor_name_max)) return clause_name_long;
  std::memcpy(name, command + span.name_start, name_length);
  name[name_length] = '\0';
  std::memmove(command + span.start, command + span.name_end, length - span.name_end + 1);
  return 1;
}

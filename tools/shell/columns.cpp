// The names of a cursor's result columns, for the headers of aligned
// tables, the CSV header row and the JSON keys.  This is the one place that
// asks for them: every header and label goes through column_name(), and
// the column count through column_count(), both reading s.column_names.
//
// The library does not yet say what the columns are called, so the names
// stay unknown and the columns are numbered from 1.  Once it answers
// FETCH NAMES USING cursor (the name of column k stored into output
// variable k, an empty text past the last column), this function sends
// that command with character variables of the largest small capacity and
// keeps the names up to the first empty one.
#include "session.h"

namespace shell {

void learn_columns(session& s, const std::string& cursor) {
  (void)cursor;
  s.column_names.clear();
}

std::optional<size_t> column_count(const session& s) {
  if (s.column_names.empty()) return std::nullopt;
  return s.column_names.size();
}

}  // namespace shell

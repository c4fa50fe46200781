// The plain twins of find_cursor_clause (text/cursor_clause.cpp), every
// character looked at in turn, and of verb_row_of, every verb compared.  Built into the tests only: the differential
// test holds the tuned scan equal to this one.
#include "text/cursor_clause.h"

#include "text/text.h"

bool find_cursor_clause_plain(const char* text, size_t length, sql_dialect d, clause_rule rule, clause_span* span) {
  if (rule == clause_rule::none) return false;
  size_t depth = 0;
  for (size_t i = clause_detail::scan_start(text, length, d, rule); i < length;) {
    const size_t after = skip_hidden(text, i, length, d);
    if (after != i) {
      i = after;
      continue;
    }
    depth = clause_detail::depth_after(text[i], depth);
    if (depth == 0)
      if (const size_t j = clause_detail::name_at(text, length, i, d))
        if (clause_detail::accept(text, length, i, j, rule, span)) return true;
    ++i;
  }
  return false;
}

verb_row verb_row_of_plain(const char* verb, size_t n) {
  for (size_t e = 0; e < clause_detail::verb_table_size; ++e) {
    const clause_detail::verb_entry& entry = clause_detail::verb_table[e];
    if (entry.length != n) continue;
    size_t k = 0;
    while (k < n && ascii_upper(verb[k]) == entry.verb[k]) ++k;
    if (k == n) return entry.row;
  }
  return verb_row{};
}

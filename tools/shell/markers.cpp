// The library's text rules as the shell applies them before it sends a
// command (markers.h): markers, literals and cursor clauses are found by the
// same code the library runs, in text/.
#include "markers.h"

#include <cstring>

#include "hostvar/hostvar.h"
#include "session.h"
#include "text/cursor_clause.h"
#include "text/rows.h"
#include "text/markers.h"
#include "text/text.h"

namespace shell {
namespace {

// The library looks for the verb in this many leading characters.
constexpr size_t verb_window = 50;

// What the library reads where the shell's list has a gap below a set
// variable (session.cpp hands it the same): no value, empty text.
const hv::bytes gap_variable = hv::small_char_null(0);

// The variable marker number k selects in the list the shell hands over,
// null when it selects none.
const unsigned char* selected(const session& s, unsigned long k) {
  if (k < 1 || k > s.inputs.size()) return nullptr;
  const auto& v = s.inputs[k - 1];
  return v ? v->bytes.data() : gap_variable.data();
}

bool is_set(const session& s, unsigned long k) { return k >= 1 && k <= s.inputs.size() && s.inputs[k - 1]; }

std::vector<marker> markers_in(std::string_view text) {
  std::vector<marker> all;
  marker_scan scan{text.data(), text.size()};
  marker m;
  while (scan.next(&m)) all.push_back(m);
  return all;
}

// A quoted string literal: [start, end) the whole of it, [from, to) what it
// holds between its quotes.
struct literal_span {
  size_t start, end, from, to;
};

// The string literals of text as dialect d reads them: '...' everywhere,
// "..." on MariaDB, dollar quotes on PostgreSQL.  Names in quotes and
// comments are no literals.
std::vector<literal_span> literals_in(std::string_view text, sql_dialect d) {
  std::vector<literal_span> out;
  const char* t = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (!may_hide(t[i])) {
      ++i;
      continue;
    }
    const size_t after = skip_hidden(t, i, n, d);
    if (after == i) {
      ++i;
      continue;
    }
    const char c = t[i];
    size_t quote = 0;  // the length of the opening and closing quote
    if (c == '\'' || (c == '"' && is_mariadb(d))) {
      quote = 1;
    } else if (c == '$' && d == sql_dialect::postgresql) {
      quote = size_t(static_cast<const char*>(std::memchr(t + i + 1, '$', after - i - 1)) - (t + i)) + 1;
    }
    if (quote > 0) {
      // An unclosed literal runs to the end of the text.
      const bool closed = after - i >= 2 * quote &&
                          (quote == 1 ? t[after - 1] == c : std::memcmp(t + after - quote, t + i, quote) == 0);
      out.push_back(literal_span{i, after, i + quote, closed ? after - quote : after});
    }
    i = after;
  }
  return out;
}

// True when c, next to a marker inside a literal, makes the marker part of
// a word of the literal's text: a character of a word, or a ":" before it
// ('::1') that no marker ends.
bool glues(char c) { return is_identifier_char(c) || c == ':'; }

std::string shown_literal(std::string_view text, const literal_span& l) {
  constexpr size_t longest = 40;
  std::string_view whole = text.substr(l.start, l.end - l.start);
  if (whole.size() <= longest) return std::string(whole);
  return std::string(whole.substr(0, longest)) + "...";
}

}  // namespace

sql_dialect library_dialect(const session& s) {
  if (!s.connected) return sql_dialect::generic;
  if (s.source_kind == "postgresql") return sql_dialect::postgresql;
  if (s.source_kind == "mariadb")
    return s.no_backslash_escapes ? sql_dialect::mariadb_no_backslash_escapes : sql_dialect::mariadb;
  if (s.source_kind == "sqlite") return sql_dialect::sqlite;
  return sql_dialect::generic;
}

std::string substituted(const session& s, std::string_view text, sql_dialect d) {
  std::string out;
  size_t p = 0;
  for (const marker& m : markers_in(text)) {
    out.append(text.substr(p, m.at - p));
    p = m.at + m.length;
    const unsigned char* v = selected(s, m.number);
    if (v == nullptr) {
      out.append(text.substr(m.at, m.length));
      continue;
    }
    const std::string value = variable_text(v);
    if (m.form == marker_form::text) {
      out += value;
      continue;
    }
    if (m.form == marker_form::literal && hostvar_has_no_value(v)) {
      out += "NULL";
      continue;
    }
    std::string quoted;
    if (m.form == marker_form::name) {
      const char q = name_quote(d);
      quoted.resize(name_length(value.data(), value.size(), q) + 1);
      quoted.resize(size_t(write_name(value.data(), value.size(), q, quoted.data(), quoted.size() - 1)));
    } else {
      const literal_style style = literal_style_for(d, value.find('\\') != std::string::npos, true);
      quoted.resize(literal_length(value.data(), value.size(), style) + 1);
      quoted.resize(size_t(write_literal(value.data(), value.size(), style, quoted.data(), quoted.size() - 1)));
    }
    out += quoted;
  }
  out.append(text.substr(p));
  return out;
}

std::string cursor_of(std::string_view text, sql_dialect d) {
  // The verb as the library reads it: the first word of the first 50
  // characters, words cut at blanks and tabs.
  char head[verb_window + 1];
  const size_t n = std::min(text.size(), verb_window);
  std::memcpy(head, text.data(), n);
  head[n] = '\0';
  char* rest = head;
  const char* verb = next_token(&rest, " \t");
  if (verb == nullptr) return "";
  const size_t verb_length = std::strlen(verb);
  const bool returns_rows = statement_returns_rows(verb, verb_length, text.data(), text.size(), d);
  const clause_rule rule = clause_rule_of_verb(verb, verb_length, returns_rows);
  clause_span span;
  if (find_cursor_clause(text.data(), text.size(), d, rule, &span))
    return std::string(text.substr(span.name_start, span.name_end - span.name_start));
  return defaults_to_table_cursor(rule) ? default_cursor_name : "";
}

std::vector<refused_marker> refused_markers(const session& s, std::string_view text, sql_dialect d) {
  const std::vector<marker> all = markers_in(text);
  const std::vector<literal_span> literals = literals_in(text, d);
  std::vector<refused_marker> out;
  auto add = [&out](refused_marker r) {
    for (const refused_marker& o : out)
      if (o.marker == r.marker) return;
    out.push_back(std::move(r));
  };
  size_t l = 0;
  for (size_t k = 0; k < all.size(); ++k) {
    const marker& m = all[k];
    const std::string written(text.substr(m.at, m.length));
    if (m.number >= 1 && m.number <= s.inputs.size() && !s.inputs[m.number - 1]) {
      add(refused_marker{written, ""});
      continue;
    }
    if (m.form != marker_form::text || !is_set(s, m.number)) continue;
    while (l < literals.size() && literals[l].end <= m.at) ++l;
    if (l == literals.size() || m.at < literals[l].from || m.at >= literals[l].to) continue;
    const literal_span& in = literals[l];
    const size_t end = m.at + m.length;
    const bool after_marker = k > 0 && all[k - 1].at + all[k - 1].length == m.at;
    const bool glued_before = m.at > in.from && glues(text[m.at - 1]) && !after_marker;
    const bool glued_after = end < in.to && is_identifier_char(text[end]);
    if (glued_before || glued_after) add(refused_marker{written, shown_literal(text, in)});
  }
  return out;
}

bool upper_equals(std::string_view text, size_t at, std::string_view word) {
  return upper_at(text.data(), text.size(), at, word.data(), word.size());
}

}  // namespace shell

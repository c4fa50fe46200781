// \copy, as psql spells it.  A load reads the file record by record and
// hands the rows to the library's insert cursor in batches: BULK with one
// parameter per column, as wide as the batch's longest value, PUT for each
// row, SEND for the last batch; the whole file in one transaction (BEGIN
// before the first row, COMMIT after the last), so that a bad line leaves
// nothing of the file loaded.  Where a batch fails, its rows are tried
// again one by one inside a transaction that is rolled back, to find the
// line the data source refuses and its message.  An export opens a
// read-only cursor on the query, fetches its rows as the display does
// (columns sized from FETCH TYPES, NULL told from an empty text by FETCH
// INDICATORS) and writes each record as it arrives.
#include "copy.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "columns.h"
#include "describe.h"
#include "render.h"
#include "rows.h"
#include "text/array_literal.h"
#include "zoltsql.h"

namespace shell {
namespace {

// The cursor of a \copy: at most 19 characters, none a user is likely to take.
constexpr const char* copy_cursor = "zoltsql_copy";
// A batch holds at most this many rows, and this many bytes of parameter room.
constexpr size_t batch_rows_max = 1000;
constexpr size_t batch_bytes_max = 4u << 20;
// On PostgreSQL a batch goes as one array per column (see array_columns):
// more rows to a batch, since a statement carries thousands of them.
constexpr size_t array_batch_rows_max = 20000;
// The longest statement the shell builds for a load; a longer one (very
// many columns) is sent as the plain INSERT instead.
constexpr size_t statement_max = 10000;
// The most markers of an insert cursor's statement (the library's limit).
constexpr size_t markers_max = 512;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool word_is(std::string_view w, std::string_view upper) {
  if (w.size() != upper.size()) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// A scanner over the words of the \copy line.
struct scanner {
  std::string_view text;
  size_t at = 0;
  void skip() {
    while (at < text.size() && is_blank(text[at])) ++at;
  }
  bool done() {
    skip();
    return at >= text.size();
  }
  // Text in balanced parentheses starting at '(' (quotes read as SQL reads
  // them), without the outer pair.
  bool parenthesized(std::string& out) {
    skip();
    if (at >= text.size() || text[at] != '(') return false;
    int depth = 0;
    size_t start = at + 1;
    char quote = 0;
    for (; at < text.size(); ++at) {
      char c = text[at];
      if (quote != 0) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"' || c == '`') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        out = std::string(text.substr(start, at - start));
        ++at;
        return true;
      }
    }
    return false;
  }
  // A name as written: quoted parts ("a b", `a b`) kept whole, up to a
  // blank or "(".
  std::string name() {
    skip();
    size_t start = at;
    char quote = 0;
    for (; at < text.size(); ++at) {
      char c = text[at];
      if (quote != 0) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '`') {
        quote = c;
      } else if (is_blank(c) || c == '(' || c == ',') {
        break;
      }
    }
    return std::string(text.substr(start, at - start));
  }
  // A word of letters (a keyword), or empty.
  std::string word() {
    skip();
    size_t start = at;
    while (at < text.size() &&
           ((text[at] >= 'A' && text[at] <= 'Z') || (text[at] >= 'a' && text[at] <= 'z') || text[at] == '_'))
      ++at;
    return std::string(text.substr(start, at - start));
  }
  // 'quoted' ('' for a quote inside), E'...' with backslash escapes, or a
  // bare word up to a blank or ",".  False for nothing there or an open quote.
  bool value(std::string& out) {
    bool quoted = false;
    return value(out, quoted);
  }
  bool value(std::string& out, bool& quoted) {
    skip();
    out.clear();
    quoted =
        at < text.size() &&
        (text[at] == '\'' || ((text[at] == 'E' || text[at] == 'e') && at + 1 < text.size() && text[at + 1] == '\''));
    if (at >= text.size()) return false;
    bool escapes = false;
    if ((text[at] == 'E' || text[at] == 'e') && at + 1 < text.size() && text[at + 1] == '\'') {
      escapes = true;
      ++at;
    }
    if (text[at] != '\'') {
      size_t start = at;
      while (at < text.size() && !is_blank(text[at]) && text[at] != ',' && text[at] != ')') ++at;
      out = std::string(text.substr(start, at - start));
      return !out.empty();
    }
    for (++at; at < text.size(); ++at) {
      char c = text[at];
      if (escapes && c == '\\' && at + 1 < text.size()) {
        char n = text[++at];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        continue;
      }
      if (c == '\'') {
        if (at + 1 < text.size() && text[at + 1] == '\'') {
          out += '\'';
          ++at;
          continue;
        }
        ++at;
        return true;
      }
      out += c;
    }
    return false;
  }
};

bool one_char(const std::string& v, const char* what, char& out, std::string& error) {
  if (v.size() != 1) {
    error = std::string("\\copy: ") + what + " is one character, not '" + v + "'";
    return false;
  }
  out = v[0];
  return true;
}

// true, on, 1 or none; false, off, 0.
bool read_bool(scanner& sc, bool& out) {
  size_t before = sc.at;
  std::string w = sc.word();
  if (word_is(w, "TRUE") || word_is(w, "ON")) {
    out = true;
  } else if (word_is(w, "FALSE") || word_is(w, "OFF")) {
    out = false;
  } else {
    sc.at = before;
    sc.skip();
    if (sc.at < sc.text.size() && (sc.text[sc.at] == '1' || sc.text[sc.at] == '0')) {
      out = sc.text[sc.at++] == '1';
    } else {
      out = true;
    }
  }
  return true;
}

struct option_state {
  bool delimiter = false, null_text = false, escape = false;
};

// One option, of either spelling: FORMAT csv|text, CSV, TEXT, HEADER
// [bool], DELIMITER [AS] 'c', NULL [AS] 'x', QUOTE [AS] 'c', ESCAPE [AS] 'c'.
bool read_option(scanner& sc, const std::string& w, copy_format& f, option_state& set, std::string& error) {
  std::string v;
  auto value = [&](const char* what) {
    size_t before = sc.at;
    if (!word_is(sc.word(), "AS")) sc.at = before;
    if (sc.value(v)) return true;
    error = std::string("\\copy: ") + what + " takes a value in single quotes";
    return false;
  };
  if (word_is(w, "FORMAT")) {
    std::string kind;
    if (!sc.value(kind) || !(word_is(kind, "CSV") || word_is(kind, "TEXT"))) {
      error = "\\copy: FORMAT is csv or text (binary is not read here)";
      return false;
    }
    f.csv = word_is(kind, "CSV");
  } else if (word_is(w, "CSV")) {
    f.csv = true;
  } else if (word_is(w, "TEXT")) {
    f.csv = false;
  } else if (word_is(w, "HEADER")) {
    read_bool(sc, f.header);
  } else if (word_is(w, "DELIMITER")) {
    if (!value("DELIMITER") || !one_char(v, "DELIMITER", f.delimiter, error)) return false;
    set.delimiter = true;
  } else if (word_is(w, "NULL")) {
    if (!value("NULL")) return false;
    f.null_text = v;
    set.null_text = true;
  } else if (word_is(w, "QUOTE")) {
    if (!value("QUOTE") || !one_char(v, "QUOTE", f.quote, error)) return false;
  } else if (word_is(w, "ESCAPE")) {
    if (!value("ESCAPE") || !one_char(v, "ESCAPE", f.escape, error)) return false;
    set.escape = true;
  } else {
    error = "\\copy: unknown option '" + w +
            "': FORMAT csv|text, CSV, HEADER, DELIMITER 'c', NULL 'text', QUOTE 'c', ESCAPE 'c'";
    return false;
  }
  return true;
}

bool read_options(scanner& sc, copy_format& f, std::string& error) {
  option_state set;
  size_t before = sc.at;
  if (!word_is(sc.word(), "WITH")) sc.at = before;
  std::string list;
  if (sc.parenthesized(list)) {
    scanner inner{list};
    while (!inner.done()) {
      std::string w = inner.word();
      if (w.empty()) {
        error = "\\copy: cannot read the options at '" + std::string(inner.text.substr(inner.at)) + "'";
        return false;
      }
      if (!read_option(inner, w, f, set, error)) return false;
      inner.skip();
      if (inner.at < inner.text.size() && inner.text[inner.at] == ',') ++inner.at;
    }
  }
  while (!sc.done()) {
    std::string w = sc.word();
    if (w.empty()) {
      error = "\\copy: cannot read the options at '" + std::string(sc.text.substr(sc.at)) + "'";
      return false;
    }
    if (!read_option(sc, w, f, set, error)) return false;
  }
  if (!set.delimiter) f.delimiter = f.csv ? ',' : '\t';
  if (!set.null_text) f.null_text = f.csv ? "" : "\\N";
  if (!set.escape) f.escape = f.quote;
  if (f.header && !f.csv) {
    error = "\\copy: HEADER goes with CSV";
    return false;
  }
  if (f.delimiter == '\n' || f.delimiter == '\r' || (f.csv && f.delimiter == f.quote)) {
    error = "\\copy: the delimiter cannot be a line break or the quote";
    return false;
  }
  return true;
}

// The top-level items of a list "a, b, c" (commas outside quotes and
// parentheses), each without the blanks around it.
std::vector<std::string> list_items(std::string_view list) {
  std::vector<std::string> items(1);
  char quote = 0;
  int depth = 0;
  for (char c : list) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '`' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      items.emplace_back();
      continue;
    }
    items.back() += c;
  }
  for (std::string& item : items) {
    size_t first = item.find_first_not_of(" \t\r\n"), last = item.find_last_not_of(" \t\r\n");
    item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
  }
  return items;
}

int send(const std::string& text, std::vector<unsigned char*>& inputs, std::vector<unsigned char*>& outputs) {
  hv::bytes command = hv::large_char(text);
  return call_zoltsqlx(command.data(), inputs.data(), outputs.data());
}

int send(const std::string& text) {
  std::vector<unsigned char*> none{nullptr};
  return send(text, none, none);
}

// Every line zoltsqlm holds (the library's own first, then the driver's),
// the library's line about the failing row of a send left out: that count
// is the retry's, and the line of the file says more.
std::string failure_text() {
  std::string text;
  const std::string row_line = "[ZOLT]: Insert cursor failed at row ";
  for (int i = 0; i < 4; ++i) {
    std::string m = zoltsqlm(0);
    if (m.empty()) break;
    if (m.starts_with(row_line)) continue;
    text += (text.empty() ? "" : " ") + m;
  }
  return text;
}

// A large character variable set in place: the value, or no value for NULL.
void set_value(hv::bytes& v, const std::optional<std::string>& value) {
  if (!value) {
    hv::put16(v.data() + 1, 0);
    hv::put16(v.data() + 3, 0);
    return;
  }
  hv::put16(v.data() + 1, 1);
  hv::put16(v.data() + 3, static_cast<unsigned>(value->size()));
  if (!value->empty()) std::memcpy(v.data() + 7, value->data(), value->size());
}

std::string plural(unsigned long long n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The name a COPY FROM STDIN's load goes by in its messages; the script's
// own FILE:LINE comes before them, naming the data line.
const std::string inline_place = "the COPY data";

// What a load reports its bad line with: "FILE:LINE: ".
// Data lines of a script are named by the script's own place, "NAME:LINE: ",
// with the line of the record in it (a batch fails at a later line than
// the record it refuses).
void report(const std::string& place, unsigned long line, const std::string& text) {
  if (place != inline_place) {
    print_error(place + ":" + std::to_string(line) + ": " + text);
    return;
  }
  std::string now = message_place_now();
  size_t colon = now.size() > 2 ? now.rfind(':', now.size() - 3) : std::string::npos;
  if (colon == std::string::npos || line == 0) {
    print_error(text);
    return;
  }
  set_message_place(now.substr(0, colon + 1) + std::to_string(line) + ": ");
  print_error(text);
  set_message_place(now);
}


// On PostgreSQL a batch of rows goes as one INSERT whose parameters are one
// array literal per column, each holding the batch's values of its column
// (text/array_literal.h):
//   INSERT INTO t (a, b) SELECT unnest(CAST(:1 AS integer[])), unnest(CAST(:2 AS character varying[]))
// The multi-argument unnest in the select list walks the arrays in step,
// one row per element.  Each array is of the column's own type without its
// type modifier, so that every value is read by the type's input function
// as a parameter of its own would be, and the modifier (a length, a scale)
// is applied as the row is stored, with the same result and the same
// refusals as the plain INSERT: a varchar(5) is not cut to its length, a
// numeric(8,2) rounds as it would.  A column whose type has no array of its
// own (an array type) or whose array reads another delimiter than ',' (box)
// goes as text[], each element then cast to the column's type.
//
// The types come from the catalog: pg_attribute for the whole table, or the
// types of the listed columns (pg_typeof over the outer join of no row, so
// that the names are read as the INSERT reads them).  False (the plain
// INSERT is used) when anything about it fails.
bool array_columns(const std::string& target, size_t columns, std::string& statement) {
  scanner sc{target};
  const std::string table = sc.name();
  std::string list;
  const bool listed = sc.parenthesized(list);
  // Per column: the array type of its parameter, and 'cast' where each
  // element is cast to the column's type (the third).
  const char* array_type =
      "CASE WHEN t.typarray <> 0 AND t.typdelim = ',' THEN format_type(t.typarray, -1) ELSE 'text[]' END, "
      "CASE WHEN t.typarray <> 0 AND t.typdelim = ',' THEN 'own' ELSE 'cast' END";
  std::string query;
  hv::bytes table_text = hv::large_char(table);
  std::vector<unsigned char*> inputs{nullptr};
  if (!listed) {
    query = std::string("SELECT ") + array_type +
            ", format_type(a.atttypid, -1) FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "WHERE a.attrelid = to_regclass(:'1') AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
    inputs = {table_text.data(), nullptr};
  } else {
    std::string types;
    for (const std::string& column : list_items(list)) {
      if (column.empty()) return false;
      types += (types.empty() ? "pg_typeof(" : ", pg_typeof(") + column + ")";
    }
    query = std::string("SELECT ") + array_type + ", format_type(t.oid, -1) FROM (SELECT CAST(ARRAY[" + types +
            "] AS oid[]) AS k FROM (SELECT) AS zoltsql_none LEFT JOIN " + table +
            " ON false) AS s CROSS JOIN LATERAL unnest(s.k) WITH ORDINALITY AS u (type, n) "
            "JOIN pg_type t ON t.oid = u.type ORDER BY u.n";
  }
  std::vector<unsigned char*> none{nullptr};
  if (send(query + " USING " + copy_cursor, inputs, none) < 0) {
    zoltsqlm(0);
    return false;
  }
  hv::bytes array = hv::large_char("", 1024, 0), how = hv::large_char("", 8, 0), element = hv::large_char("", 1024, 0);
  std::vector<unsigned char*> outputs{array.data(), how.data(), element.data(), nullptr};
  hv::bytes fetch = hv::large_char(std::string("FETCH NEXT USING ") + copy_cursor);
  std::string select;
  size_t found = 0;
  bool ok = true;
  while (ok) {
    int got = call_zoltsqlx(fetch.data(), none.data(), outputs.data());
    if (got == ZOLTSQL_NO_DATA) break;
    if (got < 0 || got == ZOLTSQL_SUCCESS_WITH_INFO) {
      zoltsqlm(0);
      ok = false;
      break;
    }
    std::optional<std::string> a = hv::read_large_char(array.data()), h = hv::read_large_char(how.data()),
                               e = hv::read_large_char(element.data());
    if (!a || !h || !e) {
      ok = false;
      break;
    }
    const std::string unnest = "unnest(CAST(:" + std::to_string(++found) + " AS " + *a + "))";
    select += found == 1 ? " SELECT " : ", ";
    select += *h == "cast" ? "CAST(" + unnest + " AS " + *e + ")" : unnest;
  }
  send("CLOSE " + std::string(copy_cursor));
  zoltsqlm(0);
  if (!ok || found != columns) return false;
  statement = "INSERT INTO " + target + select;
  return statement.size() <= statement_max;
}

// The savepoint a load inside the user's own transaction rolls back to.
constexpr const char* copy_savepoint = "zoltsql_copy";

// One value of a one-row query (a small text), or nullopt when it fails.
std::optional<std::string> query_value(const std::string& query) {
  std::optional<std::string> value;
  if (send(query + " USING " + copy_cursor) >= 0) {
    hv::bytes v = hv::small_char_null(40);
    std::vector<unsigned char*> inputs{nullptr}, outputs{v.data(), nullptr};
    hv::bytes fetch = hv::large_char(std::string("FETCH NEXT USING ") + copy_cursor);
    if (call_zoltsqlx(fetch.data(), inputs.data(), outputs.data()) >= 0) value = hv::read_small_char(v.data());
  }
  zoltsqlm(0);
  send("CLOSE " + std::string(copy_cursor));
  zoltsqlm(0);
  return value;
}

// A load: records in, batches of rows to the insert cursor, one transaction
// (or one every COPY_COMMIT_ROWS rows).  Inside a transaction the user
// opened, the rows become part of it: the shell neither begins nor commits
// one, and a savepoint taken before the first row is what a failure rolls
// back to, so that the user's earlier work stays as it was.
class loader {
 public:
  loader(session& s, std::string target, size_t columns, std::string place)
      : s_(s), target_(std::move(target)), columns_(columns), place_(std::move(place)) {}

  // BEGIN, or a savepoint inside the user's transaction.
  bool start() {
    started_ = std::chrono::steady_clock::now();
    progress_ = isatty(STDERR_FILENO) && status_file(s_) != nullptr;
    // A BEGIN on MariaDB commits a transaction that is open: it is asked
    // first.  PostgreSQL is asked too: its warning for a BEGIN inside a
    // transaction (25001) does not reach the host through every driver
    // manager.  Outside a transaction block each statement is a transaction
    // of its own, so its start is the statement's start.
    bool users = false;
    if (source_kind(s_) == "mariadb") {
      std::optional<std::string> open = query_value("SELECT @@in_transaction");
      users = open && *open == "1";
    } else if (source_kind(s_) == "postgresql") {
      std::optional<std::string> open = query_value("SELECT CASE WHEN now() = statement_timestamp() THEN 0 ELSE 1 END");
      users = open && *open == "1";
    }
    if (!users) {
      // PostgreSQL warns (25001) and SQLite refuses a BEGIN inside a
      // transaction; either tells that the user has one open.
      int begun = send("BEGIN");
      std::string message = begun == 0 ? std::string() : std::string(zoltsqlm(0));
      users = (begun == ZOLTSQL_SUCCESS_WITH_INFO && message.starts_with("25001")) ||
              (begun < 0 && message.find("within a transaction") != std::string::npos);
      if (begun < 0 && !users) {
        print_error("\\copy: BEGIN failed: " + message);
        return false;
      }
    }
    if (users) {
      if (send(std::string("SAVEPOINT ") + copy_savepoint) < 0) {
        print_error(std::string("\\copy: SAVEPOINT failed: ") + zoltsqlm(0));
        return false;
      }
      zoltsqlm(0);
      users_ = true;
      if (s_.copy_commit_rows > 0)
        print_warning("\\copy: inside a transaction the rows are the transaction's: COPY_COMMIT_ROWS does not apply");
    } else {
      commit_rows_ = s_.copy_commit_rows;
    }
    in_transaction_ = true;
    plan_batches();
    return true;
  }

  // How the batches go.  On PostgreSQL as arrays where the catalog gives
  // the columns' types, asked inside a savepoint of its own so that a
  // failing question leaves the transaction as it was (the plain INSERT is
  // used then); on SQLite, whose driver prepares the statement again for
  // every row of a parameter array, many rows to a statement.
  void plan_batches() {
    const std::string& kind = source_kind(s_);
    if (kind == "postgresql") {
      const std::string savepoint = "zoltsql_types";
      if (send("SAVEPOINT " + savepoint) >= 0) {
        arrays_ = array_columns(target_, columns_, array_statement_);
        if (!arrays_) send("ROLLBACK TO SAVEPOINT " + savepoint);
        zoltsqlm(0);
        send("RELEASE SAVEPOINT " + savepoint);
      }
      zoltsqlm(0);
    } else if (kind == "sqlite") {
      values_rows_ = std::max<size_t>(1, markers_max / columns_);
      while (values_rows_ > 1 && plain_statement(values_rows_).size() > statement_max) values_rows_ /= 2;
    }
  }

  // What stays of the load after a failure: nothing, or the rows of the
  // transactions that COPY_COMMIT_ROWS committed before the failing one.
  std::string what_stays() const {
    if (committed_ == 0) return "nothing of " + place_ + " was loaded";
    return plural(committed_, "row") + " of " + place_ + (committed_ == 1 ? " was" : " were") +
           " committed, nothing after " + (committed_ == 1 ? "it" : "them") + " was loaded";
  }

  // One record; false once the load has failed (reported, rolled back).
  bool add(copy_record&& record, unsigned long line) {
    if (record.size() != columns_) {
      report(place_, line,
             "\\copy: " + plural(record.size(), "field") + ", the table takes " + plural(columns_, "column") + "; " +
                 what_stays());
      abandon();
      return false;
    }
    size_t bytes = 0;
    if (widths_.size() < columns_) widths_.assign(columns_, 1);
    for (size_t c = 0; c < columns_; ++c) {
      size_t n = record[c] ? record[c]->size() : 0;
      if (n > large_char_max) {
        report(place_, line,
               "\\copy: field " + std::to_string(c + 1) + " has " + std::to_string(n) +
                   " bytes, more than the 65535 a value holds; " + what_stays());
        abandon();
        return false;
      }
      if (n > widths_[c]) widths_[c] = static_cast<unsigned>(n);
      bytes += widths_[c] + 8;
      if (arrays_) array_bytes_ += record[c] ? n + 3 : 5;
    }
    batch_.push_back(std::move(record));
    lines_.push_back(line);
    // A batch never runs past the row where a transaction ends.
    bool commit_due = commit_rows_ > 0 && rows_ + batch_.size() - committed_ >= commit_rows_;
    const bool full = arrays_ ? batch_.size() >= array_batch_rows_max || array_bytes_ >= batch_bytes_max
                              : batch_.size() >= batch_rows_max || bytes * batch_.size() >= batch_bytes_max;
    if (full || commit_due) {
      if (!flush()) return false;
      if (commit_due) return commit_and_begin();
    }
    return true;
  }

  // Sends what is left, COMMIT; prints "COPY N".
  bool finish() {
    if (!flush()) return false;
    clear_progress();
    // Every batch filled its cursor and was sent; the name is free again.
    if (send("CLOSE " + std::string(copy_cursor)) < 0) {
      report(place_, lines_.empty() ? 0 : lines_.front(), std::string("\\copy: ") + zoltsqlm(0));
      abandon();
      return false;
    }
    if (users_) {
      in_transaction_ = false;
      if (send(std::string("RELEASE SAVEPOINT ") + copy_savepoint) < 0) {
        print_error(std::string("\\copy: RELEASE SAVEPOINT failed: ") + zoltsqlm(0));
        return false;
      }
      zoltsqlm(0);
    } else if (send("COMMIT") < 0) {
      print_error("\\copy: COMMIT failed, " + what_stays() + ": " + zoltsqlm(0));
      in_transaction_ = false;
      return false;
    }
    in_transaction_ = false;
    print_row_count(s_, "COPY", static_cast<long long>(rows_));
    return true;
  }

  // Stops the load: ROLLBACK (to the savepoint in the user's transaction).
  void abandon() {
    clear_progress();
    send("CLOSE " + std::string(copy_cursor));
    zoltsqlm(0);
    if (in_transaction_) undo();
    release();
    in_transaction_ = false;
  }

  unsigned long long rows() const { return rows_; }

 private:
  // The plain statement: INSERT INTO target VALUES (:1, :2, ...), a
  // parameter per column, for `rows` rows: (:1, :2), (:3, :4), ...
  std::string plain_statement(size_t rows = 1) const {
    std::string values;
    size_t marker = 0;
    for (size_t r = 0; r < rows; ++r) {
      values += r == 0 ? "(" : ", (";
      for (size_t c = 0; c < columns_; ++c) values += (c == 0 ? ":" : ", :") + std::to_string(++marker);
      values += ")";
    }
    return "INSERT INTO " + target_ + " VALUES " + values;
  }

  // The batch `values_rows_` rows of the file to a statement: each row of
  // the insert cursor holds their fields one after the other, and the rows
  // left over go by a statement of their own.
  bool send_grouped() {
    const size_t per = values_rows_, full = batch_.size() / per, rest = batch_.size() % per;
    for (size_t part = 0; part < 2; ++part) {
      const size_t rows = part == 0 ? per : rest, groups = part == 0 ? full : (rest > 0 ? 1 : 0);
      if (groups == 0) continue;
      std::vector<copy_record> grouped(groups);
      std::vector<unsigned> widths(columns_ * rows, 1);
      for (size_t g = 0; g < groups; ++g) {
        copy_record& record = grouped[g];
        record.reserve(columns_ * rows);
        for (size_t r = 0; r < rows; ++r) {
          const copy_record& from = batch_[part == 0 ? g * per + r : full * per + r];
          for (size_t c = 0; c < columns_; ++c) {
            const unsigned n = from[c] ? static_cast<unsigned>(from[c]->size()) : 0;
            unsigned& w = widths[r * columns_ + c];
            w = std::max(w, n);
            record.push_back(from[c]);
          }
        }
      }
      if (!send_rows(plain_statement(rows), grouped, widths)) return false;
    }
    return true;
  }

  // The batch as array literals, one per column, cut into rows of the
  // insert cursor so that no literal outgrows a variable; each row of
  // `out` is one execution of the array statement.  False when a value
  // alone is too long for that (the batch then goes as plain rows).
  bool pack_arrays(std::vector<copy_record>& out, std::vector<unsigned>& widths) const {
    out.clear();
    widths.assign(columns_, 1);
    std::vector<std::string> literal(columns_);
    auto close = [&]() {
      copy_record row;
      for (size_t c = 0; c < columns_; ++c) {
        literal[c] += '}';
        widths[c] = std::max(widths[c], static_cast<unsigned>(literal[c].size()));
        row.emplace_back(std::move(literal[c]));
        literal[c].clear();
      }
      out.push_back(std::move(row));
    };
    size_t in_row = 0;
    std::vector<size_t> length(columns_);  // each field's element, quoted
    for (const copy_record& record : batch_) {
      bool fits = true;
      for (size_t c = 0; c < columns_; ++c) {
        const std::optional<std::string>& v = record[c];
        length[c] = v ? array_element_length(v->data(), v->size()) : array_element_length(nullptr, 0);
        if (length[c] + 2 > large_char_max) return false;
        fits = fits && literal[c].size() + 1 + length[c] + 1 <= large_char_max;
      }
      if (!fits) {
        close();
        in_row = 0;
      }
      for (size_t c = 0; c < columns_; ++c) {
        std::string& l = literal[c];
        if (in_row == 0) l.reserve(large_char_max);
        l += in_row == 0 ? '{' : ',';
        const std::optional<std::string>& v = record[c];
        const size_t at = l.size();
        l.resize(at + length[c]);
        write_array_element(v ? v->data() : nullptr, v ? v->size() : 0, l.data() + at);
      }
      ++in_row;
    }
    if (in_row > 0) close();
    return true;
  }

  // Sends the batch: as arrays where the load may, else a row per row of
  // the file; then counts it.
  bool flush() {
    if (batch_.empty()) return true;
    std::vector<copy_record> arrays;
    std::vector<unsigned> array_widths;
    bool sent = arrays_ && pack_arrays(arrays, array_widths) ? send_rows(array_statement_, arrays, array_widths)
                : values_rows_ > 1                           ? send_grouped()
                                                             : send_rows(plain_statement(), batch_, widths_);
    if (!sent) return false;
    rows_ += batch_.size();
    batch_.clear();
    lines_.clear();
    widths_.assign(columns_, 1);
    array_bytes_ = 0;
    show_progress();
    return true;
  }

  // BULK for the rows' widths, then PUT for each row (the PUT that fills
  // the cursor sends).  False once the load has failed.
  bool send_rows(const std::string& statement, const std::vector<copy_record>& rows,
                 const std::vector<unsigned>& widths) {
    std::vector<hv::bytes> vars;
    for (unsigned w : widths) vars.push_back(hv::large_char("", w, 0));
    std::vector<unsigned char*> inputs, outputs{nullptr};
    for (auto& v : vars) inputs.push_back(v.data());
    inputs.push_back(nullptr);
    const std::string bulk = "BULK " + std::to_string(rows.size()) + " " + statement + " USING " + copy_cursor;
    if (send(bulk, inputs, outputs) < 0) {
      report(place_, lines_.front(), std::string("\\copy: ") + failure_text() + "; " + what_stays());
      abandon();
      return false;
    }
    const std::string put = std::string("PUT USING ") + copy_cursor;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < vars.size(); ++c) set_value(vars[c], rows[r][c]);
      if (send(put, inputs, outputs) < 0) return failed();
      if (interrupt_requested()) break;
    }
    if (interrupt_requested()) {
      clear_progress();
      print_error("\\copy: interrupted; " + what_stays());
      abandon();
      interrupted_ = true;
      return false;
    }
    return true;
  }

  // A send failed: which row?  The drivers name the failing row, or only
  // the first row of the send, and a send of arrays names no line at all;
  // the batch is tried again one row at a time with the plain statement,
  // inside a transaction of its own that is rolled back, and the first row
  // that fails is the bad line.
  bool failed() {
    std::string message = failure_text();
    unsigned long line = lines_.front();
    undo();
    in_transaction_ = false;
    if (redo()) {
      std::vector<hv::bytes> vars;
      for (size_t c = 0; c < columns_; ++c) vars.push_back(hv::large_char("", widths_[c], 0));
      std::vector<unsigned char*> inputs, outputs{nullptr};
      for (auto& v : vars) inputs.push_back(v.data());
      inputs.push_back(nullptr);
      std::string one = "BULK 1 " + plain_statement() + " USING " + copy_cursor;
      if (send(one, inputs, outputs) >= 0) {
        for (size_t r = 0; r < batch_.size(); ++r) {
          for (size_t c = 0; c < columns_; ++c) set_value(vars[c], batch_[r][c]);
          if (send(std::string("PUT USING ") + copy_cursor, inputs, outputs) < 0) {
            message = failure_text();
            line = lines_[r];
            break;
          }
        }
      }
      zoltsqlm(0);
      send("CLOSE " + std::string(copy_cursor));
      zoltsqlm(0);
      undo();
    }
    release();
    clear_progress();
    report(place_, line, "\\copy: " + message + "; " + what_stays());
    return false;
  }

  // The transaction of the rows since the last commit rolled back: a
  // ROLLBACK, or in the user's transaction a ROLLBACK TO the savepoint,
  // which stays.
  void undo() {
    send(users_ ? std::string("ROLLBACK TO SAVEPOINT ") + copy_savepoint : std::string("ROLLBACK"));
    zoltsqlm(0);
  }
  // After undo(), a transaction again for trying rows that are rolled back.
  bool redo() {
    if (users_) return true;
    int r = send("BEGIN");
    zoltsqlm(0);
    return r >= 0;
  }
  // The savepoint given up once the load is over (the user's transaction goes on).
  void release() {
    if (!users_) return;
    send(std::string("RELEASE SAVEPOINT ") + copy_savepoint);
    zoltsqlm(0);
    users_ = false;
  }

  // COPY_COMMIT_ROWS rows are in: COMMIT, and BEGIN for the next ones.
  bool commit_and_begin() {
    send("CLOSE " + std::string(copy_cursor));
    zoltsqlm(0);
    if (send("COMMIT") < 0) {
      clear_progress();
      print_error("\\copy: COMMIT failed, " + what_stays() + ": " + zoltsqlm(0));
      in_transaction_ = false;
      return false;
    }
    committed_ = rows_;
    in_transaction_ = false;
    if (send("BEGIN") < 0) {
      clear_progress();
      print_error("\\copy: BEGIN failed, " + what_stays() + ": " + zoltsqlm(0));
      return false;
    }
    in_transaction_ = true;
    return true;
  }

  void show_progress() {
    if (!progress_) return;
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - started_).count();
    if (elapsed < 1.0 || now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    std::fprintf(stderr, "\r\\copy: %llu rows, %.0f rows/s", rows_, rows_ / elapsed);
    std::fflush(stderr);
    progress_shown_ = true;
  }
  void clear_progress() {
    if (!progress_shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progress_shown_ = false;
  }

  session& s_;
  std::string target_;
  size_t columns_;
  std::string place_;
  std::vector<copy_record> batch_;
  std::vector<unsigned long> lines_;
  std::vector<unsigned> widths_;
  unsigned long long rows_ = 0;
  unsigned long long commit_rows_ = 0;  // 0: one transaction for the whole load
  unsigned long long committed_ = 0;    // rows that COPY_COMMIT_ROWS committed
  bool arrays_ = false;                 // batches go as arrays, by array_statement_
  std::string array_statement_;
  size_t array_bytes_ = 0;  // the batch's array elements, quoted
  size_t values_rows_ = 1;  // rows of the file to a plain statement
  bool in_transaction_ = false;
  bool users_ = false;  // inside the user's transaction, at the savepoint
  bool progress_ = false, progress_shown_ = false;
  std::chrono::steady_clock::time_point started_, shown_;

 public:
  bool interrupted_ = false;
};

// The column count of a target without a column list: the library names the
// columns of a query that returns no row.
bool table_columns(session& s, const std::string& table, size_t& count) {
  std::vector<std::string> names = std::move(s.column_names);
  bool ok = false;
  if (send("SELECT * FROM " + table + " WHERE 1 = 0 USING " + copy_cursor) >= 0) {
    ok = learn_columns(s, copy_cursor) && !s.column_names.empty();
    count = s.column_names.size();
  } else {
    print_error("\\copy: " + table + ": " + zoltsqlm(0));
  }
  send("CLOSE " + std::string(copy_cursor));
  zoltsqlm(0);
  s.column_names = std::move(names);
  return ok;
}

// The load of a \copy FROM or a COPY FROM STDIN, line by line.
struct line_load {
  copy_reader reader;
  loader load;
  bool ok = true;
  bool header_pending;
  line_load(const copy_format& f, session& s, std::string target, size_t columns, std::string place)
      : reader(f), load(s, std::move(target), columns, std::move(place)), header_pending(f.header) {}
  // false once the load failed.
  bool line(std::string_view text, unsigned long number, const std::string& place) {
    if (!ok) return false;
    copy_record record;
    unsigned long at = 0;
    std::string error;
    if (!reader.feed(text, number, record, at, error)) {
      if (!error.empty()) {
        report(place, number, "\\copy: " + error + "; " + load.what_stays());
        load.abandon();
        ok = false;
      }
      return ok;
    }
    if (header_pending) {
      header_pending = false;
      return true;
    }
    ok = load.add(std::move(record), at);
    return ok;
  }
  bool end(const std::string& place) {
    if (!ok) return false;
    if (reader.open()) {
      report(place, reader.open_line(), "\\copy: a quoted field is not closed before the end; " + load.what_stays());
      load.abandon();
      return ok = false;
    }
    return ok = load.finish();
  }
};

// The column count of the load's target: its list's, or the table's.
bool target_columns(session& s, const copy_request& r, size_t& columns) {
  if (!r.columns.empty()) {
    columns = list_items(r.columns).size();
    return true;
  }
  return table_columns(s, r.table, columns);
}

// A load from a stream read to its end or to a line "\.": a file, or the
// process's standard input (`place` "<stdin>" or "<pstdin>"), whose end of
// input ends the data.
line_result copy_in(session& s, const copy_request& r, std::istream& in, const std::string& place) {
  size_t columns = 0;
  if (!target_columns(s, r, columns)) return line_result::failed;
  line_load l(r.format, s, r.table, columns, place);
  if (!l.load.start()) return line_result::failed;
  std::string text;
  unsigned long number = 0;
  while (!interrupt_requested() && std::getline(in, text)) {
    ++number;
    if (!l.line(text, number, place)) break;
    if (l.reader.ended()) break;
  }
  if (l.load.interrupted_) return line_result::interrupted;
  if (l.ok && interrupt_requested()) {
    print_error("\\copy: interrupted; " + l.load.what_stays());
    l.load.abandon();
    return line_result::interrupted;
  }
  if (!l.ok || !l.end(place)) return line_result::failed;
  return line_result::ok;
}

line_result copy_in(session& s, const copy_request& r) {
  std::ifstream in(r.file, std::ios::binary);
  if (!in) {
    print_error("\\copy: cannot read " + r.file + ": " + std::strerror(errno));
    return line_result::failed;
  }
  return copy_in(s, r, in, r.file);
}

line_result copy_out(session& s, const copy_request& r) {
  std::string query = !r.query.empty()    ? r.query
                      : r.columns.empty() ? "SELECT * FROM " + r.table
                                          : "SELECT " + r.columns + " FROM " + r.table.substr(0, r.table.find('('));
  std::FILE* out = nullptr;
  bool own = r.standard == copy_request::stream::none;
  if (r.standard == copy_request::stream::process_out) {
    out = stdout;
  } else if (own) {
    out = std::fopen(r.file.c_str(), "we");
    if (out == nullptr) {
      print_error("\\copy: cannot write " + r.file + ": " + std::strerror(errno));
      return line_result::failed;
    }
  } else {
    out = results_file();
  }
  // The export's own variables, one per column; the user's \into stays.
  std::vector<variable> saved = std::move(s.outputs);
  bool saved_default = s.default_outputs;
  std::vector<std::string> saved_names = std::move(s.column_names);
  s.outputs.clear();
  s.default_outputs = true;
  line_result result = line_result::ok;
  s.cut_values = 0;
  std::string select = display_query(query) + " USING " + copy_cursor;
  if (send(select) < 0) {
    print_error("\\copy: " + std::string(zoltsqlm(0)));
    result = line_result::failed;
  } else if (!learn_columns(s, copy_cursor) || s.column_names.empty()) {
    print_error("\\copy: the statement gives no rows to write");
    result = line_result::failed;
  } else {
    fit_default_outputs(s, copy_cursor);
    if (r.format.header) {
      copy_record names;
      for (const std::string& n : s.column_names) names.emplace_back(n);
      std::fprintf(out, "%s\n", copy_line(r.format, names).c_str());
    }
    std::vector<unsigned char*> inputs{nullptr}, outputs;
    for (auto& v : s.outputs) outputs.push_back(v.bytes.data());
    outputs.push_back(nullptr);
    hv::bytes fetch = hv::large_char(std::string("FETCH NEXT USING ") + copy_cursor);
    unsigned long long rows = 0;
    while (true) {
      if (interrupt_requested()) {
        print_error("\\copy: interrupted after " + plural(rows, "row"));
        result = line_result::interrupted;
        break;
      }
      for (auto& v : s.outputs) mark_unstored(v);
      int got = call_zoltsqlx(fetch.data(), inputs.data(), outputs.data());
      if (got == ZOLTSQL_NO_DATA) break;
      if (got < 0) {
        print_error("\\copy: " + std::string(zoltsqlm(0)));
        result = line_result::failed;
        break;
      }
      if (got == ZOLTSQL_SUCCESS_WITH_INFO) zoltsqlm(0);
      std::vector<cell> cells = fetched_cells(s);
      settle_cells(s, std::string(" USING ") + copy_cursor, got, rows + 1, cells);
      copy_record record;
      for (const cell& c : cells) record.push_back(c.value);
      std::fputs(copy_line(r.format, record).c_str(), out);
      std::fputc('\n', out);
      ++rows;
    }
    if (result == line_result::ok) {
      if (std::ferror(out)) {
        print_error("\\copy: cannot write " + r.file + ": " + std::strerror(errno));
        result = line_result::failed;
      } else {
        print_row_count(s, "COPY", static_cast<long long>(rows));
        if (s.cut_values > 0) result = line_result::failed;
      }
    }
  }
  send("CLOSE " + std::string(copy_cursor));
  zoltsqlm(0);
  if (own) {
    if (std::fclose(out) != 0 && result == line_result::ok) {
      print_error("\\copy: cannot write " + r.file + ": " + std::strerror(errno));
      result = line_result::failed;
    }
  } else {
    std::fflush(out);
  }
  s.outputs = std::move(saved);
  s.default_outputs = saved_default;
  s.column_names = std::move(saved_names);
  return result;
}

// The one COPY FROM STDIN (or \copy ... FROM stdin) being read, if any.
struct inline_state {
  bool active = false;
  std::string place;                // "FILE:LINE: " of the statement, for the end of the script
  std::string what;                 // the statement, as its messages name it
  std::unique_ptr<line_load> load;  // null: refused or failed at the start, the lines are thrown away
};
inline_state inline_copy;

// The data lines that follow, read as `r` says, up to "\."; with no load
// (null `s`), thrown away.
line_result start_inline(session* s, const copy_request& r, const char* what) {
  inline_copy = inline_state();
  inline_copy.active = true;
  inline_copy.place = message_place_now();
  inline_copy.what = what;
  if (s == nullptr) return line_result::failed;
  size_t columns = 0;
  if (!target_columns(*s, r, columns)) return line_result::failed;
  auto load = std::make_unique<line_load>(r.format, *s, r.table, columns, inline_place);
  if (!load->load.start()) return line_result::failed;
  inline_copy.load = std::move(load);
  return line_result::ok;
}

}  // namespace

bool parse_copy(std::string_view text, copy_request& out, std::string& error) {
  copy_request r;
  scanner sc{text};
  const char* usage =
      "usage: \\copy TABLE [(COLUMNS)] FROM 'FILE' [CSV] [HEADER] [DELIMITER 'c'] [NULL 'text'], or "
      "\\copy {TABLE [(COLUMNS)] | (QUERY)} TO 'FILE' [...]";
  if (sc.done()) {
    error = usage;
    return false;
  }
  sc.skip();
  if (text[sc.at] == '(') {
    if (!sc.parenthesized(r.query)) {
      error = "\\copy: the query's parentheses are not closed";
      return false;
    }
  } else {
    r.table = sc.name();
    if (r.table.empty()) {
      error = usage;
      return false;
    }
    sc.skip();
    if (sc.at < text.size() && text[sc.at] == '(') {
      if (!sc.parenthesized(r.columns)) {
        error = "\\copy: the column list's parentheses are not closed";
        return false;
      }
      r.table += " (" + r.columns + ")";
    }
  }
  std::string direction = sc.word();
  if (word_is(direction, "FROM")) {
    r.from = true;
  } else if (word_is(direction, "TO")) {
    r.from = false;
  } else {
    error = usage;
    return false;
  }
  if (r.from && !r.query.empty()) {
    error = "\\copy: a query is copied TO a file; FROM loads a table";
    return false;
  }
  size_t before = sc.at;
  std::string w = sc.word();
  if (word_is(w, "PROGRAM")) {
    error = "\\copy: PROGRAM is not run by this shell; name a file";
    return false;
  }
  sc.at = before;
  bool quoted = false;
  if (!sc.value(r.file, quoted)) {
    error = "\\copy: name the file, in single quotes: FROM 'data.csv'";
    return false;
  }
  if (!quoted) {
    using stream = copy_request::stream;
    stream in = word_is(r.file, "STDIN") ? stream::in : word_is(r.file, "PSTDIN") ? stream::process_in : stream::none;
    stream out = word_is(r.file, "STDOUT")    ? stream::out
                 : word_is(r.file, "PSTDOUT") ? stream::process_out
                                              : stream::none;
    if ((in != stream::none && !r.from) || (out != stream::none && r.from)) {
      error = "\\copy: FROM reads stdin or pstdin, TO writes stdout or pstdout";
      return false;
    }
    r.standard = r.from ? in : out;
  }
  if (!read_options(sc, r.format, error)) {
    // Where the data come from is known: a script's data lines are skipped.
    out.from = r.from;
    out.standard = r.standard;
    return false;
  }
  out = std::move(r);
  return true;
}

bool copy_reader::feed(std::string_view line, unsigned long number, copy_record& record, unsigned long& line_of_record,
                       std::string& error) {
  error.clear();
  if (ended_) return false;
  if (!in_quotes_) {
    first_line_ = number;
    fields_.clear();
    field_.clear();
    raw_.clear();
    quoted_part_ = false;
  }
  // A carriage return before the line break belongs to it, unless the line
  // ends inside a quoted field, which then holds both.
  const bool carriage_return = !line.empty() && line.back() == '\r';
  if (carriage_return) line.remove_suffix(1);
  if (!in_quotes_ && line == "\\.") {
    ended_ = true;
    return false;
  }
  if (!format_.csv) {
    size_t start = 0;
    while (true) {
      size_t end = line.find(format_.delimiter, start);
      std::string_view raw = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (raw == format_.null_text) {
        record.emplace_back(std::nullopt);
      } else {
        std::string v;
        for (size_t i = 0; i < raw.size(); ++i) {
          char c = raw[i];
          if (c != '\\' || i + 1 == raw.size()) {
            v += c;
            continue;
          }
          char n = raw[++i];
          switch (n) {
            case 'b':
              v += '\b';
              break;
            case 'f':
              v += '\f';
              break;
            case 'n':
              v += '\n';
              break;
            case 'r':
              v += '\r';
              break;
            case 't':
              v += '\t';
              break;
            case 'v':
              v += '\v';
              break;
            case 'x': {
              int value = 0, digits = 0;
              while (digits < 2 && i + 1 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
                char h = raw[++i];
                value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                ++digits;
              }
              if (digits == 0) {
                v += 'x';
              } else {
                v += static_cast<char>(value);
              }
              break;
            }
            default:
              if (n >= '0' && n <= '7') {
                int value = n - '0', digits = 1;
                while (digits < 3 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7') {
                  value = value * 8 + (raw[++i] - '0');
                  ++digits;
                }
                v += static_cast<char>(value);
              } else {
                v += n;
              }
          }
        }
        record.emplace_back(std::move(v));
      }
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    line_of_record = number;
    return true;
  }
  // CSV: a field is a run of quoted and unquoted parts up to the delimiter.
  size_t i = 0;
  if (in_quotes_) field_ += '\n';
  while (true) {
    if (in_quotes_) {
      while (i < line.size()) {
        // The run up to the next quote or escape character, as it is.
        size_t end = i;
        while (end < line.size() && line[end] != format_.quote && line[end] != format_.escape) ++end;
        field_.append(line.substr(i, end - i));
        i = end;
        if (i >= line.size()) break;
        char c = line[i];
        if (c == format_.escape && i + 1 < line.size() &&
            (line[i + 1] == format_.quote || (format_.escape != format_.quote && line[i + 1] == format_.escape))) {
          field_ += line[i + 1];
          i += 2;
          continue;
        }
        if (c == format_.quote) break;
        field_ += c;
        ++i;
      }
      if (i >= line.size()) {  // the quoted field goes on on the next line
        if (carriage_return) field_ += '\r';
        return false;
      }
      in_quotes_ = false;
      ++i;
      continue;
    }
    if (i >= line.size() || line[i] == format_.delimiter) {
      bool null = !quoted_part_ && raw_ == format_.null_text;
      fields_.emplace_back(null ? std::nullopt : std::optional<std::string>(std::move(field_)));
      field_.clear();
      raw_.clear();
      quoted_part_ = false;
      if (i >= line.size()) break;
      ++i;
      continue;
    }
    char c = line[i];
    if (c == format_.quote) {
      in_quotes_ = true;
      quoted_part_ = true;
      ++i;
      continue;
    }
    // The run up to the next delimiter or quote, as it is.
    size_t end = i + 1;
    while (end < line.size() && line[end] != format_.delimiter && line[end] != format_.quote) ++end;
    field_.append(line.substr(i, end - i));
    raw_.append(line.substr(i, end - i));
    i = end;
  }
  record = std::move(fields_);
  fields_.clear();
  line_of_record = first_line_;
  return true;
}

std::string copy_line(const copy_format& f, const copy_record& record) {
  std::string line;
  for (size_t i = 0; i < record.size(); ++i) {
    if (i > 0) line += f.delimiter;
    if (!record[i]) {
      line += f.null_text;
      continue;
    }
    const std::string& v = *record[i];
    if (f.csv) {
      bool quote = v == f.null_text || v == "\\." ||
                   v.find_first_of(std::string{f.delimiter, f.quote, '\n', '\r'}) != std::string::npos ||
                   (f.escape != f.quote && v.find(f.escape) != std::string::npos);
      if (!quote) {
        line += v;
        continue;
      }
      line += f.quote;
      for (char c : v) {
        if (c == f.quote || (f.escape != f.quote && c == f.escape)) line += f.escape;
        line += c;
      }
      line += f.quote;
      continue;
    }
    for (char c : v) {
      switch (c) {
        case '\\':
          line += "\\\\";
          break;
        case '\n':
          line += "\\n";
          break;
        case '\r':
          line += "\\r";
          break;
        case '\t':
          line += "\\t";
          break;
        case '\b':
          line += "\\b";
          break;
        case '\f':
          line += "\\f";
          break;
        case '\v':
          line += "\\v";
          break;
        default:
          if (c == f.delimiter) line += '\\';
          line += c;
      }
    }
  }
  return line;
}

line_result run_copy(session& s, std::string_view args) {
  copy_request r;
  std::string error;
  bool read = parse_copy(args, r, error);
  using stream = copy_request::stream;
  // The data of stdin are the lines that follow, at a terminal and in a
  // script; pstdin is the same terminal when the commands come from it.
  // The text of -c has no lines after it: stdin is the process's input.
  bool lines = r.from && s.input != command_input::command_text &&
               (r.standard == stream::in ||
                (r.standard == stream::process_in && s.input == command_input::terminal && isatty(STDIN_FILENO)));
  if (!read || !s.connected) {
    // A script's data lines are never run as statements: they are skipped
    // up to "\.".  At a terminal none has been typed yet.
    bool skip = lines && s.input == command_input::script;
    print_error((read ? std::string("\\copy: not connected") : error) +
                (skip ? "; its data lines up to \\. are skipped" : ""));
    if (skip) start_inline(nullptr, r, "\\copy ... FROM stdin");
    return line_result::failed;
  }
  if (!r.from) return copy_out(s, r);
  if (r.standard == stream::none) return copy_in(s, r);
  if (lines) return start_inline(&s, r, "\\copy ... FROM stdin");
  return copy_in(s, r, std::cin, r.standard == stream::in ? "<stdin>" : "<pstdin>");
}

line_result start_copy_from_stdin(session& s, std::string_view statement) {
  // COPY TABLE [(COLUMNS)] FROM STDIN [options]: the words after COPY read
  // as \copy reads them, with STDIN in place of the file.
  std::string_view rest = statement.substr(statement.find_first_not_of(" \t") + 4);
  copy_request r;
  std::string error;
  std::string text(rest);
  // STDIN as a file name would be refused: read it as a file named so.
  scanner sc{text};
  sc.skip();
  r.table = sc.name();
  sc.skip();
  if (sc.at < text.size() && text[sc.at] == '(' && sc.parenthesized(r.columns)) r.table += " (" + r.columns + ")";
  bool from = word_is(sc.word(), "FROM");
  bool stdin_word = false;
  if (from) {
    std::string file;
    stdin_word = sc.value(file) && word_is(file, "STDIN");
  }
  if (r.table.empty() || !from || !stdin_word || !read_options(sc, r.format, error)) {
    print_error((error.empty() ? std::string("COPY ... FROM STDIN: cannot read this statement") : error) +
                "; its data lines up to \\. are skipped (load a file with \\copy TABLE FROM 'FILE' instead)");
    return start_inline(nullptr, r, "COPY ... FROM STDIN");
  }
  return start_inline(&s, r, "COPY ... FROM STDIN");
}

bool copy_data_wanted() { return inline_copy.active; }

bool is_copy_from_stdin(std::string_view text) {
  scanner sc{text};
  if (!word_is(sc.word(), "COPY")) return false;
  // FROM STDIN as two words, outside quotes.
  std::string upper;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      upper += ' ';
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      upper += ' ';
      continue;
    }
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : (c == '\t' ? ' ' : c);
  }
  size_t at = upper.find(" FROM ");
  while (at != std::string::npos) {
    size_t next = upper.find_first_not_of(' ', at + 5);
    if (next != std::string::npos && upper.compare(next, 5, "STDIN") == 0 &&
        (next + 5 == upper.size() || upper[next + 5] == ' ' || upper[next + 5] == ';'))
      return true;
    at = upper.find(" FROM ", at + 1);
  }
  return false;
}

line_result copy_data_line(session&, std::string_view line, unsigned long number) {
  std::string_view bare = line;
  if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
  line_load* l = inline_copy.load.get();
  // Inside an open CSV quote "\." is data.
  if (bare == "\\." && (l == nullptr || !l->reader.open())) {
    inline_copy.active = false;
    if (l == nullptr) return line_result::failed;
    bool ok = l->ok && l->end(inline_place);
    inline_copy.load.reset();
    return ok ? line_result::ok : line_result::failed;
  }
  if (l != nullptr && l->ok) {
    l->line(line, number, inline_place);
    if (l->load.interrupted_) {
      inline_copy = inline_state();
      return line_result::interrupted;
    }
  }
  return line_result::ok;
}

line_result copy_data_missing_end(session&) {
  line_load* l = inline_copy.load.get();
  if (l != nullptr && l->ok) {
    std::string place = message_place_now();
    set_message_place(inline_copy.place);
    print_error(inline_copy.what + ": the data ends without its line \\.; " + l->load.what_stays());
    set_message_place(place);
    l->load.abandon();
  }
  inline_copy = inline_state();
  return line_result::failed;
}

line_result copy_data_end_of_input(session&) {
  if (!inline_copy.active) return line_result::ok;
  line_load* l = inline_copy.load.get();
  bool ok = l != nullptr && l->ok && l->end(inline_place);
  inline_copy = inline_state();
  return ok ? line_result::ok : line_result::failed;
}

line_result copy_data_interrupted(session&) {
  line_load* l = inline_copy.load.get();
  if (l != nullptr && l->ok) {
    print_error("\\copy: interrupted; " + l->load.what_stays());
    l->load.abandon();
  }
  inline_copy = inline_state();
  return line_result::interrupted;
}

}  // namespace shell

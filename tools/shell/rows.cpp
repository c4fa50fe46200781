// Rows as they arrive, from \fetchall and from a query typed without a
// cursor clause.  Both ask the library for the column names first (the
// headers), then send FETCH NEXT until the result is 100, each row going to
// a row_stream, which prints it at once (or, for an aligned table, after a
// first batch that sets the widths): no result is ever held whole.
#include <string>

#include "columns.h"
#include "render.h"
#include "rows.h"
#include "session.h"
#include "table.h"
#include "zoltsql.h"

namespace shell {
namespace {

bool sequence_error(const std::string& message) { return message.starts_with("S1010") || message.starts_with("HY010"); }

// A name that no command can hold as its cursor: cursor names have at most
// 19 characters.
constexpr const char* probe_cursor = "zoltsql_no_such_cursor_name";

struct fetched {
  int result = ZOLTSQL_NO_DATA;  // of the FETCH that ended the rows
  bool interrupted = false;      // Ctrl-C stopped it between two rows
  bool broken = false;           // the pager was quit
  bool failed_first = false;     // the first FETCH failed: no table was shown
  unsigned long long rows = 0;
};

// FETCH NEXT until the rows run out.  A cursor already moved by a scrolling
// FETCH refuses SQLFetch with a function sequence error in the driver
// manager; the rest is then fetched with FETCH RELATIVE 1.
fetched fetch_rows(session& s, const std::string& clause) {
  std::string step = "FETCH NEXT" + clause;
  hv::bytes command = hv::large_char(step);
  std::vector<unsigned char*> inputs{nullptr}, outputs;
  for (auto& v : s.outputs) outputs.push_back(v.bytes.data());
  outputs.push_back(nullptr);

  fetched out;
  row_stream table(s);
  std::string info;
  // Rows after the first whose line quick_data_line can give go straight to
  // the output, in blocks; every other row takes the cells.
  const bool quick = s.format != output_format::aligned && s.format != output_format::json;
  while (true) {
    if (interrupt_requested()) {
      out.interrupted = true;
      break;
    }
    for (auto& v : s.outputs) mark_unstored(v);
    out.result = call_zoltsqlx(command.data(), inputs.data(), outputs.data());
    if (out.result == ZOLTSQL_SUCCESS && quick && table.rows() > 0 && table.columns() == s.outputs.size() &&
        table.add_quick()) {
      if (table.broken()) break;
      continue;
    }
    if (out.result == ZOLTSQL_SUCCESS || out.result == ZOLTSQL_SUCCESS_WITH_INFO) {
      // The message first: the indicators are asked with a call of their own.
      std::string message = out.result == ZOLTSQL_SUCCESS_WITH_INFO ? zoltsqlm(0) : std::string();
      std::vector<cell> row = fetched_cells(s);
      const unsigned long long cuts = s.cut_values;
      settle_cells(s, clause, out.result, table.rows() + 1, row);
      // A cut value was warned about by row and column: its 01004 says no more.
      if (!message.empty() && info.empty() && !(cuts < s.cut_values && message.starts_with("01004"))) info = message;
      table.add(std::move(row));
      if (table.broken()) break;
      continue;
    }
    if (out.result == ZOLTSQL_ERROR && table.rows() == 0) {
      std::string message = zoltsqlm(0);
      if (step.starts_with("FETCH NEXT") && sequence_error(message)) {
        print_note(s,
                   "(the cursor was moved by a scrolling FETCH, which refuses FETCH NEXT: "
                   "going on with FETCH RELATIVE 1)");
        step = "FETCH RELATIVE 1" + clause;
        command = hv::large_char(step);
        continue;
      }
      print_result(s, out.result, message.c_str());
      out.failed_first = true;
      return out;
    }
    break;
  }
  out.broken = table.broken();
  out.rows = table.rows();
  table.finish();
  if (!info.empty()) print_error("a row came with information: " + info);
  return out;
}

std::string plural_rows(unsigned long long n) { return std::to_string(n) + " row" + (n == 1 ? "" : "s"); }

bool character_kind(kind k) { return k == kind::small_char || k == kind::large_char; }

}  // namespace

void settle_cells(session& s, const std::string& clause, int result, unsigned long long row_number,
                  std::vector<cell>& row) {
  bool ask = result == ZOLTSQL_SUCCESS_WITH_INFO;
  for (size_t i = 0; i < row.size() && !ask; ++i) {
    const variable& v = s.outputs[i];
    if (!row[i].stored || !character_kind(v.form.k)) continue;
    ask = !row[i].value || row[i].value->size() >= v.form.capacity;
  }
  if (!ask) return;
  // Each indicator into a number variable of its own; one per cell.
  static std::vector<variable> indicators;
  layout number;
  number.k = kind::integer;
  while (indicators.size() < row.size()) indicators.push_back(build_output(number));
  std::vector<unsigned char*> outputs, inputs{nullptr};
  for (size_t i = 0; i < row.size(); ++i) {
    hv::put32(indicators[i].bytes.data() + 2, 0);
    outputs.push_back(indicators[i].bytes.data());
  }
  outputs.push_back(nullptr);
  hv::bytes command = hv::large_char("FETCH INDICATORS" + clause);
  int asked = call_zoltsqlx(command.data(), inputs.data(), outputs.data());
  if (asked != ZOLTSQL_SUCCESS) {
    zoltsqlm(0);
    return;
  }
  for (size_t i = 0; i < row.size(); ++i) {
    const variable& v = s.outputs[i];
    if (!row[i].stored || !character_kind(v.form.k)) continue;
    const long long whole = hv::read_integer(indicators[i].bytes.data());
    if (!row[i].value) {
      if (whole >= 0) row[i].value = std::string();
      if (whole <= 0) continue;
    }
    const size_t arrived = row[i].value->size();
    // -4: the driver could not tell the whole length; a FETCH that returned
    // 1 for a full variable then had a value cut.
    const bool cut = whole > static_cast<long long>(arrived) ||
                     (whole == -4 && result == ZOLTSQL_SUCCESS_WITH_INFO && arrived >= v.form.capacity);
    if (!cut || !s.default_outputs) continue;
    ++s.cut_values;
    std::string length = whole > 0 ? std::to_string(whole) + " bytes" : "more bytes than arrived";
    std::string where = row_number > 0 ? "row " + std::to_string(row_number) + ", column" : "column";
    print_warning(where + " \"" + column_name(s, i) + "\": the value has " + length + "; only the first " +
                  std::to_string(arrived) + " are shown" +
                  (arrived >= large_char_max ? " (a variable holds 65535)" : " (the driver's column is no wider)"));
  }
}

line_result fetch_remaining(session& s, const std::string& cursor, const std::string& clause) {
  if (!s.opened_cursors.contains(cursor)) print_warning("cursor \"" + cursor + "\" was never opened");
  learn_columns(s, cursor);
  fit_default_outputs(s, cursor);
  warn_column_count_once(s, cursor);
  s.cut_values = 0;
  fetched f = fetch_rows(s, clause);
  if (f.failed_first) return line_result::failed;
  // The pager was quit: the user has seen enough, and the cursor stays
  // where the fetch stopped.
  if (f.broken) return line_result::ok;
  if (f.interrupted) {
    print_error("interrupted after " + plural_rows(f.rows) + "; the cursor stays open at the next row");
    return line_result::interrupted;
  }
  if (s.format == output_format::aligned || f.result != ZOLTSQL_NO_DATA) print_result(s, f.result);
  return f.result < 0 || s.cut_values > 0 ? line_result::failed : line_result::ok;
}

std::string display_query(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos || !upper_equals(text, start, "SELECT")) return std::string(text);
  size_t after = start + 6;
  size_t next = text.find_first_not_of(" \t", after);
  // The library reads the word after SELECT up to a blank, tab or "(".
  if (next != std::string_view::npos && upper_equals(text, next, "OPTIONS")) {
    size_t end = next + 7;
    if (end == text.size() || text[end] == ' ' || text[end] == '\t' || text[end] == '(') return std::string(text);
  }
  return std::string(text.substr(0, after)) + " OPTIONS (LOCK=READONLY)" + std::string(text.substr(after));
}

bool names_no_cursor(std::string_view text, sql_dialect d) {
  // The library takes the first cursor clause: one written in the command
  // comes before this one.
  return cursor_of(std::string(text) + " USING " + probe_cursor, d) == probe_cursor;
}

int show_query_rows(session& s, const std::string& cursor, int select_result) {
  int result = select_result;
  if (!learn_columns(s, cursor)) {
    // No result columns (SELECT ... INTO on PostgreSQL): nothing to fetch.
    if (select_result == ZOLTSQL_SUCCESS) print_result(s, select_result);
  } else {
    fit_default_outputs(s, cursor);
    warn_column_count_once(s, cursor);
    fetched f = fetch_rows(s, " USING " + cursor);
    if (f.interrupted) print_error("interrupted after " + plural_rows(f.rows));
    if (f.result < 0) {
      if (!f.failed_first) print_result(s, f.result);
      result = f.result;
    }
  }
  // The rows are shown: the cursor has done its work, as in psql.
  std::vector<unsigned char*> none{nullptr};
  hv::bytes close = hv::large_char("CLOSE " + cursor);
  int closed = call_zoltsqlx(close.data(), none.data(), none.data());
  if (closed < 0) zoltsqlm(0);
  s.opened_cursors.erase(cursor);
  if (s.column_warning_given == cursor) s.column_warning_given.clear();
  return result;
}

}  // namespace shell

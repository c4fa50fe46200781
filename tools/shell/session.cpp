// Running the pieces of input: meta-commands, the shell's words, and
// commands handed to zoltsqlx exactly as a host runtime hands them over.
#include "meta.h"
#include "session.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>

#include "describe.h"
#include "statement.h"
#include "text/rows.h"
#include "zoltsql.h"
#include "columns.h"
#include "render.h"
#include "rows.h"
#include "step_api.h"
#include "input.h"

namespace shell {
namespace {

// The library looks for the verb in this many leading characters and cuts
// words at blanks and tabs only.
constexpr size_t verb_window = 50;

// Stands in for an input variable that the user left out below a higher
// one, since the list ends at its first null pointer: no value, empty text.
// No marker selects it (the shell refuses such a command); it only keeps the
// list unbroken.
hv::bytes gap_variable = hv::small_char_null(0);

// The library's two limits on a command's length, and its messages for them.
constexpr size_t command_read_max = 10240;
constexpr size_t substituted_max = 10239;
constexpr const char* command_unreadable = "[ZOLT]: Could not build command string: 1";
constexpr const char* command_too_long = "[ZOLT]: Could not build command string: 3";

// The verb as the library reads it: the first word of the first 50
// characters, words cut at blanks and tabs.
bool verb_is(std::string_view text, std::string_view upper) {
  std::string_view head = text.substr(0, verb_window);
  size_t start = head.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  size_t end = head.find_first_of(" \t", start);
  if (end == std::string_view::npos) end = head.size();
  return end - start == upper.size() && upper_equals(head, start, upper);
}

// A statement other than SELECT and WITH that opens a cursor, as the
// library reads it (text/rows.h): a verb that returns rows, or a change of
// rows with RETURNING, read as the connected source reads text (d).
bool opens_like_select(std::string_view text, sql_dialect d) {
  std::string_view head = text.substr(0, verb_window);
  size_t start = head.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  size_t end = head.find_first_of(" \t", start);
  if (end == std::string_view::npos) end = head.size();
  return statement_returns_rows(head.data() + start, end - start, text.data(), text.size(), d);
}

// quit, exit and help as a line of their own (a ";" after them allowed),
// in any letter case: no statement is spelt like that.
bool is_word(std::string_view text, std::string_view word) {
  size_t end = text.find_last_not_of(" \t;");
  if (end == std::string_view::npos || end + 1 != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// A value of the count variable that no store of the library leaves: the
// stored count is -1 when the driver cannot tell, else 0 or more.
constexpr int32_t no_count = INT32_MIN;

// INSERT, UPDATE, DELETE or MERGE as the verb, in upper case, or nothing:
// the statements whose affected rows the library counts.
std::string_view counted_verb(std::string_view text) {
  for (std::string_view verb : {"INSERT", "UPDATE", "DELETE", "MERGE"})
    if (verb_is(text, verb)) return verb;
  return {};
}

void print_elapsed(const session& s, std::chrono::steady_clock::time_point start) {
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);
  std::fprintf(s.format == output_format::aligned ? stdout : stderr, "Time: %.3f ms\n", ms);
  std::fflush(s.format == output_format::aligned ? stdout : stderr);
}

}  // namespace

void session_start(session& s) {
  s.outputs.clear();
  layout large;
  large.k = kind::large_char;
  large.capacity = large_char_max;
  for (unsigned i = 0; i < default_output_count; ++i) s.outputs.push_back(build_output(large));
  s.default_outputs = true;
}

namespace {

int run_command_once(session& s, std::string_view text) {
  // \g sends this one again, refused or not: never the statement before it.
  s.last_command = std::string(text);
  s.cut_values = 0;
  if (text.size() > large_char_max) {
    print_error("the command is " + std::to_string(text.size()) + " characters; a command variable holds " +
                std::to_string(large_char_max));
    return shell_refused;
  }
  const sql_dialect dialect = library_dialect(s);
  const std::vector<refused_marker> refused = refused_markers(s, text, dialect);
  if (!refused.empty()) {
    const refused_marker& r = refused[0];
    const std::string k = r.marker.substr(1);
    if (r.literal.empty())
      print_error("not sent: marker " + r.marker + " selects no variable, but :" + std::to_string(s.inputs.size()) +
                  " is set, so the library would put empty text in its place; \\set " + k + " first, or \\unset " +
                  std::to_string(s.inputs.size()));
    else
      print_error("not sent: marker " + r.marker + " inside the literal " + r.literal +
                  " would put the text of variable " + k +
                  " into it (the library replaces markers inside quotes "
                  "too); for the value as a literal of its own write :'" +
                  k +
                  "' in place of the whole literal, "
                  "or \\unset " +
                  k + " to send the literal as written");
    return shell_refused;
  }
  bool fetch = verb_is(text, "FETCH");
  bool opens = verb_is(text, "SELECT") || verb_is(text, "WITH") || opens_like_select(text, dialect);
  bool connection = verb_is(text, "CONNECT") || verb_is(text, "DISCONNECT");
  // A query that names no cursor shows its rows at once, on a read-only
  // forward cursor; the SQLite driver streams rows only with StepAPI=1.
  bool display = opens && names_no_cursor(substituted(s, text, dialect), dialect);
  std::string sent = display ? display_query(text) : connection ? with_added_attributes(text) : std::string(text);
  hv::bytes command = hv::large_char(sent);

  std::vector<unsigned char*> inputs;
  for (auto& v : s.inputs) inputs.push_back(v ? v->bytes.data() : gap_variable.data());
  inputs.push_back(nullptr);
  std::string cursor = fetch || opens ? cursor_of(substituted(s, text, dialect), dialect) : "";
  if (fetch) {
    if (!s.opened_cursors.contains(cursor)) print_warning("cursor \"" + cursor + "\" was never opened");
    learn_columns(s, cursor);
    fit_default_outputs(s, cursor);
    warn_column_count_once(s, cursor);
    // Every variable back to a state that no store leaves, so that one the
    // row does not reach never shows what an earlier FETCH put there.
    for (auto& v : s.outputs) mark_unstored(v);
  }
  // After the fetch's variables were fitted to its columns.
  std::vector<unsigned char*> outputs;
  for (auto& v : s.outputs) outputs.push_back(v.bytes.data());
  outputs.push_back(nullptr);
  // A change of rows that opens no cursor gets one output variable, into
  // which the library stores the number of rows it affected; a value no
  // store leaves tells that none was stored (the statement failed).
  const std::string_view count_verb = opens || fetch ? std::string_view() : counted_verb(text);
  hv::bytes count = hv::integer(no_count);
  if (!count_verb.empty()) outputs = {count.data(), nullptr};

  int result = call_zoltsqlx(command.data(), inputs.data(), outputs.data());
  if (connection) {
    s.source_kind.clear();
    s.table_names_read = false;
    s.connected = verb_is(text, "CONNECT") && result >= 0;
    if (s.connected) s.connection_text = mask_passwords(sent);
    if (!verb_is(text, "CONNECT")) s.connection_text.clear();
  }
  if (opens && result >= 0) {
    s.opened_cursors.insert(cursor);
    if (s.column_warning_given == cursor) s.column_warning_given.clear();
  }
  std::string info;
  if (fetch && (result == ZOLTSQL_SUCCESS || result == ZOLTSQL_SUCCESS_WITH_INFO)) {
    // The message first: the indicators are asked with a call of their own.
    if (result == ZOLTSQL_SUCCESS_WITH_INFO) info = zoltsqlm(0);
    std::vector<cell> row = fetched_cells(s);
    settle_cells(s, " USING " + cursor, result, 0, row);
    print_fetched_row(s, row);
  }
  if (result == ZOLTSQL_ERROR) {
    std::string message = zoltsqlm(0);
    if (message == command_too_long)
      message += " (the command has " + std::to_string(substituted(s, text, dialect).size()) +
                 " characters after substitution; the limit is " + std::to_string(substituted_max) + ")";
    else if (message == command_unreadable)
      message += " (the command has " + std::to_string(text.size()) + " characters; the limit is " +
                 std::to_string(command_read_max) + ")";
    s.last_error = message;
    s.last_error_command = std::string(text);
    print_result(s, result, message.c_str());
    return result;
  }
  if (display) {
    // A result of 1 comes with a message, taken before the names are asked.
    if (result != ZOLTSQL_SUCCESS) print_result(s, result);
    return show_query_rows(s, cursor, result);
  }
  if (!count_verb.empty() && (result == ZOLTSQL_SUCCESS || result == ZOLTSQL_NO_DATA) &&
      hv::read_integer(count.data()) >= 0) {
    // As psql shows it: UPDATE 7, INSERT 0 1 (an INSERT's row id, always 0).
    print_row_count(s, count_verb, hv::read_integer(count.data()));
    return result;
  }
  print_result(s, result, info.empty() ? nullptr : info.c_str());
  if (!count_verb.empty() && result == ZOLTSQL_SUCCESS_WITH_INFO && hv::read_integer(count.data()) >= 0)
    print_row_count(s, count_verb, hv::read_integer(count.data()));
  // After the result, so that what zoltsqlm had for the CONNECT is shown
  // first: the statement reader follows this data source's quotes and
  // comments from the next line on.
  if (connection && s.connected) source_kind(s);
  return result;
}

}  // namespace

int run_command(session& s, std::string_view text) {
  const int result = run_command_once(s, text);
  // A statement that ran and names sql_mode may have changed how MariaDB
  // reads quotes: the server is asked again, after its result was shown.
  // Any other statement costs nothing more, unless the last question got no
  // answer.
  if (result >= 0 && s.source_kind == "mariadb" &&
      (!s.sql_mode_known || changes_reading(text) ||
       (text.find(':') != std::string_view::npos && changes_reading(substituted(s, text, library_dialect(s))))))
    learn_sql_mode(s);
  return result;
}

line_result run_command_to(session& s, std::string_view text, const std::string& file) {
  // A value cut on its way (warned about by row and column) fails the
  // command: a script or an export stops with 1 unless --continue.
  if (file.empty()) return run_command(s, text) < 0 || s.cut_values > 0 ? line_result::failed : line_result::ok;
  if (file.starts_with("|")) {
    print_error("\\g |COMMAND: the shell writes results to files only (\\g FILE)");
    return line_result::failed;
  }
  std::FILE* out = std::fopen(file.c_str(), "we");
  if (out == nullptr) {
    print_error("\\g: cannot write " + file + ": " + std::strerror(errno));
    return line_result::failed;
  }
  std::FILE* before = swap_results_file(out);
  int result = run_command(s, text);
  swap_results_file(before);
  std::fclose(out);
  return result < 0 || s.cut_values > 0 ? line_result::failed : line_result::ok;
}

line_result run_piece(session& s, const piece& p) {
  std::string_view text = p.text;
  if (p.what == piece::kind::command) {
    if (is_word(text, "quit") || is_word(text, "exit")) return line_result::quit;
    if (is_word(text, "help")) {
      print_help();
      return line_result::ok;
    }
  }
  if (p.what == piece::kind::refused) {
    print_error(text);
    return line_result::failed;
  }
  bool meta = p.what == piece::kind::meta;
  bool timed = s.timing && !(meta && !text.starts_with("\\fetchall") && !text.starts_with("\\g"));
  auto began = std::chrono::steady_clock::now();
  line_result r;
  if (meta) {
    r = run_meta(s, text);
  } else {
    r = run_command_to(s, text, p.to_file);
  }
  if (timed) print_elapsed(s, began);
  return r;
}

}  // namespace shell

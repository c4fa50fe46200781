// The names of a cursor's result columns, for the headers of aligned
// tables, the CSV header row and the JSON keys.  This is the one place that
// asks for them: every header and label goes through column_name(), and
// the column count through column_count(), both reading s.column_names.
//
// The library answers FETCH NAMES USING cursor by storing the name of
// column k into output variable k, and an empty text into each variable
// past the last column; a column the driver leaves unnamed is stored as
// its number, so no name is empty and the first empty variable marks the
// end.  The cursor does not move.  The names go into variables of their
// own: the session's output variables hold what the next FETCH stores.
#include <algorithm>
#include <cstddef>

#include "session.h"
#include "zoltsql.h"
#include "render.h"
#include "columns.h"

namespace shell {
namespace {

// A header is cut to what a character variable holds.
constexpr unsigned name_capacity = small_char_max;
// A first try with room for the default output variables and one more; a
// wider result doubles it until an empty variable shows where the columns
// end.  The library numbers columns up to 32767.
constexpr size_t first_try = default_output_count + 1;
constexpr size_t most_columns = 32767;

// Sends FETCH NAMES with `count` variables.  True with the names when the
// library answered with names; false when it had none to give (a cursor
// without result columns, or a failure), so that the columns stay numbered.
bool ask_names(const std::string& command_text, size_t count, std::vector<std::string>& names, bool& complete,
               int& result) {
  layout form;
  form.k = kind::small_char;
  form.capacity = name_capacity;
  std::vector<variable> vars;
  vars.reserve(count);
  for (size_t i = 0; i < count; ++i) vars.push_back(build_output(form));
  std::vector<unsigned char*> outputs;
  for (auto& v : vars) outputs.push_back(v.bytes.data());
  outputs.push_back(nullptr);
  std::vector<unsigned char*> inputs{nullptr};
  hv::bytes command = hv::large_char(command_text);

  result = call_zoltsqlx(command.data(), inputs.data(), outputs.data());
  // The message of a name cut by the driver (1) or of a failure belongs to
  // this call alone: taken here, it cannot be shown as the FETCH's own.
  if (result != ZOLTSQL_SUCCESS && result != ZOLTSQL_NO_DATA) zoltsqlm(0);
  if (result != ZOLTSQL_SUCCESS && result != ZOLTSQL_SUCCESS_WITH_INFO) return false;
  names.clear();
  complete = false;
  for (const variable& v : vars) {
    std::optional<std::string> name = stored_value(v);
    if (!name || name->empty()) {
      complete = true;
      break;
    }
    names.push_back(std::move(*name));
  }
  return true;
}

}  // namespace

bool learn_columns(session& s, const std::string& cursor) {
  s.column_names.clear();
  std::string command = "FETCH NAMES USING " + cursor;
  std::vector<std::string> names;
  bool complete = false;
  int result = ZOLTSQL_SUCCESS;
  for (size_t count = std::max(first_try, s.outputs.size() + 1);; count = std::min(count * 2, most_columns + 1)) {
    if (!ask_names(command, count, names, complete, result)) return result != ZOLTSQL_NO_DATA;
    if (complete || count > most_columns) break;
  }
  s.column_names = std::move(names);
  return true;
}

unsigned capacity_for_display_size(long long display_size) {
  // A character takes up to 4 bytes in UTF-8; a number's text may be longer
  // than the display size a driver gives (a double's exponent), so no
  // variable holds fewer than 64.
  constexpr long long floor = 64;
  if (display_size <= 0 || display_size > large_char_max / 4) return large_char_max;
  return static_cast<unsigned>(std::max(floor, display_size * 4));
}

bool numeric_type(std::string_view type_text) {
  for (std::string_view name :
       {"INTEGER", "BIGINT", "SMALLINT", "TINYINT", "DECIMAL", "NUMERIC", "DOUBLE", "FLOAT", "REAL"}) {
    if (type_text.size() < name.size() || type_text.substr(0, name.size()) != name) continue;
    if (type_text.size() == name.size() || type_text[name.size()] == '(' || type_text[name.size()] == ' ') return true;
  }
  return false;
}

void fit_default_outputs(session& s, const std::string& cursor) {
  if (!s.default_outputs || s.column_names.empty()) return;
  const size_t n = s.column_names.size();
  std::vector<variable> sizes, types;
  layout number;
  number.k = kind::integer;
  layout text;
  text.k = kind::small_char;
  text.capacity = small_char_max;
  for (size_t i = 0; i < n; ++i) {
    sizes.push_back(build_output(number));
    types.push_back(build_output(text));
  }
  hv::bytes command = hv::large_char("FETCH TYPES USING " + cursor);
  std::vector<unsigned char*> inputs{nullptr};
  for (std::vector<variable>* vars : {&sizes, &types}) {
    std::vector<unsigned char*> outputs;
    for (auto& v : *vars) outputs.push_back(v.bytes.data());
    outputs.push_back(nullptr);
    int result = call_zoltsqlx(command.data(), inputs.data(), outputs.data());
    if (result != ZOLTSQL_SUCCESS) zoltsqlm(0);
    if (result != ZOLTSQL_SUCCESS && result != ZOLTSQL_SUCCESS_WITH_INFO) {
      // Back to the variables that hold any column, the first 64 of them.
      layout large;
      large.k = kind::large_char;
      large.capacity = large_char_max;
      s.outputs.assign(default_output_count, build_output(large));
      return;
    }
  }
  std::vector<variable> fitted;
  fitted.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::optional<std::string> type = stored_value(types[i]);
    const bool number = type && numeric_type(*type);
    layout form;
    form.k = kind::large_char;
    // A number's text is as long as its display size says; a text may be
    // longer than the size its driver describes it with (an SQLite
    // expression, a PostgreSQL varchar without a length: 255), and the
    // library delivers it whole into a variable with room for it.
    form.capacity = number ? capacity_for_display_size(hv::read_integer(sizes[i].bytes.data())) : large_char_max;
    variable v = build_output(form);
    v.number_column = number;
    fitted.push_back(std::move(v));
  }
  s.outputs = std::move(fitted);
}

void warn_column_count_once(session& s, const std::string& cursor) {
  if (s.column_warning_given != cursor) check_column_count(s);
  s.column_warning_given = cursor;
}

std::optional<size_t> column_count(const session& s) {
  if (s.column_names.empty()) return std::nullopt;
  return s.column_names.size();
}

}  // namespace shell

// Meta-commands: lines that start with a backslash and are handled by the
// shell itself.  Each one either does its job or prints one line saying why
// not; nothing here reaches the library except through its entry points.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "copy.h"
#include "describe.h"
#include "input.h"
#include "meta.h"
#include "session.h"
#include "zoltsql.h"
#include "columns.h"
#include "render.h"
#include "rows.h"
#include "statement.h"
#include "table.h"

namespace shell {
namespace {

// The highest marker number \set accepts, and the most output variables.
constexpr unsigned max_inputs = 99;
constexpr unsigned max_outputs = 256;
// Hex bytes shown per variable in \vars.
constexpr size_t bytes_shown = 12;

// A word of a meta-command line after the quotes are taken off; text alone can no longer tell
// 'int' from int.
struct token {
  std::string text;
  // Kept because the handlers treat quoted words differently: \set never offers one as a layout,
  // and \into does not look for a label's "=" in it.
  bool quoted = false;
};

// Words separated by blanks and tabs; 'a value' is one word, with '' for a
// quote inside it.
bool split(std::string_view line, std::vector<token>& out, std::string& error) {
  // Returns false with error set at the first bad word. The words before it are already in out by
  // then, so a caller must drop out on failure.
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return true;
    // The token is pushed even when its text stays empty, so '' counts as a word. That is how \set
    // 7 char '' (empty value) differs from \set 7 char (no value).
    token t;
    if (line[i] == '\'') {
      t.quoted = true;
      ++i;
      while (true) {
        if (i >= line.size()) {
          error = "a quoted value has no closing quote";
          return false;
        }
        // Looks one character ahead to tell a doubled quote from the closing one. In 'O''Brien'
        // the quote after O is followed by another, so one quote is added and both are skipped;
        // the quote after n has none behind it and ends the value, giving O'Brien.
        if (line[i] == '\'') {
          if (i + 1 < line.size() && line[i + 1] == '\'') {
            t.text += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t.text += line[i++];
      }
      // Without this check 'ab'cd would silently become two words, ab and cd. A quote in the
      // middle of an unquoted word is not special: O'Brien typed bare stays one word.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        error = "a blank must follow a quoted value";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
}

// Takes the whole text or nothing: from_chars stops at the first non-digit, so "5x" fails the end
// test, and an empty text, a sign or an overflowing number fails too. "007" is accepted as 7; 0
// and 100 are out of range. On false, k must not be used.
bool read_marker(const std::string& text, unsigned& k) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
  return ec == std::errc() && end == text.data() + text.size() && k >= 1 && k <= max_inputs;
}

// Shows at most bytes_shown bytes and then the full count: 14 bytes appear as twelve hex pairs
// followed by " ... (14 bytes)".
std::string hex_bytes(const hv::bytes& b) {
  std::string out;
  // Exactly a blank, two hex digits and the terminating null; a wider format needs a larger
  // buffer.
  char two[4];
  for (size_t i = 0; i < b.size() && i < bytes_shown; ++i) {
    std::snprintf(two, sizeof two, "%s%02X", i > 0 ? " " : "", b[i]);
    out += two;
  }
  if (b.size() > bytes_shown) out += " ... (" + std::to_string(b.size()) + " bytes)";
  return out;
}

// Reports and yields the failed result in one step, so that a handler can leave with "return
// refuse(...)". The text goes to stderr through print_error, which flushes the results first to
// keep the order.
line_result refuse(std::string_view text) {
  print_error(text);
  return line_result::failed;
}

// Marker :k lives at index k - 1, so k must be at least 1. Setting :3 in an empty list grows it to
// three slots, the first two of them unset; unset_markers reports those if a command uses them.
// The result is true in every case, which lets set_from_option return it directly.
bool set_variable(session& s, unsigned k, variable v) {
  if (s.inputs.size() < k) s.inputs.resize(k);
  s.inputs[k - 1] = std::move(v);
  return true;
}

// on, off or (for \x) auto, or none: the switch turned over.
enum class switch_word { on, off, automatic, toggle, bad };
switch_word read_switch(const std::vector<token>& args, size_t at, bool with_auto) {
  if (args.size() <= at) return switch_word::toggle;
  if (args.size() > at + 1) return switch_word::bad;
  const std::string& w = args[at].text;
  if (w == "on" || w == "true" || w == "1" || w == "yes") return switch_word::on;
  if (w == "off" || w == "false" || w == "0" || w == "no") return switch_word::off;
  if (with_auto && w == "auto") return switch_word::automatic;
  return switch_word::bad;
}

bool set_switch(bool& flag, switch_word w) {
  if (w == switch_word::bad || w == switch_word::automatic) return false;
  flag = w == switch_word::toggle ? !flag : w == switch_word::on;
  return true;
}

// \set NAME VALUE (and -v NAME=VALUE): psql's variables that change how a
// script runs, ON_ERROR_STOP and QUIET (on, off and their psql spellings;
// no value: turned over), and the shell's COPY_COMMIT_ROWS.  Markers are
// numbers, so no other name is taken.  False with the reason in `error`.
bool set_named(session& s, const std::string& name, const std::vector<token>& value, std::string& error) {
  if (name == "ON_ERROR_STOP") {
    bool stop = !s.keep_going;
    if (!set_switch(stop, read_switch(value, 0, false)) || value.empty()) {
      error = "usage: \\set ON_ERROR_STOP on|off";
      return false;
    }
    s.keep_going = !stop;
    return true;
  }
  if (name == "QUIET") {
    bool quiet = s.status == status_output::none;
    if (!set_switch(quiet, read_switch(value, 0, false)) || value.empty()) {
      error = "usage: \\set QUIET on|off";
      return false;
    }
    if (quiet)
      s.status = status_output::none;
    else if (s.status == status_output::none)
      s.status = status_output::results;
    return true;
  }
  if (name == "COPY_COMMIT_ROWS") {
    // Digits only, at most 18 of them: a count of rows, 0 for the whole file.
    const char* usage =
        "usage: \\set COPY_COMMIT_ROWS N (a \\copy load commits after every N rows; 0: once, at the end)";
    if (value.size() != 1) {
      error = usage;
      return false;
    }
    const std::string& v = value[0].text;
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos) {
      error = usage;
      return false;
    }
    s.copy_commit_rows = std::stoull(v);
    return true;
  }
  error = "\\set " + name +
          ": the shell has variables for markers only, by number (\\set 1 int 42 for :1); of psql's named "
          "variables it takes ON_ERROR_STOP and QUIET, and COPY_COMMIT_ROWS of its own";
  return false;
}

line_result meta_set_named(session& s, const std::vector<token>& args) {
  std::string error;
  if (!set_named(s, args[0].text, std::vector<token>(args.begin() + 1, args.end()), error)) return refuse(error);
  return line_result::ok;
}

line_result meta_set(session& s, const std::vector<token>& args) {
  const char* usage = "usage: \\set N KIND [LAYOUT] [VALUE], e.g. \\set 1 int 42, \\set 2 char 'SMITH'";
  if (!args.empty() && !args[0].quoted && !args[0].text.empty() &&
      ((args[0].text[0] >= 'A' && args[0].text[0] <= 'Z') || (args[0].text[0] >= 'a' && args[0].text[0] <= 'z')))
    return meta_set_named(s, args);
  if (args.size() < 2) return refuse(usage);
  unsigned k;
  if (!read_marker(args[0].text, k)) return refuse("\\set: the marker number is 1 to " + std::to_string(max_inputs));
  std::optional<std::string_view> detail;
  if (args.size() > 2 && !args[2].quoted) detail = args[2].text;
  layout form;
  bool used_detail = false;
  std::string error;
  if (!parse_layout(args[1].text, detail, form, used_detail, error)) return refuse("\\set: " + error);
  size_t value_at = used_detail ? 3 : 2;
  if (args.size() > value_at + 1) return refuse("\\set: the value holds blanks: put it in single quotes");
  std::optional<std::string_view> value;
  if (args.size() == value_at + 1) value = args[value_at].text;
  if (!value && (form.k == kind::numeric || form.k == kind::floating))
    return refuse(form.k == kind::numeric ? "\\set: numeric needs a layout and a value: \\set N numeric 6.2 12.5"
                                          : "\\set: float needs a layout and a value: \\set N float 3.2 1.115");
  variable v;
  if (!build_input(form, value, v, error)) return refuse("\\set: " + error);
  set_variable(s, k, std::move(v));
  return line_result::ok;
}

line_result meta_unset(session& s, const std::vector<token>& args) {
  if (args.size() != 1) return refuse("usage: \\unset N or \\unset all");
  if (args[0].text == "COPY_COMMIT_ROWS") {
    s.copy_commit_rows = 0;
    return line_result::ok;
  }
  if (args[0].text == "all") {
    s.inputs.clear();
    return line_result::ok;
  }
  unsigned k;
  if (!read_marker(args[0].text, k)) return refuse("\\unset: the marker number is 1 to " + std::to_string(max_inputs));
  if (k <= s.inputs.size()) s.inputs[k - 1].reset();
  while (!s.inputs.empty() && !s.inputs.back()) s.inputs.pop_back();
  return line_result::ok;
}

line_result meta_vars(const session& s) {
  if (s.inputs.empty()) {
    std::printf("no input variables: a marker stays as written\n");
    return line_result::ok;
  }
  std::vector<std::string> names, bytes;
  size_t name_width = 0, bytes_width = 0;
  for (const auto& v : s.inputs) {
    names.push_back(v ? layout_name(v->form) : "(not set)");
    bytes.push_back(v ? hex_bytes(v->bytes) : "");
    name_width = std::max(name_width, names.back().size());
    bytes_width = std::max(bytes_width, bytes.back().size());
  }
  for (size_t i = 0; i < s.inputs.size(); ++i) {
    std::string text;
    if (!s.inputs[i]) {
      text = "a command with :" + std::to_string(i + 1) +
             " is not sent (a gap below :" + std::to_string(s.inputs.size()) + ")";
    } else if ((s.inputs[i]->form.k == kind::small_char || s.inputs[i]->form.k == kind::large_char) &&
               !stored_value(*s.inputs[i])) {
      text = "no value: empty text";
    } else {
      text = "text '" + variable_text(s.inputs[i]->bytes.data()) + "'";
    }
    std::printf(":%-3zu %-*s  %-*s  %s\n", i + 1, static_cast<int>(name_width), names[i].c_str(),
                static_cast<int>(bytes_width), bytes[i].c_str(), text.c_str());
  }
  return line_result::ok;
}

line_result meta_into(session& s, const std::vector<token>& args) {
  if (args.empty()) {
    if (s.default_outputs) {
      std::printf("default: %u large:65535 variables, one per column\n", default_output_count);
      return line_result::ok;
    }
    for (size_t i = 0; i < s.outputs.size(); ++i) {
      const variable& v = s.outputs[i];
      std::printf("[%zu] %s%s%s\n", i + 1, v.label.c_str(), v.label.empty() ? "" : "=", layout_name(v.form).c_str());
    }
    return line_result::ok;
  }
  if (args.size() == 1 && args[0].text == "default") {
    session_start(s);
    s.column_warning_given.clear();
    return line_result::ok;
  }
  // The new list is built aside and replaces s.outputs only when every word has parsed; any
  // refusal leaves the current variables untouched.
  std::vector<variable> outputs;
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    // LABEL=LAYOUT names the column; kinds and layouts hold no "=".
    std::string_view word = args[i].text, label;
    // For name=char:20 the split at the first "=" gives the label name and the word char:20. With
    // npos the label stays empty, and column_name falls back to the result's own column name or
    // the column number.
    size_t equals = args[i].quoted ? std::string_view::npos : word.find('=');
    if (equals != std::string_view::npos) {
      label = word.substr(0, equals);
      word.remove_prefix(equals + 1);
      if (label.empty()) return refuse("\\into: '" + args[i].text + "' has no label before the '='");
      if (word.empty()) return refuse("\\into: '" + args[i].text + "' has no layout after the '='");
    }
    std::optional<std::string_view> detail;
    // The next word is offered as the layout of this one. If parse_layout uses it, the index steps
    // over it below; otherwise the loop reads it as a variable of its own.
    if (i + 1 < args.size()) detail = args[i + 1].text;
    layout form;
    bool used_detail = false;
    if (!parse_layout(word, detail, form, used_detail, error)) return refuse("\\into: " + error);
    if (used_detail) ++i;
    outputs.push_back(build_output(form));
    // The label is copied because the view points into args, which is gone once the command is
    // done.
    outputs.back().label = std::string(label);
    if (outputs.size() > max_outputs) return refuse("\\into: at most " + std::to_string(max_outputs) + " variables");
  }
  s.outputs = std::move(outputs);
  // With this flag off, fetched_cells keeps a cell for every variable, even those past the last
  // column, instead of trimming the row to the columns it has.
  s.default_outputs = false;
  // The column count warning is given once per cursor; a new variable list can mismatch in a new
  // way, so the record is cleared.
  s.column_warning_given.clear();
  return line_result::ok;
}

line_result meta_fetchall(session& s, const std::vector<token>& args) {
  if (args.size() > 1) return refuse("usage: \\fetchall [cursor]");
  std::string clause = args.empty() ? "" : " USING " + args[0].text;
  return fetch_remaining(s, args.empty() ? "table_cursor" : args[0].text, clause);
}

// Without an argument the setting is flipped; on and off set it outright, which is what a script
// should use when it cannot know the current state.
line_result meta_timing(session& s, const std::vector<token>& args) {
  if (args.empty()) {
    s.timing = !s.timing;
  } else if (args.size() == 1 && args[0].text == "on") {
    s.timing = true;
  } else if (args.size() == 1 && args[0].text == "off") {
    s.timing = false;
  } else {
    return refuse("usage: \\timing [on|off]");
  }
  // print_note writes in aligned format only, so switching this in a csv, plain or json session
  // adds nothing to the data on stdout.
  print_note(s, s.timing ? "Timing is on." : "Timing is off.");
  return line_result::ok;
}

// \o FILE: results go to FILE (created, or emptied) until \o alone puts
// standard output back.
line_result meta_output(const std::vector<token>& args) {
  if (args.size() > 1) return refuse("usage: \\o [FILE]");
  if (args.empty()) {
    // Closes the current results file, if there is one; from then on results_file() gives stdout.
    set_results_file(nullptr);
    return line_result::ok;
  }
  // The new file is opened before the old one is let go, so a path that cannot be written leaves
  // results going where they went. The "e" asks glibc for close-on-exec, which keeps child
  // programs such as a pager from inheriting the file.
  std::FILE* file = std::fopen(args[0].text.c_str(), "we");
  if (file == nullptr) return refuse("\\o: cannot write " + args[0].text + ": " + std::strerror(errno));
  // Ownership passes to the results setting, which closes the file at the next \o; it must not be
  // closed here.
  set_results_file(file);
  return line_result::ok;
}

// How deep \i may nest: a file that includes itself stops there, with a
// message, instead of running out of stack or of open files.
constexpr unsigned include_depth_max = 64;
unsigned include_depth = 0;

line_result meta_include(session& s, const std::vector<token>& args) {
  if (args.size() != 1) return refuse("usage: \\i FILE");
  if (include_depth >= include_depth_max)
    return refuse("\\i: " + args[0].text + " not run: files nest " + std::to_string(include_depth_max) +
                  " deep at most (does one include itself?)");
  std::ifstream in(args[0].text);
  if (!in) return refuse("\\i: cannot read " + args[0].text + ": " + std::strerror(errno));
  ++include_depth;
  int status = run_script(s, in, args[0].text);
  --include_depth;
  if (status == exit_interrupted) return line_result::interrupted;
  return status == 0 ? line_result::ok : line_result::failed;
}

line_result meta_expanded(session& s, const std::vector<token>& args, size_t at = 0) {
  switch_word w = read_switch(args, at, true);
  if (w == switch_word::bad) return refuse("usage: \\x [on|off|auto]");
  if (w == switch_word::automatic) {
    s.expanded = false;
    s.expanded_auto = true;
  } else {
    bool on = s.expanded || s.expanded_auto;
    s.expanded = w == switch_word::toggle ? !on : w == switch_word::on;
    s.expanded_auto = false;
  }
  print_note(s, s.expanded_auto ? "Expanded display is used automatically."
                : s.expanded    ? "Expanded display is on."
                                : "Expanded display is off.");
  return line_result::ok;
}

line_result meta_tuples_only(session& s, const std::vector<token>& args, size_t at = 0) {
  if (!set_switch(s.tuples_only, read_switch(args, at, false))) return refuse("usage: \\t [on|off]");
  print_note(s, s.tuples_only ? "Tuples only is on." : "Tuples only is off.");
  return line_result::ok;
}

bool read_format(std::string_view word, output_format& out) {
  struct name {
    const char* word;
    output_format format;
  };
  static const name names[] = {{"aligned", output_format::aligned},
                               {"unaligned", output_format::unaligned},
                               {"csv", output_format::csv},
                               {"plain", output_format::plain},
                               {"json", output_format::json}};
  for (const name& n : names)
    if (word == n.word) {
      out = n.format;
      return true;
    }
  return false;
}

const char* format_name(output_format f) {
  switch (f) {
    case output_format::aligned:
      return "aligned";
    case output_format::unaligned:
      return "unaligned";
    case output_format::csv:
      return "csv";
    case output_format::plain:
      return "plain";
    case output_format::json:
      return "json";
  }
  return "?";
}

line_result meta_pset(session& s, const std::vector<token>& args) {
  const char* usage =
      "usage: \\pset format aligned|unaligned|csv|json | \\pset null TEXT | \\pset columns N | "
      "\\pset tuples_only [on|off] | \\pset expanded [on|off|auto] | \\pset footer [on|off] | \\pset pager [on|off] | "
      "\\pset";
  if (args.empty()) {
    // Every setting, as psql lists its own: the name in 24 columns, the
    // value, a text in quotes.
    std::FILE* out = results_file();
    auto line = [out](const char* name, const std::string& value) {
      std::fprintf(out, "%-24s %s\n", name, value.c_str());
    };
    line("columns", std::to_string(s.cell_width));
    line("expanded", s.expanded_auto ? "auto" : s.expanded ? "on" : "off");
    line("footer", s.footer ? "on" : "off");
    line("format", format_name(s.format));
    line("null", "'" + null_shown(s) + "'");
    line("pager", s.pager ? "on" : "off");
    line("tuples_only", s.tuples_only ? "on" : "off");
    std::fflush(out);
    return line_result::ok;
  }
  if (args[0].text == "footer") {
    if (!set_switch(s.footer, read_switch(args, 1, false))) return refuse("usage: \\pset footer [on|off]");
    print_note(s, s.footer ? "Default footer is on." : "Default footer is off.");
    return line_result::ok;
  }
  if (args[0].text == "pager") {
    if (!set_switch(s.pager, read_switch(args, 1, false))) return refuse("usage: \\pset pager [on|off]");
    print_note(s, s.pager ? "Pager is used for long output." : "Pager usage is off.");
    return line_result::ok;
  }
  if (!args.empty() && args[0].text == "tuples_only") return meta_tuples_only(s, args, 1);
  if (!args.empty() && args[0].text == "expanded") return meta_expanded(s, args, 1);
  if (args.size() != 2) return refuse(usage);
  if (args[0].text == "format") {
    if (!read_format(args[1].text, s.format)) return refuse("\\pset format: aligned, unaligned, csv or json");
    print_note(s, std::string("Output format is ") + format_name(s.format) + ".");
    return line_result::ok;
  }
  if (args[0].text == "null") {
    s.null_text = args[1].text;
    print_note(s, "Null display is \"" + args[1].text + "\".");
    return line_result::ok;
  }
  if (args[0].text == "columns") {
    unsigned n = 0;
    auto [end, ec] = std::from_chars(args[1].text.data(), args[1].text.data() + args[1].text.size(), n);
    if (ec != std::errc() || end != args[1].text.data() + args[1].text.size() || (n > 0 && n < 4) || n > 65535)
      return refuse("\\pset columns: a number from 4 to 65535, or 0 for no cut");
    s.cell_width = n;
    print_note(s, n == 0 ? std::string("Values are not cut.") : "Values are cut at " + std::to_string(n) + " columns.");
    return line_result::ok;
  }
  return refuse(usage);
}

// \dt, \dv, \di and \df: everything, or what a pattern names.
line_result list_matching(session& s, object_list what, const std::vector<token>& args, const char* name) {
  if (args.empty()) return list_objects(s, what);
  if (args.size() > 1) return refuse("usage: " + std::string(name) + " [PATTERN]");
  name_pattern pattern;
  std::string error;
  if (!read_pattern(args[0].text, pattern, error)) return refuse(std::string(name) + ": " + error);
  return list_objects(s, what, &pattern);
}

line_result meta_format(session& s, const std::vector<token>& args) {
  if (args.size() != 1 || !read_format(args[0].text, s.format))
    return refuse("usage: \\format aligned|unaligned|csv|plain|json");
  return line_result::ok;
}

}  // namespace

bool set_from_option(session& s, std::string_view text, std::string& error) {
  size_t equals = text.find('=');
  // psql's -v ON_ERROR_STOP=1 and QUIET=on, as \set takes them.
  std::string name(text.substr(0, equals));
  if (name == "ON_ERROR_STOP" || name == "QUIET") {
    std::vector<token> value;
    if (equals != std::string_view::npos) value.push_back(token{std::string(text.substr(equals + 1))});
    if (set_named(s, name, value, error)) return true;
    error = name + "=on|off";
    return false;
  }
  unsigned k;
  if (equals == std::string_view::npos || !read_marker(std::string(text.substr(0, equals)), k)) {
    error = "write N=KIND:VALUE, N from 1 to " + std::to_string(max_inputs) + ", or ON_ERROR_STOP=on|off, QUIET=on|off";
    return false;
  }
  std::string_view rest = text.substr(equals + 1);
  size_t colon = rest.find(':');
  std::string_view kind_word = rest.substr(0, colon);
  std::optional<std::string_view> value;
  if (colon != std::string_view::npos) value = rest.substr(colon + 1);
  layout form;
  bool used_detail = false;
  if (!parse_layout(kind_word, std::nullopt, form, used_detail, error)) {
    // numeric and float need their layout: KIND:LAYOUT:VALUE.
    if (!value || (kind_word != "numeric" && kind_word != "float")) return false;
    size_t second = value->find(':');
    if (second == std::string_view::npos) {
      error = "write " + std::string(kind_word) + ":W.F:VALUE";
      return false;
    }
    std::string word = std::string(kind_word) + ":" + std::string(value->substr(0, second));
    if (!parse_layout(word, std::nullopt, form, used_detail, error)) return false;
    value = value->substr(second + 1);
  }
  variable v;
  if (!build_input(form, value, v, error)) return false;
  return set_variable(s, k, std::move(v));
}

namespace {

// \h: the library's commands, as doc/host.md lists them.
struct command_syntax {
  const char* verb;
  const char* syntax;
  const char* what;
};
const command_syntax command_syntaxes[] = {
    {"CONNECT", "CONNECT STRING=connection-string | CONNECT NAME=user, PASSWORD=pw, SERVER=dsn",
     "connect (the connection string ends with the line; with no keywords, 1 to 3 input variables)"},
    {"DISCONNECT", "DISCONNECT", "close the connection"},
    {"SELECT",
     "SELECT [OPTIONS (LOCK=READONLY|OPTBYTIME|OPTBYVAL|FETCH, SCROLL=FORWARD|DYNAMIC|KEYSET)] ... [USING cursor]",
     "without USING the shell shows the rows at once and closes the cursor; with it, opens the cursor for FETCH"},
    {"WITH", "WITH name AS (query), ... SELECT ... [USING cursor]", "a query with common table expressions, as SELECT"},
    {"FETCH", "FETCH [NEXT|PRIOR|FIRST|LAST|RELATIVE n|ABSOLUTE n|NAMES] [USING cursor]",
     "move the cursor and store the row into the output variables (\\into); NAMES: the column names"},
    {"CLOSE", "CLOSE cursor", "close a cursor and free its slot"},
    {"COMMIT", "COMMIT", "sent to the data source as written"},
    {"ROLLBACK", "ROLLBACK", "sent to the data source as written"},
    {"UPDATE", "UPDATE ... [WHERE CURRENT OF cursor]", "positioned on the cursor's row, or sent as written"},
    {"DELETE", "DELETE ... [WHERE CURRENT OF cursor]", "positioned on the cursor's row, or sent as written"},
};

line_result command_help(std::string_view rest) {
  size_t from = rest.find_first_not_of(" \t");
  std::string verb;
  for (size_t i = from; i != std::string_view::npos && i < rest.size() && rest[i] != ' ' && rest[i] != '\t'; ++i)
    verb += static_cast<char>(rest[i] >= 'a' && rest[i] <= 'z' ? rest[i] - 'a' + 'A' : rest[i]);
  for (const command_syntax& c : command_syntaxes) {
    if (!verb.empty() && verb != c.verb) continue;
    std::printf("%s\n    %s\n", c.syntax, c.what);
  }
  if (!verb.empty() && std::none_of(std::begin(command_syntaxes), std::end(command_syntaxes),
                                    [&](const command_syntax& c) { return verb == c.verb; }))
    std::printf("%s is no verb of the library: the statement goes to the data source as written (see its manual)\n",
                verb.c_str());
  std::fflush(stdout);
  return line_result::ok;
}

// Every meta-command: its names, how it is written, its line (or lines) of
// \help, and what runs it.  \help, the dispatch and completion all read this
// table, and zoltsql(1) is checked against \help.
struct meta_command {
  const char* names;  // blank-separated; the first is the one \help and completion show
  const char* usage;  // "" for a line of \help that goes on the one before
  const char* help;
  // Takes the rest of its line as it stands, without splitting it into
  // words (\echo).
  bool raw;
  line_result (*run)(session& s, std::string_view rest, const std::vector<token>& args);
};

// The words of \echo as psql reads them, one blank between two: 'a  b' is
// one word with its blanks kept ('' a quote inside, \n \t \\ \' the
// escapes), "a b" one word with its double quotes, and quoted and plain
// parts side by side make one word.  A first plain word -n leaves out the
// line break at the end.
bool echo_words(std::string_view rest, std::string& text, bool& newline, std::string& error) {
  newline = true;
  size_t i = 0, words = 0;
  bool first = true;
  while (true) {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    if (i >= rest.size()) return true;
    std::string word;
    bool plain = true;
    while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') {
      char quote = rest[i];
      if (quote != '\'' && quote != '"') {
        word += rest[i++];
        continue;
      }
      plain = false;
      if (quote == '"') word += '"';
      ++i;
      while (true) {
        if (i >= rest.size()) {
          error = "a quoted value has no closing quote";
          return false;
        }
        char c = rest[i++];
        if (c == quote) {
          if (i < rest.size() && rest[i] == quote && quote == '\'') {
            word += quote;
            ++i;
            continue;
          }
          if (quote == '"') word += '"';
          break;
        }
        if (c == '\\' && quote == '\'' && i < rest.size()) {
          char e = rest[i++];
          word += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
          continue;
        }
        word += c;
      }
    }
    if (first && plain && word == "-n") {
      newline = false;
    } else {
      if (words++ > 0) text += ' ';
      text += word;
    }
    first = false;
  }
}

line_result echo_to(std::FILE* out, std::string_view rest) {
  std::string text, error;
  bool newline;
  if (!echo_words(rest, text, newline, error)) return refuse("\\echo: " + error);
  std::fprintf(out, "%s%s", text.c_str(), newline ? "\n" : "");
  std::fflush(out);
  return line_result::ok;
}

using args_t = const std::vector<token>&;
const meta_command meta_commands[] = {
    {"set", "\\set N KIND [LAYOUT] [VALUE]",
     "input variable for marker :N, e.g.\n"
     "    \\set 1 int 42            \\set 2 char 'SMITH'      \\set 2 char:20 SMITH\n"
     "    \\set 3 float 3.2 1.115   \\set 4 numeric 6.2 12.5  \\set 5 large:1000 'text'\n"
     "    \\set 6 literal abc       \\set 7 char  (no value)  \\set 7 char ''  (empty)\n"
     "    'O''Brien' is the value O'Brien: one level of quoting, as in SQL.\n"
     "    :N is the variable's text as it stands, inside quoted literals too;\n"
     "    :'N' is that text as a literal of the data source (quotes and backslashes\n"
     "    escaped as it reads them, NULL for no value), :\"N\" as a quoted name.\n"
     "    Security: give text from someone else as :'N', never inside '...'.\n"
     "    A marker of no variable stays as written.  Not sent: a marker of a gap\n"
     "    below a set one, and :N glued into a literal ('note:1', '::1').",
     false, [](session& s, std::string_view, args_t a) { return a.empty() ? meta_vars(s) : meta_set(s, a); }},
    {"", "\\set", "list input variables (as \\vars)", false, nullptr},
    {"", "\\set ON_ERROR_STOP on|off", "stop a script at the first failure (on, the default) or go on", false, nullptr},
    {"", "\\set QUIET on|off", "no status lines (as -q)", false, nullptr},
    {"", "\\set COPY_COMMIT_ROWS N", "a \\copy load commits every N rows (0, \\unset: once, at the end)", false,
     nullptr},
    {"unset", "\\unset N | all", "remove input variables", false,
     [](session& s, std::string_view, args_t a) { return meta_unset(s, a); }},
    {"vars", "\\vars", "list input variables: bytes and the text the library reads", false,
     [](session& s, std::string_view, args_t) { return meta_vars(s); }},
    {"into", "\\into [LABEL=]LAYOUT...",
     "output variables for FETCH, a label naming each column, e.g.\n"
     "    \\into name=char:20 salary=numeric:10.2 int float:8.2 large:1000 literal",
     false, [](session& s, std::string_view, args_t a) { return meta_into(s, a); }},
    {"", "\\into default", "one large variable per column, sized from the column", false, nullptr},
    {"", "\\into", "show the output variables", false, nullptr},
    {"fetchall", "\\fetchall [cursor]", "fetch the remaining rows as they arrive (Ctrl-C stops)", false,
     [](session& s, std::string_view, args_t a) { return meta_fetchall(s, a); }},
    {"format", "\\format aligned|unaligned|csv|plain|json", "output format", false,
     [](session& s, std::string_view, args_t a) { return meta_format(s, a); }},
    {"x", "\\x [on|off|auto]",
     "expanded tables: one \"name | value\" line per column\n"
     "    (auto: for a table wider than the terminal, or than $COLUMNS)",
     false, [](session& s, std::string_view, args_t a) { return meta_expanded(s, a); }},
    {"t", "\\t [on|off]", "rows only: no header, no row count", false,
     [](session& s, std::string_view, args_t a) { return meta_tuples_only(s, a); }},
    {"a", "\\a", "aligned and unaligned in turn", false,
     [](session& s, std::string_view, args_t a) {
       if (!a.empty()) return refuse("usage: \\a");
       s.format = s.format == output_format::unaligned ? output_format::aligned : output_format::unaligned;
       print_note(s, std::string("Output format is ") + format_name(s.format) + ".");
       return line_result::ok;
     }},
    {"pset", "\\pset format FORMAT", "aligned, unaligned, csv or json", false,
     [](session& s, std::string_view, args_t a) { return meta_pset(s, a); }},
    {"", "\\pset null TEXT", "how a column without a value shows (default (null))", false, nullptr},
    {"", "\\pset columns N", "cut aligned values at N columns (default 0: no cut)", false, nullptr},
    {"", "\\pset tuples_only|expanded", "as \\t and \\x", false, nullptr},
    {"", "\\pset footer [on|off]", "the row count under a table", false, nullptr},
    {"", "\\pset pager [on|off]", "long aligned tables through $PAGER, on a terminal", false, nullptr},
    {"", "\\pset", "list these settings", false, nullptr},
    {"g", "\\g [FILE]", "send the statement typed so far (or the last one again); its rows to FILE", false,
     [](session& s, std::string_view, args_t a) {
       if (a.size() > 1) return refuse("usage: \\g [FILE]");
       if (s.last_command.empty()) return refuse("\\g: no command typed yet");
       std::string again = s.last_command;
       return run_command_to(s, again, a.empty() ? std::string() : a[0].text);
     }},
    {"i include", "\\i FILE", "run the commands of FILE", false,
     [](session& s, std::string_view, args_t a) { return meta_include(s, a); }},
    {"o out", "\\o [FILE]", "results to FILE; \\o alone: back to the terminal", false,
     [](session&, std::string_view, args_t a) { return meta_output(a); }},
    {"dt", "\\dt [PATTERN]", "list the tables (PATTERN: * any text, ? one character)", false,
     [](session& s, std::string_view, args_t a) { return list_matching(s, object_list::tables, a, "\\dt"); }},
    {"dv", "\\dv [PATTERN]", "list the views", false,
     [](session& s, std::string_view, args_t a) { return list_matching(s, object_list::views, a, "\\dv"); }},
    {"di", "\\di [PATTERN]", "list the indexes", false,
     [](session& s, std::string_view, args_t a) { return list_matching(s, object_list::indexes, a, "\\di"); }},
    {"df", "\\df [PATTERN]", "list the functions and procedures", false,
     [](session& s, std::string_view, args_t a) { return list_matching(s, object_list::functions, a, "\\df"); }},
    {"d", "\\d NAME",
     "a table's columns (type, nullable, default), indexes and constraints;\n"
     "    NAME as the data source writes it: s2.other, \"MixedCase\"",
     false,
     [](session& s, std::string_view, args_t a) {
       if (a.empty()) return list_objects(s, object_list::tables);
       if (a.size() != 1) return refuse("usage: \\d NAME");
       return describe_table(s, a[0].text, false);
     }},
    {"d+", "\\d+ NAME", "the same with each column's comment and the table's definition", false,
     [](session& s, std::string_view, args_t a) {
       if (a.size() != 1) return refuse("usage: \\d+ NAME");
       return describe_table(s, a[0].text, true);
     }},
    {"conninfo", "\\conninfo", "the connection: what CONNECT sent (secrets masked), the data source", false,
     [](session& s, std::string_view, args_t a) {
       if (!a.empty()) return refuse("usage: \\conninfo");
       if (!s.connected) {
         std::printf("You are not connected.\n");
       } else {
         std::printf("You are connected to %s by: %s\n", source_name(source_kind(s)), s.connection_text.c_str());
       }
       std::fflush(stdout);
       return line_result::ok;
     }},
    {"errverbose", "\\errverbose", "the last failure again, with the command that met it", false,
     [](session& s, std::string_view, args_t a) {
       if (!a.empty()) return refuse("usage: \\errverbose");
       if (s.last_error.empty()) {
         std::printf("There is no previous error.\n");
       } else {
         std::printf("zoltsqlm: %s\ncommand: %s\n", s.last_error.c_str(), s.last_error_command.c_str());
       }
       std::fflush(stdout);
       return line_result::ok;
     }},
    {"copy", "\\copy ... FROM|TO 'FILE'",
     "load a file into a table (one transaction), or write rows to one:\n"
     "  \\copy TABLE [(COLS)] FROM 'FILE' [CSV] [HEADER] [DELIMITER 'c'] [NULL 'x']\n"
     "  \\copy {TABLE [(COLS)] | (QUERY)} TO 'FILE' [the same options]\n"
     "  FROM stdin: the lines that follow, up to \\.; pstdin: standard input;\n"
     "  TO stdout: where results go (\\o); pstdout: standard output",
     true, [](session& s, std::string_view rest, args_t) { return run_copy(s, rest); }},
    {"timing", "\\timing [on|off]", "show each command's elapsed time", false,
     [](session& s, std::string_view, args_t a) { return meta_timing(s, a); }},
    {"echo", "\\echo [-n] TEXT", "print TEXT ('a  b' one word; -n: no line break)", true,
     [](session&, std::string_view rest, args_t) { return echo_to(stdout, rest); }},
    // \qecho writes where results go (\o), \echo to standard output.
    {"qecho", "\\qecho [-n] TEXT", "print TEXT where results go (\\o)", true,
     [](session&, std::string_view rest, args_t) { return echo_to(results_file(), rest); }},
    {"zoltsqlm message", "\\zoltsqlm", "call zoltsqlm again (it hands out each failure once)", false,
     [](session&, std::string_view, args_t) {
       const char* message = zoltsqlm(0);
       std::printf("zoltsqlm: %s\n", message[0] != '\0' ? message : "(empty)");
       return line_result::ok;
     }},
    {"zoltsqlc", "\\zoltsqlc", "call zoltsqlc: close the connection", false,
     [](session& s, std::string_view, args_t) {
       call_zoltsqlc();
       s.connected = false;
       s.source_kind.clear();
       s.table_names_read = false;
       return line_result::ok;
     }},
    {"h", "\\h [VERB]", "the commands of the library, or one of them (\\h FETCH)", true,
     [](session&, std::string_view rest, args_t) { return command_help(rest); }},
    {"help ?", "\\help, \\?, help", "this text", false,
     [](session&, std::string_view, args_t) {
       print_help();
       return line_result::ok;
     }},
    {"q quit", "\\q, quit, exit", "quit", false, [](session&, std::string_view, args_t) { return line_result::quit; }},
};

bool has_name(const meta_command& m, std::string_view name) {
  std::string_view names = m.names;
  while (!names.empty()) {
    size_t blank = names.find(' ');
    if (names.substr(0, blank) == name) return true;
    if (blank == std::string_view::npos) break;
    names.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace

void print_help() {
  std::printf(
      "Commands go to the library as written; the shell shows the result code and,\n"
      "when it is not 0, what zoltsqlm returns.  A statement ends at ';' outside the\n"
      "quotes, comments and compound bodies of the connected data source, and may\n"
      "take several lines (on MariaDB, DELIMITER x makes x end statements instead);\n"
      "CONNECT and meta-commands end at the end of their line.\n"
      "Lines starting with -- or # are skipped.\n"
      "\n");
  for (const meta_command& m : meta_commands) {
    std::string_view help = m.help;
    size_t first = help.find('\n');
    std::printf("  %-30s  %.*s\n", m.usage, static_cast<int>(help.substr(0, first).size()), help.data());
    // Lines after the first: examples and notes under the usage.
    while (first != std::string_view::npos) {
      help.remove_prefix(first + 1);
      first = help.find('\n');
      std::printf("  %.*s\n", static_cast<int>(help.substr(0, first).size()), help.data());
    }
  }
}

std::vector<std::string> meta_command_names() {
  std::vector<std::string> names;
  for (const meta_command& m : meta_commands) {
    std::string_view first = std::string_view(m.names).substr(0, std::string_view(m.names).find(' '));
    if (!first.empty() && first != "?") names.push_back("\\" + std::string(first));
  }
  return names;
}

// sqlite3's dot-commands at the start of a line: each one the shell has is
// run as its meta-command, named in a note; the others are refused with the
// way in.
line_result run_dot(session& s, std::string_view line) {
  size_t end = line.find_first_of(" \t");
  std::string name(line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  std::string rest = end == std::string_view::npos ? std::string() : std::string(line.substr(end + 1));
  size_t last = rest.find_last_not_of(" \t");
  rest = last == std::string::npos ? std::string() : rest.substr(rest.find_first_not_of(" \t"), std::string::npos);
  if (last != std::string::npos) rest = rest.substr(0, rest.find_last_not_of(" \t") + 1);
  std::string meta;
  if (name == "tables" && rest.empty()) {
    meta = "\\dt";
  } else if (name == "schema") {
    meta = rest.empty() ? "\\dt" : "\\d+ " + rest;
  } else if (name == "mode") {
    if (rest == "csv" || rest == "json")
      meta = "\\pset format " + rest;
    else if (rest == "list")
      meta = "\\pset format unaligned";
    else if (rest == "tabs")
      meta = "\\format plain";
    else if (rest == "line")
      meta = "\\x on";
    else if (rest == "column" || rest == "table" || rest == "box")
      meta = "\\pset format aligned";
    // Every mode but line shows a row per line.
    if (!meta.empty() && rest != "line") {
      s.expanded = false;
      s.expanded_auto = false;
    }
  } else if (name == "headers" && (rest == "on" || rest == "off")) {
    meta = std::string("\\t ") + (rest == "on" ? "off" : "on");
  } else if ((name == "quit" || name == "exit") && rest.empty()) {
    meta = "\\q";
  } else if (name == "read" && !rest.empty()) {
    meta = "\\i " + rest;
  } else if (name == "output" || name == "once") {
    if (name == "output") meta = rest.empty() ? "\\o" : "\\o " + rest;
  } else if (name == "help" && rest.empty()) {
    meta = "\\help";
  } else if (name == "timer" && (rest == "on" || rest == "off")) {
    meta = "\\timing " + rest;
  }
  if (meta.empty())
    return refuse("." + name + (rest.empty() ? "" : " " + rest) +
                  " is sqlite3's and has no counterpart here; the shell's commands start with a backslash "
                  "(\\help lists them; .tables is \\dt, .schema NAME \\d+ NAME, .mode csv \\pset format csv, "
                  ".headers off \\t)");
  print_note(s, "(." + name + " is " + meta + " here)");
  return run_meta(s, meta);
}

line_result run_meta(session& s, std::string_view line) {
  if (line.starts_with(".")) return run_dot(s, line);
  size_t end = line.find_first_of(" \t");
  std::string name(line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  std::string_view rest = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
  for (const meta_command& m : meta_commands) {
    if (m.run == nullptr || !has_name(m, name)) continue;
    std::vector<token> args;
    std::string error;
    if (!m.raw && !split(rest, args, error)) return refuse("\\" + name + ": " + error);
    return m.run(s, rest, args);
  }
  // psql's way to connect again: the shell's is the library's own command.
  if (name == "c" || name == "connect")
    return refuse("\\" + name +
                  " is psql's; here the library's CONNECT connects: CONNECT STRING=connection-string, or "
                  "CONNECT NAME=user, PASSWORD=pw, SERVER=dsn (\\h CONNECT)");
  return refuse("unknown meta-command \\" + name + " (\\help lists them)");
}

}  // namespace shell

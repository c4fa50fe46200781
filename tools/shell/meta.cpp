// Meta-commands: lines that start with a backslash and are handled by the
// shell itself.  Each one either does its job or prints one line saying why
// not; nothing here reaches the library except through its entry points.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "describe.h"
#include "input.h"
#include "meta.h"
#include "session.h"
#include "zoltsql.h"
#include "columns.h"
#include "render.h"
#include "table.h"

namespace shell {
namespace {

// The highest marker number \set accepts, and the most output variables.
constexpr unsigned max_inputs = 99;
constexpr unsigned max_outputs = 256;
// Hex bytes shown per variable in \vars.
constexpr size_t bytes_shown = 12;

struct token {
  std::string text;
  bool quoted = false;
};

// Words separated by blanks and tabs; 'a value' is one word, with '' for a
// quote inside it.
bool split(std::string_view line, std::vector<token>& out, std::string& error) {
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return true;
    token t;
    if (line[i] == '\'') {
      t.quoted = true;
      ++i;
      while (true) {
        if (i >= line.size()) {
          error = "a quoted value has no closing quote";
          return false;
        }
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

bool read_marker(const std::string& text, unsigned& k) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
  return ec == std::errc() && end == text.data() + text.size() && k >= 1 && k <= max_inputs;
}

std::string hex_bytes(const hv::bytes& b) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < b.size() && i < bytes_shown; ++i) {
    std::snprintf(two, sizeof two, "%s%02X", i > 0 ? " " : "", b[i]);
    out += two;
  }
  if (b.size() > bytes_shown) out += " ... (" + std::to_string(b.size()) + " bytes)";
  return out;
}

line_result refuse(std::string_view text) {
  print_error(text);
  return line_result::failed;
}

bool set_variable(session& s, unsigned k, variable v) {
  if (s.inputs.size() < k) s.inputs.resize(k);
  s.inputs[k - 1] = std::move(v);
  return true;
}

line_result meta_set(session& s, const std::vector<token>& args) {
  const char* usage = "usage: \\set N KIND [LAYOUT] [VALUE], e.g. \\set 1 int 42, \\set 2 char 'SMITH'";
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
    std::printf("no input variables: a command with a marker is not sent\n");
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
      text = "a command with :" + std::to_string(i + 1) + " is not sent";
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
  std::vector<variable> outputs;
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    // LABEL=LAYOUT names the column; kinds and layouts hold no "=".
    std::string_view word = args[i].text, label;
    size_t equals = args[i].quoted ? std::string_view::npos : word.find('=');
    if (equals != std::string_view::npos) {
      label = word.substr(0, equals);
      word.remove_prefix(equals + 1);
      if (label.empty()) return refuse("\\into: '" + args[i].text + "' has no label before the '='");
      if (word.empty()) return refuse("\\into: '" + args[i].text + "' has no layout after the '='");
    }
    std::optional<std::string_view> detail;
    if (i + 1 < args.size()) detail = args[i + 1].text;
    layout form;
    bool used_detail = false;
    if (!parse_layout(word, detail, form, used_detail, error)) return refuse("\\into: " + error);
    if (used_detail) ++i;
    outputs.push_back(build_output(form));
    outputs.back().label = std::string(label);
    if (outputs.size() > max_outputs) return refuse("\\into: at most " + std::to_string(max_outputs) + " variables");
  }
  s.outputs = std::move(outputs);
  s.default_outputs = false;
  s.column_warning_given.clear();
  return line_result::ok;
}

bool sequence_error(const std::string& message) { return message.starts_with("S1010") || message.starts_with("HY010"); }

// FETCH NEXT until the rows run out, each row shown as it arrives.  A cursor
// already moved by a scrolling FETCH refuses SQLFetch with a function
// sequence error in the driver manager; the rest is then fetched with FETCH
// RELATIVE 1.  Ctrl-C stops between two rows: the cursor stays open on the
// next row, and \fetchall or FETCH goes on from there.
line_result meta_fetchall(session& s, const std::vector<token>& args) {
  if (args.size() > 1) return refuse("usage: \\fetchall [cursor]");
  std::string clause = args.empty() ? "" : " USING " + args[0].text;
  std::string step = "FETCH NEXT" + clause;
  hv::bytes command = hv::large_char(step);
  std::vector<unsigned char*> inputs{nullptr}, outputs;
  for (auto& v : s.outputs) outputs.push_back(v.bytes.data());
  outputs.push_back(nullptr);

  std::string cursor = args.empty() ? "table_cursor" : args[0].text;
  if (!s.opened_cursors.contains(cursor)) print_warning("cursor \"" + cursor + "\" was never opened");
  learn_columns(s, cursor);
  warn_column_count_once(s, cursor);
  row_stream table(s);
  int result = ZOLTSQL_NO_DATA;
  std::string info;
  bool interrupted = false;
  while (true) {
    if (interrupt_requested()) {
      interrupted = true;
      break;
    }
    for (auto& v : s.outputs) mark_unstored(v);
    result = call_zoltsqlx(command.data(), inputs.data(), outputs.data());
    if (result == ZOLTSQL_SUCCESS || result == ZOLTSQL_SUCCESS_WITH_INFO) {
      table.add(fetched_cells(s));
      if (result == ZOLTSQL_SUCCESS_WITH_INFO && info.empty()) info = zoltsqlm(0);
      if (table.broken()) break;
      continue;
    }
    if (result == ZOLTSQL_ERROR && table.rows() == 0 && step.starts_with("FETCH NEXT")) {
      std::string message = zoltsqlm(0);
      if (sequence_error(message)) {
        print_note(s,
                   "(the cursor was moved by a scrolling FETCH, which refuses FETCH NEXT: "
                   "going on with FETCH RELATIVE 1)");
        step = "FETCH RELATIVE 1" + clause;
        command = hv::large_char(step);
        continue;
      }
      print_result(s, result, message.c_str());
      return line_result::failed;
    }
    break;
  }
  bool broken = table.broken();
  table.finish();
  if (!info.empty()) print_error("a row came with information: " + info);
  // The pager was quit: the user has seen enough, and the cursor stays
  // where the fetch stopped.
  if (broken) return line_result::ok;
  if (interrupted) {
    print_error("interrupted after " + std::to_string(table.rows()) + " row" + (table.rows() == 1 ? "" : "s") +
                "; the cursor stays open at the next row");
    return line_result::interrupted;
  }
  if (s.format == output_format::aligned || result != ZOLTSQL_NO_DATA) print_result(s, result);
  return result < 0 ? line_result::failed : line_result::ok;
}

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
  print_note(s, s.timing ? "Timing is on." : "Timing is off.");
  return line_result::ok;
}

// \o FILE: results go to FILE (created, or emptied) until \o alone puts
// standard output back.
line_result meta_output(const std::vector<token>& args) {
  if (args.size() > 1) return refuse("usage: \\o [FILE]");
  if (args.empty()) {
    set_results_file(nullptr);
    return line_result::ok;
  }
  std::FILE* file = std::fopen(args[0].text.c_str(), "we");
  if (file == nullptr) return refuse("\\o: cannot write " + args[0].text + ": " + std::strerror(errno));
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

line_result meta_expanded(session& s, const std::vector<token>& args) {
  if (args.empty()) {
    s.expanded = !s.expanded;
  } else if (args.size() == 1 && args[0].text == "on") {
    s.expanded = true;
  } else if (args.size() == 1 && args[0].text == "off") {
    s.expanded = false;
  } else {
    return refuse("usage: \\x [on|off]");
  }
  print_note(s, s.expanded ? "Expanded display is on." : "Expanded display is off.");
  return line_result::ok;
}

line_result meta_pset(session& s, const std::vector<token>& args) {
  const char* usage = "usage: \\pset null TEXT | \\pset columns N";
  if (args.size() != 2) return refuse(usage);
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

line_result meta_format(session& s, const std::vector<token>& args) {
  if (args.size() == 1 && args[0].text == "aligned") {
    s.format = output_format::aligned;
  } else if (args.size() == 1 && args[0].text == "csv") {
    s.format = output_format::csv;
  } else if (args.size() == 1 && args[0].text == "plain") {
    s.format = output_format::plain;
  } else if (args.size() == 1 && args[0].text == "json") {
    s.format = output_format::json;
  } else {
    return refuse("usage: \\format aligned|csv|plain|json");
  }
  return line_result::ok;
}

}  // namespace

bool set_from_option(session& s, std::string_view text, std::string& error) {
  size_t equals = text.find('=');
  unsigned k;
  if (equals == std::string_view::npos || !read_marker(std::string(text.substr(0, equals)), k)) {
    error = "write N=KIND:VALUE, N from 1 to " + std::to_string(max_inputs);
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

line_result echo_to(std::FILE* out, std::string_view rest) {
  std::fprintf(out, "%.*s\n", static_cast<int>(rest.size()), rest.data());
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
     "    Security: a marker is replaced by the variable's text as it stands, with\n"
     "    no quotes added and nothing escaped, inside quoted literals too.  Text\n"
     "    from someone else can end a literal and add SQL of its own: double each\n"
     "    quote in it (O''Brien inside '...') or keep it out of commands.\n"
     "    A command with a marker that no \\set gave is not sent.",
     false, [](session& s, std::string_view, args_t a) { return a.empty() ? meta_vars(s) : meta_set(s, a); }},
    {"", "\\set", "list input variables (as \\vars)", false, nullptr},
    {"unset", "\\unset N | all", "remove input variables", false,
     [](session& s, std::string_view, args_t a) { return meta_unset(s, a); }},
    {"vars", "\\vars", "list input variables: bytes and the text the library reads", false,
     [](session& s, std::string_view, args_t) { return meta_vars(s); }},
    {"into", "\\into [LABEL=]LAYOUT...",
     "output variables for FETCH, a label naming each column, e.g.\n"
     "    \\into name=char:20 salary=numeric:10.2 int float:8.2 large:1000 literal",
     false, [](session& s, std::string_view, args_t a) { return meta_into(s, a); }},
    {"", "\\into default", "64 large:65535 variables, one per column", false, nullptr},
    {"", "\\into", "show the output variables", false, nullptr},
    {"fetchall", "\\fetchall [cursor]", "fetch the remaining rows as they arrive (Ctrl-C stops)", false,
     [](session& s, std::string_view, args_t a) { return meta_fetchall(s, a); }},
    {"format", "\\format aligned|csv|plain|json", "output format", false,
     [](session& s, std::string_view, args_t a) { return meta_format(s, a); }},
    {"x", "\\x [on|off]", "expanded tables: one \"name | value\" line per column", false,
     [](session& s, std::string_view, args_t a) { return meta_expanded(s, a); }},
    {"pset", "\\pset null TEXT", "how a column without a value shows (default (null))", false,
     [](session& s, std::string_view, args_t a) { return meta_pset(s, a); }},
    {"", "\\pset columns N", "cut aligned values at N columns (default 40; 0: no cut)", false, nullptr},
    {"g", "\\g", "send the statement typed so far (or the last one again)", false,
     [](session& s, std::string_view, args_t a) {
       if (!a.empty()) return refuse("usage: \\g");
       if (s.last_command.empty()) return refuse("\\g: no command typed yet");
       std::string again = s.last_command;
       return run_command(s, again) < 0 ? line_result::failed : line_result::ok;
     }},
    {"i include", "\\i FILE", "run the commands of FILE", false,
     [](session& s, std::string_view, args_t a) { return meta_include(s, a); }},
    {"o out", "\\o [FILE]", "results to FILE; \\o alone: back to the terminal", false,
     [](session&, std::string_view, args_t a) { return meta_output(a); }},
    {"dt", "\\dt", "list the tables", false,
     [](session& s, std::string_view, args_t a) { return a.empty() ? list_tables(s) : refuse("usage: \\dt"); }},
    {"d", "\\d NAME", "a table's columns, types and nullability", false,
     [](session& s, std::string_view, args_t a) {
       if (a.empty()) return list_tables(s);
       if (a.size() != 1) return refuse("usage: \\d NAME");
       return describe_table(s, a[0].text);
     }},
    {"timing", "\\timing [on|off]", "show each command's elapsed time", false,
     [](session& s, std::string_view, args_t a) { return meta_timing(s, a); }},
    {"echo", "\\echo TEXT", "print TEXT", true,
     [](session&, std::string_view rest, args_t) { return echo_to(stdout, rest); }},
    // \qecho writes where results go (\o), \echo to standard output.
    {"qecho", "\\qecho TEXT", "print TEXT where results go (\\o)", true,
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
    {"help ? h", "\\help, \\?, help", "this text", false,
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

line_result run_meta(session& s, std::string_view line) {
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
  return refuse("unknown meta-command \\" + name + " (\\help lists them)");
}

}  // namespace shell

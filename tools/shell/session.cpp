// Running lines: comments, meta-commands, and commands handed to zoltsqlx
// exactly as a host runtime hands them over.
#include "session.h"

#include <chrono>
#include <cstdio>

#include "zoltsql.h"

namespace shell {
namespace {

// The library looks for the verb in this many leading characters and cuts
// words at blanks and tabs only.
constexpr size_t verb_window = 50;

// Stands in for an input variable that the user left out below a higher
// one, since the list ends at its first null pointer: no value, empty text.
hv::bytes gap_variable = hv::small_char_null(0);

bool is_fetch(std::string_view text) {
  std::string_view head = text.substr(0, verb_window);
  size_t start = head.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  size_t end = head.find_first_of(" \t", start);
  std::string_view verb = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (verb.size() != 5) return false;
  const char* fetch = "FETCH";
  for (size_t i = 0; i < 5; ++i) {
    char c = verb[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != fetch[i]) return false;
  }
  return true;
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

int run_command(session& s, std::string_view text) {
  if (text.size() > large_char_max) {
    print_error("the command is " + std::to_string(text.size()) + " characters; a command variable holds " +
                std::to_string(large_char_max));
    return shell_refused;
  }
  hv::bytes command = hv::large_char(text);

  std::vector<unsigned char*> inputs;
  for (auto& v : s.inputs) inputs.push_back(v ? v->bytes.data() : gap_variable.data());
  inputs.push_back(nullptr);
  std::vector<unsigned char*> outputs;
  for (auto& v : s.outputs) outputs.push_back(v.bytes.data());
  outputs.push_back(nullptr);

  bool fetch = is_fetch(text);
  if (fetch)
    for (auto& v : s.outputs) mark_unstored(v);

  int result = zoltsqlx(command.data(), inputs.data(), outputs.data());
  if (fetch && (result == ZOLTSQL_SUCCESS || result == ZOLTSQL_SUCCESS_WITH_INFO)) print_fetched_row(s);
  print_result(s, result);
  return result;
}

line_result run_line(session& s, const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return line_result::ok;
  std::string_view text = std::string_view(line).substr(start);
  bool comment = text.starts_with("--") || text.starts_with("#");
  if (s.echo) {
    std::printf("%s%s\n", comment ? "" : "zoltsql> ", line.c_str());
    std::fflush(stdout);
  }
  if (comment) return line_result::ok;
  if (is_word(text, "quit") || is_word(text, "exit")) return line_result::quit;
  if (is_word(text, "help")) {
    print_help();
    return line_result::ok;
  }
  bool meta = text[0] == '\\';
  bool timed = s.timing && !(meta && !text.starts_with("\\fetchall"));
  auto began = std::chrono::steady_clock::now();
  line_result r;
  if (meta) {
    r = run_meta(s, text);
  } else {
    r = run_command(s, line) < 0 ? line_result::failed : line_result::ok;
  }
  if (timed) print_elapsed(s, began);
  return r;
}

}  // namespace shell

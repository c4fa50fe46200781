// Tab completion on the terminal: meta-commands after a backslash, SQL
// keywords, and the tables of the connection (read with \dt's query once
// per connection, when completion first needs them).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <editline/readline.h>

#include "describe.h"
#include "input.h"
#include "meta.h"
#include "complete.h"
#include "session.h"

namespace shell {
namespace {

// Readline's callbacks take no context argument, so this state links them: start_completion stores
// the session's address, complete refills matches and rewinds next_match, and next_candidate hands
// the matches out one per call. The session must outlive completion.
session* completing = nullptr;
std::vector<std::string> matches;
size_t next_match = 0;

const char* const keywords[] = {
    "ABSOLUTE",   "ALTER",   "AND",     "AS",      "ASC",    "BEGIN",   "BETWEEN",  "BY",         "CALL",
    "CLOSE",      "COMMIT",  "CONNECT", "CREATE",  "DELETE", "DESC",    "DESCRIBE", "DISCONNECT", "DISTINCT",
    "DROP",       "EXPLAIN", "FETCH",   "FIRST",   "FROM",   "GROUP",   "HAVING",   "IN",         "INDEX",
    "INDICATORS", "INSERT",  "INTEGER", "INTO",    "IS",     "JOIN",    "KEYSET",   "LAST",       "LEFT",
    "LIKE",       "LIMIT",   "MERGE",   "NAMES",   "NEXT",   "NOT",     "NULL",     "NUMERIC",    "OF",
    "ON",         "OPTIONS", "OR",      "ORDER",   "PRAGMA", "PRIMARY", "PRIOR",    "RELATIVE",   "RETURNING",
    "ROLLBACK",   "SCROLL",  "SELECT",  "SET",     "SHOW",   "TABLE",   "TRIGGER",  "TYPES",      "UNION",
    "UPDATE",     "USING",   "VALUES",  "VARCHAR", "VIEW",   "WHERE",   "WITH",
};

// Folds ASCII letters on both sides; an empty prefix matches every text.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// Ignores its arguments, since matches is already filtered. Readline frees each string it
// receives, hence the strdup; null ends the list.
char* next_candidate(const char*, int) {
  if (next_match >= matches.size()) return nullptr;
  return strdup(matches[next_match++].c_str());
}

char** complete(const char* text, int, int) {
  rl_attempted_completion_over = 1;  // no file names in place of SQL
  std::string_view prefix = text;
  matches.clear();
  next_match = 0;
  if (prefix.starts_with("\\")) {
    for (const std::string& m : meta_command_names())
      if (std::string_view(m).starts_with(prefix)) matches.push_back(m);
  } else {
    // Keywords in the letter case the word was begun in.
    bool lower = !prefix.empty() && prefix[0] >= 'a' && prefix[0] <= 'z';
    for (const char* k : keywords) {
      if (!starts_with_ignoring_case(k, prefix)) continue;
      std::string word = k;
      if (lower)
        for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      matches.push_back(word);
    }
    if (completing != nullptr && completing->connected)
      for (const std::string& t : table_names(*completing))
        if (t.starts_with(prefix)) matches.push_back(t);
  }
  if (matches.empty()) return nullptr;
  return rl_completion_matches(text, next_candidate);
}

}  // namespace

void start_completion(session& s) {
  completing = &s;
  // A backslash begins a meta-command's name, not a new word.
  static char breaks[] = " \t\n\"'`@$><=;|&{(,";
  // Readline keeps the pointer rather than a copy, so the array is static. A "." is not a break,
  // so a dotted name is completed as one word.
  rl_basic_word_break_characters = breaks;
  rl_completer_word_break_characters = breaks;
  rl_attempted_completion_function = complete;
}

}  // namespace shell

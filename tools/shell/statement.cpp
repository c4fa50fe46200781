// The statement reader.  It scans each line once, keeping what it needs
// across lines: the kind of quote or comment that is open, the depth of
// parentheses, where a CREATE statement's compound body stands, and the
// delimiter.  Each data source reads its own quotes and comments:
//
//   quote or comment     SQLite  PostgreSQL  MariaDB
//   '...'  "..."         yes     yes         yes, a backslash escapes the next character (1)
//   E'...'               -       backslash escapes
//   `...`                yes     -           yes
//   [...]                yes     -           -
//   $tag$...$tag$        -       yes         -
//   -- to the line's end yes     yes         when a blank or the line's end follows
//   # to the line's end  -       -           yes
//   /* */ nested         -       yes         -
//
// (1) unless the session's sql_mode holds NO_BACKSLASH_ESCAPES; under
// ANSI_QUOTES "..." is a name, where a backslash escapes nothing.
//
// and its own compound bodies, inside which a ";" does not end the
// statement: a CREATE TRIGGER's BEGIN ... END on SQLite (ended by "END"
// right after a ";"); BEGIN ... END and CASE ... END in any CREATE on
// PostgreSQL (BEGIN ATOMIC), where a ";" inside parentheses does not end one
// either; BEGIN ... END, CASE ... END and IF, LOOP, WHILE, REPEAT and FOR at
// the start of a statement, each closed by END, in the body of a MariaDB
// PROCEDURE, FUNCTION, TRIGGER or EVENT.  On MariaDB, DELIMITER x on a line
// of its own makes x end statements instead of ";", as the mariadb client
// has it.  Before the shell knows the data source, it takes every quote of
// the three and the SQLite trigger body.
//
// The text it hands on is shaped for the library, which takes the verb from
// the first word and separates words by blanks and tabs only: leading blanks
// and comments are left out, a line break outside quotes becomes a blank,
// and a comment to the end of the line, which a blank in place of its line
// break would extend over the rest of the statement, is left out (as psql
// does).  Inside quotes, dollar quotes and /* */ comments the text stays
// exactly as typed, line breaks included.
#include "statement.h"

#include <initializer_list>

namespace shell {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool same_word(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> uppers) {
  for (std::string_view u : uppers)
    if (same_word(word, u)) return true;
  return false;
}

// The leading word of what is left of a line.
std::string_view first_word(std::string_view rest) {
  size_t j = 0;
  while (j < rest.size() && is_word_char(rest[j])) ++j;
  return rest.substr(0, j);
}

// quit, exit or help alone on what is left of a line, a ";" after it
// allowed.  Only the text up to the first character that is none of those
// is looked at, so that a long line of statements is read in one pass.
bool is_shell_word(std::string_view rest) {
  std::string_view word = first_word(rest);
  if (!one_of(word, {"QUIT", "EXIT", "HELP"})) return false;
  for (size_t j = word.size(); j < rest.size(); ++j)
    if (!is_blank(rest[j]) && rest[j] != ';') return false;
  return true;
}

// CONNECT as the first word of what is left of a line.
bool is_connect(std::string_view rest) {
  if (rest.size() < 7 || !same_word(rest.substr(0, 7), "CONNECT")) return false;
  return rest.size() == 7 || is_blank(rest[7]) || rest[7] == ';';
}

// A dollar quote's opening at text[at] ("$$" or "$tag$"): its length, or 0.
// A "$" right after a word character belongs to that word, and a tag does
// not start with a digit ($1 is a parameter).
size_t dollar_tag_length(std::string_view text, size_t at) {
  if (at > 0 && (is_word_char(text[at - 1]) || text[at - 1] == '$')) return 0;
  size_t j = at + 1;
  if (j < text.size() && !(text[j] >= '0' && text[j] <= '9'))
    while (j < text.size() && is_word_char(text[j])) ++j;
  if (j < text.size() && text[j] == '$') return j - at + 1;
  return 0;
}

}  // namespace

bool changes_reading(std::string_view statement) {
  // Found by its "_", which most statements hold seldom if at all: every
  // statement the reader ends on MariaDB is looked at.
  constexpr std::string_view name = "SQL_MODE";
  constexpr size_t before = 3;  // "SQL"
  for (size_t at = statement.find('_', before); at != std::string_view::npos; at = statement.find('_', at + 1))
    if (statement.size() - (at - before) >= name.size() && same_word(statement.substr(at - before, name.size()), name))
      return true;
  return false;
}

std::string statement_reader::pending() const {
  size_t end = text_.find_last_not_of(" \t\n");
  return end == std::string::npos ? std::string() : text_.substr(0, end + 1);
}

std::string_view statement_reader::mark() const {
  switch (state_) {
    case state::single:
      return "'";
    case state::dquote:
      return "\"";
    case state::backtick:
      return "`";
    case state::bracket:
      return "[";
    case state::dollar:
      return "$";
    case state::block:
      return "*";
    case state::normal:
      break;
  }
  if (!started_) return "";
  return parens_ > 0 ? "(" : "-";
}

void statement_reader::clear() {
  dialect d = dialect_;
  std::string delimiter = std::move(delimiter_);
  const bool backslash_escapes = backslash_escapes_, ansi_quotes = ansi_quotes_;
  *this = statement_reader();
  dialect_ = d;
  delimiter_ = std::move(delimiter);
  backslash_escapes_ = backslash_escapes;
  ansi_quotes_ = ansi_quotes;
}

void statement_reader::finish(std::vector<piece>& out) {
  std::string text = pending();
  unsigned long line = first_line_;
  clear();
  if (!text.empty()) out.push_back(piece{piece::kind::command, std::move(text), line});
}

bool statement_reader::semicolon_ends() const {
  if (dialect_ == dialect::postgresql && parens_ > 0) return false;
  if (trigger_ == trigger::body || trigger_ == trigger::after_semicolon) return false;
  return body_depth_ == 0;
}

void statement_reader::word_seen(std::string_view word) {
  ++words_;
  if (words_ == 1) {
    create_ = same_word(word, "CREATE");
    if (create_ && dialect_ == dialect::mariadb) program_ = program::head;
    return;
  }
  if (!create_) return;
  switch (dialect_) {
    case dialect::any:
    case dialect::sqlite:
      if (words_ == 2 && (same_word(word, "TEMP") || same_word(word, "TEMPORARY"))) {
        temporary_ = true;
      } else if (words_ == (temporary_ ? 3u : 2u) && same_word(word, "TRIGGER")) {
        trigger_ = trigger::header;
      } else if (trigger_ == trigger::header) {
        if (same_word(word, "BEGIN")) trigger_ = trigger::body;
      } else if (trigger_ == trigger::after_semicolon && same_word(word, "END")) {
        trigger_ = trigger::after_end;
      } else if (trigger_ != trigger::no) {
        trigger_ = trigger::body;
      }
      return;
    case dialect::postgresql:
      // BEGIN ATOMIC ... END, with CASE ... END inside; a BEGIN inside
      // parentheses is a name (CREATE TABLE t (begin int)).
      if ((same_word(word, "BEGIN") && parens_ == 0) || same_word(word, "CASE")) {
        ++body_depth_;
      } else if (same_word(word, "END") && body_depth_ > 0) {
        --body_depth_;
      }
      return;
    case dialect::mariadb:
      break;
  }
  // MariaDB: CREATE [OR REPLACE] [DEFINER = who] [AGGREGATE] followed by
  // PROCEDURE, FUNCTION, TRIGGER or EVENT starts a stored program.
  if (program_ == program::head) {
    if (one_of(word, {"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT"}))
      program_ = program::yes;
    else if (same_word(word, "DEFINER"))
      program_ = program::definer;
    else if (!one_of(word, {"OR", "REPLACE", "AGGREGATE"}))
      program_ = program::no;
    return;
  }
  if (program_ == program::definer) {
    if (one_of(word, {"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT"}))
      program_ = program::yes;
    else if (one_of(word, {"VIEW", "SQL", "ALGORITHM"}))
      program_ = program::no;
    return;
  }
  if (program_ != program::yes) return;
  bool start = statement_start_;
  statement_start_ = false;
  if (after_end_) {
    after_end_ = false;
    // END IF, END CASE, END LOOP...: the word closes with END.
    if (one_of(word, {"IF", "CASE", "LOOP", "WHILE", "REPEAT", "FOR"})) return;
  }
  if (same_word(word, "BEGIN")) {
    ++body_depth_;
    statement_start_ = true;
  } else if (same_word(word, "CASE")) {
    ++body_depth_;
  } else if (start && one_of(word, {"IF", "LOOP", "WHILE", "REPEAT", "FOR"})) {
    ++body_depth_;
    statement_start_ = same_word(word, "LOOP") || same_word(word, "REPEAT");
  } else if (same_word(word, "END")) {
    if (body_depth_ > 0) --body_depth_;
    after_end_ = true;
  } else if (one_of(word, {"THEN", "ELSE", "DO", "ROW", "ATOMIC"})) {
    statement_start_ = true;
  }
}

void statement_reader::other_token(char c) {
  ++words_;
  if (trigger_ != trigger::no && trigger_ != trigger::header) trigger_ = trigger::body;
  if (program_ == program::yes) {
    after_end_ = false;
    // A label ("name:") and, before the body, the end of the parameters
    // come before the first word of a statement.
    statement_start_ = c == ':' || (c == ')' && body_depth_ == 0);
  }
}

bool statement_reader::ends_here(std::string_view line, size_t i) const {
  return delimiter_ != ";" && line.substr(i, delimiter_.size()) == delimiter_;
}

size_t statement_reader::feed(std::string_view line, unsigned long number, std::vector<piece>& out) {
  if (line.find('\0') != std::string_view::npos) {
    // Whatever the NUL would cut off, the statement would lose unseen.
    clear();
    out.push_back(piece{piece::kind::refused,
                        "the line holds a NUL byte: neither it nor the statement it belongs to is run", number});
    return line.size();
  }
  const bool maria = dialect_ == dialect::mariadb;
  const bool pg = dialect_ == dialect::postgresql;
  const bool any = dialect_ == dialect::any;
  size_t i = 0;
  // The statement just ended may change how the server reads what follows
  // it: the rest of the line waits until it has run.
  auto reading_may_change = [&]() { return maria && !out.empty() && changes_reading(out.back().text); };
  auto begin = [&]() {
    if (!started_) {
      started_ = true;
      first_line_ = number;
    }
  };
  while (i < line.size()) {
    if (!started_ && state_ == state::normal) {
      while (i < line.size() && is_blank(line[i])) ++i;
      if (i >= line.size()) break;
      std::string_view rest = line.substr(i);
      if (rest[0] == '#') return line.size();  // a comment line of the shell
      // sqlite3's dot-commands (.tables, .mode csv): no statement starts
      // with a point.
      if (rest[0] == '.' && rest.size() > 1 && rest[1] >= 'a' && rest[1] <= 'z') {
        out.push_back(piece{piece::kind::meta, std::string(rest), number});
        return line.size();
      }
      if (is_shell_word(rest) || is_connect(rest)) {
        // A connection string holds ";" of its own: a CONNECT ends with its
        // line, and a ";" typed after it out of habit is dropped.
        size_t end = rest.find_last_not_of(" \t;");
        std::string text(rest.substr(0, end + 1));
        out.push_back(piece{piece::kind::command, std::move(text), number});
        return line.size();
      }
      std::string_view word = first_word(rest);
      if (maria && same_word(word, "DELIMITER") && (rest.size() == word.size() || is_blank(rest[word.size()]))) {
        std::string_view value = rest.substr(word.size());
        size_t from = value.find_first_not_of(" \t");
        value = from == std::string_view::npos ? std::string_view() : value.substr(from);
        value = value.substr(0, value.find_first_of(" \t"));
        if (value.empty() || value.find_first_of("\\'\"`") != std::string_view::npos) {
          out.push_back(piece{piece::kind::refused,
                              "DELIMITER takes the text that is to end statements, without a backslash or quote, "
                              "e.g. DELIMITER //",
                              number});
        } else {
          delimiter_ = std::string(value);
        }
        return line.size();
      }
    }
    char c = line[i];
    switch (state_) {
      case state::normal:
        break;
      case state::single:
      case state::dquote:
      case state::backtick:
      case state::bracket: {
        char close = state_ == state::single     ? '\''
                     : state_ == state::dquote   ? '"'
                     : state_ == state::backtick ? '`'
                                                 : ']';
        if (escaped_) {
          escaped_ = false;
        } else if (escapes_ && c == '\\') {
          escaped_ = true;
        } else if (c == close) {
          state_ = state::normal;
          escapes_ = false;
        }
        text_ += c;
        ++i;
        continue;
      }
      case state::block:
        if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
          --block_depth_;
          if (block_depth_ == 0) state_ = state::normal;
          if (started_) text_ += "*/";
          i += 2;
        } else if ((pg || any) && c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
          ++block_depth_;
          if (started_) text_ += "/*";
          i += 2;
        } else {
          if (started_) text_ += c;
          ++i;
        }
        continue;
      case state::dollar:
        if (c == '$' && line.substr(i, tag_.size()) == tag_) {
          text_ += tag_;
          i += tag_.size();
          state_ = state::normal;
        } else {
          text_ += c;
          ++i;
        }
        continue;
    }

    // Outside quotes and comments.
    if (ends_here(line, i)) {
      const size_t before = out.size();
      finish(out);
      i += delimiter_.size();
      if (out.size() > before && reading_may_change()) return i;
      continue;
    }
    if (is_blank(c)) {
      if (started_) text_ += c;
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < line.size() && line[i + 1] == '-' &&
        (!maria || i + 2 == line.size() || static_cast<unsigned char>(line[i + 2]) <= ' '))
      break;                       // to the end of the line
    if (maria && c == '#') break;  // to the end of the line
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      // MariaDB runs the text of /*! ... */ and /*M! ... */: it is part of
      // the statement even at its start.
      std::string_view rest = line.substr(i + 2);
      if (maria && (rest.starts_with("!") || rest.starts_with("M!"))) begin();
      state_ = state::block;
      block_depth_ = 1;
      comment_line_ = number;
      if (started_) text_ += "/*";
      i += 2;
      continue;
    }
    if (c == '\\') {
      std::string_view rest = line.substr(i);
      bool go = rest.size() >= 2 && rest[1] == 'g' && (rest.size() == 2 || is_blank(rest[2]));
      if (go && started_) {
        finish(out);
        // \g FILE: the rows of this statement go to FILE.
        size_t file = rest.find_first_not_of(" \t", 2);
        if (file != std::string_view::npos && !out.empty()) {
          size_t last = rest.find_last_not_of(" \t");
          out.back().to_file = std::string(rest.substr(file, last + 1 - file));
        }
      } else {
        out.push_back(piece{piece::kind::meta, std::string(rest), number});
      }
      // The meta-command took the rest of the line; the line break still
      // separates text before it from the next line.
      if (started_ && !text_.empty() && !is_blank(text_.back())) text_ += ' ';
      return line.size();
    }
    if (c == ';' && delimiter_ == ";") {
      if (semicolon_ends()) {
        const size_t before = out.size();
        finish(out);
        if (out.size() > before && reading_may_change()) return i + 1;
      } else {
        text_ += c;
        if (trigger_ != trigger::no) trigger_ = trigger::after_semicolon;
        statement_start_ = true;
        after_end_ = false;
      }
      ++i;
      continue;
    }
    begin();
    if (is_word_char(c)) {
      size_t j = i;
      while (j < line.size() && is_word_char(line[j])) ++j;
      std::string_view word = line.substr(i, j - i);
      word_seen(word);
      text_.append(word);
      i = j;
      if (pg && j < line.size() && line[j] == '\'' && same_word(word, "E")) {
        // E'...': a string in which a backslash escapes the next character.
        text_ += '\'';
        state_ = state::single;
        escapes_ = true;
        ++i;
      }
      continue;
    }
    other_token(c);
    if (c == '\'' || c == '"') {
      state_ = c == '\'' ? state::single : state::dquote;
      escapes_ = maria && backslash_escapes_ && !(c == '"' && ansi_quotes_);
    }
    if (c == '`' && !pg) state_ = state::backtick;
    if (c == '[' && (any || dialect_ == dialect::sqlite)) state_ = state::bracket;
    if (c == '(') ++parens_;
    if (c == ')' && parens_ > 0) --parens_;
    if (c == '$' && (any || pg)) {
      size_t n = dollar_tag_length(line, i);
      if (n > 0) {
        tag_ = std::string(line.substr(i, n));
        state_ = state::dollar;
        text_ += tag_;
        i += n;
        continue;
      }
    }
    text_ += c;
    ++i;
  }
  // A backslash at the end of a line inside a string escapes the line break.
  escaped_ = false;
  // The line break: kept inside quotes and /* */ comments, a blank elsewhere.
  if (started_) text_ += state_ == state::normal ? ' ' : '\n';
  return line.size();
}

}  // namespace shell

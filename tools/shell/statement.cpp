// The statement reader.  It scans each line once, keeping what it needs
// across lines: the kind of quote or comment that is open, the depth of
// parentheses (for the prompt alone) and where a CREATE TRIGGER stands.
//
// The text it hands on is shaped for the library, which takes the verb from
// the first word and separates words by blanks and tabs only: leading blanks
// and comments are left out, a line break outside quotes becomes a blank,
// and a "--" comment, which a blank in place of its line break would extend
// over the rest of the statement, is left out (as psql does).  Inside
// quotes, dollar quotes and /* */ comments the text stays exactly as typed.
#include "statement.h"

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

// quit, exit or help alone on what is left of a line, a ";" after it allowed.
bool is_shell_word(std::string_view rest) {
  size_t end = rest.find_last_not_of(" \t;");
  if (end == std::string_view::npos) return false;
  std::string_view word = rest.substr(0, end + 1);
  return same_word(word, "QUIT") || same_word(word, "EXIT") || same_word(word, "HELP");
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

void statement_reader::clear() { *this = statement_reader(); }

void statement_reader::finish(std::vector<piece>& out) {
  std::string text = pending();
  unsigned long line = first_line_;
  clear();
  if (!text.empty()) out.push_back(piece{piece::kind::command, std::move(text), line});
}

void statement_reader::word_seen(std::string_view word) {
  ++words_;
  if (words_ == 1) {
    create_ = same_word(word, "CREATE");
  } else if (create_ && words_ == 2 && (same_word(word, "TEMP") || same_word(word, "TEMPORARY"))) {
    temporary_ = true;
  } else if (create_ && words_ == (temporary_ ? 3u : 2u) && same_word(word, "TRIGGER")) {
    trigger_ = trigger::header;
  } else if (trigger_ == trigger::header) {
    if (same_word(word, "BEGIN")) trigger_ = trigger::body;
  } else if (trigger_ == trigger::after_semicolon && same_word(word, "END")) {
    trigger_ = trigger::after_end;
  } else if (trigger_ != trigger::no) {
    trigger_ = trigger::body;
  }
}

void statement_reader::other_token() {
  ++words_;
  if (trigger_ != trigger::no && trigger_ != trigger::header) trigger_ = trigger::body;
}

void statement_reader::feed(std::string_view line, unsigned long number, std::vector<piece>& out) {
  size_t i = 0;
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
      if (rest[0] == '#') return;  // a comment line of the shell
      if (is_shell_word(rest) || is_connect(rest)) {
        // A connection string holds ";" of its own: a CONNECT ends with its
        // line, and a ";" typed after it out of habit is dropped.
        size_t end = rest.find_last_not_of(" \t;");
        std::string text(rest.substr(0, end + 1));
        out.push_back(piece{piece::kind::command, std::move(text), number});
        return;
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
        if (c == close) state_ = state::normal;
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
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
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
    if (is_blank(c)) {
      if (started_) text_ += c;
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') break;  // to the end of the line
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      state_ = state::block;
      block_depth_ = 1;
      if (started_) text_ += "/*";
      i += 2;
      continue;
    }
    if (c == '\\') {
      std::string_view rest = line.substr(i);
      bool go = rest.size() >= 2 && rest[1] == 'g' && (rest.size() == 2 || is_blank(rest[2]));
      if (go && started_) {
        finish(out);
      } else {
        out.push_back(piece{piece::kind::meta, std::string(rest), number});
      }
      return;
    }
    if (c == ';') {
      if (trigger_ == trigger::no || trigger_ == trigger::header || trigger_ == trigger::after_end) {
        finish(out);
      } else {
        text_ += c;
        trigger_ = trigger::after_semicolon;
      }
      ++i;
      continue;
    }
    begin();
    if (is_word_char(c)) {
      size_t j = i;
      while (j < line.size() && is_word_char(line[j])) ++j;
      word_seen(line.substr(i, j - i));
      text_.append(line.substr(i, j - i));
      i = j;
      continue;
    }
    other_token();
    if (c == '\'') state_ = state::single;
    if (c == '"') state_ = state::dquote;
    if (c == '`') state_ = state::backtick;
    if (c == '[') state_ = state::bracket;
    if (c == '(') ++parens_;
    if (c == ')' && parens_ > 0) --parens_;
    if (c == '$') {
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
  // The line break: kept inside quotes and /* */ comments, a blank elsewhere.
  if (!started_) return;
  text_ += state_ == state::normal ? ' ' : '\n';
}

}  // namespace shell

// Cutting the shell's input into commands, as the data source the shell is
// connected to reads its text: a statement ends at a ";" (or the delimiter
// that DELIMITER set, on MariaDB) that stands outside that data source's
// quotes, comments and compound bodies; a CONNECT command, a meta-command
// and the words quit, exit and help end at the end of their line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Whose quoting and comments the reader follows.  `any`, before the shell
// knows (no connection yet), takes every quote and body form of the three.
enum class dialect { any, sqlite, postgresql, mariadb };

struct piece {
  // refused: a line the shell will not run; `text` says why.
  enum class kind { command, meta, refused };
  piece() = default;
  piece(kind k, std::string t, unsigned long at) : what(k), text(std::move(t)), line(at) {}
  kind what = kind::command;
  // command: the text to run, without its ";", leading comments and blanks,
  // line breaks outside quotes turned into blanks, "--" comments (and "#"
  // comments on MariaDB) left out.
  // meta: the meta-command from its backslash to the end of its line.
  std::string text;
  unsigned long line = 0;  // where the piece starts
  // command ended by \g FILE: where its rows go instead of the results.
  std::string to_file;
};

// True when a statement may change how MariaDB reads the statements after
// it: it names sql_mode (SET sql_mode = ..., SET @@SESSION.sql_mode, SET
// STATEMENT sql_mode = ... FOR), in any letter case.  The shell asks the
// server's mode again after such a statement only.
bool changes_reading(std::string_view statement);

class statement_reader {
 public:
  // The rules of the data source that the next line goes to: the shell
  // sets them after each CONNECT (which ends with its own line).
  // DELIMITER is MariaDB's: elsewhere ";" ends statements again.
  void set_dialect(dialect d) {
    dialect_ = d;
    if (d != dialect::mariadb) delimiter_ = ";";
  }
  dialect current_dialect() const { return dialect_; }
  // How MariaDB's quotes read under the session's sql_mode: with
  // NO_BACKSLASH_ESCAPES a backslash in '...' and "..." is a character like
  // any other; with ANSI_QUOTES "..." is a name, in which a backslash
  // escapes nothing either.  The shell sets them from the server's mode
  // before each line; the default is the server's default reading.
  void set_mariadb_mode(bool backslash_escapes, bool ansi_quotes) {
    backslash_escapes_ = backslash_escapes;
    ansi_quotes_ = ansi_quotes;
  }
  // Reads one line (without its line break) numbered `number`, appending
  // every piece it completes to `out`, in order.  \g completes the open
  // statement; a \g with no open statement is handed on as a meta-command.
  // A line holding a NUL byte is refused, and the statement it was part of
  // thrown away.  On MariaDB a statement that may change the session's
  // sql_mode (changes_reading) stops the reading right after its end: the
  // return value is then where the rest of the line starts, which the
  // caller feeds once that statement has run and the mode is known again;
  // otherwise it is line.size().
  size_t feed(std::string_view line, unsigned long number, std::vector<piece>& out);
  // True while a statement has begun and has not ended.
  bool open() const { return started_; }
  // True while a /* comment is open, inside a statement or before one; the
  // line where it began.
  bool in_comment() const { return state_ == state::block; }
  unsigned long comment_line() const { return comment_line_; }
  // The open statement as it would be sent, and the line where it began.
  std::string pending() const;
  unsigned long pending_line() const { return first_line_; }
  // What ends a statement: ";" unless DELIMITER set another.
  const std::string& delimiter() const { return delimiter_; }
  // What the prompt shows about the open statement: "'", "\"", "`", "[",
  // "$" inside a quote of that kind, "*" inside a /* comment, "(" inside
  // parentheses, "-" otherwise; empty when no statement is open.
  std::string_view mark() const;
  // Throws the open statement away (the dialect and the delimiter stay).
  void clear();

 private:
  enum class state { normal, single, dquote, backtick, bracket, block, dollar };
  // Where a CREATE TRIGGER stands on SQLite (and before the shell knows the
  // data source), as its tokens are read: before BEGIN (a trigger without a
  // body, as PostgreSQL writes it, ends at its ";"), then in the body, where
  // a ";" ends it only right after "; END".
  enum class trigger { no, header, body, after_semicolon, after_end };
  // Where the head of a CREATE statement stands on MariaDB: a stored
  // program (PROCEDURE, FUNCTION, TRIGGER, EVENT) has a body whose
  // statements end at ";" of their own.
  enum class program { no, head, definer, yes };
  void finish(std::vector<piece>& out);
  void word_seen(std::string_view word);
  void other_token(char c);
  bool ends_here(std::string_view line, size_t i) const;
  bool semicolon_ends() const;

  std::string text_;
  dialect dialect_ = dialect::any;
  std::string delimiter_ = ";";
  state state_ = state::normal;
  bool backslash_escapes_ = true;  // MariaDB: '...' and "..." take backslash escapes
  bool ansi_quotes_ = false;       // MariaDB: "..." is a name
  bool escapes_ = false;           // in this quote a backslash takes the next character as it is
  bool escaped_ = false;           // the character after a backslash comes next
  std::string tag_;                // the tag of the open dollar quote
  int block_depth_ = 0;
  int parens_ = 0;
  bool started_ = false;
  unsigned words_ = 0;  // words read so far at the head of the statement
  bool create_ = false, temporary_ = false;
  trigger trigger_ = trigger::no;
  program program_ = program::no;
  // Compound bodies: the openers not yet closed (BEGIN, CASE, and on
  // MariaDB IF, LOOP, WHILE, REPEAT and FOR at the start of a statement).
  int body_depth_ = 0;
  bool statement_start_ = false;  // MariaDB program: the next word begins a statement of the body
  bool after_end_ = false;        // the word before was END: IF, CASE, LOOP... after it close, not open
  unsigned long first_line_ = 0;
  unsigned long comment_line_ = 0;
};

}  // namespace shell

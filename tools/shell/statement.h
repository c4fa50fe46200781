// Cutting the shell's input into commands.  A statement ends at a ";" that
// stands outside quotes, comments, dollar quotes and the body of a CREATE
// TRIGGER; a CONNECT command, a meta-command and the words quit, exit and
// help end at the end of their line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct piece {
  enum class kind { command, meta };
  kind what = kind::command;
  // command: the text to run, without its ";", leading comments and blanks,
  // line breaks outside quotes turned into blanks, "--" comments left out.
  // meta: the meta-command from its backslash to the end of its line.
  std::string text;
  unsigned long line = 0;  // where the piece starts
};

class statement_reader {
 public:
  // Reads one line (without its line break) numbered `number`, appending
  // every piece it completes to `out`, in order.  \g completes the open
  // statement; a \g with no open statement is handed on as a meta-command.
  void feed(std::string_view line, unsigned long number, std::vector<piece>& out);
  // True while a statement has begun and has not ended.
  bool open() const { return started_; }
  // The open statement as it would be sent, and the line where it began.
  std::string pending() const;
  unsigned long pending_line() const { return first_line_; }
  // What the prompt shows about the open statement: "'", "\"", "`", "[",
  // "$" inside a quote of that kind, "*" inside a /* comment, "(" inside
  // parentheses, "-" otherwise; empty when no statement is open.
  std::string_view mark() const;
  // Throws the open statement away.
  void clear();

 private:
  enum class state { normal, single, dquote, backtick, bracket, block, dollar };
  // Where a CREATE TRIGGER stands, as its tokens are read: before BEGIN
  // (a trigger without a body, as PostgreSQL writes it, ends at its ";"),
  // then in the body, where a ";" ends it only right after "; END".
  enum class trigger { no, header, body, after_semicolon, after_end };
  void finish(std::vector<piece>& out);
  void word_seen(std::string_view word);
  void other_token();

  std::string text_;
  state state_ = state::normal;
  std::string tag_;  // the tag of the open dollar quote
  int block_depth_ = 0;
  int parens_ = 0;
  bool started_ = false;
  unsigned words_ = 0;  // words read so far at the head of the statement
  bool create_ = false, temporary_ = false;
  trigger trigger_ = trigger::no;
  unsigned long first_line_ = 0;
};

}  // namespace shell

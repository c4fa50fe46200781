// \copy: a table loaded from a CSV or text file through the library's insert
// cursor, and the rows of a table or a query written to one (copy.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace shell {

// How the file's records are written, as psql's \copy spells it.
struct copy_format {
  bool csv = false;                // CSV; else text: one record per line, backslash escapes
  bool header = false;             // a first line of column names (CSV only)
  char delimiter = '\t';           // ',' for CSV
  std::string null_text = "\\N";   // "" (an unquoted empty field) for CSV
  char quote = '"', escape = '"';  // CSV only
};

struct copy_request {
  bool from = true;     // FROM file (load); else TO file (export)
  std::string table;    // as written, with its column list "(a, b)" if any
  std::string columns;  // the column list without its parentheses; empty for all
  std::string query;    // TO: the query in parentheses, without them
  std::string file;     // the file's name, when `stream` is none
  // The words stdin, pstdin, stdout and pstdout, unquoted, as psql reads
  // them: stdin is where the commands come from (the lines after the \copy
  // in a script or at the terminal), stdout where results go (\o);
  // pstdin and pstdout are the process's standard input and output.  In
  // quotes each is the name of a file.
  enum class stream { none, in, process_in, out, process_out };
  stream standard = stream::none;
  copy_format format;
};

// Reads what follows \copy.  False with a one-line reason in `error`; when
// only the options are wrong, `out` still says from and standard.
bool parse_copy(std::string_view text, copy_request& out, std::string& error);

// One record's fields: nullopt for NULL.
using copy_record = std::vector<std::optional<std::string>>;

// Cuts the lines of a file into records as the format reads them: in CSV a
// quoted field may hold the delimiter, quotes (doubled) and line breaks, and
// an unquoted field equal to the NULL text is NULL, a quoted one never; in
// text each line is a record, fields are split at the delimiter, the NULL
// text (\N) is NULL and backslash escapes are read (\t, \n, \\, \r, \b, \f,
// \v, octal \NNN, hexadecimal \xHH).  A line "\." ends the data.
class copy_reader {
 public:
  explicit copy_reader(const copy_format& f) : format_(f) {}
  // Takes one line without its line break.  Returns true when a record is
  // complete (in `record`, starting at line `line`); false when the line
  // belongs to a record that goes on, or ended the data (ended() then says
  // so).  A malformed line sets `error`.
  bool feed(std::string_view line, unsigned long number, copy_record& record, unsigned long& line_of_record,
            std::string& error);
  bool ended() const { return ended_; }
  // True while a quoted CSV field is open (the data ended inside it).
  bool open() const { return in_quotes_; }
  unsigned long open_line() const { return first_line_; }

 private:
  copy_format format_;
  bool ended_ = false;
  bool in_quotes_ = false;
  bool quoted_part_ = false;  // the field being read had a quoted part
  std::string field_, raw_;   // the field's value, and its unquoted text as written
  copy_record fields_;
  unsigned long first_line_ = 0;
};

// One record written as the format writes it (without its line break): the
// CSV writer quotes a field that holds the delimiter, the quote, a line
// break or a carriage return, that equals the NULL text or is "\."; the text
// writer escapes backslash, line break, carriage return, tab and the
// delimiter.
std::string copy_line(const copy_format& f, const copy_record& record);

// \copy ARGS.  FROM stdin in a script or at a terminal starts a load from
// the lines that follow (copy_data_wanted() is then true); FROM pstdin,
// and FROM stdin in the text of -c, read the process's standard input to
// its end or a line "\.".
line_result run_copy(session& s, std::string_view args);

// A COPY ... FROM STDIN statement of a script (a dump) is loaded as \copy
// would load it, from the data lines that follow it up to "\.": the table,
// columns and format come from the statement.  The load starts here;
// refused (a COPY FROM STDIN the shell cannot read) or failed, the data
// lines are still taken and thrown away up to "\.", so that none is run as
// a statement.  Messages about the data lines start with the place set for
// each line (set_message_place), the place set now names the statement.
line_result start_copy_from_stdin(session& s, std::string_view statement);
// A COPY statement whose data come FROM STDIN.
bool is_copy_from_stdin(std::string_view text);
// True while data lines (of a COPY FROM STDIN or a \copy ... FROM stdin)
// are wanted.
bool copy_data_wanted();
// One data line; after "\." the load ends with its result (a COMMIT, or
// nothing of it loaded).
line_result copy_data_line(session& s, std::string_view line, unsigned long number);
// A script ended while data lines were wanted: nothing is loaded (or, with
// COPY_COMMIT_ROWS, nothing after the last commit), a failure.
line_result copy_data_missing_end(session& s);
// The end of input at a terminal (Ctrl-D) ends the data as "\." does.
line_result copy_data_end_of_input(session& s);
// Ctrl-C while data lines are wanted: the load stops, rolled back.
line_result copy_data_interrupted(session& s);

}  // namespace shell

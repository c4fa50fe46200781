// BULK, PUT and SEND: the insert cursor's verbs, and what CLOSE, COMMIT
// and ROLLBACK do to the rows an insert cursor holds.
//
//   BULK rows statement [USING name]   declares the insert cursor
//   PUT [USING name]                   adds the input variables as a row
//   SEND [USING name]                  sends the rows held
//
// BULK's text reaches it with its markers as written (the dispatch does not
// substitute them): each marker :k (or :'k') becomes a parameter "?" of the
// prepared statement, bound from input variable k at every PUT
// (parameterize says which markers count).
#include <cstring>

#include "command/interpreter.h"
#include "command/messages.h"
#include "datasource/insert_cursor.h"
#include "hostvar/hostvar.h"
#include "text/markers.h"
#include "text/sql_scan.h"
#include "text/text.h"

namespace {

// The parameters of the BULK being declared, in statement order.
insert_parameter parameters[insert_parameters_max];

// The most characters the variable's text can have, as its layout bounds
// it: what its parameter holds.
uint32_t text_width(const unsigned char* v) {
  using namespace hostvar;
  if (v == nullptr) return 0;
  const unsigned char t = v[0];
  if (t <= small_char_last) return v[small_capacity_at];
  if (t <= numeric_last) return t & numeric_width_mask;
  if (t == literal_a || t == literal_b) return v[literal_length_at];
  if (t == large_char) return read16(v + large_capacity_at);
  if (t >= float_first && t <= float_last) {
    const uint32_t integer_width = uint32_t(t & 3) * 8 + (uint32_t(v[1]) >> 5);
    const uint32_t fraction_width = v[1] & float_fraction_mask;
    return fraction_width > 0 ? integer_width + fraction_width + 1 : integer_width;
  }
  if (t == integer) return 11;  // -2147483648
  return 0;
}

// The statement of a BULK text, its markers made parameters, into out
// (command_capacity + 1 bytes); the parameters into `parameters`.  Markers
// are read as substitution reads them (text/markers.h): :k and :'k' become
// a parameter "?" bound from input variable k, :"k" the quoted name of
// variable k's text as BULK finds it (a name cannot be a parameter).  What
// the data source reads as a quoted part or a comment (skip_hidden) is
// copied as written, markers and all: no parameter can stand there.
// Returns the count of parameters, or -1 with the local message set.
int parameterize(const char* statement, char* out, unsigned char* const* inputs) {
  unsigned long input_count = 0;
  while (inputs[input_count] != nullptr) ++input_count;
  const sql_dialect dialect = connection_dialect();
  const size_t length = std::strlen(statement);
  int count = 0;
  size_t n = 0;
  size_t last_end = size_t(-1);
  // out holds command_capacity characters and the terminator; a quoted name
  // can make the text longer than it was.
  auto fits = [&](size_t more) {
    if (n + more <= size_t(command_capacity)) return true;
    set_local_message(msg::command_too_long);
    return false;
  };
  for (size_t i = 0; i < length;) {
    const size_t hidden_end = skip_hidden(statement, i, length, dialect);
    if (hidden_end != i) {
      if (!fits(hidden_end - i)) return -1;
      std::memcpy(out + n, statement + i, hidden_end - i);
      n += hidden_end - i;
      i = hidden_end;
      continue;
    }
    marker m;
    if (statement[i] != ':' || !marker_at(statement, length, i, last_end, &m)) {
      if (!fits(1)) return -1;
      out[n++] = statement[i++];
      continue;
    }
    if (m.number < 1 || m.number > input_count) {
      set_local_message(msg::bulk_marker_unbound);
      return -1;
    }
    const unsigned char* variable = inputs[m.number - 1];
    if (m.form == marker_form::name) {
      char value[command_capacity + 1];
      if (hostvar_to_text(variable, value, command_capacity) != 0) {
        set_local_message(msg::command_too_long);
        return -1;
      }
      const size_t value_length = std::strlen(value);
      const char quote = name_quote(dialect);
      if (!fits(name_length(value, value_length, quote))) return -1;
      n += static_cast<size_t>(write_name(value, value_length, quote, out + n, size_t(command_capacity) - n));
    } else {
      if (count == insert_parameters_max) {
        set_local_message(msg::bulk_markers_too_many);
        return -1;
      }
      if (!fits(1)) return -1;
      parameters[count] = {static_cast<int>(m.number - 1), text_width(variable)};
      ++count;
      out[n++] = '?';
    }
    i = m.at + m.length;
    last_end = i;
  }
  out[n] = '\0';
  return count;
}

// The local message of a send that failed, with the row it reported.
int report(int slot, int result) {
  if (result >= 0) return result;
  const uint64_t row = insert_cursor_failed_row(slot);
  if (row == 0) return result;
  char text[local_message_max + 1];
  const size_t head = std::strlen(msg::insert_row_failed) - 1;  // up to the N
  std::memcpy(text, msg::insert_row_failed, head);
  char digits[20];
  int d = 0;
  for (uint64_t v = row; v > 0; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
  size_t n = head;
  while (d > 0) text[n++] = digits[--d];
  text[n] = '\0';
  set_local_message(text);
  return result;
}

}  // namespace

int bulk_verb(const prepared_command& c) {
  const char* p = c.text;
  while (is_blank(*p)) ++p;
  while (*p != '\0' && !is_blank(*p)) ++p;  // the verb
  while (is_blank(*p)) ++p;
  uint32_t rows = 0;
  const char* digits = p;
  for (; is_digit(*p); ++p)
    if (rows <= insert_rows_max) rows = rows * 10 + uint32_t(*p - '0');
  if (p == digits || !(is_blank(*p) || *p == '\0') || rows < 1 || rows > insert_rows_max) {
    set_local_message(msg::bulk_rows_unreadable);
    return -1;
  }
  while (is_blank(*p)) ++p;
  if (*p == '\0') {
    set_local_message(msg::bulk_statement_missing);
    return -1;
  }
  if (insert_cursor_active(c.slot)) {
    const int sent = report(c.slot, insert_cursor_flush(c.slot));
    if (sent < 0) return sent;
  }
  const int count = parameterize(p, c.scratch, c.inputs);
  if (count < 0) return -1;
  const int result = insert_cursor_declare(c.slot, c.scratch, parameters, count, rows);
  if (result != insert_out_of_memory) return result;
  set_local_message(msg::insert_memory_exhausted);
  return -1;
}

int put_verb(const prepared_command& c) {
  if (!insert_cursor_active(c.slot)) {
    set_local_message(msg::no_insert_cursor);
    return -1;
  }
  const int needed = insert_cursor_inputs_needed(c.slot);
  for (int i = 0; i < needed; ++i)
    if (c.inputs[i] == nullptr) {
      set_local_message(msg::put_inputs_missing);
      return -1;
    }
  const int result = insert_cursor_put(c.slot, c.inputs);
  if (result != insert_value_too_long) return report(c.slot, result);
  set_local_message(msg::put_value_too_long);
  return -1;
}

int send_verb(const prepared_command& c) {
  if (!insert_cursor_active(c.slot)) {
    set_local_message(msg::no_insert_cursor);
    return -1;
  }
  return report(c.slot, insert_cursor_flush(c.slot));
}

int close_insert_cursor(int slot) {
  const int result = report(slot, insert_cursor_flush(slot));
  cursor_close(slot);
  return result < 0 ? result : 0;
}

int before_transaction_end(bool commit) {
  if (!commit) {
    insert_cursors_drop_rows();
    return 0;
  }
  int slot = 0;
  const int result = insert_cursors_flush_all(&slot);
  return result < 0 ? report(slot, result) : 0;
}

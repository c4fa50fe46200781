// BULK, PUT and SEND: the insert cursor's verbs, and what CLOSE, COMMIT
// and ROLLBACK do to the rows an insert cursor holds.
//
//   BULK rows statement [USING name]   declares the insert cursor
//   PUT [USING name]                   adds the input variables as a row
//   SEND [USING name]                  sends the rows held
//
// BULK's text reaches it with its markers as written (the dispatch does not
// substitute them): each marker :k becomes a parameter "?" of the prepared
// statement, bound from input variable k at every PUT.  A marker is a ':'
// followed by a digit, as substitution reads it, but never inside a quoted
// text ('...', "...", `...`): a parameter cannot stand there, so the text
// stays as written.
#include <cstring>

#include "command/interpreter.h"
#include "command/messages.h"
#include "datasource/insert_cursor.h"
#include "hostvar/hostvar.h"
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
// (command_capacity + 1 bytes); the parameters into `parameters`.  Returns
// their count, or -1 with the local message set.
int parameterize(const char* statement, char* out, unsigned char* const* inputs) {
  long input_count = 0;
  while (inputs[input_count] != nullptr) ++input_count;
  int count = 0;
  size_t n = 0;
  char quote = '\0';
  for (const char* p = statement; *p != '\0';) {
    const char ch = *p;
    if (quote != '\0') {
      if (ch == quote) quote = '\0';
    } else if (ch == '\'' || ch == '"' || ch == '`') {
      quote = ch;
    } else if (ch == ':' && is_digit(p[1])) {
      long k = 0;
      for (++p; is_digit(*p); ++p)
        if (k <= input_count) k = k * 10 + (*p - '0');
      if (k < 1 || k > input_count) {
        set_local_message(msg::bulk_marker_unbound);
        return -1;
      }
      if (count == insert_parameters_max) {
        set_local_message(msg::bulk_markers_too_many);
        return -1;
      }
      parameters[count] = {static_cast<int>(k - 1), text_width(inputs[k - 1])};
      ++count;
      out[n++] = '?';  // never longer than the marker it stands for
      continue;
    }
    out[n++] = ch;
    ++p;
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

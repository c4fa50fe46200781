// The library's own messages, each named by the failure it reports, and the
// local message: the one of them that zoltsqlm returns next.  Every text
// starts with "[ZOLT]: " and fits the local message (local_message_max
// characters); the check below holds each one to that.  The interpreter
// raises every one; a data source operation reports its failure as a result
// code, which the verb turns into the message.
#pragma once

#include <cstddef>

#include "text/limits.h"

constexpr int local_message_max = 62;

namespace msg {
// Preparation of every command.
inline constexpr const char* command_unreadable = "[ZOLT]: Could not build command string: 1";
inline constexpr const char* command_empty = "[ZOLT]: Could not build command string: 2";
inline constexpr const char* command_too_long = "[ZOLT]: Could not build command string: 3";
inline constexpr const char* cursors_full = "[ZOLT]: Exceeded maximum cursors";
inline constexpr const char* cursor_name_missing = "[ZOLT]: Missing cursor name after USING or OF";
inline constexpr const char* cursor_name_long = "[ZOLT]: Cursor name longer than 19 characters";
// A verb that needs a connection, without one.
inline constexpr const char* close_not_connected = "[ZOLT]: Attempt to close when not connected";
inline constexpr const char* commit_not_connected = "[ZOLT]: Attempt to commit when not connected";
inline constexpr const char* disconnect_not_connected = "[ZOLT]: Attempt to disconnect when not connected";
inline constexpr const char* delete_not_connected = "[ZOLT]: Attempt to delete when not connected";
inline constexpr const char* fetch_not_connected = "[ZOLT]: Attempt to fetch when not connected";
inline constexpr const char* rollback_not_connected = "[ZOLT]: Attempt to rollback when not connected";
inline constexpr const char* select_not_connected = "[ZOLT]: Attempt to select when not connected";
inline constexpr const char* update_not_connected = "[ZOLT]: Attempt to update when not connected";
inline constexpr const char* statement_not_connected = "[ZOLT]: Attempt to execute an SQL statement when not connected";
// CONNECT: text its keyword scan cannot read.
inline constexpr const char* connect_text_unread = "[ZOLT]: Unable to parse connect command";
// CONNECT: a NAME, PASSWORD or SERVER value longer than its field.
inline constexpr const char* connect_value_long = "[ZOLT]: Connect value longer than 50 characters";
// CLOSE.
inline constexpr const char* close_name_missing = "[ZOLT]: Unable to parse close command";
// SELECT and its OPTIONS clause.
inline constexpr const char* select_text_missing = "[ZOLT]: Unable to parse select statement : 1";
inline constexpr const char* options_unclosed = "[ZOLT]: Unable to parse select statement : 2";
inline constexpr const char* option_missing = "[ZOLT]: Unable to parse select statement : 3";
inline constexpr const char* lock_value_missing = "[ZOLT]: Unable to parse select statement : 4";
inline constexpr const char* scroll_value_missing = "[ZOLT]: Unable to parse select statement : 5";
inline constexpr const char* lock_value_unknown = "[ZOLT]: Illegal LOCK Option";
inline constexpr const char* scroll_value_unknown = "[ZOLT]: Illegal SCROLL Option";
// FETCH.
inline constexpr const char* relative_count_missing = "[ZOLT]: Unable to parse fetch command : 1";
inline constexpr const char* relative_count_zero = "[ZOLT]: Unable to parse fetch command : 2";
inline constexpr const char* absolute_count_missing = "[ZOLT]: Unable to parse fetch command : 3";
inline constexpr const char* absolute_count_zero = "[ZOLT]: Unable to parse fetch command : 4";
inline constexpr const char* direction_unknown = "[ZOLT]: Unable to parse fetch command : 5";
// A statement refused before it is sent: a COPY whose data would pass
// through the client, which the driver waits on for ever.
inline constexpr const char* copy_through_client = "[ZOLT]: COPY STDIN/STDOUT hangs; use \\copy or a server file";
// FETCH stored a row, but a numeric variable was too narrow for its
// column's number and holds '*': the column's number follows, and its name
// in parentheses when it fits.
inline constexpr const char* variable_too_narrow = "[ZOLT]: Variable too narrow for column ";
// FETCH stored a row, but a value arrived cut although the driver answered
// SQL_SUCCESS, and could not be read whole again: the column's number
// follows, and its name in parentheses when it fits.
inline constexpr const char* value_cut = "[ZOLT]: Value cut without a warning in column ";
// A positioned UPDATE or DELETE that the driver would run on every row of
// the table (its cursor does not select the table's key): not sent.
inline constexpr const char* positioned_without_key = "[ZOLT]: Positioned statement refused: cursor lacks the key";
// A VALUES statement on MariaDB Connector/ODBC, which gives it no columns,
// leaves the server's rows unread and may crash inside a later call: not
// sent; the form that works is named.
inline constexpr const char* values_on_mariadb = "[ZOLT]: On MariaDB use SELECT * FROM (VALUES ...) t for VALUES";
// FETCH in any form on a cursor that is not open; %s is the cursor's name.
inline constexpr const char* cursor_not_open = "[ZOLT]: Cursor %s is not open";
// Opening a cursor: cursor_open found no memory for the result columns.
inline constexpr const char* column_memory_exhausted = "[ZOLT]: Not enough memory for the result columns";
// Insert cursors: BULK, PUT, SEND, and the verbs that meet them.
inline constexpr const char* bulk_not_connected = "[ZOLT]: Attempt to declare an insert cursor when not connected";
inline constexpr const char* put_not_connected = "[ZOLT]: Attempt to put when not connected";
inline constexpr const char* send_not_connected = "[ZOLT]: Attempt to send when not connected";
inline constexpr const char* bulk_rows_unreadable = "[ZOLT]: Unable to parse bulk command : 1";
inline constexpr const char* bulk_statement_missing = "[ZOLT]: Unable to parse bulk command : 2";
inline constexpr const char* bulk_marker_unbound = "[ZOLT]: A marker of the insert cursor names no input variable";
inline constexpr const char* bulk_markers_too_many = "[ZOLT]: More than 512 markers in an insert cursor";
inline constexpr const char* insert_memory_exhausted = "[ZOLT]: Not enough memory for the insert cursor's rows";
inline constexpr const char* no_insert_cursor = "[ZOLT]: Cursor is no insert cursor";
inline constexpr const char* is_insert_cursor = "[ZOLT]: Cursor is an insert cursor";
inline constexpr const char* put_inputs_missing = "[ZOLT]: Fewer input variables than the insert cursor's markers";
inline constexpr const char* put_value_too_long = "[ZOLT]: Value longer than its insert cursor parameter";
// The N is replaced by the number of the row (counting every PUT of the
// cursor from 1) that the failing send reported first.
inline constexpr const char* insert_row_failed = "[ZOLT]: Insert cursor failed at row N";

// A failure (-1) for which the driver recorded no well-formed diagnostic:
// after a cancel reached the statement, and otherwise.
inline constexpr const char* cancelled_without_diagnostic = "[ZOLT]: Statement cancelled; the driver gave no message";
inline constexpr const char* failed_without_diagnostic = "[ZOLT]: The driver failed and gave no message";

namespace detail {
// A "%s" stands for a cursor name.
constexpr size_t name_max = size_t(cursor_name_max);
constexpr bool fits(const char* text) {
  const char prefix[] = "[ZOLT]: ";
  size_t n = 0, length = 0;
  for (; text[n] != '\0'; ++n, ++length) {
    if (n < sizeof prefix - 1 && text[n] != prefix[n]) return false;
    if (text[n] == '%') {
      if (text[n + 1] != 's') return false;
      ++n;
      length += name_max - 1;
    }
  }
  return n >= sizeof prefix - 1 && length <= size_t(local_message_max);
}
constexpr const char* all[] = {command_unreadable,
                               command_empty,
                               command_too_long,
                               cursors_full,
                               cursor_name_missing,
                               cursor_name_long,
                               close_not_connected,
                               commit_not_connected,
                               disconnect_not_connected,
                               delete_not_connected,
                               fetch_not_connected,
                               rollback_not_connected,
                               select_not_connected,
                               update_not_connected,
                               statement_not_connected,
                               connect_text_unread,
                               connect_value_long,
                               close_name_missing,
                               select_text_missing,
                               options_unclosed,
                               option_missing,
                               lock_value_missing,
                               scroll_value_missing,
                               lock_value_unknown,
                               scroll_value_unknown,
                               relative_count_missing,
                               relative_count_zero,
                               absolute_count_missing,
                               absolute_count_zero,
                               direction_unknown,
                               column_memory_exhausted,
                               cancelled_without_diagnostic,
                               failed_without_diagnostic,
                               copy_through_client,
                               variable_too_narrow,
                               value_cut,
                               positioned_without_key,
                               values_on_mariadb,
                               cursor_not_open,
                               bulk_not_connected,
                               put_not_connected,
                               send_not_connected,
                               bulk_rows_unreadable,
                               bulk_statement_missing,
                               bulk_marker_unbound,
                               bulk_markers_too_many,
                               insert_memory_exhausted,
                               no_insert_cursor,
                               is_insert_cursor,
                               put_inputs_missing,
                               put_value_too_long,
                               insert_row_failed};
constexpr bool all_fit() {
  for (const char* m : all)
    if (!fits(m)) return false;
  return true;
}
static_assert(all_fit(), "a message does not start with [ZOLT]: or is longer than the local message");
}  // namespace detail
}  // namespace msg

// Sets the local message (text copied, pending flag set): one of the texts
// above.
void set_local_message(const char* text);
// A failure always comes with a line for zoltsqlm: after a command whose
// result is -1 with no local message set and no well-formed
// diagnostic recorded since diagnostic_serial() gave diagnostics, sets the
// message that says so (that the statement was cancelled when
// cancel_serial() moved on from cancels).
void explain_silent_failure(int result, unsigned diagnostics, unsigned cancels);

// Sets the local message text with its "%s" replaced by name (at most 19
// characters are taken).
void set_local_message_naming(const char* text, const char* name);
// The local message still to be returned by zoltsqlm, or null; consumes it.
const char* take_local_message();
// The local message still to be returned by zoltsqlm, or null; kept.
const char* peek_local_message();
// Forgets a pending local message: the start of every command.
void clear_local_message();

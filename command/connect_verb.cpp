// CONNECT: connection values from keyword pairs or from the input variables.
#include <cstring>

#include "command/interpreter.h"
#include "datasource/odbc.h"
#include "hostvar/hostvar.h"
#include "text/connect_text.h"
#include "text/connection_string.h"
#include "text/text.h"

namespace {

constexpr int value_max = connect_value_max;
// A connection string may be as long as the command that carries it.
constexpr int string_max = command_capacity;

char name_field[value_max + 1];
char password_field[value_max + 1];
char server_field[value_max + 1];
char string_field[string_max + 1];

// Stores a pair's value in its field; a value longer than the field is
// not stored, and *too_long (the context) says so.
void store_pair(const connect_pair& pair, void* too_long) {
  char* field = pair.field == connect_field::name       ? name_field
                : pair.field == connect_field::password ? password_field
                : pair.field == connect_field::server   ? server_field
                                                        : string_field;
  const size_t max = size_t(pair.field == connect_field::string ? string_max : value_max);
  if (pair.value_length > max) {
    *static_cast<bool*>(too_long) = true;
    return;
  }
  std::memcpy(field, pair.value, pair.value_length);
  field[pair.value_length] = '\0';
}

void read_positional(unsigned char* const* inputs) {
  int count = 0;
  while (count < 4 && inputs[count] != nullptr) ++count;
  char* order[3] = {nullptr, nullptr, nullptr};
  if (count == 3) {
    order[0] = server_field;
    order[1] = name_field;
    order[2] = password_field;
  } else if (count == 2) {
    order[0] = name_field;
    order[1] = password_field;
  } else if (count == 1) {
    order[0] = name_field;
  }
  for (int k = 0; k < 3 && order[k] != nullptr; ++k) {
    if (hostvar_to_text(inputs[k], order[k], value_max) != 0) {
      order[k][0] = '\0';
      return;
    }
  }
}

// Masks a secret of the STRING value in the diagnostic, as written and, when
// it holds a "}}", as the driver reads it: with one brace for each "}}".
void mask_secret_in_diagnostic(const char* value, size_t n, void* secret) {
  char* s = static_cast<char*>(secret);
  std::memcpy(s, value, n);
  s[n] = '\0';
  diagnostic_mask(s);
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    s[k++] = value[i];
    if (value[i] == '}' && i + 1 < n && value[i + 1] == '}') ++i;
  }
  if (k == n) return;
  s[k] = '\0';
  diagnostic_mask(s);
}

// The secrets of this CONNECT: the PASSWORD value, and every PWD= or
// PASSWORD= value inside the STRING value, each masked in the diagnostic
// that the connection attempt recorded.
void mask_login_in_diagnostic() {
  diagnostic_mask(password_field);
  char secret[string_max + 1];
  for_each_secret(string_field, mask_secret_in_diagnostic, secret);
  secure_wipe(secret, sizeof secret);
}

// Nothing of the login stays behind: not in the fields, the command text,
// its working copy or the completed connection string.
void wipe_login(const prepared_command& c) {
  secure_wipe(name_field, sizeof name_field);
  secure_wipe(password_field, sizeof password_field);
  secure_wipe(server_field, sizeof server_field);
  secure_wipe(string_field, sizeof string_field);
  secure_wipe(c.text, command_capacity + 1);
  secure_wipe(c.scratch, command_capacity + 1);
  wipe_substitution_buffer();
}

}  // namespace

int connect_verb(const prepared_command& c) {
  name_field[0] = password_field[0] = server_field[0] = string_field[0] = '\0';
  const char* unread;
  bool too_long = false;
  if (std::strchr(c.text, '=') != nullptr) {
    unread = read_connect_pairs(c.text, store_pair, &too_long);
  } else {
    unread = connect_verb_end(c.text);
    while (is_blank(*unread)) ++unread;
    if (*unread == '\0') read_positional(c.inputs);
  }
  // Text the scan cannot read is refused, never dropped: a connection made
  // without it would not be the one the host asked for.
  if (*unread != '\0') {
    wipe_login(c);
    set_local_message(msg::connect_text_unread);
    return -1;
  }
  if (too_long) {
    wipe_login(c);
    set_local_message(msg::connect_value_long);
    return -1;
  }

  const unsigned recorded = diagnostic_serial();
  int result = sql_connect(c.text, name_field, password_field, server_field, string_field);

  // Nor in a driver's message.  Only a diagnostic that this attempt
  // recorded is masked: an older one holds no text of this login.
  if (diagnostic_serial() != recorded) mask_login_in_diagnostic();
  wipe_login(c);

  connected_flag = odbc::succeeded(static_cast<SQLRETURN>(result)) ? 1 : 0;
  return result;
}

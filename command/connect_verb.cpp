// CONNECT: connection values from keyword pairs or from the input variables.
#include <cstring>

#include "command/interpreter.h"
#include "datasource/odbc.h"
#include "hostvar/hostvar.h"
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

bool ends_value(char c) { return c == '\0' || is_blank(c) || c == ','; }

// The length of the value that starts at value.  It ends at a blank, tab or
// comma; in a STRING value, one between "{" and its "}" belongs to the value
// (the braced attribute values of a connection string).
size_t value_length(const char* value, bool braces) {
  const char* p = value;
  while (!ends_value(*p)) {
    if (braces && *p == '{') {
      const char* after = past_braces(p);
      if (after != p) {
        p = after;
        continue;
      }
    }
    ++p;
  }
  return size_t(p - value);
}

// The field a keyword of n characters names, whole and in any case.
bool keyword_field(const char* keyword, size_t n, connect_field* field) {
  static constexpr struct {
    const char* word;
    connect_field field;
  } keywords[] = {{"NAME", connect_field::name},
                  {"PASSWORD", connect_field::password},
                  {"SERVER", connect_field::server},
                  {"STRING", connect_field::string}};
  for (const auto& k : keywords) {
    size_t i = 0;
    while (i < n && k.word[i] != '\0' && ascii_upper(keyword[i]) == k.word[i]) ++i;
    if (i == n && k.word[i] == '\0') {
      *field = k.field;
      return true;
    }
  }
  return false;
}

void skip_blanks(const char** p) {
  while (**p != '\0' && is_blank(**p)) ++*p;
}

// Stores a pair's value in its field, cut to the field's length.
void store_pair(const connect_pair& pair, void*) {
  char* field = pair.field == connect_field::name       ? name_field
                : pair.field == connect_field::password ? password_field
                : pair.field == connect_field::server   ? server_field
                                                        : string_field;
  const size_t max = size_t(pair.field == connect_field::string ? string_max : value_max);
  const size_t n = pair.value_length < max ? pair.value_length : max;
  std::memcpy(field, pair.value, n);
  field[n] = '\0';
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

void mask_secret_in_diagnostic(const char* value, size_t n, void* secret) {
  char* s = static_cast<char*>(secret);
  std::memcpy(s, value, n);
  s[n] = '\0';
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

}  // namespace

const char* connect_verb_end(const char* text) {
  const char* p = text;
  skip_blanks(&p);
  while (*p != '\0' && !is_blank(*p)) ++p;
  return p;
}

const char* read_connect_pairs(const char* text, void (*take)(const connect_pair& pair, void* context), void* context) {
  const char* p = connect_verb_end(text);
  skip_blanks(&p);
  while (*p != '\0') {
    const char* equals = std::strchr(p, '=');
    if (equals == nullptr) break;
    connect_field field;
    // The keyword is everything up to the "=", untrimmed.
    if (!keyword_field(p, size_t(equals - p), &field)) break;
    const char* value = equals + 1;
    const size_t n = value_length(value, field == connect_field::string);
    take(connect_pair{p, size_t(equals - p), field, value, n}, context);
    // The next pair begins after the first comma that follows the value.
    p = value + n;
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) {
      skip_blanks(&p);
      break;
    }
    p = comma + 1;
    skip_blanks(&p);
  }
  return p;
}

int connect_verb(const prepared_command& c) {
  name_field[0] = password_field[0] = server_field[0] = string_field[0] = '\0';
  if (std::strchr(c.text, '=') != nullptr)
    read_connect_pairs(c.text, store_pair, nullptr);
  else
    read_positional(c.inputs);

  const unsigned recorded = diagnostic_serial();
  int result = sql_connect(c.text, name_field, password_field, server_field, string_field);

  // Nothing of the login stays behind: not in the fields, not in the command
  // text, its working copy or the completed connection string, not in a
  // driver's message.  Only a diagnostic that this attempt recorded is
  // masked: an older one holds no text of this login.
  if (diagnostic_serial() != recorded) mask_login_in_diagnostic();
  secure_wipe(name_field, sizeof name_field);
  secure_wipe(password_field, sizeof password_field);
  secure_wipe(server_field, sizeof server_field);
  secure_wipe(string_field, sizeof string_field);
  secure_wipe(c.text, command_capacity + 1);
  secure_wipe(c.scratch, command_capacity + 1);
  wipe_substitution_buffer();

  connected_flag = odbc::succeeded(static_cast<SQLRETURN>(result)) ? 1 : 0;
  return result;
}

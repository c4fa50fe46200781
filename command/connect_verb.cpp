// CONNECT: connection values from keyword pairs or from the input variables.
#include <cstring>

#include "command/interpreter.h"
#include "datasource/datasource.h"
#include "hostvar/hostvar.h"

namespace {

constexpr int value_max = 50;

char name_field[value_max + 1];
char password_field[value_max + 1];
char server_field[value_max + 1];
char string_field[value_max + 1];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char* keyword_field(const char* keyword) {
  if (equal_nocase(keyword, "NAME")) return name_field;
  if (equal_nocase(keyword, "PASSWORD")) return password_field;
  if (equal_nocase(keyword, "SERVER")) return server_field;
  if (equal_nocase(keyword, "STRING")) return string_field;
  return nullptr;
}

// NAME=value, PASSWORD=value, ... separated by commas.  The scan ends quietly
// at the first pair it cannot read.
void read_keywords(char* p) {
  while (*p != '\0' && !is_blank(*p)) ++p;  // past the verb
  while (*p != '\0' && is_blank(*p)) ++p;
  while (*p != '\0') {
    char* equals = std::strchr(p, '=');
    if (equals == nullptr) return;
    *equals = '\0';  // the keyword is everything up to the "=", untrimmed
    char* field = keyword_field(p);
    if (field == nullptr) return;
    char* value = equals + 1;
    char* comma = std::strchr(value, ',');
    size_t n = 0;
    while (value[n] != '\0' && !is_blank(value[n]) && value[n] != ',') ++n;
    if (n > size_t(value_max)) n = value_max;
    std::memcpy(field, value, n);
    field[n] = '\0';
    if (comma == nullptr) return;
    p = comma + 1;
    while (*p != '\0' && is_blank(*p)) ++p;
  }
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

// The values of PWD= inside a connection string are secrets too.
void scrub_connection_string_passwords(const char* s) {
  char secret[value_max + 1];
  for (const char* p = s; *p != '\0'; ++p) {
    if ((p == s || p[-1] == ';') && ascii_upper(p[0]) == 'P' && ascii_upper(p[1]) == 'W' &&
        ascii_upper(p[2]) == 'D' && p[3] == '=') {
      size_t n = 0;
      while (p[4 + n] != '\0' && p[4 + n] != ';') ++n;
      std::memcpy(secret, p + 4, n);
      secret[n] = '\0';
      diagnostic_scrub(secret);
    }
  }
  secure_wipe(secret, sizeof secret);
}

}  // namespace

int connect_verb(const prepared_command& c) {
  name_field[0] = password_field[0] = server_field[0] = string_field[0] = '\0';
  std::memcpy(working_copy, command_buffer, std::strlen(command_buffer) + 1);
  if (std::strchr(working_copy, '=') != nullptr)
    read_keywords(working_copy);
  else
    read_positional(c.inputs);

  int result = sql_connect(command_buffer, name_field, password_field, server_field, string_field);

  // Nothing of the login stays behind: not in the fields, not in the command
  // text or the completed connection string, not in a driver's message.
  diagnostic_scrub(password_field);
  scrub_connection_string_passwords(string_field);
  secure_wipe(name_field, sizeof name_field);
  secure_wipe(password_field, sizeof password_field);
  secure_wipe(server_field, sizeof server_field);
  secure_wipe(string_field, sizeof string_field);
  secure_wipe(command_buffer, sizeof command_buffer);
  secure_wipe(working_copy, sizeof working_copy);
  wipe_substitution_buffer();

  connected_flag = (result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) ? 1 : 0;
  return result;
}

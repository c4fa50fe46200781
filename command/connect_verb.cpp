// CONNECT: connection values from keyword pairs or from the input variables.
#include <cstring>

#include "command/interpreter.h"
#include "datasource/odbc.h"
#include "hostvar/hostvar.h"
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

// The position after a braced part that starts at p, where "{" has a
// matching "}" (a doubled "}}" inside is one brace of the value); p itself
// when it has none.
const char* past_braces(const char* p) {
  for (const char* q = p + 1; *q != '\0'; ++q) {
    if (*q != '}') continue;
    if (q[1] == '}') {
      ++q;
      continue;
    }
    return q + 1;
  }
  return p;
}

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

char* keyword_field(const char* keyword) {
  if (equal_nocase(keyword, "NAME")) return name_field;
  if (equal_nocase(keyword, "PASSWORD")) return password_field;
  if (equal_nocase(keyword, "SERVER")) return server_field;
  if (equal_nocase(keyword, "STRING")) return string_field;
  return nullptr;
}

// NAME=value, PASSWORD=value, ... separated by commas.  The scan starts at
// the verb, after any blanks and tabs before it, as the verb itself is found,
// and ends quietly at the first pair it cannot read.
void read_keywords(char* p) {
  while (*p != '\0' && is_blank(*p)) ++p;
  while (*p != '\0' && !is_blank(*p)) ++p;  // past the verb
  while (*p != '\0' && is_blank(*p)) ++p;
  while (*p != '\0') {
    char* equals = std::strchr(p, '=');
    if (equals == nullptr) return;
    *equals = '\0';  // the keyword is everything up to the "=", untrimmed
    char* field = keyword_field(p);
    if (field == nullptr) return;
    char* value = equals + 1;
    const bool whole = field == string_field;
    size_t n = value_length(value, whole);
    // The next pair begins after the first comma that follows the value.
    char* comma = std::strchr(value + n, ',');
    if (n > size_t(whole ? string_max : value_max)) n = whole ? string_max : value_max;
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

// The length of "PWD=" or "PASSWORD=" (in any case) when one starts at p,
// else 0.
size_t secret_keyword(const char* p) {
  static const char* const keywords[] = {"PWD=", "PASSWORD="};
  for (const char* k : keywords) {
    size_t n = 0;
    while (k[n] != '\0' && ascii_upper(p[n]) == k[n]) ++n;
    if (k[n] == '\0') return n;
  }
  return 0;
}

// The secrets of this CONNECT: the PASSWORD value, and every PWD= or
// PASSWORD= value inside the STRING value (a braced one without its braces),
// each masked in the diagnostic that the connection attempt recorded.
void mask_login_in_diagnostic() {
  diagnostic_mask(password_field);
  char secret[string_max + 1];
  for (const char* p = string_field; *p != '\0'; ++p) {
    if (p != string_field && p[-1] != ';') continue;
    size_t skip = secret_keyword(p);
    if (skip == 0) continue;
    const char* value = p + skip;
    const char* end = value;
    if (*value == '{' && past_braces(value) != value) {
      end = past_braces(value) - 1;
      ++value;
    } else {
      while (*end != '\0' && *end != ';') ++end;
    }
    size_t n = size_t(end - value);
    std::memcpy(secret, value, n);
    secret[n] = '\0';
    diagnostic_mask(secret);
  }
  secure_wipe(secret, sizeof secret);
}

// Appends to a bounded text, always terminated.
struct bounded_text {
  char* out;
  size_t capacity;
  size_t length = 0;
  void add(const char* text, size_t n) {
    if (n > capacity - 1 - length) n = capacity - 1 - length;
    std::memcpy(out + length, text, n);
    length += n;
    out[length] = '\0';
  }
  void add(const char* text) { add(text, std::strlen(text)); }
};

// A STRING value with each attribute value written as *** but the DSN's.
void add_masked_connection_string(bounded_text& t, const char* value, size_t n) {
  const char* end = value + n;
  const char* p = value;
  while (p < end) {
    const char* q = p;  // the end of this attribute: ";" outside braces
    while (q < end && *q != ';') {
      const char* after = *q == '{' ? past_braces(q) : q;
      q = (after != q && after <= end) ? after : q + 1;
    }
    const char* equals = static_cast<const char*>(std::memchr(p, '=', size_t(q - p)));
    if (equals == nullptr) {
      if (q > p) t.add("***");
    } else {
      char keyword[8] = "";
      size_t k = size_t(equals - p);
      if (k < sizeof keyword) {
        std::memcpy(keyword, p, k);
        keyword[k] = '\0';
      }
      t.add(p, size_t(equals - p) + 1);
      if (equal_nocase(keyword, "DSN"))
        t.add(equals + 1, size_t(q - equals - 1));
      else if (q > equals + 1)
        t.add("***");
    }
    if (q < end) t.add(";");
    p = q + 1;
  }
}

}  // namespace

size_t connect_text_for_trace(const char* text, char* out, size_t capacity) {
  bounded_text t{out, capacity};
  out[0] = '\0';
  const char* p = text;
  while (*p != '\0' && is_blank(*p)) ++p;
  while (*p != '\0' && !is_blank(*p)) ++p;  // the verb, as written
  t.add(text, size_t(p - text));
  while (*p != '\0' && is_blank(*p)) ++p;
  const bool keywords = std::strchr(text, '=') != nullptr;
  bool first = true;
  while (keywords && *p != '\0') {
    const char* equals = std::strchr(p, '=');
    if (equals == nullptr) break;
    char keyword[12];
    size_t k = size_t(equals - p);
    if (k >= sizeof keyword) break;
    std::memcpy(keyword, p, k);
    keyword[k] = '\0';
    const char* field = keyword_field(keyword);
    if (field == nullptr) break;
    const char* value = equals + 1;
    size_t n = value_length(value, field == string_field);
    t.add(first ? " " : ", ");
    first = false;
    t.add(p, k + 1);
    if (field == server_field)
      t.add(value, n);
    else if (field == string_field)
      add_masked_connection_string(t, value, n);
    else if (n > 0)
      t.add("***");
    p = value + n;
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) {
      while (*p != '\0' && is_blank(*p)) ++p;
      break;
    }
    p = comma + 1;
    while (*p != '\0' && is_blank(*p)) ++p;
  }
  if (*p != '\0') t.add(" ***");  // text the keyword scan does not read
  return t.length;
}

int connect_verb(const prepared_command& c) {
  name_field[0] = password_field[0] = server_field[0] = string_field[0] = '\0';
  std::memcpy(c.scratch, c.text, std::strlen(c.text) + 1);
  if (std::strchr(c.scratch, '=') != nullptr)
    read_keywords(c.scratch);
  else
    read_positional(c.inputs);

  const unsigned recorded = diagnostic_serial();
  int result = sql_connect(c.text, name_field, password_field, server_field, string_field);

  // Nothing of the login stays behind: not in the fields, not in the command
  // text or the completed connection string, not in a driver's message.  Only
  // a diagnostic that this attempt recorded is masked: an older one holds no
  // text of this login.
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

// Masking of login secrets in a driver's message: attribute values of PWD=
// and PASSWORD=, and the password where it stands as a whole token, with
// every other byte of the message kept; and the secrets that a connection
// string holds, found by its attribute walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/connection_string.h"

namespace {

struct mask_case {
  std::string password;
  std::string message;
  std::string masked;  // "" when the message must come back unchanged
};

TEST(MaskSecrets, RealisticMessages) {
  const std::string im002 = "[unixODBC][Driver Manager]Data source name not found and no default driver specified";
  const std::string mariadb = "[ma-3.1.20]Access denied for user 'zu'@'127.0.0.1' (using password: YES)";
  const std::string postgres =
      "connection to server at \"127.0.0.1\", port 54321 failed: FATAL:  password authentication failed for user "
      "\"zoltsql\"\n";
  const std::string missing_table = "[ma-3.1.20]Table 'zt.zpw_orders' doesn't exist";
  const std::vector<mask_case> cases = {
      // Letters and digits that are parts of longer words and numbers stay.
      {"p", im002, ""},
      {"u", im002, ""},
      {"data", im002, ""},  // case matters: "Data" is another text
      {"1", im002, ""},
      {"p", mariadb, ""},
      {"1", mariadb, ""},
      {"0", mariadb, ""},
      {"u", mariadb, ""},
      {"zu", mariadb, "[ma-3.1.20]Access denied for user '**'@'127.0.0.1' (using password: YES)"},
      {"3", mariadb, ""},
      {"zpw", missing_table, ""},
      {"1", postgres, ""},
      {"data", postgres, ""},
      {"p", postgres, ""},
      {"zpw", postgres, ""},
      // A password that is a whole word of the message is masked, each time.
      {"source", im002, "[unixODBC][Driver Manager]Data ****** name not found and no default driver specified"},
      {"Manager", im002, "[unixODBC][Driver *******]Data source name not found and no default driver specified"},
      {"YES", mariadb, "[ma-3.1.20]Access denied for user 'zu'@'127.0.0.1' (using password: ***)"},
      {"failed", postgres,
       "connection to server at \"127.0.0.1\", port 54321 ******: FATAL:  password authentication ****** for user "
       "\"zoltsql\"\n"},
      {"54321", postgres,
       "connection to server at \"127.0.0.1\", port ***** failed: FATAL:  password authentication failed for user "
       "\"zoltsql\"\n"},
      {"s3cr3t", "Login failed: s3cr3t.", "Login failed: ******."},
      {"s3cr3t", "s3cr3t", "******"},
      {"ab", "ab ab-ab,ab", "** **-**,**"},
      {"ab", "abab cab abc", ""},
      // A driver that echoes the connection string: every PWD= and PASSWORD=
      // value, keyword in any case, up to ";", "}" or the end; braced values
      // up to their closing brace.
      {"zpw", "[Fake]Invalid attribute in connection string: DSN=zt;UID=zu;PWD=zpw;Port=3306",
       "[Fake]Invalid attribute in connection string: DSN=zt;UID=zu;PWD=***;Port=3306"},
      {"", "Bad string: Driver={MariaDB ODBC 3.1 Driver};pwd=p;Server=h",
       "Bad string: Driver={MariaDB ODBC 3.1 Driver};pwd=*;Server=h"},
      {"", "Bad string: UID=u;Password={a b;c}};d};Port=1", "Bad string: UID=u;Password={*********};Port=1"},
      {"", "{DSN=x;PWD=other}", "{DSN=x;PWD=*****}"},
      {"", "PWD=", ""},
      {"", "PWD=;PASSWORD=", ""},
      {"", "PWD=open to the end", "PWD=***************"},
      {"", "NEWPWD=x;MYPASSWORD=y", ""},  // not at a word start
      {"p", "PWD=p;p; unchanged p", "PWD=*;*; unchanged *"},
  };
  for (const mask_case& c : cases) {
    SCOPED_TRACE("password \"" + c.password + "\" in \"" + c.message + "\"");
    std::vector<char> text(c.message.begin(), c.message.end());
    text.push_back('\0');
    mask_secrets(text.data(), c.password.c_str());
    EXPECT_EQ(std::string(text.data()), c.masked.empty() ? c.message : c.masked);
  }
}

// Bytes above ASCII next to the password never protect it, whatever they
// encode: quotes and spaces of UTF-8 and Latin-1, and letters too (masking a
// password inside a word of accented letters is the safe side).  The
// messages are built from explicit bytes.
TEST(MaskSecrets, BytesAboveAsciiNeverProtectThePassword) {
  const std::string low_quote = "\xE2\x80\x9E", high_quote = "\xE2\x80\x9C";  // UTF-8
  const std::string nbsp_utf8 = "\xC2\xA0", nbsp_latin1 = "\xA0";
  const std::string left_guillemet = "\xAB", right_guillemet = "\xBB";  // Latin-1
  const std::string sharp_s = "\xC3\x9F", e_acute_latin1 = "\xE9";
  const std::string pw = "secret123", stars(pw.size(), '*');
  const std::vector<mask_case> cases = {
      {pw, "Passwort " + low_quote + pw + high_quote + " falsch",
       "Passwort " + low_quote + stars + high_quote + " falsch"},
      {pw, "mot de passe " + left_guillemet + pw + right_guillemet + " refus" + e_acute_latin1,
       "mot de passe " + left_guillemet + stars + right_guillemet + " refus" + e_acute_latin1},
      {pw, "Kennwort:" + nbsp_utf8 + pw, "Kennwort:" + nbsp_utf8 + stars},
      {pw, "Kennwort:" + nbsp_latin1 + pw + nbsp_latin1 + "!", "Kennwort:" + nbsp_latin1 + stars + nbsp_latin1 + "!"},
      {pw, "\xFF" + pw + "\x80", "\xFF" + stars + "\x80"},
      // Inside a word of accented letters: masked too, the letters kept.
      {"stra", "Stra" + sharp_s + "e stra" + sharp_s + "e", "Stra" + sharp_s + "e ****" + sharp_s + "e"},
      {"caf", "caf" + e_acute_latin1, "***" + e_acute_latin1},
      // A password that starts or ends with a byte above ASCII has its edge
      // there, whatever stands beside it; one that starts and ends with ASCII
      // letters is joined by an ASCII letter.
      {sharp_s, "x" + sharp_s + " " + sharp_s, "x** **"},
      {sharp_s + "eQz8", "Gro" + sharp_s + "eQz8", "Gro******"},
      {sharp_s + "eQz8", "Gro" + sharp_s + "eQz8x", ""},  // its last character is joined
      {"Gro" + sharp_s, "Gro" + sharp_s + "eQz8", "*****eQz8"},
      {"Gro" + sharp_s, "xGro" + sharp_s, ""},
      {"a" + e_acute_latin1 + "b", "xa" + e_acute_latin1 + "by", ""},  // ASCII at both ends
      {e_acute_latin1 + "t" + e_acute_latin1, "caf" + e_acute_latin1 + "t" + e_acute_latin1 + "s", "caf***s"},
      {pw, pw + "x " + low_quote + "x" + pw, ""},
      // An attribute keyword after such a byte starts a word.
      {"", "Fehler" + nbsp_utf8 + "PWD=geheim;", "Fehler" + nbsp_utf8 + "PWD=******;"},
      {"", low_quote + "password=geheim" + high_quote, low_quote + "password=" + std::string(9, '*')},
  };
  for (const mask_case& c : cases) {
    SCOPED_TRACE("password \"" + c.password + "\" in \"" + c.message + "\"");
    std::vector<char> text(c.message.begin(), c.message.end());
    text.push_back('\0');
    mask_secrets(text.data(), c.password.c_str());
    EXPECT_EQ(std::string(text.data()), c.masked.empty() ? c.message : c.masked);
  }
}

TEST(MaskSecrets, NullOrEmptyPasswordMasksOnlyAttributes) {
  char text[] = "user p PWD=p";
  mask_secrets(text, nullptr);
  EXPECT_STREQ(text, "user p PWD=*");
  mask_secrets(text, "");
  EXPECT_STREQ(text, "user p PWD=*");
  char empty[] = "";
  mask_secrets(empty, "p");
  EXPECT_STREQ(empty, "");
}

// The values CONNECT masks in a driver's message: those of the PWD= and
// PASSWORD= attributes of its connection string, found attribute by
// attribute, where a ";" inside braces ends nothing.
TEST(ConnectionString, SecretsAreTheValuesOfSecretAttributes) {
  struct secrets_case {
    std::string string;
    std::vector<std::string> secrets;
  };
  const std::vector<secrets_case> cases = {
      {"DSN=x;PWD=a;UID=u", {"a"}},
      {"pwd=;Password={b;c}}d};PWD=e", {"", "b;c}}d", "e"}},
      {"Driver={x;PWD=y};PWD=z", {"z"}},     // inside a braced value: no attribute
      {"PWD={unclosed;X=1", {"{unclosed"}},  // no closing brace: no braces
      {"PWD={a}b;UID=u", {"a"}},
      {"UID=u; PWD=p;NEWPWD=q", {"p"}},  // blanks before a keyword pass; NEWPWD is another keyword
      {"", {}},
  };
  for (const secrets_case& c : cases) {
    SCOPED_TRACE(c.string);
    std::vector<std::string> found;
    for_each_secret(
        c.string.c_str(),
        [](const char* value, size_t n, void* context) {
          static_cast<std::vector<std::string>*>(context)->emplace_back(value, n);
        },
        &found);
    EXPECT_EQ(found, c.secrets);
  }
}

// The STRING value as the trace shows it: every attribute value masked but
// the DSN's, braced values as whole values.
TEST(ConnectionString, MaskedForTheTrace) {
  const std::pair<std::string, std::string> cases[] = {
      {"DSN=mydsn;UID=user;PWD=pw", "DSN=mydsn;UID=***;PWD=***"},
      {"Driver={A;B} C;dsn=x;", "Driver=***;dsn=x;"},
      {"DSN=x;UID=;junk;;", "DSN=x;UID=;***;;"},
      {"Driver={Open;X=1", "Driver=***;X=***"},
  };
  for (const auto& [string, shown] : cases) {
    SCOPED_TRACE(string);
    char out[64];
    bounded_text t{out, sizeof out};
    out[0] = '\0';
    add_masked_connection_string(t, string.c_str(), string.size());
    EXPECT_EQ(std::string(out), shown);
  }
}

}  // namespace

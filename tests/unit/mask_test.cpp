// Masking of login secrets in a driver's message: attribute values of PWD=
// and PASSWORD=, and the password where it stands as a whole token, with
// every other byte of the message kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/command.h"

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
      {"", "Bad string: Driver={MariaDB ODBC 3.1 Driver};pwd=p;Server=h", "Bad string: Driver={MariaDB ODBC 3.1 Driver};pwd=*;Server=h"},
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

}  // namespace

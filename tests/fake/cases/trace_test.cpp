// The command trace over the fake driver manager, turned on in the test's
// own process: the exact fields of each line, commands cut and escaped, the
// CONNECT text as the trace shows it, and a trace that cannot be opened.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <regex>

#include "command/interpreter.h"
#include "command/trace.h"
#include "fixture.h"

namespace fake_test {
namespace {

class fake_trace : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    char path[] = "/tmp/zoltsql_fake_trace_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = path;
    ASSERT_TRUE(trace_start(path_.c_str()));
  }
  void TearDown() override {
    trace_stop();
    std::remove(path_.c_str());
    fixture::TearDown();
  }
  // The lines written so far, each without its timestamp and elapsed time.
  std::vector<std::string> lines() const {
    static const std::regex stamp("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z (.*) us=\\d+(.*)$");
    std::ifstream in(path_);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      out.push_back(std::regex_match(l, m, stamp) ? m[1].str() + m[2].str() : "<malformed> " + l);
    }
    return out;
  }
  std::string path_;
};

TEST_F(fake_trace, a_short_session_line_by_line) {
  const std::string secret = std::string("Kestrel") + std::to_string(40000 + 711);
  hv::bytes age = hv::integer(30), name = hv::small_char("ANNA");
  hv::bytes out = hv::small_char_null(10);
  ASSERT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=" + secret + ", SERVER=DB1"), 0);
  fake::result_set({{SQL_VARCHAR, 10}}, rows_of({"ANNA"}));
  ASSERT_EQ(run("SELECT NAME FROM T WHERE AGE > :1 AND NAME = ':2' USING C1", {&age, &name}), 0);
  ASSERT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 0);
  ASSERT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 100);  // a repetition is traced in full
  fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table: NOSUCH", 1);
  ASSERT_EQ(run("INSERT INTO NOSUCH VALUES (1)"), -1);
  EXPECT_EQ(message(), "42S02: no such table: NOSUCH: (#1)");
  EXPECT_EQ(message(), "");
  ASSERT_EQ(run("FETCH SIDEWAYS USING C1"), -1);
  ASSERT_EQ(run("DISCONNECT"), 0);
  zoltsqlc();

  const std::vector<std::string> expected = {
      "zoltsqlx result=0 cursor=\"table_cursor\" command=\"CONNECT NAME=***, PASSWORD=***, SERVER=DB1\"",
      "zoltsqlx result=0 cursor=\"C1\" command=\"SELECT NAME FROM T WHERE AGE > 30 AND NAME = 'ANNA' \"",
      "zoltsqlx result=0 cursor=\"C1\" command=\"FETCH NEXT \"",
      "zoltsqlx result=100 cursor=\"C1\" command=\"FETCH NEXT \"",
      "zoltsqlx result=-1 cursor=\"table_cursor\" command=\"INSERT INTO NOSUCH VALUES (1)\" "
      "message=\"42S02: no such table: NOSUCH: (#1)\"",
      "zoltsqlm message=\"42S02: no such table: NOSUCH: (#1)\"",
      "zoltsqlm",
      "zoltsqlx result=-1 cursor=\"C1\" command=\"FETCH SIDEWAYS \" "
      "message=\"[ZOLT]: Unable to parse fetch command : 5\"",
      "zoltsqlx result=0 cursor=\"table_cursor\" command=\"DISCONNECT\"",
      "zoltsqlc",
  };
  EXPECT_EQ(lines(), expected);
  std::ifstream in(path_);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.find(secret), std::string::npos);
}

// Failures in preparation: the command as far as it was read.
TEST_F(fake_trace, commands_refused_in_preparation) {
  EXPECT_EQ(run(std::string(10241, 'x')), -1);
  EXPECT_EQ(run("   "), -1);
  EXPECT_EQ(run(std::string(10240, 'y')), -1);  // one character beyond what substitution takes
  EXPECT_EQ(run("SELECT A FROM T USING "), -1);
  const std::vector<std::string> expected = {
      "zoltsqlx result=-1 message=\"[ZOLT]: Could not build command string: 1\"",
      "zoltsqlx result=-1 command=\"   \" message=\"[ZOLT]: Could not build command string: 2\"",
      "zoltsqlx result=-1 command=\"" + std::string(1000, 'y') +
          "\" full_length=10240 message=\"[ZOLT]: Could not build command string: 3\"",
      "zoltsqlx result=-1 command=\"SELECT A FROM T USING \" message=\"[ZOLT]: Missing cursor name after USING or "
      "OF\"",
  };
  EXPECT_EQ(lines(), expected);
}

// A long command is cut with its full length noted; characters outside
// printable ASCII, the quote and the backslash are escaped; PWD= values in
// any command are masked.
TEST_F(fake_trace, long_commands_cut_and_characters_escaped) {
  connect();
  std::string text = "INSERT INTO T VALUES ('a\tb\x01\xc3\xa9\"q\\', 'PWD=hidden;') ";
  const std::string shown_start = "INSERT INTO T VALUES ('a\\x09b\\x01\\xc3\\xa9\\\"q\\\\', 'PWD=******;') ";
  const size_t fill = 1500 - text.size();
  text += std::string(fill, 'z');
  ASSERT_EQ(run(text), 0);
  const std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 2u);
  const std::string shown = shown_start + std::string(1000 - (text.size() - fill), 'z');
  EXPECT_EQ(got[1], "zoltsqlx result=0 cursor=\"table_cursor\" command=\"" + shown + "\" full_length=1500");
}

// A trace that cannot be written changes no result: a full device, and a
// pipe whose reader has gone (no SIGPIPE reaches the host, none is left
// pending, errno is as it was).
TEST_F(fixture, failed_trace_writes_change_no_result) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string pipe_path = "/dev/fd/" + std::to_string(fds[1]);
  for (const std::string& sink : {std::string("/dev/full"), pipe_path}) {
    SCOPED_TRACE(sink);
    ASSERT_TRUE(trace_start(sink.c_str()));
    if (sink == pipe_path) close(fds[0]);
    errno = 1234;
    EXPECT_EQ(run("COMMIT"), -1);
    EXPECT_EQ(errno, 1234);
    EXPECT_EQ(message(), "[ZOLT]: Attempt to commit when not connected");
    connect();
    EXPECT_EQ(run("INSERT INTO T VALUES (1)"), 0);
    zoltsqlc();
    trace_stop();
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  }
  close(fds[1]);
}

TEST(trace_sink, missing_folder_leaves_tracing_off) {
  EXPECT_FALSE(trace_start("/nonexistent_zoltsql_folder/deeper/trace.log"));
  EXPECT_FALSE(trace_active);
  EXPECT_NE(access("/nonexistent_zoltsql_folder", F_OK), 0);
  trace_stop();
}

TEST(trace_connect_text, values_masked_but_server_and_dsn) {
  struct text_case {
    std::string command, traced;
  };
  const text_case cases[] = {
      {"CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DB1", "CONNECT NAME=***, PASSWORD=***, SERVER=DB1"},
      {"connect password=pw,server=DB1,  name=Ann", "connect password=***, server=DB1, name=***"},
      {"CONNECT STRING=DSN=mydsn;UID=user;PWD=pw", "CONNECT STRING=DSN=mydsn;UID=***;PWD=***"},
      {"CONNECT STRING=Driver={MariaDB ODBC 3.1 Driver};Server=h;Pwd={a;b};dsn=x",
       "CONNECT STRING=Driver=***;Server=***;Pwd=***;dsn=x"},
      {"CONNECT STRING=DSN=x;UID=;", "CONNECT STRING=DSN=x;UID=;"},
      {"CONNECT NAME=, PASSWORD=, SERVER=DB1", "CONNECT NAME=, PASSWORD=, SERVER=DB1"},
      {"CONNECT NAME=JOHN SMITH, SERVER=DB1", "CONNECT NAME=***, SERVER=DB1"},  // passed-over text not shown
      {"CONNECT NAME=JOHN SMITH", "CONNECT NAME=*** ***"},                       // nor text after the pairs
      {"CONNECT NAME=a, PASSWORD =pw", "CONNECT NAME=*** ***"},                   // a keyword the scan refuses
      {"CONNECT NAME=a SERVER=DB1", "CONNECT NAME=*** ***"},
      {"CONNECT", "CONNECT"},
      {"  CONNECT   ", "  CONNECT"},
      {"CONNECT secret words", "CONNECT ***"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.command);
    char out[command_capacity + 1];
    size_t n = connect_text_for_trace(c.command.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), c.traced);
    EXPECT_EQ(n, c.traced.size());
  }
  char small[12];
  EXPECT_EQ(connect_text_for_trace("CONNECT NAME=ADMIN", small, sizeof small), 11u);
  EXPECT_STREQ(small, "CONNECT NAM");
}

}  // namespace
}  // namespace fake_test

// The command trace over the fake driver manager, turned on in the test's
// own process: the exact fields of each line, commands cut and escaped, the
// CONNECT text as the trace shows it, and a trace that cannot be opened.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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
  ASSERT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 100);  // replayed, and traced as the first
  fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table: NOSUCH", 1);
  ASSERT_EQ(run("INSERT INTO NOSUCH VALUES (1)"), -1);
  EXPECT_EQ(message(), "42S02: no such table: NOSUCH: (#1)");
  EXPECT_EQ(message(), "");
  ASSERT_EQ(run("FETCH SIDEWAYS USING C1"), -1);
  ASSERT_EQ(run("DISCONNECT"), 0);
  zoltsqlc();

  const std::vector<std::string> expected = {
      "zoltsqlx result=0 command=\"CONNECT NAME=***, PASSWORD=***, SERVER=DB1\"",
      "zoltsqlx result=0 cursor=\"C1\" command=\"SELECT NAME FROM T WHERE AGE > 30 AND NAME = 'ANNA' \"",
      "zoltsqlx result=0 cursor=\"C1\" command=\"FETCH NEXT \"",
      "zoltsqlx result=100 cursor=\"C1\" command=\"FETCH NEXT \"",
      "zoltsqlx result=-1 command=\"INSERT INTO NOSUCH VALUES (1)\" "
      "message=\"42S02: no such table: NOSUCH: (#1)\"",
      "zoltsqlm message=\"42S02: no such table: NOSUCH: (#1)\"",
      "zoltsqlm",
      "zoltsqlx result=-1 cursor=\"C1\" command=\"FETCH SIDEWAYS \" "
      "message=\"[ZOLT]: Unable to parse fetch command : 5\"",
      "zoltsqlx result=0 command=\"DISCONNECT\"",
      "zoltsqlc",
  };
  EXPECT_EQ(lines(), expected);
  std::ifstream in(path_);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.find(secret), std::string::npos);
}

// A password that starts with a letter above ASCII, inside a word of the
// driver's message: masked in zoltsqlm's line and in the trace alike.
TEST_F(fake_trace, password_inside_a_word_of_the_message_is_masked) {
  const std::string secret = "\xC3\x9F" + std::string("eQz") + std::to_string(8);
  const std::string says = "Login failed: Gro" + secret + " is wrong";
  fake::script("SQLConnect", SQL_ERROR, "28000", says.c_str(), 1045);
  EXPECT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=" + secret + ", SERVER=DB1"), -1);
  EXPECT_EQ(message(), "28000: Login failed: Gro****** is wrong: (#1045)");
  zoltsqlc();
  std::ifstream in(path_);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("Login failed: Gro******"), std::string::npos) << all;
  EXPECT_EQ(all.find("eQz8"), std::string::npos) << all;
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
  EXPECT_EQ(got[1], "zoltsqlx result=0 command=\"" + shown + "\" full_length=1500");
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

// A trace must never hold a call.  Should one block all the same, the alarm
// ends the test process with a message instead of hanging the suite.
class hang_guard {
 public:
  explicit hang_guard(unsigned seconds) {
    std::signal(SIGALRM, [](int) {
      static const char text[] = "\nthe trace held a call: the test stopped by its alarm\n";
      [[maybe_unused]] ssize_t w = write(STDOUT_FILENO, text, sizeof text - 1);
      _exit(3);
    });
    alarm(seconds);
  }
  ~hang_guard() {
    alarm(0);
    std::signal(SIGALRM, SIG_DFL);
  }
};

// A FIFO in a folder of its own, removed afterwards.
class fifo_path {
 public:
  fifo_path() {
    char folder[] = "/tmp/zoltsql_fifo_XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    path_ = folder_ + "/trace.fifo";
    if (mkfifo(path_.c_str(), 0600) != 0) path_.clear();
  }
  ~fifo_path() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
};

// Everything the pipe holds now, without waiting.
std::string drain(int reader) {
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
  return got;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// A FIFO without a reader is not waited for: tracing stays off.
TEST_F(fixture, fifo_without_a_reader_leaves_tracing_off) {
  fifo_path fifo;
  ASSERT_FALSE(fifo.path().empty());
  hang_guard guard(20);
  EXPECT_FALSE(trace_start(fifo.path().c_str()));
  EXPECT_FALSE(trace_active);
  EXPECT_EQ(run("COMMIT"), -1);
  EXPECT_EQ(message(), "[ZOLT]: Attempt to commit when not connected");
  trace_stop();
}

// A reader that stops reading holds no call: once the pipe is full, each
// line is dropped, and the next line written says how many were.  A line
// that the pipe takes only in part is ended by a newline before the next.
// On a FIFO named by its path, and on a pipe that is stderr (whose own
// descriptor keeps its blocking mode).
TEST_F(fixture, full_pipe_drops_lines_and_the_next_line_counts_them) {
  static const std::regex commit_line(
      "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z zoltsqlx result=-1 us=\\d+ "
      "command=\"COMMIT\" message=\"\\[ZOLT\\]: Attempt to commit when not connected\"( dropped=(\\d+))?$");
  for (const bool on_stderr : {false, true}) {
    SCOPED_TRACE(on_stderr ? "stderr, a pipe" : "a FIFO by its path");
    fifo_path fifo;
    int reader = -1, saved_stderr = -1;
    if (on_stderr) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      reader = fds[0];
      saved_stderr = dup(STDERR_FILENO);
      ASSERT_EQ(dup2(fds[1], STDERR_FILENO), STDERR_FILENO);
      close(fds[1]);
    } else {
      ASSERT_FALSE(fifo.path().empty());
      reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
    }
    ASSERT_EQ(fcntl(reader, F_SETFL, O_NONBLOCK), 0);
    const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);  // the smallest the system allows
    ASSERT_GT(capacity, 0);
    {
      hang_guard guard(20);
      ASSERT_TRUE(trace_start(on_stderr ? "stderr" : fifo.path().c_str()));
      if (on_stderr) {
        EXPECT_EQ(fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK, 0) << "the host's stderr changed its mode";
      }
      const int sent = capacity / 50;  // lines of about 130 bytes: more than the pipe holds
      for (int i = 0; i < sent; ++i) ASSERT_EQ(run("COMMIT"), -1);
      const std::vector<std::string> arrived = split_lines(drain(reader));
      ASSERT_GT(arrived.size(), 0u);
      ASSERT_LT(arrived.size(), size_t(sent));
      // Lines differ by a byte or two (the elapsed time), so a shorter one
      // may still fit where a longer one did not, and counts those before it.
      int counted = 0;
      for (const std::string& l : arrived) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, commit_line)) << l;
        if (m[1].matched) counted += std::stoi(m[2].str());
      }

      // The reader goes on: the next line counts the dropped ones, the one
      // after it has nothing to count.
      for (int i = 0; i < 2; ++i) EXPECT_EQ(run("COMMIT"), -1);
      const std::vector<std::string> resumed = split_lines(drain(reader));
      ASSERT_EQ(resumed.size(), 2u);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(resumed[0], m, commit_line)) << resumed[0];
      ASSERT_TRUE(m[1].matched) << resumed[0];
      EXPECT_EQ(counted + std::stoi(m[2].str()), sent - int(arrived.size()));
      ASSERT_TRUE(std::regex_match(resumed[1], m, commit_line)) << resumed[1];
      EXPECT_FALSE(m[1].matched) << resumed[1];

      // A line longer than the pipe holds goes in only in part; the next
      // line written starts on a line of its own and counts it as dropped.
      if (capacity == 4096) {
        const std::string escaped(1400, '\x01');  // 4 bytes each in the line
        EXPECT_EQ(run("COMMIT " + escaped), -1);
        const std::string part = drain(reader);
        EXPECT_EQ(part.size(), size_t(capacity));
        EXPECT_NE(part.back(), '\n');
        EXPECT_EQ(run("COMMIT"), -1);
        const std::string next = drain(reader);
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next[0], '\n');
        const std::vector<std::string> after = split_lines(next.substr(1));
        ASSERT_EQ(after.size(), 1u);
        ASSERT_TRUE(std::regex_match(after[0], m, commit_line)) << after[0];
        EXPECT_EQ(m[2].str(), "1");
      }
      trace_stop();
    }
    close(reader);
    if (on_stderr) {
      dup2(saved_stderr, STDERR_FILENO);
      close(saved_stderr);
    }
  }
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
      {"CONNECT NAME=JOHN SMITH, SERVER=DB1", "CONNECT NAME=*** ***"},  // text the scan does not read not shown
      {"CONNECT STRING=Server=a,b;PWD=p q, NAME=u", "CONNECT STRING=Server=***;PWD=***, NAME=***"},
      {"CONNECT NAME=JOHN SMITH", "CONNECT NAME=*** ***"},       // nor text after the pairs
      {"CONNECT NAME=a, PASSWORD =pw", "CONNECT NAME=*** ***"},  // a keyword the scan refuses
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

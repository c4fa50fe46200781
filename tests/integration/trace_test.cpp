// The command trace of a host's session, read back: the library loaded into
// a host process of its own (trace_host) with ZOLTSQL_TRACE set, on every
// data source.  Each line's fields, the masked password, lines intact when
// four threads call at once, and a trace that cannot be opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "integration/data_source.h"

extern char** environ;

namespace integ {
namespace {

class Trace : public on_source {
 protected:
  void SetUp() override {
    on_source::SetUp();
    if (skipped_) return;
    char folder[] = "/tmp/zoltsql_trace_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    trace_ = folder_ + "/session.trace";
  }
  void TearDown() override {
    on_source::TearDown();
    if (!folder_.empty()) {
      std::remove(trace_.c_str());
      rmdir(folder_.c_str());
    }
  }

  struct host_run {
    int status = -1;
    std::string output;
  };

  // Runs trace_host with ZOLTSQL_TRACE set to trace (empty: unset); the
  // source's connect command and session statements come first.
  host_run run_host(const std::string& trace, int threads, int rounds, std::vector<std::string> setup,
                    const std::vector<std::string>& commands) {
    std::vector<std::string> args = {TRACE_HOST_PATH, std::to_string(threads), std::to_string(rounds)};
    std::vector<std::string> first = {src().connect_command()};
    for (const std::string& s : src().after_connect()) first.push_back(s);
    setup.insert(setup.begin() + (setup.empty() || setup[0].rfind("CONNECT", 0) != 0 ? 0 : 1), first.begin(),
                 first.end());
    args.insert(args.end(), setup.begin(), setup.end());
    args.push_back("--");
    args.insert(args.end(), commands.begin(), commands.end());

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("ZOLTSQL_TRACE=", 0) != 0) env_strings.push_back(*e);
    if (!trace.empty()) env_strings.push_back("ZOLTSQL_TRACE=" + trace);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    host_run result;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
      // A host that a trace holds is ended by the alarm, which outlives exec,
      // instead of hanging the suite.
      alarm(60);
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

  std::vector<std::string> trace_lines() const {
    std::ifstream in(trace_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  std::string folder_, trace_;
};

// One line: timestamp, call, result, elapsed time, cursor, command (with its
// full length when cut), message, and the count of lines dropped before it,
// each field present where it applies.
struct fields {
  std::string call, result, cursor, command, message;
  bool has_result = false, has_cursor = false, has_command = false, has_message = false;
};

bool parse(const std::string& line, fields* f) {
  static const std::regex form(
      "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z (zoltsqlx|zoltsqlm|zoltsqlc)( result=(-?\\d+))? "
      "us=\\d+( cursor=\"((?:[^\"\\\\]|\\\\.)*)\")?( command=\"((?:[^\"\\\\]|\\\\.)*)\"( full_length=\\d+)?)?"
      "( message=\"((?:[^\"\\\\]|\\\\.)*)\")?( dropped=\\d+)?$");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return false;
  f->call = m[1];
  f->has_result = m[2].matched;
  f->result = m[3];
  f->has_cursor = m[4].matched;
  f->cursor = m[5];
  f->has_command = m[6].matched;
  f->command = m[7];
  f->has_message = m[9].matched;
  f->message = m[10];
  return true;
}

const std::string secret = std::string("Kestrel-") + std::to_string(40000 + 711) + "-Quartz";

TEST_P(Trace, ShortSessionLineByLine) {
  const std::vector<std::string> setup = {"CONNECT SERVER=zoltsql_nosuch_dsn, NAME=zu, PASSWORD=" + secret};
  const std::vector<std::string> commands = {
      "CREATE TABLE TR (NAME VARCHAR(20), AGE INTEGER)",
      "INSERT INTO TR VALUES (':2', :1)",
      "SELECT NAME, AGE FROM TR WHERE AGE >= :1 USING C1",
      "FETCH NEXT USING C1",
      "FETCH NEXT USING C1",
      "SELECT * FROM zoltsql_nosuch",
      "DISCONNECT",
  };
  host_run r = run_host(trace_, 1, 1, setup, commands);
  ASSERT_EQ(r.status, 0) << r.output;

  const std::vector<std::string> lines = trace_lines();
  std::vector<fields> f(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_TRUE(parse(lines[i], &f[i])) << "line " << i << ": " << lines[i];
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find(secret), std::string::npos) << l;
    if (src().password().size() >= 6) {
      EXPECT_EQ(l.find(src().password()), std::string::npos) << l;
    }
  }
  ASSERT_GE(f.size(), 10u);

  // The refused CONNECT: values masked but SERVER's, its diagnostic, then
  // the host's zoltsqlm.
  EXPECT_EQ(f[0].call, "zoltsqlx");
  EXPECT_EQ(f[0].result, "-1");
  EXPECT_EQ(f[0].command, "CONNECT SERVER=zoltsql_nosuch_dsn, NAME=***, PASSWORD=***");
  EXPECT_EQ(f[0].message.rfind("IM002: ", 0), 0u) << f[0].message;
  EXPECT_EQ(f[1].call, "zoltsqlm");
  EXPECT_EQ(f[1].message, f[0].message);

  // From the end: DISCONNECT, the failure and its zoltsqlm, the two
  // fetches, the SELECT with its markers replaced and its cursor clause out.
  const size_t n = f.size();
  EXPECT_EQ(f[n - 1].call, "zoltsqlc");
  EXPECT_FALSE(f[n - 1].has_result);
  EXPECT_EQ(f[n - 2].command, "DISCONNECT");
  EXPECT_EQ(f[n - 2].result, "0");
  EXPECT_EQ(f[n - 3].call, "zoltsqlm");
  EXPECT_TRUE(is_diagnostic_line(f[n - 3].message)) << f[n - 3].message;
  EXPECT_EQ(f[n - 4].command, "SELECT * FROM zoltsql_nosuch");
  EXPECT_EQ(f[n - 4].result, "-1");
  EXPECT_EQ(f[n - 4].cursor, "table_cursor");
  EXPECT_EQ(f[n - 4].message, f[n - 3].message) << "the pending message, not yet consumed";
  EXPECT_EQ(f[n - 5].call, "zoltsqlm");  // after the 100
  EXPECT_EQ(f[n - 6].command, "FETCH NEXT ");
  EXPECT_EQ(f[n - 6].result, "100");
  EXPECT_EQ(f[n - 7].command, "FETCH NEXT ");
  EXPECT_EQ(f[n - 7].cursor, "C1");
  EXPECT_EQ(f[n - 7].result, "0");
  EXPECT_EQ(f[n - 8].command, "SELECT NAME, AGE FROM TR WHERE AGE >= 30 ");
  EXPECT_EQ(f[n - 8].cursor, "C1");
  EXPECT_EQ(f[n - 9].command, "INSERT INTO TR VALUES ('ANNA', 30)");
  EXPECT_EQ(f[n - 9].result, "0");

  // The source's own CONNECT, second line of zoltsqlx: no value in clear but
  // SERVER's or a DSN's.
  EXPECT_EQ(f[2].call, "zoltsqlx");
  EXPECT_EQ(f[2].command.rfind("CONNECT ", 0), 0u);
  EXPECT_EQ(f[2].command.find(src().user() + ","), std::string::npos) << f[2].command;
}

TEST_P(Trace, FourThreadsWriteWholeLines) {
  constexpr int threads = 4, rounds = 25;
  const std::vector<std::string> commands = {
      "INSERT INTO TT VALUES (%t, 'row of thread %t')",
      "SELECT V, TXT FROM TT WHERE V = %t USING T%t",
      "FETCH NEXT USING T%t",
  };
  host_run r = run_host(trace_, threads, rounds, {"CREATE TABLE TT (V INTEGER, TXT VARCHAR(40))"}, commands);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> lines = trace_lines();
  int per_thread[threads] = {0, 0, 0, 0};
  for (const std::string& l : lines) {
    fields f;
    ASSERT_TRUE(parse(l, &f)) << l;
    for (int k = 0; k < threads; ++k) {
      const std::string t = std::to_string(k);
      if (f.command == "INSERT INTO TT VALUES (" + t + ", 'row of thread " + t + "')" ||
          (f.cursor == "T" + t &&
           (f.command == "SELECT V, TXT FROM TT WHERE V = " + t + " " || f.command == "FETCH NEXT "))) {
        EXPECT_EQ(f.result, "0") << l;
        ++per_thread[k];
      }
    }
  }
  for (int k = 0; k < threads; ++k) EXPECT_EQ(per_thread[k], rounds * 3) << "thread " << k;
}

// A trace that cannot be opened turns tracing off: the session gives the
// same results, and nothing is created.
TEST_P(Trace, MissingFolderChangesNoResult) {
  const std::vector<std::string> commands = {"CREATE TABLE TM (A INTEGER)",
                                             "INSERT INTO TM VALUES (:1)",
                                             "SELECT A FROM TM USING C2",
                                             "FETCH USING C2",
                                             "FETCH USING C2",
                                             "SELECT * FROM zoltsql_nosuch",
                                             "CLOSE C2",
                                             "DROP TABLE TM",
                                             "DISCONNECT"};
  const std::string missing = folder_ + "/no/such/folder/session.trace";
  host_run traced = run_host(missing, 1, 1, {}, commands);
  host_run plain = run_host("", 1, 1, {}, commands);
  EXPECT_EQ(traced.status, 0);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(traced.output, plain.output);
  EXPECT_NE(plain.output.find("\n100\t\n"), std::string::npos) << "the session reached its end: " << plain.output;
  EXPECT_NE(access((folder_ + "/no").c_str(), F_OK), 0);
}

// ZOLTSQL_TRACE naming a FIFO: without a reader, loading the library does
// not wait for one and the session runs untraced; with a reader that never
// reads, four threads' calls go on once the pipe is full, and what the pipe
// took is whole lines.
TEST_P(Trace, FifoNeverHoldsTheHost) {
  ASSERT_EQ(mkfifo(trace_.c_str(), 0600), 0);
  const std::vector<std::string> commands = {"CREATE TABLE TF (A INTEGER)",
                                             "INSERT INTO TF VALUES (:1)",
                                             "SELECT A FROM TF USING C2",
                                             "FETCH USING C2",
                                             "FETCH USING C2",
                                             "CLOSE C2",
                                             "DROP TABLE TF",
                                             "DISCONNECT"};
  host_run plain = run_host("", 1, 1, {}, commands);
  host_run unread = run_host(trace_, 1, 1, {}, commands);
  EXPECT_EQ(unread.status, 0) << "a FIFO without a reader held the host";
  EXPECT_EQ(unread.output, plain.output);
  EXPECT_NE(plain.output.find("\n100\t\n"), std::string::npos) << "the session reached its end: " << plain.output;

  const int reader = open(trace_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  constexpr int threads = 4, rounds = 200;
  host_run stopped = run_host(
      trace_, threads, rounds, {"CREATE TABLE TS (V INTEGER)"},
      {"INSERT INTO TS VALUES (%t)", "SELECT V FROM TS WHERE V = %t USING T%t", "FETCH NEXT USING T%t", "CLOSE T%t"});
  EXPECT_EQ(stopped.status, 0) << "a FIFO whose reader stopped held the host";
  std::string held;
  char buffer[65536];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) held.append(buffer, size_t(n));
  close(reader);
  // A short line may still fit where a longer one did not, and then counts
  // the lines dropped before it.
  std::istringstream in(held);
  size_t lines = 0;
  for (std::string l; std::getline(in, l); ++lines) {
    fields f;
    EXPECT_TRUE(parse(l, &f)) << l;
  }
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, size_t(threads * rounds * 4)) << "every line fit in the pipe: nothing was tested";
  EXPECT_EQ(held.back(), '\n');
  connect();
  EXPECT_EQ(count("SELECT COUNT(*) FROM TS"), threads * rounds) << "every call ran";
}

INTEG_ON_EVERY_SOURCE(Trace);

}  // namespace
}  // namespace integ

// Several host threads calling the entry points at once on the one
// connection: each inserts rows, reads them back through its own cursor and
// asks zoltsqlm for messages.  The calls run one after another inside the
// library, so nothing crashes and every row arrives intact.  The same test
// runs under ThreadSanitizer (scripts/stage-tsan.sh).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "integration/data_source.h"

namespace integ {
namespace {

class Threads : public on_source {};

constexpr int thread_count = 4;
constexpr auto run_time = std::chrono::seconds(3);
constexpr int window = 20;  // rows read back per round

// The text of row i of thread k: its own numbers, so that a row that reached
// the wrong variable, or arrived cut or mixed, does not match.
std::string row_text(int k, int i) {
  std::string t = "t" + std::to_string(k) + "-" + std::to_string(i) + "-";
  while (t.size() < 40) t += static_cast<char>('a' + (k * 7 + i + int(t.size())) % 26);
  return t;
}

struct tally {
  long rounds = 0, rows_checked = 0, failures = 0;
  std::string first_failure;
  void fail(const std::string& what) {
    if (failures++ == 0) first_failure = what;
  }
};

// One thread's work until the time is up: INSERT a row, SELECT the last
// rows of its own on its own cursor, FETCH them and check each, now and then
// a failing statement, and zoltsqlm.
void work(int k, std::chrono::steady_clock::time_point until, tally* t) {
  const std::string cursor = "C" + std::to_string(k + 1);
  hv::bytes id = hv::integer(0), text = hv::large_char("", 100);
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    ++t->rounds;
    hv::bytes c = command_var("INSERT INTO W VALUES (" + std::to_string(k) + ", " + std::to_string(i) + ", '" +
                              row_text(k, i) + "')");
    hv::list none;
    if (zoltsqlx(c.data(), none.get(), none.get()) != 0) t->fail("INSERT " + std::to_string(i));

    const int low = i >= window ? i - window + 1 : 0;
    hv::bytes s = command_var("SELECT I, TXT FROM W WHERE K = " + std::to_string(k) +
                              " AND I >= " + std::to_string(low) + " ORDER BY I USING " + cursor);
    if (zoltsqlx(s.data(), none.get(), none.get()) != 0) {
      t->fail("SELECT " + std::to_string(i));
      continue;
    }
    hv::bytes f = command_var("FETCH NEXT USING " + cursor);
    hv::list outputs{&id, &text};
    int expected = low, r;
    while ((r = zoltsqlx(f.data(), none.get(), outputs.get())) == 0) {
      ++t->rows_checked;
      if (hv::read_integer(id.data()) != expected || hv::read_large_char(text.data()) != row_text(k, expected))
        t->fail("row " + std::to_string(expected) + " of thread " + std::to_string(k));
      ++expected;
    }
    if (r != 100 || expected != i + 1) t->fail("round " + std::to_string(i) + " ended at " + std::to_string(expected));

    if (i % 10 == 9) {
      hv::bytes bad = command_var("SELECT * FROM zoltsql_nosuch_" + std::to_string(k));
      if (zoltsqlx(bad.data(), none.get(), none.get()) != -1) t->fail("a failing statement did not fail");
    }
    // The message may be another thread's, and its text is valid only until
    // the next call into the library from any thread: a host that runs
    // several threads reads it only while it keeps the others from calling.
    if (zoltsqlm(0) == nullptr) t->fail("zoltsqlm");
  }
}

TEST_P(Threads, FourThreadsInsertSelectFetchAtOnce) {
  exec_all({"CREATE TABLE W (K INTEGER, I INTEGER, TXT VARCHAR(60))"});
  std::vector<tally> tallies(thread_count);
  std::vector<std::thread> threads;
  const auto until = std::chrono::steady_clock::now() + run_time;
  for (int k = 0; k < thread_count; ++k) threads.emplace_back(work, k, until, &tallies[k]);
  for (std::thread& t : threads) t.join();

  long total_rounds = 0;
  for (int k = 0; k < thread_count; ++k) {
    SCOPED_TRACE("thread " + std::to_string(k));
    EXPECT_EQ(tallies[k].failures, 0) << tallies[k].first_failure;
    EXPECT_GT(tallies[k].rounds, 0);
    EXPECT_GT(tallies[k].rows_checked, 0);
    total_rounds += tallies[k].rounds;
    EXPECT_EQ(count("SELECT COUNT(*) FROM W WHERE K = " + std::to_string(k)), tallies[k].rounds)
        << "every INSERT arrived once";
  }
  RecordProperty("rounds", std::to_string(total_rounds));
  // Alone again, the host reads a message safely.
  EXPECT_EQ(run("SELECT * FROM zoltsql_nosuch"), -1);
  EXPECT_TRUE(is_diagnostic_line(message())) << "a diagnostic line after the threads";
}

INTEG_ON_EVERY_SOURCE(Threads);

}  // namespace
}  // namespace integ

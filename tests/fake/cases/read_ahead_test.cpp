// Reading ahead on read-only forward cursors over the fake driver manager:
// which cursors read blocks, and, for each kind of result set, that every
// FETCH NEXT of such a cursor gives what the same FETCH of a cursor reading
// one row at a time gives: result, stored bytes, message and whether a
// diagnostic was recorded.
#include <algorithm>

#include "fixture.h"

namespace fake_test {
namespace {

using fake_read_ahead = fixture;

// What one FETCH left behind.
struct fetched {
  int result;
  std::vector<hv::bytes> outputs;
  bool recorded;        // a diagnostic was recorded
  std::string message;  // zoltsqlm afterwards
  bool operator==(const fetched&) const = default;
};

std::string shown(const fetched& f) {
  std::string s = "result " + std::to_string(f.result) + (f.recorded ? " recorded" : "") + " \"" + f.message + "\":";
  for (const hv::bytes& b : f.outputs) s += " [" + std::string(b.begin(), b.end()) + "]";
  return s;
}

// Row i (from 1) of the test's result set: an id, a text that is NULL in
// some rows and too long for its buffer in others, and a third column.
struct shape {
  const char* what;
  int rows;
  std::vector<int> null_rows, cut_rows;
  std::vector<long> failing_rows;
  fake::failed_block reported = fake::failed_block::counted;
};

std::vector<fake::row> rows_for(const shape& k) {
  std::vector<fake::row> rows;
  auto in = [](const std::vector<int>& v, int i) { return std::find(v.begin(), v.end(), i) != v.end(); };
  for (int i = 1; i <= k.rows; ++i) {
    fake::row r = {std::to_string(i), "t" + std::to_string(i), "x"};
    if (in(k.null_rows, i)) r[1] = std::nullopt;
    if (in(k.cut_rows, i)) r[1] = std::string(40, char('a' + i % 26));
    if (in(k.null_rows, i + 1)) r[2] = std::nullopt;
    rows.push_back(r);
  }
  return rows;
}

const std::vector<fake::column> shape_columns = {{SQL_INTEGER, 10}, {SQL_VARCHAR, 4}, {SQL_VARCHAR, 1}};

class read_ahead_cases : public fixture {
 protected:
  // Every FETCH NEXT of cursor `name` opened by `select`, until the second
  // 100 (or a bound on the count, for a cursor that keeps failing).
  // capacity: of each small character variable.
  std::vector<fetched> read_all(const shape& k, const std::string& select, size_t outputs, int capacity = 12) {
    fake::result_set(shape_columns, rows_for(k));
    EXPECT_EQ(run(select), 0) << message();
    std::vector<fetched> all;
    int ends = 0;
    for (int n = 0; n < k.rows + 10 && ends < 2; ++n) {
      std::vector<hv::bytes> out;
      for (size_t i = 0; i < outputs; ++i) out.push_back(hv::small_char("?", capacity));
      std::vector<hv::bytes*> ptrs;
      for (hv::bytes& b : out) ptrs.push_back(&b);
      const unsigned before = diagnostic_serial();
      fetched f;
      f.result = run("FETCH NEXT USING C1", {}, ptrs);
      f.recorded = diagnostic_serial() != before;
      f.message = message();
      f.outputs = out;
      if (f.result == 100) ++ends;
      all.push_back(std::move(f));
    }
    return all;
  }
};

TEST_F(read_ahead_cases, every_fetch_next_gives_what_a_fetch_of_its_row_alone_gives) {
  const shape cases[] = {
      {"no row", 0, {}, {}, {}},
      {"one row", 1, {}, {}, {}},
      {"one row short of a block", 63, {1, 63}, {}, {}},
      {"a block exactly: 100 comes from the next call", 64, {64}, {64}, {}},
      {"a block and one row", 65, {65}, {65}, {}},
      {"three blocks and some, NULLs and cut values here and there",
       200,
       {2, 3, 64, 65, 128, 129, 199},
       {1, 5, 6, 63, 64, 66, 127, 130, 200},
       {}},
      {"a failure mid-block: the rows before it arrive, the rows after it follow", 150, {7}, {9, 11}, {10}},
      {"a failure at the first row of a block", 150, {}, {64, 66}, {65}},
      {"a failure at the last row of a block", 150, {}, {63}, {64}},
      {"a failure at the first row of all", 20, {}, {}, {1}},
      {"two failures in one block and one in the next", 150, {}, {3}, {4, 5, 70}},
      {"a failure at the last row", 70, {}, {}, {70}},
      // A driver that counts none of a failing block's rows, as a
      // server-side cursor whose connection fails mid-block does: the rows
      // marked delivered arrive before the failure all the same.
      {"uncounted: a failure mid-block, the rest no rows",
       150,
       {},
       {8},
       {72},
       fake::failed_block::uncounted_rest_norow},
      {"uncounted: a failure mid-block, the rest unwritten",
       150,
       {3},
       {8, 71},
       {72, 73},
       fake::failed_block::uncounted_rest_unwritten},
      {"uncounted: a failure at the first row of a block",
       150,
       {},
       {},
       {65},
       fake::failed_block::uncounted_rest_unwritten},
      {"uncounted: a failure at the last row of a block", 150, {}, {}, {128}, fake::failed_block::uncounted_rest_norow},
      {"uncounted: a failure at the first row of all", 20, {}, {}, {1}, fake::failed_block::uncounted_rest_unwritten},
      {"uncounted, the failing row's status unwritten: mid-block",
       150,
       {},
       {},
       {100},
       fake::failed_block::uncounted_failure_unwritten},
      {"uncounted, the failing row's status unwritten: at the first row of a block",
       150,
       {},
       {},
       {129},
       fake::failed_block::uncounted_failure_unwritten},
  };
  for (const shape& k : cases) {
    for (size_t outputs : {size_t(3), size_t(1), size_t(0)}) {
      SCOPED_TRACE(std::string(k.what) + ", outputs " + std::to_string(outputs));
      fake::reset();
      module_reset();
      connect();
      fake::report_failed_block(k.reported);
      for (long row : k.failing_rows)
        fake::fail_at_row(row, "HY000", ("row " + std::to_string(row) + " failed").c_str());
      const std::vector<fetched> plain = read_all(k, "SELECT A, B, C FROM T USING C1", outputs);
      forget();
      const std::vector<fetched> ahead = read_all(k, "SELECT OPTIONS (LOCK=READONLY) A, B, C FROM T USING C1", outputs);
      EXPECT_FALSE(since("SQLFetch").empty());
      EXPECT_TRUE(since("SQLExtendedFetch").empty());
      ASSERT_EQ(plain.size(), ahead.size());
      for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(shown(plain[i]), shown(ahead[i])) << "fetch " << i + 1;
      // The case's own point was reached: it is not two empty sequences.
      EXPECT_EQ(plain.back().result, 100);
    }
  }
}

// A failure and a cut value are told row by row, not for the block: the
// results around them, in a read-ahead cursor.  The variables have room
// for more than the buffer holds, and the driver does not give a value
// again, so the cut is reported.
TEST_F(read_ahead_cases, results_belong_to_their_rows) {
  connect();
  fake::fail_at_row(10, "HY000", "row 10 failed");
  const shape k = {"", 20, {4}, {6}, {10}};
  const std::vector<fetched> all =
      read_all(k, "SELECT OPTIONS (LOCK=READONLY, SCROLL=FORWARD) A, B, C FROM T USING C1", 3, 30);
  std::vector<int> results;
  for (const fetched& f : all) results.push_back(f.result);
  const std::vector<int> expected = {0, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100};
  EXPECT_EQ(results, expected);
  EXPECT_NE(all[5].message.find("01004"), std::string::npos) << all[5].message;
  EXPECT_EQ(all[4].message, "");
  EXPECT_NE(all[9].message.find("row 10 failed"), std::string::npos) << all[9].message;
  EXPECT_EQ(hv::read_small_char(all[3].outputs[1].data()), std::nullopt);
  EXPECT_EQ(hv::read_small_char(all[10].outputs[0].data()), "11");
}

// Which cursors read ahead: read-only and forward only.  The row status
// array, the row count and then the array size are set once, after the
// columns are described and before they are bound; the rows come by
// SQLFetch, 64 a call.
TEST_F(fake_read_ahead, only_read_only_forward_cursors_read_blocks) {
  struct option_case {
    const char* options;
    bool ahead;
  };
  const option_case cases[] = {
      {"", false},
      {"OPTIONS (LOCK=READONLY)", true},
      {"OPTIONS (LOCK=READONLY, SCROLL=FORWARD)", true},
      {"OPTIONS (SCROLL=FORWARD, LOCK=readonly)", true},
      {"OPTIONS (SCROLL=FORWARD)", false},
      {"OPTIONS (LOCK=READONLY, SCROLL=KEYSET)", false},
      {"OPTIONS (LOCK=READONLY, SCROLL=DYNAMIC)", false},
      {"OPTIONS (LOCK=OPTBYVAL)", false},
      {"OPTIONS (LOCK=FETCH)", false},
  };
  std::vector<fake::row> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back({std::to_string(i), "v"});
  for (const option_case& k : cases) {
    SCOPED_TRACE(k.options);
    fake::reset();
    module_reset();
    open_cursor({{SQL_INTEGER, 10}, {SQL_VARCHAR, 5}}, rows,
                std::string("SELECT ") + k.options + " A, B FROM T USING C1");
    hv::bytes a = hv::small_char("--", 5), b = hv::small_char("--", 5);
    for (int i = 1; i <= 70; ++i) {
      ASSERT_EQ(run("FETCH USING C1", {}, {&a, &b}), 0);
      EXPECT_EQ(hv::read_small_char(a.data()), std::to_string(i));
    }
    // The options of the block, in the order set, and where the first
    // SQLBindCol came among the calls.
    std::vector<long long> block_options;
    size_t last_option = 0, first_bind = 0;
    for (size_t i = 0; i < fake::calls().size(); ++i) {
      const fake::call& c = fake::calls()[i];
      if (c.function == "SQLSetStmtOption" && c.args[1] != SQL_CONCURRENCY && c.args[1] != SQL_CURSOR_TYPE) {
        block_options.push_back(c.args[1]);
        if (c.args[1] == SQL_ATTR_ROW_ARRAY_SIZE)
          EXPECT_EQ(c.args[2], 64);
        else
          EXPECT_NE(c.args[2], 0);
        last_option = i;
      }
      if (c.function == "SQLBindCol" && first_bind == 0) first_bind = i;
    }
    const std::vector<long long> expected_options = {SQL_ATTR_ROW_STATUS_PTR, SQL_ATTR_ROWS_FETCHED_PTR,
                                                     SQL_ATTR_ROW_ARRAY_SIZE};
    EXPECT_EQ(block_options, k.ahead ? expected_options : std::vector<long long>{});
    EXPECT_TRUE(since("SQLExtendedFetch").empty());
    if (k.ahead) {
      EXPECT_LT(last_option, first_bind);
      EXPECT_EQ(since("SQLFetch").size(), 2u);  // rows 1-64, then 65-70 of the second block
      // Column-wise arrays: each column bound once, to its own array.
      const std::vector<fake::call> binds = fake::calls_of("SQLBindCol");
      ASSERT_EQ(binds.size(), 2u);
      EXPECT_EQ(binds[0].args[2], SQL_C_CHAR);
      EXPECT_GE(binds[1].args[3] - binds[0].args[3], 64 * binds[0].args[4]);
    } else {
      EXPECT_EQ(since("SQLFetch").size(), 70u);
    }
  }
}

// SELECT again on a cursor in the middle of a block starts the new result
// set from its first row; CLOSE in the middle leaves the slot as a plain
// cursor's CLOSE does; FETCH NAMES does not move it.
TEST_F(fake_read_ahead, select_again_close_and_names_in_the_middle_of_a_block) {
  connect();
  fake::result_set({{SQL_VARCHAR, 5, 0, "FIRSTCOL"}}, rows_of({"a1", "a2", "a3", "a4"}));
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) A FROM T USING C1"), 0);
  hv::bytes out = hv::small_char("--", 5);
  ASSERT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  ASSERT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  EXPECT_EQ(hv::read_small_char(out.data()), "a2");
  hv::bytes name = hv::small_char("--", 12);
  EXPECT_EQ(run("FETCH NAMES USING C1", {}, {&name}), 0);
  EXPECT_EQ(hv::read_small_char(name.data()), "FIRSTCOL");
  ASSERT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  EXPECT_EQ(hv::read_small_char(out.data()), "a3");

  fake::result_set({{SQL_VARCHAR, 5}}, rows_of({"b1", "b2"}));
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) A FROM T USING C1"), 0);
  const std::vector<std::pair<int, const char*>> after_select = {{0, "b1"}, {0, "b2"}, {100, "b2"}};
  for (const auto& [result, value] : after_select) {
    EXPECT_EQ(run("FETCH USING C1", {}, {&out}), result);
    EXPECT_EQ(hv::read_small_char(out.data()), value);
  }

  // Re-SELECT as a plain cursor: one row per SQLFetch from the first row.
  fake::result_set({{SQL_VARCHAR, 5}}, rows_of({"c1", "c2"}));
  ASSERT_EQ(run("SELECT A FROM T USING C1"), 0);
  forget();
  EXPECT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  EXPECT_EQ(hv::read_small_char(out.data()), "c1");
  EXPECT_EQ(names(), std::vector<std::string>{"SQLFetch"});

  fake::result_set({{SQL_VARCHAR, 5}}, rows_of({"d1", "d2", "d3"}));
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) A FROM T USING C1"), 0);
  ASSERT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  EXPECT_EQ(run("CLOSE C1"), 0);
  // Closed in the middle of its block, the cursor is not open, as a plain
  // one: no call, the variable untouched.
  forget();
  hv::bytes untouched = hv::small_char("zz", 5);
  EXPECT_EQ(run("FETCH USING C1", {}, {&untouched}), -1);
  EXPECT_EQ(message(), "[ZOLT]: Cursor C1 is not open");
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(hv::read_small_char(untouched.data()), "zz");
}

// The FETCH replay runs cursor_fetch itself: a repeated FETCH NEXT on a
// read-ahead cursor goes through the block as the prepared one does.
TEST_F(fake_read_ahead, a_replayed_fetch_reads_the_block_too) {
  std::vector<fake::row> rows;
  for (int i = 1; i <= 130; ++i) rows.push_back({std::to_string(i)});
  open_cursor({{SQL_INTEGER, 10}}, rows, "SELECT OPTIONS (LOCK=READONLY) A FROM T USING C1");
  hv::bytes out = hv::integer(0);
  for (int i = 1; i <= 130; ++i) {
    ASSERT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 0);
    EXPECT_EQ(hv::read_integer(out.data()), i);
  }
  EXPECT_EQ(run("FETCH NEXT USING C1", {}, {&out}), 100);
  EXPECT_EQ(since("SQLFetch").size(), 4u);  // 64, 64, 2, then none
}

// Memory for the block is had at SELECT; when it cannot be had the cursor
// reads one row at a time (tested where calloc can fail: out_of_memory_test).
// A driver that refuses the rowset option: one row per SQLFetch, the same
// rows, and the refusal recorded nowhere.
TEST_F(fake_read_ahead, a_refused_rowset_reads_one_row_at_a_time) {
  connect();
  fake::script("SQLSetCursorName", SQL_SUCCESS);
  fake::script("SQLSetStmtOption", SQL_SUCCESS);                                             // SQL_CONCURRENCY
  fake::script("SQLSetStmtOption", SQL_SUCCESS);                                             // the row status array
  fake::script("SQLSetStmtOption", SQL_SUCCESS);                                             // the row count
  fake::script("SQLSetStmtOption", SQL_ERROR, "HYC00", "Optional feature not implemented");  // the array size
  fake::result_set({{SQL_VARCHAR, 5}}, rows_of({"a1", "a2"}));
  ASSERT_EQ(run("SELECT OPTIONS (LOCK=READONLY) A FROM T USING C1"), 0);
  EXPECT_EQ(message(), "");
  forget();
  hv::bytes out = hv::small_char("--", 5);
  EXPECT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  EXPECT_EQ(hv::read_small_char(out.data()), "a1");
  EXPECT_EQ(run("FETCH USING C1", {}, {&out}), 0);
  EXPECT_EQ(hv::read_small_char(out.data()), "a2");
  EXPECT_EQ(run("FETCH USING C1", {}, {&out}), 100);
  EXPECT_EQ(since("SQLFetch").size(), 3u);
  EXPECT_TRUE(since("SQLExtendedFetch").empty());
}

}  // namespace
}  // namespace fake_test

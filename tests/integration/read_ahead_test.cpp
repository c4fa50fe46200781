// A read-only forward cursor reads its rows in blocks: row by row it gives
// what a cursor reading one row at a time gives on the same rows, on every
// data source: result, stored bytes and message, across several blocks,
// with NULLs and cut values in various rows.
#include <algorithm>

#include "integration/data_source.h"

namespace integ {
namespace {

class ReadAhead : public on_source {
 protected:
  // One FETCH: its result, the bytes of every output and the message.
  struct fetched {
    int result;
    std::vector<hv::bytes> outputs;
    std::string message;
    bool operator==(const fetched&) const = default;
  };

  static std::string shown(const fetched& f) {
    std::string s = "result " + std::to_string(f.result) + " \"" + f.message + "\":";
    for (const hv::bytes& b : f.outputs) {
      std::string bytes(b.begin(), b.end());
      s += " [" + (bytes.size() > 40 ? bytes.substr(0, 40) + "..(" + std::to_string(bytes.size()) + ")" : bytes) + "]";
    }
    return s;
  }

  // The SELECT's result and message, then every FETCH NEXT of the cursor it
  // opens, to the second 100.
  std::vector<fetched> read_all(const std::string& select, size_t limit) {
    std::vector<fetched> all;
    const int opened = run(select + " USING C1");
    all.push_back(fetched{opened, {}, message()});
    if (opened < 0) return all;
    int ends = 0;
    while (ends < 2 && all.size() <= limit) {
      std::vector<hv::bytes> out = {hv::small_char("?", 6), hv::large_char("?", 65535), hv::small_char("?", 8),
                                    hv::numeric_layout(8, 2), hv::integer(-1)};
      hv::list outputs;
      outputs.ptrs.clear();
      for (hv::bytes& b : out) outputs.ptrs.push_back(b.data());
      outputs.ptrs.push_back(nullptr);
      fetched f;
      f.result = fetch("FETCH NEXT USING C1", outputs);
      f.message = message();
      f.outputs = std::move(out);
      if (f.result == 100) ++ends;
      all.push_back(std::move(f));
    }
    EXPECT_EQ(run("CLOSE C1"), 0);
    return all;
  }

  // Whether the read-ahead fetch b is the plain fetch a.  MariaDB's driver
  // answers some blocks with SQL_SUCCESS while marking a row whose value it
  // cut, and gives no record for it: that row then gives the library's own
  // line for a value cut without a warning where a fetch of the row alone
  // gives the driver's 01004; result and bytes stay the same.
  bool same_fetch(const fetched& a, const fetched& b) const {
    if (a == b) return true;
    if (std::string(src().name()) != "mariadb" || a.result != 1 || b.result != 1 || a.outputs != b.outputs)
      return false;
    return a.message.rfind("01004: ", 0) == 0 &&
           b.message.rfind("[ZOLT]: Value cut without a warning in column ", 0) == 0;
  }

  void expect_same_rows(const std::string& columns_and_from, size_t rows) {
    const std::vector<fetched> plain = read_all("SELECT " + columns_and_from, rows + 5);
    for (const char* options : {"OPTIONS (LOCK=READONLY)", "OPTIONS (LOCK=READONLY, SCROLL=FORWARD)"}) {
      SCOPED_TRACE(options);
      const std::vector<fetched> ahead = read_all(std::string("SELECT ") + options + " " + columns_and_from, rows + 5);
      ASSERT_EQ(plain.size(), ahead.size());
      for (size_t i = 0; i < plain.size(); ++i)
        if (!same_fetch(plain[i], ahead[i]))
          ADD_FAILURE() << "fetch " << i + 1 << "\n" << shown(plain[i]) << "\n" << shown(ahead[i]);
    }
  }

  // ITEMS: 200 rows; BODY too long for its buffer in some rows, NULL in
  // others, NOTE and PRICE NULL in others again.
  void make_items() {
    exec_all({"CREATE TABLE ITEMS (ID INTEGER, BODY " + src().type_name("LONGTEXT") + ", NOTE VARCHAR(8), PRICE " +
              src().type_name("DECIMAL(8,2)") + ")"});
    const std::vector<int> long_rows = {1, 63, 64, 65, 129, 200}, null_rows = {2, 66, 128, 199};
    for (int i = 1; i <= 200; ++i) {
      const bool is_long = std::find(long_rows.begin(), long_rows.end(), i) != long_rows.end();
      const bool is_null = std::find(null_rows.begin(), null_rows.end(), i) != null_rows.end();
      const std::string body = is_long   ? src().repeated_ab(70000 + 2 * i)
                               : is_null ? "NULL"
                                         : "'b" + std::to_string(i) + "'";
      const std::string note = i % 7 == 0 ? "NULL" : "'n" + std::to_string(i) + "'";
      const std::string price = i % 5 == 0 ? "NULL" : std::to_string(i) + ".25";
      exec_all({"INSERT INTO ITEMS (ID, BODY, NOTE, PRICE) SELECT " + std::to_string(i) + ", " + body + ", " + note +
                ", " + price});
    }
  }
};

TEST_P(ReadAhead, EveryRowAsAOneRowCursorGivesIt) {
  make_items();
  expect_same_rows("ID, BODY, NOTE, PRICE, ID FROM ITEMS ORDER BY ID", 200);
}

TEST_P(ReadAhead, ResultSetsEndingAtAndAroundABlockBoundary) {
  make_items();
  for (int n : {0, 1, 63, 64, 65, 128}) {
    SCOPED_TRACE(n);
    expect_same_rows("ID, BODY, NOTE, PRICE, ID FROM ITEMS WHERE ID <= " + std::to_string(n) + " ORDER BY ID",
                     size_t(n));
  }
}

// A value that fails while the rows are read: at the row where it fails on
// a source that computes rows as they are fetched, at the statement on one
// that computes them all first; the same on both cursors either way.
TEST_P(ReadAhead, AFailureInTheMiddleOfTheRows) {
  make_items();
  const std::string failing = std::string(src().name()) == "sqlite"     ? "abs(-9223372036854775807 - ID / 100)"
                              : std::string(src().name()) == "postgres" ? "1 / (ID - 100)"
                                                                        : "CAST(ID AS CHAR)";
  expect_same_rows("ID, BODY, NOTE, PRICE, " + failing + " FROM ITEMS", 200);
}

// FETCH in another direction on a forward cursor: whatever the driver says
// to it, refusal or a move, then FETCH NEXT again, the same on both cursors.
TEST_P(ReadAhead, OtherDirectionsOnAForwardCursor) {
  make_items();
  const std::vector<std::string> commands = {
      "FETCH NEXT", "FETCH NEXT",       "FETCH PRIOR", "FETCH NEXT",       "FETCH FIRST", "FETCH NEXT",  "FETCH LAST",
      "FETCH NEXT", "FETCH RELATIVE 2", "FETCH NEXT",  "FETCH ABSOLUTE 3", "FETCH NEXT",  "FETCH NAMES", "FETCH NEXT"};
  auto walk = [&](const std::string& options) {
    std::vector<fetched> all;
    const int opened = run("SELECT " + options + " ID, NOTE FROM ITEMS ORDER BY ID USING C1");
    all.push_back(fetched{opened, {}, message()});
    for (const std::string& command : commands) {
      std::vector<hv::bytes> out = {hv::small_char("?", 6), hv::small_char("?", 8)};
      fetched f;
      f.result = fetch(command + " USING C1", {&out[0], &out[1]});
      f.message = message();
      f.outputs = std::move(out);
      all.push_back(std::move(f));
    }
    EXPECT_EQ(run("CLOSE C1"), 0);
    return all;
  };
  const std::vector<fetched> plain = walk("");
  const std::vector<fetched> ahead = walk("OPTIONS (LOCK=READONLY)");
  ASSERT_EQ(plain.size(), ahead.size());
  for (size_t i = 0; i < plain.size(); ++i)
    if (!(plain[i] == ahead[i]))
      ADD_FAILURE() << (i == 0 ? "SELECT" : commands[i - 1]) << "\n" << shown(plain[i]) << "\n" << shown(ahead[i]);
}

INTEG_ON_EVERY_SOURCE(ReadAhead);

}  // namespace
}  // namespace integ

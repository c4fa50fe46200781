// Shared by the tests over the fake driver manager: a fixture that starts
// each test from the library as it loads (one reset hook) and empty logs,
// that checks after every command that the wait cursor is down again, and
// after each test what must hold on every path: showings never nested, every
// statement was dropped with SQL_DROP or closed for reuse with SQL_CLOSE
// (never unbound or reset: nothing is bound to a statement run directly) and
// no freed or foreign handle reached the driver manager.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/command.h"
#include "datasource/cursor_table.h"
#include "datasource/datasource.h"
#include "datasource/internal.h"
#include "fake/fake_odbc.h"
#include "fake/window_recording.h"
#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace fake_test {

class fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    zoltsqlc();
    module_reset();
    fake::reset();
    window_recording::reset();
  }

  void TearDown() override {
    const window_recording::counts& w = window_recording::current();
    EXPECT_EQ(w.depth, 0) << "a wait cursor was left showing";
    EXPECT_EQ(w.unmatched, 0) << "a restoration without a showing";
    EXPECT_LE(w.deepest, 1) << "wait cursor showings nested";
    for (const fake::call& c : fake::calls_of("SQLFreeStmt")) {
      EXPECT_TRUE(c.args[1] == SQL_DROP || c.args[1] == SQL_CLOSE) << c.args[1];
    }
    if (!invalid_handles_expected) {
      EXPECT_EQ(fake::invalid_handle_calls(), 0);
    }
  }

  // Runs one command; inputs and outputs are host variables.
  int run(const std::string& command, std::vector<hv::bytes*> inputs = {}, std::vector<hv::bytes*> outputs = {}) {
    hv::bytes text = hv::large_char(command);
    std::vector<unsigned char*> in, out;
    for (hv::bytes* b : inputs) in.push_back(b->data());
    for (hv::bytes* b : outputs) out.push_back(b->data());
    in.push_back(nullptr);
    out.push_back(nullptr);
    const int result = zoltsqlx(text.data(), in.data(), out.data());
    // On every path, failures included, a command takes down the wait
    // cursor it showed before it returns.
    EXPECT_EQ(window_recording::current().depth, 0) << "the wait cursor was left showing by: " << command;
    return result;
  }

  static std::string message() { return zoltsqlm(0); }

  // Connects directly (all three values given) and forgets the calls made.
  void connect() {
    ASSERT_EQ(run("CONNECT NAME=ADMIN, PASSWORD=pw, SERVER=DB1"), 0);
    forget();
  }
  // Connects and opens cursor C1 on a result set; forgets the calls made.
  void open_cursor(std::vector<fake::column> columns, std::vector<fake::row> rows,
                   const std::string& select = "SELECT * FROM T USING C1") {
    connect();
    fake::result_set(std::move(columns), std::move(rows));
    ASSERT_EQ(run(select), 0) << message();
    forget();
  }

  // The log from here on: calls before this point are not looked at.
  void forget() { first_call = fake::calls().size(); }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (size_t i = first_call; i < fake::calls().size(); ++i) n.push_back(fake::calls()[i].function);
    return n;
  }
  std::vector<fake::call> since(const char* function) const {
    std::vector<fake::call> found;
    for (size_t i = first_call; i < fake::calls().size(); ++i)
      if (fake::calls()[i].function == function) found.push_back(fake::calls()[i]);
    return found;
  }
  static long long handle_of(const void* h) { return static_cast<long long>(reinterpret_cast<uintptr_t>(h)); }

  size_t first_call = 0;
  bool invalid_handles_expected = false;
};

inline std::vector<fake::row> rows_of(std::initializer_list<const char*> values) {
  std::vector<fake::row> rows;
  for (const char* v : values) rows.push_back({std::string(v)});
  return rows;
}

}  // namespace fake_test

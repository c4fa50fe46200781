// A host reads a result set with the same FETCH over and over.  Every
// repetition must come out as if the command had been prepared afresh: the
// row it moves to, what it stores, the messages, and the refusals once the
// cursor or the connection is gone.
#include <unistd.h>

#include <cstdio>

#include "command/trace.h"
#include "fixture.h"

namespace fake_test {
namespace {

using fake_repeat = fixture;

struct step {
  const char* command;
  int input;  // value of :1, or 0 for no input variable
  int result;
  const char* row;      // what the output variable holds afterwards, null: unchanged
  const char* message;  // null: messages are left unread
};

TEST_F(fake_repeat, repeated_fetch_behaves_like_a_fresh_one) {
  const std::vector<std::vector<step>> scenarios = {
      // The plain loop: one row further each time, then the end.
      {{"FETCH NEXT USING C1", 0, 0, "r1", ""},
       {"FETCH NEXT USING C1", 0, 0, "r2", ""},
       {"FETCH NEXT USING C1", 0, 0, "r3", ""},
       {"FETCH NEXT USING C1", 0, 100, nullptr, ""}},
      // A marker takes the value of the input variable of each call.
      {{"FETCH ABSOLUTE :1 USING C1", 2, 0, "r2", ""},
       {"FETCH ABSOLUTE :1 USING C1", 3, 0, "r3", ""},
       {"FETCH ABSOLUTE :1 USING C1", 1, 0, "r1", ""}},
      // A refusal in between leaves its message only until the next command.
      {{"FETCH RELATIVE 1 USING C1", 0, 0, "r1", ""},
       {"FETCH NEXTROW USING C1", 0, -1, nullptr, "[ZOLT]: Unable to parse fetch command : 5"},
       {"FETCH RELATIVE 1 USING C1", 0, 0, "r2", ""}},
      // A message left unread is gone after the repetition, as after any
      // command.
      {{"FETCH RELATIVE 1 USING C1", 0, 0, "r1", ""},
       {"FETCH NEXTROW USING C1", 0, -1, nullptr, nullptr},
       {"FETCH RELATIVE 1 USING C1", 0, 0, "r2", ""}},
      // The same words on the default cursor are another cursor.
      {{"FETCH RELATIVE 1 USING C1", 0, 0, "r1", ""},
       {"FETCH RELATIVE 1", 0, -1, nullptr, "[ZOLT]: Cursor table_cursor is not open"},
       {"FETCH RELATIVE 1 USING C1", 0, 0, "r2", ""}},
      // Once the cursor is closed its name takes a slot again, which holds
      // no cursor.
      {{"FETCH NEXT USING C1", 0, 0, "r1", ""},
       {"CLOSE C1", 0, 0, nullptr, ""},
       {"FETCH NEXT USING C1", 0, -1, nullptr, "[ZOLT]: Cursor C1 is not open"}},
      // The slot of a closed cursor taken by another name: the repetition
      // gets a slot of its own, with no cursor open.
      {{"FETCH NEXT USING C1", 0, 0, "r1", ""},
       {"CLOSE C1", 0, 0, nullptr, ""},
       {"SELECT A FROM T USING C2", 0, 0, nullptr, ""},
       {"FETCH NEXT USING C1", 0, -1, nullptr, "[ZOLT]: Cursor C1 is not open"}},
      // FETCH NAMES between two repetitions moves nothing, and repeated it
      // is not replayed as a move: the next row is the one after r1.
      {{"FETCH NEXT USING C1", 0, 0, "r1", ""},
       {"FETCH NAMES USING C1", 0, 0, "A", ""},
       {"FETCH NAMES USING C1", 0, 0, "A", ""},
       {"FETCH NEXT USING C1", 0, 0, "r2", ""},
       {"FETCH NAMES USING C1", 0, 0, "A", ""},
       {"FETCH NEXT USING C1", 0, 0, "r3", ""}},
      {{"FETCH NAMES USING C1", 0, 0, "A", ""},
       {"FETCH NAMES USING C1", 0, 0, "A", ""},
       {"FETCH NEXT USING C1", 0, 0, "r1", ""}},
      // Without a connection the repetition is refused like any FETCH.
      {{"FETCH NEXT USING C1", 0, 0, "r1", ""},
       {"DISCONNECT", 0, 0, nullptr, ""},
       {"FETCH NEXT USING C1", 0, -1, nullptr, "[ZOLT]: Attempt to fetch when not connected"}},
  };
  for (size_t n = 0; n < scenarios.size(); ++n) {
    SCOPED_TRACE("scenario " + std::to_string(n + 1));
    SetUp();
    connect();
    fake::result_set({{SQL_VARCHAR, 3, 0, "A"}}, {{"r1"}, {"r2"}, {"r3"}}, true);
    ASSERT_EQ(run("SELECT OPTIONS (SCROLL=KEYSET) A FROM T USING C1"), 0);
    for (const step& s : scenarios[n]) {
      SCOPED_TRACE(s.command);
      hv::bytes out = hv::small_char("--", 5);
      hv::bytes value = hv::integer(s.input);
      std::vector<hv::bytes*> inputs;
      if (s.input != 0) inputs.push_back(&value);
      EXPECT_EQ(run(s.command, inputs, {&out}), s.result);
      EXPECT_EQ(hv::read_small_char(out.data()), s.row ? s.row : "--");
      if (s.message == nullptr) continue;
      EXPECT_EQ(message(), s.message);
    }
  }
}

// Two cursors whose FETCH commands have the same length and differ only in
// their last characters: the replay must tell them apart, so each command
// moves its own cursor.  The differing bytes fall in the last word of the
// replay's comparison, where it overlaps the word before (names of 1 to 3
// characters, and 10) or lies flush after it (7).
TEST_F(fake_repeat, alternating_fetches_of_equal_length_move_their_own_cursors) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"A", "B"}, {"C1", "C2"}, {"CUA", "CUB"}, {"CURSOR1", "CURSOR2"}, {"X_CURSOR_1", "X_CURSOR_2"}};
  // Which cursor each FETCH names, in turn: repeated, then alternating.
  const int order[] = {0, 0, 1, 1, 0, 1, 0, 1};
  for (const auto& [first, second] : names) {
    const std::string fetch[2] = {"FETCH NEXT USING " + first, "FETCH NEXT USING " + second};
    SCOPED_TRACE(fetch[0] + " / " + fetch[1]);
    ASSERT_EQ(fetch[0].size(), fetch[1].size());
    SetUp();
    connect();
    fake::result_set({{SQL_VARCHAR, 3, 0, "A"}}, {{"a1"}, {"a2"}, {"a3"}, {"a4"}, {"a5"}});
    ASSERT_EQ(run("SELECT A FROM T USING " + first), 0);
    fake::result_set({{SQL_VARCHAR, 3, 0, "A"}}, {{"b1"}, {"b2"}, {"b3"}, {"b4"}, {"b5"}});
    ASSERT_EQ(run("SELECT A FROM T USING " + second), 0);
    int next_row[2] = {1, 1};
    for (int which : order) {
      hv::bytes out = hv::small_char("--", 5);
      ASSERT_EQ(run(fetch[which], {}, {&out}), 0) << fetch[which];
      const std::string want = std::string(1, which == 0 ? 'a' : 'b') + std::to_string(next_row[which]++);
      EXPECT_EQ(hv::read_small_char(out.data()), want) << fetch[which];
    }
  }
}

// Which repetitions skip their preparation, with the trace off and on: a
// replay leaves the command buffer as the call before it left it, while a
// command prepared in full reads itself into it.  Turning the trace on must
// not change the path.
TEST_F(fake_repeat, trace_does_not_change_which_repetitions_are_replayed) {
  struct repetition {
    const char* command;
    bool replayed;
    const char* row;  // what the output variable holds after the repetition
  };
  const repetition cases[] = {
      {"FETCH NEXT USING C1", true, "r2"},
      {"FETCH RELATIVE 1 USING C1", true, "r2"},
      {"FETCH NAMES USING C1", false, "A"},         // not a move: never replayed
      {"FETCH ABSOLUTE :1 USING C1", false, "r1"},  // a marker: prepared every time
  };
  for (const bool traced : {false, true}) {
    for (const repetition& r : cases) {
      SCOPED_TRACE(std::string(r.command) + (traced ? ", traced" : ", not traced"));
      SetUp();
      char path[] = "/tmp/zoltsql_fake_replay_XXXXXX";
      if (traced) {
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        ASSERT_TRUE(trace_start(path));
      }
      connect();
      fake::result_set({{SQL_VARCHAR, 3, 0, "A"}}, {{"r1"}, {"r2"}, {"r3"}}, true);
      ASSERT_EQ(run("SELECT OPTIONS (SCROLL=KEYSET) A FROM T USING C1"), 0);
      hv::bytes out = hv::small_char("--", 5);
      hv::bytes one = hv::integer(1);
      ASSERT_EQ(run(r.command, {&one}, {&out}), 0);
      command_buffer[0] = '#';
      EXPECT_EQ(run(r.command, {&one}, {&out}), 0);
      EXPECT_EQ(command_buffer[0] == '#', r.replayed);
      EXPECT_EQ(hv::read_small_char(out.data()), r.row);
      EXPECT_STREQ(cursor_name_buffer, "C1");
      if (traced) {
        trace_stop();
        std::remove(path);
      }
    }
  }
}

}  // namespace
}  // namespace fake_test

// Command preparation through zoltsqlx with no connection open: reading the
// command, finding the verb, substitution, the cursor clause and slot, the
// refusal of each verb, and the local messages that zoltsqlm hands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/interpreter.h"
#include "datasource/datasource.h"
#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace {

const std::string build_1 = "[ZOLT]: Could not build command string: 1";
const std::string build_2 = "[ZOLT]: Could not build command string: 2";
const std::string build_3 = "[ZOLT]: Could not build command string: 3";
const std::string cursors_full = "[ZOLT]: Exceeded maximum cursors";
const std::string name_long = "[ZOLT]: Cursor name longer than 19 characters";
const std::string name_missing = "[ZOLT]: Missing cursor name after USING or OF";
const std::string not_disconnect = "[ZOLT]: Attempt to disconnect when not connected";
const std::string not_close = "[ZOLT]: Attempt to close when not connected";
const std::string not_commit = "[ZOLT]: Attempt to commit when not connected";
const std::string not_rollback = "[ZOLT]: Attempt to rollback when not connected";
const std::string not_select = "[ZOLT]: Attempt to select when not connected";
const std::string not_fetch = "[ZOLT]: Attempt to fetch when not connected";
const std::string not_update = "[ZOLT]: Attempt to update when not connected";
const std::string not_delete = "[ZOLT]: Attempt to delete when not connected";
const std::string not_execute = "[ZOLT]: Attempt to execute an SQL statement when not connected";

struct outcome {
  int result;
  std::string message;  // what zoltsqlm returns right after the call
};
bool operator==(const outcome& a, const outcome& b) { return a.result == b.result && a.message == b.message; }
void PrintTo(const outcome& o, std::ostream* os) { *os << o.result << " \"" << o.message << "\""; }

// The module state persists across tests: each starts with no connection,
// every slot free and no message pending.
class Preparation : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(connected_flag, 0) << "these tests never connect";
    module_reset();
  }
  void TearDown() override { module_reset(); }
  static int claimed_slots() {
    int n = 0;
    for (const cursor_slot& s : cursor_table) n += s.name[0] != '\0';
    return n;
  }

  // The command as a large character variable, as a host passes long texts.
  static int execute(const std::string& command, std::vector<hv::bytes*> inputs = {}) {
    hv::bytes variable = hv::large_char(command, static_cast<unsigned>(command.size()));
    hv::list in;
    in.ptrs.clear();
    for (hv::bytes* v : inputs) in.ptrs.push_back(v->data());
    in.ptrs.push_back(nullptr);
    hv::list out;
    return zoltsqlx(variable.data(), in.get(), out.get());
  }
  static outcome run(const std::string& command, std::vector<hv::bytes*> inputs = {}) {
    int result = execute(command, inputs);
    return {result, zoltsqlm(0)};
  }
};

struct refusal_case {
  std::string command;
  std::string message;
};

TEST_F(Preparation, EveryVerbIsRefusedWithItsOwnMessage) {
  const std::vector<refusal_case> cases = {
      {"DISCONNECT", not_disconnect},
      {"disconnect", not_disconnect},
      {"CLOSE C1", not_close},
      {"close", not_close},  // refused before the handler looks for a name
      {"COMMIT", not_commit},
      {"Commit", not_commit},
      {"ROLLBACK", not_rollback},
      {"SELECT A FROM T", not_select},
      {"select a from t", not_select},
      {"SELECT\tA FROM T", not_select},
      {" \t SELECT A FROM T", not_select},
      {"FETCH NEXT", not_fetch},
      {"fEtCh", not_fetch},
      {"UPDATE T SET A = 1", not_update},
      {"DELETE FROM T", not_delete},
      // Everything else goes to direct execution.
      {"INSERT INTO T VALUES (1)", not_execute},
      {"CREATE TABLE T (A INT)", not_execute},
      {"SELECT* FROM T", not_execute},
      {"COMMITTED", not_execute},
      {"SELECT\nA FROM T", not_execute},  // only blank and tab end a token
      {"SELECT\r\nA FROM T", not_execute},
      {"SELEC A FROM T", not_execute},
      {"DISCONNECTED", not_execute},
      {"CONNECTION", not_execute},
      {"FETCH,NEXT", not_execute},
      {"C", not_execute},
      {"X", not_execute},
      {std::string(44, ' ') + "SELECT A FROM T", not_select},
      {std::string(45, ' ') + "SELECT A FROM T", not_execute},  // the verb is cut to SELEC
      {"SELECT" + std::string(50, 'X'), not_execute},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE("command \"" + c.command + "\"");
    outcome o = run(c.command);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.message, c.message);
    EXPECT_STREQ(zoltsqlm(0), "") << "a local message is handed out once";
  }
}

TEST_F(Preparation, CommandTextKeepsTheCallersCase) {
  EXPECT_EQ(run("select a from t where b = 'x'").message, not_select);
  EXPECT_STREQ(command_buffer, "select a from t where b = 'x'");
}

struct failure_case {
  const char* name;
  std::string command;
  size_t input_length;  // characters of input variable 1
  std::string message;
};

TEST_F(Preparation, FailuresBeforeTheVerbClaimNoSlot) {
  const std::vector<failure_case> cases = {
      {"empty command", "", 0, build_2},
      {"blanks and tabs only", " \t \t ", 0, build_2},
      {"50 blanks before the verb", std::string(50, ' ') + "SELECT A FROM T", 0, build_2},
      {"49 blanks and a tab before the verb", std::string(49, ' ') + "\tSELECT A FROM T", 0, build_2},
      {"10241 characters", "SELECT " + std::string(10234, 'x'), 0, build_1},
      {"10240 characters", "SELECT " + std::string(10233, 'x'), 0, build_3},
      {"input variable too long", "SELECT :1 FROM T", 10240, build_3},
      {"substituted text of 10240", "SELECT :1", 10233, build_3},
      {"cursor name of 20 characters", "FETCH NEXT USING abcdefghijklmnopqrst", 0, name_long},
      {"cursor clause without a name", "FETCH NEXT USING   ", 0, name_missing},
      {"OF at the end with a blank", "DELETE FROM T WHERE CURRENT OF ", 0, name_missing},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::bytes input = hv::large_char(std::string(c.input_length, 'v'), static_cast<unsigned>(c.input_length));
    outcome o = run(c.command, {&input});
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.message, c.message);
    EXPECT_STREQ(zoltsqlm(0), "");
    EXPECT_EQ(claimed_slots(), 0);
  }
}

TEST_F(Preparation, NullCommandAndNullListsReadAsEmpty) {
  hv::list in, out;
  EXPECT_EQ(zoltsqlx(nullptr, in.get(), out.get()), -1);
  EXPECT_EQ(std::string(zoltsqlm(0)), build_2);

  hv::bytes command = hv::small_char("SELECT A FROM T WHERE B = :1");
  EXPECT_EQ(zoltsqlx(command.data(), nullptr, nullptr), -1);
  EXPECT_EQ(std::string(zoltsqlm(0)), not_select);
  EXPECT_STREQ(command_buffer, "SELECT A FROM T WHERE B = :1");  // a marker of no variable stays
}

TEST_F(Preparation, LongestCommandIsRead) {
  const std::string command = "SELECT " + std::string(10232, 'x');
  ASSERT_EQ(command.size(), 10239u);
  EXPECT_EQ(run(command).message, not_select);
  EXPECT_EQ(std::string(command_buffer), command);
}

TEST_F(Preparation, VerbIsTakenBeforeSubstitution) {
  hv::bytes select = hv::small_char("SELECT A");
  outcome o = run(":1 FROM T", {&select});
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.message, not_execute);
  EXPECT_STREQ(command_buffer, "SELECT A FROM T");

  hv::bytes table = hv::small_char("T");
  EXPECT_EQ(run("SELECT A FROM :1", {&table}).message, not_select);
  EXPECT_STREQ(command_buffer, "SELECT A FROM T");
}

TEST_F(Preparation, RefusedCommandsStillClaimTheirSlot) {
  EXPECT_EQ(run("SELECT A FROM T USING C1 WHERE B = 1").message, not_select);
  EXPECT_STREQ(cursor_table[0].name, "C1");
  EXPECT_STREQ(cursor_name_buffer, "C1");
  EXPECT_EQ(cursor_clause_flag, 1);
  EXPECT_STREQ(command_buffer, "SELECT A FROM T  WHERE B = 1");

  // A command that works on no cursor claims none.
  EXPECT_EQ(run("COMMIT").message, not_commit);
  EXPECT_STREQ(cursor_table[1].name, "");
  EXPECT_STREQ(cursor_name_buffer, "table_cursor");
  EXPECT_EQ(cursor_clause_flag, 0);

  EXPECT_EQ(run("FETCH NEXT USING abcdefghijklmnopqrs").message, not_fetch);  // 19 characters
  EXPECT_STREQ(cursor_table[1].name, "abcdefghijklmnopqrs");
  EXPECT_EQ(run("FETCH NEXT USING C1").message, not_fetch);
  EXPECT_EQ(run("FETCH NEXT").message, not_fetch);
  EXPECT_STREQ(cursor_table[2].name, "table_cursor");
  EXPECT_EQ(claimed_slots(), 3);
}

// With every slot named, a command on a new cursor gets -3 before its verb is
// looked at; a command that works on no cursor, DISCONNECT among them, never
// does.
TEST_F(Preparation, FullCursorTableGivesMinus3BeforeTheVerb) {
  for (int n = 0; n < max_cursors; ++n) ASSERT_EQ(run("FETCH NEXT USING C" + std::to_string(n)).message, not_fetch);
  ASSERT_EQ(claimed_slots(), max_cursors);

  for (const char* command : {"SELECT A FROM T USING NEW", "FETCH NEXT", "CLOSE C1 USING NEW", "SELECT A FROM T"}) {
    SCOPED_TRACE(command);
    outcome o = run(command);
    EXPECT_EQ(o.result, -3);
    EXPECT_EQ(o.message, cursors_full);
    EXPECT_STREQ(zoltsqlm(0), "");
  }
  const std::pair<const char*, std::string> no_cursor[] = {
      {"DISCONNECT", not_disconnect},
      {"COMMIT", not_commit},
      {"ROLLBACK", not_rollback},
      {"CLOSE NOSUCH", not_close},
      {"UPDATE T SET A = 1", not_update},
      {"DELETE FROM O USING C WHERE O.ID = C.ID", not_delete},
      {"CREATE INDEX I ON T USING GIN (JS)", not_execute},
  };
  for (const auto& [command, message] : no_cursor) EXPECT_EQ(run(command), (outcome{-1, message})) << command;
  EXPECT_EQ(run("FETCH PRIOR USING C7"), (outcome{-1, not_fetch})) << "a name in the table is still found";
  EXPECT_EQ(run("DELETE FROM T WHERE CURRENT OF C7"), (outcome{-1, not_delete}));
  EXPECT_EQ(run("DELETE FROM T WHERE CURRENT OF NEW").result, -3);

  // Once a slot is named table_cursor, commands without a clause pass again.
  cursor_close(7);
  EXPECT_EQ(run("FETCH NEXT"), (outcome{-1, not_fetch}));
  EXPECT_STREQ(cursor_table[7].name, "table_cursor");
  EXPECT_EQ(run("FETCH USING C7").result, -3);
}

TEST_F(Preparation, LocalMessageIsHandedOutOnceAndLostOnTheNextCommand) {
  EXPECT_EQ(execute(std::string(10241, 'x')), -1);
  EXPECT_EQ(std::string(zoltsqlm(0)), build_1);
  EXPECT_STREQ(zoltsqlm(0), "");
  EXPECT_STREQ(zoltsqlm(0), "");

  EXPECT_EQ(execute("COMMIT"), -1);  // not fetched
  EXPECT_EQ(execute("ROLLBACK"), -1);
  EXPECT_EQ(std::string(zoltsqlm(0)), not_rollback);
  EXPECT_STREQ(zoltsqlm(0), "");
}

}  // namespace

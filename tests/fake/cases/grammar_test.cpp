// The words of SELECT OPTIONS and FETCH as the interpreter reads them: what
// is refused with which message, and what reaches the driver manager when a
// command is accepted.
#include "fixture.h"

namespace fake_test {
namespace {

using fake_grammar = fixture;

// One SELECT and what must come of it. A null statement marks a refusal, and the test branches on
// that. The two "not set" values differ because SQL_CURSOR_FORWARD_ONLY is itself 0, so only a
// value outside the cursor types, -1, can mean that none was set.
struct select_case {
  const char* command;
  int result;
  const char* message;    // "" when accepted
  const char* statement;  // text handed to SQLExecDirect when accepted
  long long concurrency;  // 0: not set
  long long cursor_type;  // -1: not set
};

TEST_F(fake_grammar, select_options_clause) {
  // The accepted cases show that the clause is cut out and the text around it kept as it was: with
  // a blank on both sides of the clause two blanks remain, while OPTIONS(SCROLL=DYNAMIC)A leaves
  // one. Of two LOCK words the later wins, so FETCH followed by READONLY gives
  // SQL_CONCUR_READ_ONLY.
  const select_case cases[] = {
      {"SELECT OPTIONS (LOCK=READONLY, SCROLL=KEYSET) A, B FROM T", 0, "", "SELECT  A, B FROM T", SQL_CONCUR_READ_ONLY,
       SQL_CURSOR_KEYSET_DRIVEN},
      {"SELECT OPTIONS(SCROLL=DYNAMIC)A FROM T", 0, "", "SELECT A FROM T", 0, SQL_CURSOR_DYNAMIC},
      {"select options (lock optbyval) * from t", 0, "", "select  * from t", SQL_CONCUR_VALUES, -1},
      {"SELECT OPTIONS (LOCK=FETCH, LOCK=READONLY, SCROLL=FORWARD) X FROM T", 0, "", "SELECT  X FROM T",
       SQL_CONCUR_READ_ONLY, SQL_CURSOR_FORWARD_ONLY},
      {"SELECT OPTIONS () A FROM T", 0, "", "SELECT  A FROM T", 0, -1},
      {"SELECT OPTIONS (LOCK=READONLY, SCROLL=KEYSET)", 0, "", "SELECT ", SQL_CONCUR_READ_ONLY,
       SQL_CURSOR_KEYSET_DRIVEN},
      {"SELECT OPTIONS LOCK=READONLY COUNT(*) FROM T", 0, "", "SELECT  FROM T", SQL_CONCUR_READ_ONLY, -1},
      {"SELECT A FROM T WHERE B IN (1, 2)", 0, "", "SELECT A FROM T WHERE B IN (1, 2)", 0, -1},
      {"SELECT\tA FROM T", 0, "", "SELECT\tA FROM T", 0, -1},
      {"SELECT", -1, "[ZOLT]: Unable to parse select statement : 1", nullptr, 0, -1},
      {"SELECT USING C1", -1, "[ZOLT]: Unable to parse select statement : 1", nullptr, 0, -1},
      {"SELECT OPTIONS LOCK=READONLY A FROM T", -1, "[ZOLT]: Unable to parse select statement : 2", nullptr, 0, -1},
      {"SELECT options FROM T", -1, "[ZOLT]: Unable to parse select statement : 2", nullptr, 0, -1},
      {"SELECT OPTIONS (LOCK=READONLY)", -1, "[ZOLT]: Unable to parse select statement : 3", nullptr, 0, -1},
      {"SELECT OPTIONS (LOCK=)", -1, "[ZOLT]: Unable to parse select statement : 4", nullptr, 0, -1},
      {"SELECT OPTIONS (SCROLL ,)", -1, "[ZOLT]: Unable to parse select statement : 5", nullptr, 0, -1},
      {"SELECT OPTIONS (LOCK=SHARED) A FROM T", -1, "[ZOLT]: Illegal LOCK Option", nullptr, 0, -1},
      {"SELECT OPTIONS (SCROLL=STATIC) A FROM T", -1, "[ZOLT]: Illegal SCROLL Option", nullptr, 0, -1},
  };
  connect();
  for (const select_case& k : cases) {
    SCOPED_TRACE(k.command);
    // Moves the start of the log, so that names() and since() below see this command's calls and
    // not those of the case before.
    forget();
    EXPECT_EQ(run(k.command), k.result);
    EXPECT_EQ(message(), k.message);
    // Leaves before the comparisons below, which need an SQLExecDirect call and a non-null text.
    if (k.statement == nullptr) {
      EXPECT_TRUE(names().empty()) << "a refused SELECT makes no ODBC call";
      continue;
    }
    // Must be an ASSERT, because the next line indexes the first call found.
    ASSERT_EQ(since("SQLExecDirect").size(), 1u);
    EXPECT_EQ(since("SQLExecDirect")[0].text, k.statement);
    // Starts from the table's "not set" values, so a case without options passes only if no call
    // changes them.
    long long concurrency = 0, cursor_type = -1;
    // The conditional picks which variable is assigned. An option other than SQL_CONCURRENCY
    // counts as the cursor type, so a further statement option set by SELECT would show up here as
    // a wrong cursor type.
    for (const fake::call& c : since("SQLSetStmtOption"))
      (c.args[1] == SQL_CONCURRENCY ? concurrency : cursor_type) = c.args[2];
    EXPECT_EQ(concurrency, k.concurrency);
    EXPECT_EQ(cursor_type, k.cursor_type);
  }
}

// One FETCH and what must come of it. A null call marks a refusal; result and message are compared
// only then.
struct fetch_case {
  const char* command;
  int result;
  const char* message;  // "" when accepted
  const char* call;     // "SQLFetch" or "SQLExtendedFetch" when accepted
  long long type, offset;
};

TEST_F(fake_grammar, fetch_directions_and_counts) {
  // A count is read up to the first character that is no digit, so 5X gives 5, and X is refused
  // with the same message as 0. A count too large for 32 bits is held at 2147483647. After NEXT
  // and FIRST a number has no effect on the call.
  const fetch_case cases[] = {
      {"FETCH", 0, "", "SQLFetch", 0, 0},
      {"FETCH USING C1", 0, "", "SQLFetch", 0, 0},
      {"FETCH NEXT 5", 0, "", "SQLFetch", 0, 0},
      {"fetch prev using C1", 0, "", "SQLExtendedFetch", SQL_FETCH_PRIOR, 0},
      {"FETCH PREVIOUS", 0, "", "SQLExtendedFetch", SQL_FETCH_PRIOR, 0},
      {"FETCH FIRST 9", 0, "", "SQLExtendedFetch", SQL_FETCH_FIRST, 0},
      {"FETCH LAST", 0, "", "SQLExtendedFetch", SQL_FETCH_LAST, 0},
      {"FETCH RELATIVE -2 USING C1", 0, "", "SQLExtendedFetch", SQL_FETCH_RELATIVE, -2},
      {"FETCH RELATIVE +3", 0, "", "SQLExtendedFetch", SQL_FETCH_RELATIVE, 3},
      {"FETCH RELATIVE 5X", 0, "", "SQLExtendedFetch", SQL_FETCH_RELATIVE, 5},
      {"FETCH RANDOM 10", 0, "", "SQLExtendedFetch", SQL_FETCH_ABSOLUTE, 10},
      {"FETCH ABSOLUTE -1", 0, "", "SQLExtendedFetch", SQL_FETCH_ABSOLUTE, -1},
      {"FETCH ABSOLUTE 99999999999", 0, "", "SQLExtendedFetch", SQL_FETCH_ABSOLUTE, 2147483647},
      {"FETCH RELATIVE", -1, "[ZOLT]: Unable to parse fetch command : 1", nullptr, 0, 0},
      {"FETCH RELATIVE 0", -1, "[ZOLT]: Unable to parse fetch command : 2", nullptr, 0, 0},
      {"FETCH RELATIVE X", -1, "[ZOLT]: Unable to parse fetch command : 2", nullptr, 0, 0},
      {"FETCH ABSOLUTE", -1, "[ZOLT]: Unable to parse fetch command : 3", nullptr, 0, 0},
      {"FETCH RANDOM USING C1", -1, "[ZOLT]: Unable to parse fetch command : 3", nullptr, 0, 0},
      {"FETCH ABSOLUTE 0", -1, "[ZOLT]: Unable to parse fetch command : 4", nullptr, 0, 0},
      {"FETCH NEXTROW", -1, "[ZOLT]: Unable to parse fetch command : 5", nullptr, 0, 0},
      {"FETCH 5", -1, "[ZOLT]: Unable to parse fetch command : 5", nullptr, 0, 0},
  };
  connect();
  fake::result_set({{SQL_VARCHAR, 5}}, rows_of({"a", "b", "c"}), true);
  // Cases with USING C1 move this cursor and the others the default one opened next, so both must
  // be open before the loop.
  ASSERT_EQ(run("SELECT A FROM T USING C1"), 0);
  ASSERT_EQ(run("SELECT A FROM T"), 0);
  // The cursors stay open from case to case, so where a movement starts depends on the cases
  // before it.
  for (const fetch_case& k : cases) {
    SCOPED_TRACE(k.command);
    forget();
    // The driver manager's answer to an accepted movement is passed on;
    // only the refusals are the interpreter's own.
    const int result = run(k.command);
    if (k.call == nullptr) {
      EXPECT_EQ(result, k.result);
      EXPECT_EQ(message(), k.message);
      EXPECT_TRUE(names().empty()) << "a refused FETCH makes no ODBC call";
      continue;
    }
    const std::vector<std::string> got = names();
    ASSERT_FALSE(got.empty());
    // Only the first call is compared, since a movement that fails can be followed by SQLError.
    EXPECT_EQ(got[0], k.call);
    // SQLFetch takes nothing but the statement handle, so the zeros in its rows of the table are
    // not compared.
    if (std::string(k.call) == "SQLExtendedFetch") {
      const fake::call c = since("SQLExtendedFetch").at(0);
      EXPECT_EQ(c.args[1], k.type);
      EXPECT_EQ(c.args[2], k.offset);
    }
    // The text is not compared, because it depends on how the movement went.
    message();
  }
}

}  // namespace
}  // namespace fake_test

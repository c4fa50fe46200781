// What a host binding relies on beyond each verb, over the fake driver
// manager: a failure not read stays pending through later successful
// calls, a cut to a variable's capacity is silent (and may split a UTF-8
// character), CONNECT leaves the host's own command variable as it was,
// and a FETCH leaves the variables beyond the row untouched.
#include "fixture.h"

namespace fake_test {
namespace {

using fake_contract = fixture;

// A driver's failure that zoltsqlm has not handed out is still there after
// later calls that succeed, driver or library; a local message is not (each
// zoltsqlx clears it).
TEST_F(fake_contract, an_unread_failure_stays_pending_through_later_successes) {
  connect();
  fake::script("SQLExecDirect", SQL_ERROR, "42S02", "no such table");
  EXPECT_EQ(run("DELETE FROM NOSUCH"), -1);
  EXPECT_EQ(run("DELETE FROM T"), 0);
  EXPECT_EQ(run("COMMIT"), 0);
  EXPECT_EQ(message(), "42S02: no such table") << "the failure of two calls before";
  EXPECT_EQ(message(), "");

  EXPECT_EQ(run("FETCH NOWHERE"), -1);
  EXPECT_EQ(run("COMMIT"), 0);
  EXPECT_EQ(message(), "") << "a local message lasts until the next zoltsqlx";
}

// A value longer than a character variable's capacity is cut there with
// result 0 and no message, byte by byte: a UTF-8 character at the cut
// arrives split.
TEST_F(fake_contract, a_cut_to_capacity_is_silent_and_may_split_a_character) {
  open_cursor({{SQL_VARCHAR, 10}}, {{std::string("\xC3\x84\xC3\x96")}});  // "ÄÖ": 4 bytes
  hv::bytes small = hv::small_char("", 3);
  EXPECT_EQ(run("FETCH USING C1", {}, {&small}), 0);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hv::read_small_char(small.data()), std::string("\xC3\x84\xC3"));
}

// The library wipes its own copies of a CONNECT text; the host's command
// variable, password included, is read and never written.
TEST_F(fake_contract, connect_leaves_the_hosts_command_variable_as_it_was) {
  hv::bytes command = hv::large_char("CONNECT NAME=ADMIN, PASSWORD=s3cret, SERVER=DB1");
  const hv::bytes before = command;
  std::vector<unsigned char*> none = {nullptr};
  ASSERT_EQ(zoltsqlx(command.data(), none.data(), none.data()), 0) << message();
  EXPECT_EQ(command, before);
}

// FETCH stores the row's columns and leaves every variable beyond them as
// it was.
TEST_F(fake_contract, fetch_leaves_spare_variables_untouched) {
  open_cursor({{SQL_VARCHAR, 10}}, {{std::string("a")}});
  hv::bytes a = hv::small_char("", 5), spare = hv::small_char("keep", 5), number = hv::integer(77);
  EXPECT_EQ(run("FETCH USING C1", {}, {&a, &spare, &number}), 0);
  EXPECT_EQ(hv::read_small_char(a.data()), "a");
  EXPECT_EQ(spare, hv::small_char("keep", 5));
  EXPECT_EQ(number, hv::integer(77));
}

}  // namespace
}  // namespace fake_test

// The shipped library exports exactly its four entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

// Runs nm over the built library and compares the names of its defined dynamic symbols, gathered
// in a set, with the four expected ones, so an extra export fails just as a lacking one does.
TEST(Exports, OnlyTheFourEntryPoints) {
  const std::string command = std::string("nm -D --defined-only '") + ZOLTSQL_LIBRARY_PATH + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // "address type name"
    char address[64], type[8], name[256];
    if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3) names.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(names, (std::set<std::string>{"zoltsqlc", "zoltsqli", "zoltsqlm", "zoltsqlx"}));
}

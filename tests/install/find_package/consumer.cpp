// A C++ host found through find_package(zoltsql): the header's version is
// the package's, and a round trip through SQLite works.
//
//   consumer DATABASE-FILE
#include <zoltsql.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A large character variable holding text.
std::vector<unsigned char> command(const std::string& text) {
  std::vector<unsigned char> v{ZOLTSQL_LARGE_CHAR, 1, 0};
  const auto n = static_cast<unsigned>(text.size());
  // Two passes write end and then capacity, both n, low byte first: the 13 characters of "SELECT
  // 40 + 2" give 13, 0, 13, 0.
  for (int i = 0; i < 2; ++i)
    v.insert(v.end(), {static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>(n >> 8)});
  v.insert(v.end(), text.begin(), text.end());
  return v;
}

// A null out means no output variables. Any result but 0 is printed, and main takes it as failure,
// even a positive one.
int run(const std::string& text, unsigned char** out) {
  unsigned char* none[] = {nullptr};
  auto v = command(text);
  int r = zoltsqlx(v.data(), none, out ? out : none);
  if (r != 0) std::fprintf(stderr, "%s: %d %s\n", text.c_str(), r, zoltsqlm(0));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer DATABASE-FILE\n");
    return 2;
  }
  // Two decimal digits each for minor and patch: 0.2.0 gives 200, the lowest version that
  // compiles.
  static_assert(ZOLTSQL_VERSION_MAJOR * 10000 + ZOLTSQL_VERSION_MINOR * 100 + ZOLTSQL_VERSION_PATCH >= 200);
  if (std::strcmp(ZOLTSQL_VERSION, PACKAGE_VERSION) != 0) {
    std::fprintf(stderr, "header version %s, package version %s\n", ZOLTSQL_VERSION, PACKAGE_VERSION);
    return 1;
  }
  unsigned char sum[6] = {ZOLTSQL_INTEGER, 0, 0, 0, 0, 0};
  unsigned char* out[] = {sum, nullptr};
  if (run(std::string("CONNECT STRING=Driver=SQLite3;Database=") + argv[1], nullptr) != 0) return 1;
  // The || stops at the first failure, so FETCH runs only after a SELECT that returned 0.
  if (run("SELECT 40 + 2", nullptr) != 0 || run("FETCH", out) != 0) return 1;
  run("DISCONNECT", nullptr);
  // The integer's value starts at sum[2], low byte first: 42 arrives as 42, 0, and 42 | 0 << 8 is
  // 42.
  std::printf("consumer: zoltsql %s, 40 + 2 = %d\n", ZOLTSQL_VERSION, sum[2] | sum[3] << 8);
  return sum[2] == 42 ? 0 : 1;
}

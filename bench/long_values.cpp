// What a value longer than its column's description costs: SELECT a
// statement on a named cursor, then FETCH NEXT through zoltsqlx until 100,
// each row's one column into a large character variable of 65,535.
//
//   zoltsql_bench_long CONNECTION-STRING SELECT-TEXT
//
// bench/long_values.py runs it under callgrind with statements whose value
// fits its column buffer and ones whose value the driver cut there, so
// that the library reads it again.  Prints one line of JSON: rows, bytes
// stored, results other than 0, wall seconds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/bench_table.h"
#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace {

int run(const std::string& text, hv::list& inputs, hv::list& outputs) {
  hv::bytes command = hv::large_char(text);
  return zoltsqlx(command.data(), inputs.get(), outputs.get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CONNECTION-STRING SELECT-TEXT\n", argv[0]);
    return 2;
  }
  hv::list none;
  int r = run(std::string("CONNECT STRING=") + argv[1], none, none);
  if (r != 0 && r != 1) {
    std::fprintf(stderr, "long: CONNECT returned %d: %s\n", r, zoltsqlm(0));
    return 1;
  }
  hv::bytes value = hv::large_char("", 65535, 0);
  hv::list outputs{&value};
  hv::bytes select = hv::large_char(std::string(argv[2]) + " USING C1");
  hv::bytes fetch = hv::small_char("FETCH NEXT USING C1");
  const double start = monotonic_seconds();
  r = zoltsqlx(select.data(), none.get(), outputs.get());
  if (r != 0 && r != 1) {
    std::fprintf(stderr, "long: SELECT returned %d: %s\n", r, zoltsqlm(0));
    return 1;
  }
  long rows = 0, noted = 0;
  uint64_t bytes = 0;
  while ((r = zoltsqlx(fetch.data(), none.get(), outputs.get())) == 0 || r == 1) {
    ++rows;
    if (r != 0) {
      ++noted;
      zoltsqlm(0);
    }
    bytes += hv::get16(&value[3]);
  }
  const double seconds = monotonic_seconds() - start;
  if (r != 100) {
    std::fprintf(stderr, "long: FETCH returned %d: %s\n", r, zoltsqlm(0));
    return 1;
  }
  run("CLOSE C1", none, none);
  run("DISCONNECT", none, none);
  std::printf("{\"rows\": %ld, \"bytes\": %llu, \"results_not_0\": %ld, \"seconds\": %.6f}\n", rows,
              static_cast<unsigned long long>(bytes), noted, seconds);
  return 0;
}

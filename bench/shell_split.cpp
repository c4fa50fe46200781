// The shell's statement reader on one line of many statements ("SELECT 1;"
// each, and bare ";"s, which make none): the time it takes for n, 2n and 4n
// of them, per dialect.  Splitting is linear when
// the time per statement stays the same as n doubles.
//   zoltsql_bench_split [N]     (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "statement.h"

int main(int argc, char** argv) {
  unsigned long n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const struct {
    const char* name;
    shell::dialect rules;
  } dialects[] = {{"any", shell::dialect::any},
                  {"sqlite", shell::dialect::sqlite},
                  {"postgresql", shell::dialect::postgresql},
                  {"mariadb", shell::dialect::mariadb}};
  std::printf("%-11s %-10s %10s %10s %14s\n", "dialect", "each", "count", "ms", "ns/each");
  for (const auto& d : dialects) {
    for (std::string each : {"SELECT 1;", ";"}) {
      for (unsigned long count = n; count <= 4 * n; count *= 2) {
        std::string line;
        line.reserve(count * each.size());
        for (unsigned long i = 0; i < count; ++i) line += each;
        shell::statement_reader reader;
        reader.set_dialect(d.rules);
        std::vector<shell::piece> pieces;
        pieces.reserve(count);
        auto start = std::chrono::steady_clock::now();
        reader.feed(line, 1, pieces);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        unsigned long expected = each == ";" ? 0 : count;
        if (pieces.size() != expected) {
          std::fprintf(stderr, "%s: %zu statements, not %lu\n", d.name, pieces.size(), expected);
          return 1;
        }
        std::printf("%-11s %-10s %10lu %10.1f %14.1f\n", d.name, each.c_str(), count, ms,
                    ms * 1e6 / static_cast<double>(count));
      }
    }
  }
  return 0;
}

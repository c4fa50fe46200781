// The library as a host uses it: SELECT on a named cursor, then FETCH NEXT
// through zoltsqlx until 100, each row stored into an integer, a small
// character, a float, a large character and a numeric variable.
//
//   zoltsql_bench_fetch CONNECTION-STRING [OPTIONS-CLAUSE] [text]
//
// OPTIONS-CLAUSE, such as "OPTIONS (LOCK=READONLY)", goes after the SELECT:
// a read-only forward cursor reads its rows in blocks.  text: every column
// goes into a character variable instead.
//
// Prints one line of JSON: rows, wall and CPU seconds, allocations made by
// the SELECT and by all the fetches together.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/alloc_count.h"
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
  const bool text = argc >= 3 && std::string(argv[argc - 1]) == "text";
  if (text) --argc;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s CONNECTION-STRING [OPTIONS-CLAUSE] [text]\n", argv[0]);
    return 2;
  }
  hv::list none;
  int r = run(std::string("CONNECT STRING=") + argv[1], none, none);
  if (r != 0 && r != 1) {
    std::fprintf(stderr, "fetch: CONNECT returned %d: %s\n", r, zoltsqlm(0));
    return 1;
  }

  hv::bytes id = text ? hv::small_char_null(11) : hv::integer(0);
  hv::bytes name = hv::small_char_null(20);
  hv::bytes amount = text ? hv::small_char_null(30) : hv::float_var(0, 10, 2);
  hv::bytes note = hv::large_char("", 100, 0);
  hv::bytes price = text ? hv::small_char_null(14) : hv::numeric_layout(12, 2);
  auto id_value = [&]() {
    if (!text) return hv::read_integer(id.data());
    const std::optional<std::string> t = hv::read_small_char(id.data());
    return t ? std::atoi(t->c_str()) : -1;
  };
  hv::list outputs{&id, &name, &amount, &note, &price};
  std::string query = bench_query;
  if (argc == 3) query = "SELECT " + std::string(argv[2]) + query.substr(6);  // after "SELECT"
  hv::bytes select = hv::large_char(query + " USING C1");
  hv::bytes fetch = hv::small_char("FETCH NEXT USING C1");

  double start = monotonic_seconds();
  double cpu_start = cpu_seconds();
  uint64_t before_select = allocation_count();
  r = zoltsqlx(select.data(), none.get(), outputs.get());
  if (r != 0 && r != 1) {
    std::fprintf(stderr, "fetch: SELECT returned %d: %s\n", r, zoltsqlm(0));
    return 1;
  }
  uint64_t before_fetch = allocation_count();
  long rows = 0;
  uint64_t checksum = 0;
  while ((r = zoltsqlx(fetch.data(), none.get(), outputs.get())) == 0 || r == 1) {
    ++rows;
    checksum += (text ? id[1] : static_cast<uint32_t>(hv::read_integer(id.data()))) + name[1] + hv::get16(&note[3]);
  }
  uint64_t fetch_allocations = allocation_count() - before_fetch;
  double seconds = monotonic_seconds() - start;
  double cpu = cpu_seconds() - cpu_start;
  if (r != 100) {
    std::fprintf(stderr, "fetch: FETCH returned %d: %s\n", r, zoltsqlm(0));
    return 1;
  }
  // The last row is the last id: the variables really received the rows.
  if (id_value() != rows) {
    std::fprintf(stderr, "fetch: last id %d after %ld rows\n", id_value(), rows);
    return 1;
  }
  run("CLOSE C1", none, none);
  run("DISCONNECT", none, none);
  std::printf(
      "{\"contender\": \"zoltsql\", \"rows\": %ld, \"seconds\": %.6f, \"cpu_seconds\": %.6f, \"fetch_allocations\": "
      "%llu, "
      "\"select_allocations\": %llu, \"checksum\": %llu, \"peak_rss_kib\": %ld}\n",
      rows, seconds, cpu, static_cast<unsigned long long>(fetch_allocations),
      static_cast<unsigned long long>(before_fetch - before_select), static_cast<unsigned long long>(checksum),
      peak_rss_kib());
  return 0;
}

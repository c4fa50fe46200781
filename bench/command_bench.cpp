// The command path of zoltsqlx over a driver manager that does no work
// (bench/null_odbc.cpp): what one call costs the library itself, and how many
// heap allocations it makes (counted by bench/alloc_count.c over 1,000 calls
// before the timing loop; the library promises none).
//
//   zoltsql_bench_command [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "command/entry_lock.h"
#include "command/trace.h"
#include "support/hostvar_build.h"
#include "zoltsql.h"

namespace {

constexpr int counted_calls = 1000;

hv::list no_variables;

int run_text(const std::string& text) {
  hv::bytes command = hv::large_char(text);
  return zoltsqlx(command.data(), no_variables.get(), no_variables.get());
}

// Connected, with cursor C1 open on the five columns of the benchmark table.
void open_cursor() {
  static bool connected = false;
  if (!connected) {
    connected = run_text("CONNECT STRING=DSN=null") == 0;
    if (!connected) std::fprintf(stderr, "command bench: CONNECT failed: %s\n", zoltsqlm(0));
  }
  if (run_text("SELECT id, name, amount, note, price FROM bench_rows USING C1") != 0)
    std::fprintf(stderr, "command bench: SELECT failed: %s\n", zoltsqlm(0));
}

// Times zoltsqlx on one command; `expected` is the result every call must give.
void time_command(benchmark::State& state, unsigned char* command, unsigned char** inputs, unsigned char** outputs,
                  int expected) {
  uint64_t before = allocation_count();
  for (int i = 0; i < counted_calls; ++i)
    if (zoltsqlx(command, inputs, outputs) != expected) {
      state.SkipWithError(zoltsqlm(0));
      return;
    }
  uint64_t allocations = allocation_count() - before;
  for (auto _ : state) {
    int r = zoltsqlx(command, inputs, outputs);
    benchmark::DoNotOptimize(r);
  }
  state.counters["allocations_per_call"] = static_cast<double>(allocations) / counted_calls;
}

void fetch_next(benchmark::State& state) {
  open_cursor();
  hv::bytes id = hv::integer(0);
  hv::bytes name = hv::small_char_null(20);
  hv::bytes amount = hv::float_var(0, 10, 2);
  hv::bytes note = hv::large_char("", 100, 0);
  hv::bytes price = hv::numeric_layout(12, 2);
  hv::list outputs{&id, &name, &amount, &note, &price};
  hv::bytes command = hv::small_char("FETCH NEXT USING C1");
  time_command(state, command.data(), no_variables.get(), outputs.get(), 0);
}

// The same FETCH with the command trace on, written to /dev/null: what a
// traced call costs.  With the trace off (every other benchmark here) the
// trace is one test of a flag per call.
void fetch_next_traced(benchmark::State& state) {
  if (!trace_start("/dev/null")) {
    state.SkipWithError("no /dev/null to trace to");
    return;
  }
  fetch_next(state);
  trace_stop();
}

// An INSERT of 2,048 characters with 20 markers, fed by variables of every
// kind that reads as text.
void insert_2kb_20_markers(benchmark::State& state) {
  open_cursor();
  std::vector<hv::bytes> values;
  std::string columns, markers;
  for (int k = 1; k <= 20; ++k) {
    switch (k % 5) {
      case 0: values.push_back(hv::integer(k * 1000 + 7)); break;
      case 1: values.push_back(hv::small_char("value number " + std::to_string(k))); break;
      case 2: values.push_back(hv::float_var(1234.5678 * k, 8, 4)); break;
      case 3: values.push_back(hv::large_char(std::string(60, static_cast<char>('a' + k)))); break;
      case 4: values.push_back(hv::numeric("    12345.67")); break;
    }
    char column[64];
    std::snprintf(column, sizeof column, "%scolumn_with_a_long_descriptive_name_%02d", k > 1 ? ", " : "", k);
    columns += column;
    bool quoted = k % 5 == 1 || k % 5 == 3;
    markers += std::string(k > 1 ? ", " : "") + (quoted ? "':" : ":") + std::to_string(k) + (quoted ? "'" : "");
  }
  std::string text = "INSERT INTO bench_archive (" + columns + ", remark) VALUES (" + markers + ", '";
  text += std::string(2048 - text.size() - 2, 'r') + "')";
  hv::list inputs;
  inputs.ptrs.clear();
  for (hv::bytes& v : values) inputs.ptrs.push_back(v.data());
  inputs.ptrs.push_back(nullptr);
  hv::bytes command = hv::large_char(text);
  state.counters["command_characters"] = static_cast<double>(text.size());
  time_command(state, command.data(), inputs.get(), no_variables.get(), 0);
}

// A statement of 10,000 characters without markers: a long IN list, read,
// scanned for a cursor clause and sent.
void command_10000_characters(benchmark::State& state) {
  open_cursor();
  std::string text = "UPDATE bench_rows SET note = 'seen' WHERE id IN (1";
  for (int k = 2; text.size() < 10000 - 16; ++k) text += ", " + std::to_string(k);
  text += ")";
  text += std::string(10000 - text.size(), ' ');
  hv::bytes command = hv::large_char(text);
  state.counters["command_characters"] = static_cast<double>(text.size());
  time_command(state, command.data(), no_variables.get(), no_variables.get(), 0);
}

// SELECT opens the cursor again: the one command that allocates, for the
// column storage of the result (one block of arrays and a buffer per column),
// which also shows that the allocation count is live.
void select_open(benchmark::State& state) {
  open_cursor();
  hv::bytes command = hv::large_char("SELECT id, name, amount, note, price FROM bench_rows USING C1");
  time_command(state, command.data(), no_variables.get(), no_variables.get(), 0);
}

// What the entry lock adds to every call: taking and releasing it with no
// other thread about, the state in which a single-threaded host runs.
void entry_lock_alone(benchmark::State& state) {
  for (auto _ : state) {
    entry_lock_acquire();
    benchmark::ClobberMemory();
    entry_lock_release();
  }
}

}  // namespace

BENCHMARK(select_open)->Name("SELECT USING C1, five columns bound");
BENCHMARK(fetch_next)->Name("FETCH NEXT USING C1, five variables");
BENCHMARK(insert_2kb_20_markers)->Name("INSERT of 2 KB with 20 markers");
BENCHMARK(command_10000_characters)->Name("UPDATE of 10,000 characters");
BENCHMARK(entry_lock_alone)->Name("entry lock alone, uncontended");
BENCHMARK(fetch_next_traced)->Name("FETCH NEXT USING C1, five variables, traced to /dev/null");

BENCHMARK_MAIN();

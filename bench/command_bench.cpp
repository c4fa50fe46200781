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
#include "bench/insert_command.h"
#include "command/entry_lock.h"
#include "command/trace.h"
#include "tools/hostvar_build.h"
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

// The INSERT of 2,048 characters with 20 markers (bench/insert_command.h).
void insert_2kb_20_markers(benchmark::State& state) {
  open_cursor();
  insert_command insert;
  hv::bytes command = hv::large_char(insert.text);
  state.counters["command_characters"] = static_cast<double>(insert.text.size());
  time_command(state, command.data(), insert.inputs.get(), no_variables.get(), 0);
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
// column storage of the result (one block for the arrays and the buffers),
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

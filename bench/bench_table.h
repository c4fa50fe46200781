// What the benchmark programs share: the table, the query every contender
// runs, and a monotonic clock.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The five columns, in the order the fetch benchmarks store them: into an
// integer, a small character, a float, a large character and a numeric
// variable.  price is NULL in one row of ten.
inline constexpr const char* bench_table_ddl =
    "CREATE TABLE bench_rows (id INTEGER NOT NULL, name VARCHAR(20) NOT NULL, amount DOUBLE PRECISION NOT NULL, "
    "note VARCHAR(100) NOT NULL, price DECIMAL(10,2))";

inline constexpr const char* bench_query = "SELECT id, name, amount, note, price FROM bench_rows";

// CPU time of the process: less disturbed than wall time when other work
// shares the machine.
inline double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double monotonic_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The process's peak resident memory in KiB (VmHWM), or -1.  Unlike the
// rusage figure, it starts afresh at exec: a child forked from a large
// parent does not inherit the parent's peak.
inline long peak_rss_kib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kib = std::strtol(line + 6, nullptr, 10);
      break;
    }
  std::fclose(f);
  return kib;
}

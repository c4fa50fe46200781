#!/usr/bin/env bash
# Benchmarks: fetch throughput of the library beside a plain ODBC loop and
# pyodbc, its memory as rows grow, instructions per row, and the cost of a
# command over a driver manager that does no work.  Builds in build-bench
# (Release), runs everything and writes bench/results/latest.md (a quick run
# writes build-bench/bench-results-quick.md instead).
#
#   scripts/bench.sh            full run (1,000,000 rows, 5 runs each, callgrind)
#   scripts/bench.sh --quick    100,000 rows at most, 3 runs, no callgrind
#
# PostgreSQL is measured too when scripts/postgres.sh can start a server.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}" python3 python3-pyodbc libbenchmark-dev libsqlite3-dev

log "build (preset bench: build-bench, Release)"
cmake --preset bench
cmake --build --preset bench -j"$(nproc)"

run=(/usr/bin/python3 bench/run_benchmarks.py --build build-bench "$@")
if [ -x scripts/postgres.sh ]; then
  log "benchmarks (with a private PostgreSQL server)"
  scripts/postgres.sh run -- "${run[@]}"
else
  log "benchmarks (scripts/postgres.sh not present: PostgreSQL skipped)"
  "${run[@]}"
fi

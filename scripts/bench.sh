#!/usr/bin/env bash
# Benchmarks: fetch throughput of the library beside a plain ODBC loop and
# pyodbc, its memory as rows grow, instructions per row, and the cost of a
# command over a driver manager that does no work.  Builds in build-bench
# (Release), runs everything and writes bench/results/latest.md (a quick run
# writes build-bench/bench-results-quick.md instead); a full run also reads
# 1,000,000 rows whole through the shell, the library, plain ODBC and the
# native clients (bench/big_result.py).
#
#   scripts/bench.sh            full run (1,000,000 rows, 5 runs each, callgrind)
#   scripts/bench.sh --quick    100,000 rows at most, 3 runs, no callgrind
#
# PostgreSQL and MariaDB are measured too, each on a private server from
# scripts/postgres.sh and scripts/mariadb.sh.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}" python3 python3-pyodbc libbenchmark-dev libsqlite3-dev mariadb-client

log "build (preset bench: build-bench, Release)"
cmake --preset bench
cmake --build --preset bench -j"$(nproc)"

run=(/usr/bin/python3 bench/run_benchmarks.py --build build-bench "$@")
log "benchmarks (with private PostgreSQL and MariaDB servers)"
with_data_sources "${run[@]}"
if [ "${1:-}" != "--quick" ]; then
  log "1,000,000 rows read whole: the shell to CSV, the library, plain ODBC, the native clients"
  with_data_sources /usr/bin/python3 bench/big_result.py --build build-bench --write
  log "loading rows (insert cursor, parameter arrays, row by row, the shell's \\copy, the loaders)"
  with_data_sources /usr/bin/python3 bench/bulk_load.py --build build-bench --write
fi

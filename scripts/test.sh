#!/usr/bin/env bash
# Runs every test: installs what the machine lacks, builds, starts private
# PostgreSQL and MariaDB servers for the integration tests, runs the suite,
# stops the servers (also when tests fail), then the further stages (the
# sources' layout, sanitizers, valgrind, the installed library and the Debian
# packages, both Windows DLLs under Wine, fuzzers): every scripts/stage-*.sh.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}"

log "build (preset default)"
cmake --preset default
cmake --build --preset default -j"$(nproc)"

status=0
log "unit and integration tests"
with_data_sources ctest --preset default -j"$(nproc)" || status=1

for stage in scripts/stage-*.sh; do
  [ -e "$stage" ] || continue
  log "$(basename "$stage" .sh)"
  bash "$stage" || status=1
done

if [ $status -ne 0 ]; then log "FAILED"; else log "all tests passed"; fi
exit $status

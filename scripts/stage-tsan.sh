#!/usr/bin/env bash
# ThreadSanitizer stage: the library and the integration tests built with
# -fsanitize=thread (preset tsan, build-tsan), then the tests in which several
# host threads call the entry points at once (rows checked, trace lines
# written whole, statements cancelled by zoltsqli), against the real drivers (with the private database servers
# when their scripts are there to start them).
# A report of a data race fails the test: TSan exits with status 66.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}"

log "build (preset tsan: ThreadSanitizer)"
cmake --preset tsan
cmake --build --preset tsan -j"$(nproc)" --target zoltsql integration_test

# tests/integration/tsan.supp: races inside a driver, each with its reason.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$ZOLTSQL_ROOT/tests/integration/tsan.supp"

# ThreadSanitizer needs an address space laid out as it expects; a kernel
# that randomizes mappings widely breaks that, so ASLR is off for the run.
norandom=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi

log "threads and cancel tests under ThreadSanitizer"
with_data_sources "${norandom[@]}" ctest --preset tsan -R 'Threads|Cancel'

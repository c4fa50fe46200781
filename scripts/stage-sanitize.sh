#!/usr/bin/env bash
# Sanitizer stage: the whole unit and integration suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer (preset debug, build-debug)
# and run against the real drivers, with the private PostgreSQL and MariaDB
# servers of scripts/postgres.sh and scripts/mariadb.sh.  Any report fails
# its test: the sanitizers abort on the first error, and a leak fails the
# process at exit.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}"

log "build (preset debug: ASan + UBSan)"
cmake --preset debug
cmake --build --preset debug -j"$(nproc)"

# The drivers are loaded by the driver manager with dlopen and are not
# instrumented; the library's own code is.  Leaks are checked at every exit;
# tests/robust/lsan.supp lists the driver and driver-manager leaks that are
# not ours, each with its reason.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
# Full stacks for leaks, so that a suppression can match a driver frame.
export LSAN_OPTIONS="suppressions=$ZOLTSQL_ROOT/tests/robust/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

log "unit and integration tests under the sanitizers"
with_data_sources ctest --preset debug -j"$(nproc)"

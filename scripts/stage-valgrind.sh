#!/usr/bin/env bash
# The integration tests under valgrind memcheck, against the real drivers
# and the private PostgreSQL and MariaDB servers: every test in one process,
# which fails on an invalid read or write, a use of uninitialised memory, or
# a definite leak.  Leaks inside the driver manager and the drivers are suppressed in
# tests/integration/valgrind.supp, each entry with its reason.
#
#   scripts/stage-valgrind.sh        (ZOLTSQL_BUILD_DIR: the build, default build/)
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages valgrind "${base_packages[@]}"

build=${ZOLTSQL_BUILD_DIR:-build}
if [ "$build" = build ]; then
  cmake --preset default
  cmake --build --preset valgrind -j"$(nproc)"
else
  cmake --build "$build" -j"$(nproc)" --target integration_test
fi
test_binary="$build/tests/integration/integration_test"

log "valgrind: $test_binary"
# --keep-debuginfo: a driver, and the copy of libodbcinst it brings, may be
# unloaded before the leak report; the suppressions still match their frames.
# The fork test is left out: its child exits holding what the parent's other
# threads had allocated, which memcheck counts as lost in the child.
with_data_sources valgrind --tool=memcheck --error-exitcode=99 --keep-debuginfo=yes \
  --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  --track-fds=no --num-callers=40 \
  --suppressions=tests/integration/valgrind.supp \
  "$test_binary" --gtest_brief=1 --gtest_filter='-*ChildForkedDuringACall*'

#!/usr/bin/env bash
# The shell's interactive test: a real terminal (a private tmux server)
# drives line editing, history, Ctrl-C, the password prompt and the pager.
# Then the memory check: a \fetchall of a million rows under 50 MB of peak
# RSS (a figure from /proc, printed; run here and not under ctest, since the
# sanitizer build runs the ctest suite and inflates memory).  The scripted
# sessions of the shell run with the other tests under ctest (tests/shell).
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"
# What the default build of the shell and its SQLite sessions need, and the
# terminal.
need_packages "${demo_packages[@]}" tmux

build=${ZOLTSQL_SHELL_BUILD:-build}
log "building the shell ($build)"
if [ "$build" = build ]; then
  cmake --preset default
  cmake --build --preset shell -j"$(nproc)"
else
  cmake --build "$build" -j"$(nproc)" --target zoltsql_shell
fi
status=0
# Under the private servers: Ctrl-C is tried on PostgreSQL and MariaDB too.
with_data_sources bash tests/shell/interactive.sh "$build/zoltsql" || status=1
bash tests/shell/memory.sh "$build/zoltsql" || status=1
exit $status

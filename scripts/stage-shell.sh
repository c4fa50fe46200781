#!/usr/bin/env bash
# The shell's interactive test: a real terminal (a private tmux server)
# drives line editing and history.  The scripted sessions of the shell run
# with the other tests under ctest (tests/shell).
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"
need_packages tmux libedit-dev

build=${ZOLTSQL_SHELL_BUILD:-build}
if [ ! -x "$build/zoltsql" ]; then
  log "building the shell ($build)"
  if [ "$build" = build ]; then
    cmake --preset default
    cmake --build --preset shell -j"$(nproc)"
  else
    cmake --build "$build" -j"$(nproc)" --target zoltsql_shell
  fi
fi
bash tests/shell/interactive.sh "$build/zoltsql"

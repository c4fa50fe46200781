#!/usr/bin/env bash
# The main job: installs what a fresh Debian machine lacks, builds the
# library and the shell into build-demo/, and runs the shell's guided session
# against a sample SQLite database in the user's data folder
# ($XDG_DATA_HOME/zoltsql, by default ~/.local/share/zoltsql).  Arguments go
# to the shell, e.g. scripts/demo.sh --data-dir /tmp/zdemo.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"
# Only what the demo needs: no server, test framework or valgrind.
need_packages "${demo_packages[@]}"

log "build (preset demo: the library and the shell in build-demo/)"
cmake --preset demo
cmake --build --preset demo -j"$(nproc)"

log "zoltsql --demo"
exec build-demo/zoltsql --demo "$@"

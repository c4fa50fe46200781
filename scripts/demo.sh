#!/usr/bin/env bash
# The main job: installs what a fresh Debian machine lacks, builds the
# library and the shell into build/, and runs the shell's guided session
# against a sample SQLite database in the user's data folder
# ($XDG_DATA_HOME/zoltsql, by default ~/.local/share/zoltsql).  Arguments go
# to the shell, e.g. scripts/demo.sh --data-dir /tmp/zdemo.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"
need_packages "${base_packages[@]}" libedit-dev

log "build (preset default)"
cmake --preset default
cmake --build --preset default -j"$(nproc)"

log "zoltsql --demo"
exec build/zoltsql --demo "$@"

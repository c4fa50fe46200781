#!/usr/bin/env bash
# Soak test, a separate command (not part of scripts/test.sh): builds
# tests/soak into build-soak and runs a million mixed commands against a real
# SQLite database.  Prints resident memory after warm-up and at the end and
# the ODBC handles allocated and freed; fails when memory keeps growing or a
# handle is left behind.
#   scripts/soak.sh [commands]
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}"

log "build soak (preset soak: build-soak)"
cmake --preset soak
cmake --build --preset soak -j"$(nproc)"

log "soak: ${1:-1000000} commands"
build-soak/zoltsql_soak "${1:-1000000}"

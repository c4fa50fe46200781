#!/usr/bin/env bash
# The 32-bit Windows DLL: cross-builds zoltsql.dll with MinGW-w64 (preset
# win32), checks its export and import tables, and runs the Windows test hosts
# under Wine against SQLite through Wine's odbc32, which hands the calls to the
# 32-bit unixODBC and its SQLite3 driver.  Installs what is missing first: the
# i386 architecture and the 32-bit packages are installed once per machine.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo dpkg --add-architecture i386
  unset ZOLTSQL_APT_UPDATED  # the i386 package lists are still to be fetched
fi
need_packages cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 \
              wine wine32:i386 libodbc2:i386 libsqliteodbc:i386

log "build (preset win32)"
cmake --preset win32
cmake --build --preset win32 -j"$(nproc)"
cmake -S tests/win32 -B build-win32/tests -DZOLTSQL_DLL_DIR=build-win32
cmake --build build-win32/tests -j"$(nproc)"

# A Wine prefix of this run's own, headless and quiet.
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

log "Wine prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

log "export table and Windows hosts under Wine"
ctest --test-dir build-win32/tests -V

#!/usr/bin/env bash
# The Windows DLL of one bitness, from source to a host under Wine:
#
#   scripts/windows.sh win32|win64
#
# Cross-builds zoltsql.dll with MinGW-w64 (preset win32 or win64), lays out
# the distribution folder with cmake --install and zips it with cpack, checks
# the export and import tables, then builds the Windows test hosts against
# the distribution folder (a MinGW host through libzoltsql.dll.a, one through
# an import library made from zoltsql.def, an MSVC-style link with lld-link
# through zoltsql.lib) and runs them under a temporary headless Wine prefix
# of the same bitness, against SQLite and a private PostgreSQL server
# through Wine's odbc32 and the unixODBC and drivers of that bitness.
# scripts/stage-win32.sh and stage-win64.sh call it.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

arch=${1:-}
case $arch in
  win32) toolchain=cmake/mingw-i686.cmake
         packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
                   libodbc2:i386 libsqliteodbc:i386 odbc-postgresql:i386) ;;
  win64) toolchain=cmake/mingw-x86_64.cmake
         packages=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64
                   libodbc2 libsqliteodbc odbc-postgresql) ;;
  *) echo "usage: $0 win32|win64" >&2; exit 2 ;;
esac

if [ "$arch" = win32 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo dpkg --add-architecture i386
  unset ZOLTSQL_APT_UPDATED  # the i386 package lists are still to be fetched
fi
need_packages cmake make python3 "${packages[@]}" llvm lld clang-14 postgresql

version=$(sed -n 's/^project(zoltsql VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=build-$arch
dist=$build/dist/zoltsql-$version-$arch

log "build (preset $arch)"
cmake --preset "$arch"
cmake --build --preset "$arch" -j"$(nproc)"

log "distribution folder and zip"
rm -rf "$build/dist"
cmake --install "$build" --prefix "$dist"
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file=$build/zoltsql-$version-$arch.zip
[ -f "$zip_file" ] || { echo "no $zip_file" >&2; exit 1; }
want=$(printf '%s\n' LICENSE.txt LINKING.txt libzoltsql.dll.a zoltsql.def zoltsql.dll zoltsql.h zoltsql.lib)
got=$(cd "$dist" && find . -type f | sed 's#^\./##' | sort)
[ "$got" = "$want" ] || { echo "the distribution folder holds:"; echo "$got"; echo "expected:"; echo "$want"; exit 1; } >&2
in_zip=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' "$zip_file")
[ "$in_zip" = "$want" ] || { echo "the zip holds:"; echo "$in_zip"; exit 1; } >&2
echo "ok   $dist and $zip_file: $(tr '\n' ' ' <<<"$want")"

log "Windows test hosts against the distribution folder"
cmake -S tests/win32 -B "$build/tests" --toolchain "$ZOLTSQL_ROOT/$toolchain" -DZOLTSQL_DIST_DIR="$dist"
cmake --build "$build/tests" -j"$(nproc)"

# A Wine prefix of this run's own, headless and quiet.
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Debian's wine starts the loader of the program's bitness.
wine=wine
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

log "Wine prefix ($arch)"
"$wine" wineboot -i >/dev/null 2>&1
wineserver -w

log "export and import tables, Windows hosts under Wine (SQLite and PostgreSQL)"
scripts/postgres.sh run -- ctest --test-dir "$build/tests" -V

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
# through zoltsql.lib), and the kit's example host from the unpacked zip
# (doc/host.md's MinGW line, CMake through the kit's package, its MSVC
# line with clang in MSVC mode), and runs them under a temporary
# headless Wine prefix of the same bitness, against SQLite and a private
# PostgreSQL server through Wine's odbc32 and the unixODBC and drivers of
# that bitness.
# scripts/stage-win32.sh and stage-win64.sh call it.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

arch=${1:-}
case $arch in
  win32) toolchain=cmake/mingw-i686.cmake triple=i686-w64-mingw32
         msvc_target=i686-pc-windows-msvc wine_pe=/usr/lib/i386-linux-gnu/wine/i386-windows
         packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
                   libodbc2:i386 libsqliteodbc:i386 odbc-postgresql:i386 libwine-dev:i386) ;;
  win64) toolchain=cmake/mingw-x86_64.cmake triple=x86_64-w64-mingw32
         msvc_target=x86_64-pc-windows-msvc wine_pe=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
         packages=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64
                   libodbc2 libsqliteodbc odbc-postgresql libwine-dev) ;;
  *) echo "usage: $0 win32|win64" >&2; exit 2 ;;
esac

if [ "$arch" = win32 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  $sudo dpkg --add-architecture i386
  unset ZOLTSQL_APT_UPDATED  # the i386 package lists are still to be fetched
fi
need_packages cmake make python3 "${packages[@]}" llvm lld clang-14 postgresql

version=$zoltsql_version
build=build-$arch
dist=$build/dist/zoltsql-$version-$arch

log "build (preset $arch)"
cmake --preset "$arch"
cmake --build --preset "$arch" -j"$(nproc)"

# A folder of this run's own: the unpacked zip, the example's builds, a Wine
# prefix.
work=$(mktemp -d)
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

log "distribution folder and zip"
rm -rf "$build/dist"
cmake --install "$build" --prefix "$dist"
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file=$build/zoltsql-$version-$arch.zip
[ -f "$zip_file" ] || { echo "no $zip_file" >&2; exit 1; }
want=$(printf '%s\n' LICENSE.txt LINKING.txt cmake/zoltsqlConfig.cmake cmake/zoltsqlConfigVersion.cmake \
         example/CMakeLists.txt example/build-mingw.cmd example/build-msvc.cmd example/host.c \
         libzoltsql.dll.a zoltsql.def zoltsql.dll zoltsql.h zoltsql.lib)
got=$(cd "$dist" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
[ "$got" = "$want" ] || { echo "the distribution folder holds:"; echo "$got"; echo "expected:"; echo "$want"; exit 1; } >&2
in_zip=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' "$zip_file")
[ "$in_zip" = "$want" ] || { echo "the zip holds:"; echo "$in_zip"; exit 1; } >&2
cmp -s "$dist/example/host.c" tests/install/example.c || { echo "example/host.c is not the C example of README.md" >&2; exit 1; }
echo "ok   $dist and $zip_file: $(tr '\n' ' ' <<<"$want")"

log "the kit's example, built from the unpacked zip"
python3 -m zipfile -e "$zip_file" "$work/kit"
kit=$work/kit/zoltsql-$version-$arch
hosts=$work/hosts
# doc_line PATTERN: the one indented line of doc/host.md that matches
# PATTERN, indentation taken off.
doc_line() {
  local lines
  lines=$(grep -E "^    $1" doc/host.md | sed 's/^    //')
  [ -n "$lines" ] && [ "$(wc -l <<<"$lines")" -eq 1 ] || { echo "doc/host.md has no one line matching '$1': $lines" >&2; return 1; }
  echo "$lines"
}
mingw_line=$(doc_line 'gcc .*host\.c .*libzoltsql\.dll\.a')
msvc_line=$(doc_line 'cl .*host\.c .*zoltsql\.lib')
for script in build-mingw build-msvc; do
  grep -qv $'\r$' "$kit/example/$script.cmd" && { echo "example/$script.cmd has lines without CRLF" >&2; exit 1; }
done
tr -d '\r' <"$kit/example/build-mingw.cmd" | grep -qxF "$mingw_line || exit /b 1" ||
  { echo "example/build-mingw.cmd does not run doc/host.md's line: $mingw_line" >&2; exit 1; }
tr -d '\r' <"$kit/example/build-msvc.cmd" | grep -qxF "$msvc_line || exit /b 1" ||
  { echo "example/build-msvc.cmd does not run doc/host.md's line: $msvc_line" >&2; exit 1; }
grep -qF "$mingw_line" "$kit/LINKING.txt" && grep -qF "$msvc_line" "$kit/LINKING.txt" ||
  { echo "LINKING.txt does not give doc/host.md's MinGW and MSVC lines" >&2; exit 1; }
echo "ok   doc/host.md: the MinGW and MSVC lines are the ones build-mingw.cmd, build-msvc.cmd and LINKING.txt give"

# keep_host KIND: moves the host.exe just built in the kit's example folder
# to a folder of its own, with the kit's zoltsql.dll beside it.
keep_host() {
  mkdir -p "$hosts/$1"
  mv "$kit/example/host.exe" "$hosts/$1/host.exe"
  cp "$kit/zoltsql.dll" "$hosts/$1/"
}

# MinGW: doc/host.md's line, with the cross compiler's name for gcc.
(cd "$kit/example" && eval "$triple-gcc ${mingw_line#gcc }")
keep_host mingw
echo "ok   MinGW: $triple-gcc ${mingw_line#gcc }"

# CMake with the MinGW toolchain, through the kit's CMake package.
cmake -S "$kit/example" -B "$work/example-cmake" --toolchain "$ZOLTSQL_ROOT/$toolchain" \
  -DCMAKE_BUILD_TYPE=Release >"$work/example-cmake.log" 2>&1 || { cat "$work/example-cmake.log"; exit 1; }
[ "$(sed -n 's/^zoltsql_DIR:PATH=//p' "$work/example-cmake/CMakeCache.txt")" = "$kit/cmake" ] ||
  { echo "find_package(zoltsql) did not find the kit's package" >&2; exit 1; }
cmake --build "$work/example-cmake" >"$work/example-cmake-build.log" 2>&1 || { cat "$work/example-cmake-build.log"; exit 1; }
[ -f "$work/example-cmake/zoltsql.dll" ] || { echo "the CMake build did not put zoltsql.dll beside host.exe" >&2; exit 1; }
mkdir -p "$hosts/cmake" && cp "$work/example-cmake/host.exe" "$work/example-cmake/zoltsql.dll" "$hosts/cmake/"
# A build of the other bitness must not take this kit, and one of its own
# must.  The kit's package is asked directly, by a project without a compiler
# that sets the pointer size a compiler of each bitness would give
# (CMAKE_SIZEOF_VOID_P, which the package's version file compares), so that
# no compiler of the other bitness is needed; a refusal counts only when the
# package says it is of the other bitness.
probe=$work/bitness-probe
mkdir -p "$probe"
cat >"$probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(zoltsql_bitness_probe NONE)
find_package(zoltsql 0.2 CONFIG REQUIRED HINTS "${ZOLTSQL_KIT}" NO_DEFAULT_PATH)
message(STATUS "zoltsql_DIR: ${zoltsql_DIR}")
EOF
case $arch in win32) own_pointer=4 other_pointer=8 ;; *) own_pointer=8 other_pointer=4 ;; esac
for pointer in $own_pointer $other_pointer; do
  probe_log=$work/bitness-probe-$pointer.log
  if cmake -S "$probe" -B "$work/bitness-probe-$pointer" -DZOLTSQL_KIT="$kit" \
       -DCMAKE_SIZEOF_VOID_P=$pointer >"$probe_log" 2>&1; then
    [ $pointer = $own_pointer ] ||
      { cat "$probe_log"; echo "find_package(zoltsql) took the $arch kit for a build of the other bitness" >&2; exit 1; }
    grep -qxF -- "-- zoltsql_DIR: $kit/cmake" "$probe_log" ||
      { cat "$probe_log"; echo "find_package(zoltsql) took another package than the kit's" >&2; exit 1; }
  else
    [ $pointer = $other_pointer ] ||
      { cat "$probe_log"; echo "find_package(zoltsql) refused the $arch kit for a build of its own bitness" >&2; exit 1; }
    grep -qF "$kit/cmake/zoltsqlConfig.cmake, version: $version ($((own_pointer * 8))bit)" "$probe_log" ||
      { cat "$probe_log"; echo "find_package(zoltsql) refused the $arch kit, but not for its bitness" >&2; exit 1; }
  fi
done
echo "ok   CMake: find_package(zoltsql 0.2 CONFIG) from the kit, zoltsql::zoltsql with the DLL beside host.exe; the package takes a build of $((own_pointer * 8)) bits and refuses one of $((other_pointer * 8))"

# clang in MSVC mode (clang-cl) for doc/host.md's cl line, linked by lld-link
# through the kit's zoltsql.lib.  Debian has no MSVC, so the C runtime is
# Wine's: its MSVC-compatible headers, ucrtbase.dll's import library and the
# start-up code of winecrt0.  /Zl and /GS- because MSVC's own static start-up
# libraries (libcmt, vcruntime, the /GS security cookie) are not to be had
# here.
[ -f /usr/include/wine/wine/msvcrt/stdio.h ] && [ -f "$wine_pe/libucrtbase.a" ] ||
  { echo "no C runtime for the MSVC target (libwine-dev)" >&2; exit 1; }
clang_cl="clang-14 --driver-mode=cl --target=$msvc_target -fuse-ld=lld /imsvc /usr/include/wine/wine/msvcrt /imsvc /usr/include/wine/wine/windows /Zl /GS-"
msvc_link="/link /entry:mainCRTStartup $wine_pe/libwinecrt0.a $wine_pe/libucrtbase.a"
[ "$arch" = win32 ] && msvc_link="$msvc_link /safeseh:no"  # Wine's start-up objects carry no SafeSEH table
(cd "$kit/example" && eval "$clang_cl ${msvc_line#cl } $msvc_link")
keep_host msvc
echo "ok   MSVC mode: clang-cl ${msvc_line#cl }, with Wine's C runtime headers and ucrtbase"
echo "     not checked here: MSVC's own cl and link, its static start-up libraries and the /GS security cookie"

log "Windows test hosts against the distribution folder"
cmake -S tests/win32 -B "$build/tests" --toolchain "$ZOLTSQL_ROOT/$toolchain" -DZOLTSQL_DIST_DIR="$dist" \
  -DZOLTSQL_KIT_HOSTS="mingw=$hosts/mingw;cmake=$hosts/cmake;msvc=$hosts/msvc"
cmake --build "$build/tests" -j"$(nproc)"

# The Wine prefix of this run, headless and quiet.
export WINEPREFIX="$work/prefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Debian's wine starts the loader of the program's bitness.
wine=wine

log "Wine prefix ($arch)"
"$wine" wineboot -i >/dev/null 2>&1
wineserver -w

log "export and import tables, Windows hosts and the kit's example under Wine (SQLite and PostgreSQL)"
with_data_sources ctest --test-dir "$build/tests" -V

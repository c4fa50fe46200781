#!/usr/bin/env bash
# The library as its users get it: cmake --install from the default build
# into a temporary prefix, the Debian package (preset package, cpack -G DEB)
# unpacked and then installed with dpkg -i and removed again, and a library
# built as a subproject.  Against each, consumers built outside the source
# tree: the README's C example through pkg-config, a C++ host through
# find_package(zoltsql 0.2 CONFIG), run against SQLite.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}" dpkg-dev binutils man-db

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if dpkg-query -W -f='${Status}' zoltsql 2>/dev/null | grep -q "install ok installed"; then
  echo "stage-install: a zoltsql package is installed on this machine already; remove it first (dpkg -r zoltsql)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/zinst.XXXXXX)
installed_deb=0
cleanup() {
  local status=$?
  [ $installed_deb -eq 1 ] && $sudo dpkg -r zoltsql >/dev/null 2>&1
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() { echo "stage-install: FAILED: $*" >&2; exit 1; }
version=$(sed -n 's/^project(zoltsql VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
major=${version%%.*}
minor=${version#*.}
minor=${minor%%.*}

# expect_files ROOT LIBDIR: the installed tree holds everything it should.
expect_files() {
  local root=$1 libdir=$2 f
  for f in "$libdir/libzoltsql.so.$version" "$libdir/libzoltsql.so.$major" "$libdir/libzoltsql.so" \
           include/zoltsql.h bin/zoltsql "$libdir/cmake/zoltsql/zoltsqlConfig.cmake" \
           "$libdir/cmake/zoltsql/zoltsqlConfigVersion.cmake" "$libdir/cmake/zoltsql/zoltsqlTargets.cmake" \
           "$libdir/pkgconfig/zoltsql.pc" share/man/man1/zoltsql.1 share/man/man3/zoltsql.3 \
           share/doc/zoltsql/LICENSE share/doc/zoltsql/CHANGELOG.md; do
    [ -e "$root/$f" ] || fail "$root: $f is missing"
  done
  [ "$(readlink "$root/$libdir/libzoltsql.so")" = "libzoltsql.so.$major" ] || fail "libzoltsql.so does not link to libzoltsql.so.$major"
  readelf -d "$root/$libdir/libzoltsql.so.$version" | grep -q "Library soname: \[libzoltsql.so.$major\]" ||
    fail "SONAME of libzoltsql.so.$version is not libzoltsql.so.$major"
  echo "ok   $root: library $version (SONAME libzoltsql.so.$major), header, shell, CMake package, zoltsql.pc, man pages"
}

# consumers NAME PREFIX LIBDIR: builds and runs both consumers against the
# library installed under PREFIX (LIBDIR relative to it).
consumers() {
  local name=$1 prefix=$2 libdir=$3 dir="$work/$1"
  mkdir -p "$dir/pc" "$dir/run"
  # The README's C example, built and run exactly as the README says, with
  # the installed pkg-config file and library.
  cp tests/install/example.c "$dir/pc/"
  (
    cd "$dir/pc"
    export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" LD_LIBRARY_PATH="$prefix/$libdir"
    [ "$(pkg-config --modversion zoltsql)" = "$version" ] || fail "$name: pkg-config --modversion"
    cc example.c $(pkg-config --cflags --libs zoltsql) -o example
    ./example >example.out
    diff -u "$ZOLTSQL_ROOT/tests/install/example.expected" example.out || fail "$name: the example's output"
    # Twice: the example starts from a fresh table.
    ./example | diff -q "$ZOLTSQL_ROOT/tests/install/example.expected" - >/dev/null || fail "$name: the example run twice"
  ) || exit 1
  echo "ok   $name: the README example through pkg-config"

  cmake -S tests/install/find_package -B "$dir/fp" -DCMAKE_PREFIX_PATH="$prefix" >"$dir/fp.log" 2>&1 ||
    { cat "$dir/fp.log"; fail "$name: find_package(zoltsql 0.2 CONFIG)"; }
  grep -q "zoltsql $version from $prefix/$libdir/cmake/zoltsql" "$dir/fp.log" ||
    { cat "$dir/fp.log"; fail "$name: the package was not found under $prefix"; }
  cmake --build "$dir/fp" >"$dir/fp-build.log" 2>&1 || { cat "$dir/fp-build.log"; fail "$name: building the find_package consumer"; }
  (cd "$dir/run" && "$dir/fp/consumer" c.db) || fail "$name: the find_package consumer"
  local next="$major.$((minor + 1))"
  if cmake -S tests/install/find_package -B "$dir/fp-next" -DCMAKE_PREFIX_PATH="$prefix" \
       -DZOLTSQL_WANT="$next" >"$dir/fp-next.log" 2>&1; then
    fail "$name: find_package(zoltsql $next) accepted version $version"
  fi
  grep -q "compatible with requested version \"$next\"" "$dir/fp-next.log" ||
    { cat "$dir/fp-next.log"; fail "$name: find_package(zoltsql $next) failed for another reason"; }
  echo "ok   $name: find_package(zoltsql $major.$minor CONFIG) and zoltsql::zoltsql; $next refused"
}

log "the README's C example is tests/install/example.c, with its build and run lines"
readme_example=$(awk '/^```c$/ { if (!seen) { t = 1; seen = 1; next } } t && /^```$/ { t = 0 } t' README.md)
[ "$readme_example" = "$(cat tests/install/example.c)" ] ||
  fail "the README's first C block differs from tests/install/example.c"
grep -qxF '    cc example.c $(pkg-config --cflags --libs zoltsql) -o example' README.md &&
  grep -qxF '    ./example' README.md || fail "the README lacks the example's build and run lines"
echo "ok   README: the C example and its lines"

log "install from source (build/, preset default) into a temporary prefix"
[ -f build/CMakeCache.txt ] || cmake --preset default
cmake --build --preset default -j"$(nproc)"
cmake --install build --prefix "$work/prefix" >"$work/install.log"
expect_files "$work/prefix" lib
# The shell finds the library through its RPATH, relative to itself.
"$work/prefix/bin/zoltsql" -c 'CONNECT STRING=Driver=SQLite3;Database=:memory:' >/dev/null ||
  fail "the installed shell does not run"
[ "$("$work/prefix/bin/zoltsql" --version)" = "zoltsql $version" ] || fail "zoltsql --version does not print $version"
echo "ok   the installed shell runs, finds the library and prints version $version"
consumers source "$work/prefix" lib

log "Debian package (preset package)"
cmake --preset package >"$work/package-configure.log"
cmake --build --preset package -j"$(nproc)"
(cd build-package && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=build-package/zoltsql_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "     Depends: $depends"
grep -q 'libodbc2' <<<"$depends" || fail "the package does not depend on the unixODBC runtime (libodbc2)"
multiarch=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
dpkg-deb -x "$deb" "$work/deb"
expect_files "$work/deb/usr" "$multiarch"
consumers deb-unpacked "$work/deb/usr" "$multiarch"

log "dpkg -i, the README example against the system's library, dpkg -r"
$sudo dpkg -i "$deb" >/dev/null
installed_deb=1
(
  mkdir -p "$work/system" && cp tests/install/example.c "$work/system/" && cd "$work/system"
  cc example.c $(pkg-config --cflags --libs zoltsql) -o example
  ./example | diff -u "$ZOLTSQL_ROOT/tests/install/example.expected" - || fail "the example against the installed package"
  zoltsql -c 'CONNECT STRING=Driver=SQLite3;Database=:memory:' >/dev/null || fail "zoltsql from /usr/bin"
  # The tour of an installed shell names it as the user runs it, with its
  # sample database in the user's folder, not the source tree's build/.
  zoltsql --demo --data-dir="$work/system/demo" </dev/null | grep -qxF "  zoltsql \"Driver=SQLite3;Database=$work/system/demo/demo.db\"" ||
    fail "zoltsql --demo from /usr/bin does not name itself zoltsql"
  man -w zoltsql >/dev/null && man -w 3 zoltsql >/dev/null || fail "man pages zoltsql(1) and zoltsql(3)"
) || exit 1
echo "ok   dpkg -i: the example built with pkg-config runs against /usr; zoltsql, its --demo and its man pages are there"
files=$(dpkg-query -L zoltsql | grep -v '/$')
$sudo dpkg -r zoltsql >/dev/null
installed_deb=0
left=$(while read -r f; do [ -f "$f" ] || [ -L "$f" ] && echo "$f"; done <<<"$files" || true)
[ -z "$left" ] || fail "left behind by dpkg -r: $left"
ldconfig -p | grep -q 'libzoltsql\.so' && fail "the loader still knows libzoltsql after dpkg -r"
echo "ok   dpkg -r removes every file of the package"

log "subproject (add_subdirectory)"
cmake -S tests/install/subproject -B "$work/sub" -DZOLTSQL_SOURCE="$ZOLTSQL_ROOT" >"$work/sub.log" 2>&1 ||
  { cat "$work/sub.log"; fail "configuring the subproject consumer"; }
cmake --build "$work/sub" -j"$(nproc)" >"$work/sub-build.log" 2>&1 || { cat "$work/sub-build.log"; fail "building the subproject consumer"; }
mkdir -p "$work/sub/run"
(cd "$work/sub/run" && "$work/sub/example" | diff -u "$ZOLTSQL_ROOT/tests/install/example.expected" -) ||
  fail "the example built with zoltsql as a subproject"
echo "ok   subproject: zoltsql::zoltsql without the tests, tools or output folders"
log "install stage passed"

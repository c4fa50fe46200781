#!/usr/bin/env bash
# The library as its users get it: a plain configuration without GoogleTest,
# cmake --install from the default build into a temporary prefix (with the
# README's lines for finding the library at run time), the three Debian
# packages (preset package, cpack -G DEB) checked by lintian, unpacked, then
# installed with apt-get install ./*.deb and removed again without a trace,
# and a library built as a subproject.  Against each, consumers built outside
# the source tree: the README's C example through pkg-config, a C++ host
# through find_package(zoltsql 0.2 CONFIG), run against SQLite.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}" dpkg-dev binutils man-db lintian

debs=(libzoltsql0 libzoltsql-dev zoltsql)
# apt-get waits for dpkg's lock, which another run on this machine may hold.
apt_get() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 "$@"; }
# A package of ours that dpkg knows in any state (installed, or removed with
# files left: "rc").
known_debs() { dpkg -l 2>/dev/null | awk '{ sub(/:.*/, "", $2); print $1, $2 }' | grep -E " (libzoltsql0|libzoltsql-dev|zoltsql)\$" || true; }
# An entry that is only "rc" has no files left; an earlier package that was
# removed with dpkg -r left one behind.  Purge those, refuse installed ones.
for p in $(known_debs | awk '$1 == "rc" { print $2 }'); do
  echo "stage-install: purging the leftover configuration entry of $p" >&2
  apt_get purge -y "$p" >/dev/null
done
if [ -n "$(known_debs)" ]; then
  echo "stage-install: zoltsql packages are on this machine already; remove them first (apt-get purge ${debs[*]}):" >&2
  known_debs >&2
  exit 1
fi

work=$(mktemp -d /tmp/zinst.XXXXXX)
installed_deb=0
cleanup() {
  local status=$?
  [ $installed_deb -eq 1 ] && apt_get purge -y "${debs[@]}" >/dev/null 2>&1
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() { echo "stage-install: FAILED: $*" >&2; exit 1; }
version=$zoltsql_version
major=${version%%.*}
minor=${version#*.}
minor=${minor%%.*}

# expect_files ROOT LIBDIR DOC...: the installed tree holds everything it
# should, and the documentation files DOC (relative to ROOT).
expect_files() {
  local root=$1 libdir=$2 f
  shift 2
  for f in "$libdir/libzoltsql.so.$version" "$libdir/libzoltsql.so.$major" "$libdir/libzoltsql.so" \
           include/zoltsql.h bin/zoltsql "$libdir/cmake/zoltsql/zoltsqlConfig.cmake" \
           "$libdir/cmake/zoltsql/zoltsqlConfigVersion.cmake" "$libdir/cmake/zoltsql/zoltsqlTargets.cmake" \
           "$libdir/pkgconfig/zoltsql.pc" share/man/man1/zoltsql.1.gz share/man/man3/zoltsql.3.gz "$@"; do
    [ -e "$root/$f" ] || fail "$root: $f is missing"
  done
  for f in share/man/man1/zoltsql.1.gz share/man/man3/zoltsql.3.gz; do
    gzip -t "$root/$f" || fail "$root/$f is not gzip-compressed"
  done
  [ "$(readlink "$root/$libdir/libzoltsql.so")" = "libzoltsql.so.$major" ] || fail "libzoltsql.so does not link to libzoltsql.so.$major"
  readelf -d "$root/$libdir/libzoltsql.so.$version" | grep -q "Library soname: \[libzoltsql.so.$major\]" ||
    fail "SONAME of libzoltsql.so.$version is not libzoltsql.so.$major"
  echo "ok   $root: library $version (SONAME libzoltsql.so.$major), header, shell, CMake package, zoltsql.pc, man pages"
}

# consumers NAME PREFIX LIBDIR: builds and runs both consumers against the
# library installed under PREFIX (LIBDIR relative to it).  NAME system: the
# files of the installed packages, found where the tools look by themselves.
consumers() {
  local name=$1 prefix=$2 libdir=$3 dir="$work/$1" prefix_path=()
  mkdir -p "$dir/pc" "$dir/run"
  [ "$name" = system ] || prefix_path=(-DCMAKE_PREFIX_PATH="$prefix")
  # The README's C example, built and run exactly as the README says, with
  # the installed pkg-config file and library.
  cp tests/install/example.c "$dir/pc/"
  (
    cd "$dir/pc"
    [ "$name" = system ] || export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" LD_LIBRARY_PATH="$prefix/$libdir"
    [ "$(pkg-config --modversion zoltsql)" = "$version" ] || fail "$name: pkg-config --modversion"
    cc example.c $(pkg-config --cflags --libs zoltsql) -o example
    ./example >example.out
    diff -u "$ZOLTSQL_ROOT/tests/install/example.expected" example.out || fail "$name: the example's output"
    # Twice: the example starts from a fresh table.
    ./example | diff -q "$ZOLTSQL_ROOT/tests/install/example.expected" - >/dev/null || fail "$name: the example run twice"
  ) || exit 1
  echo "ok   $name: the README example through pkg-config"

  cmake -S tests/install/find_package -B "$dir/fp" "${prefix_path[@]}" >"$dir/fp.log" 2>&1 ||
    { cat "$dir/fp.log"; fail "$name: find_package(zoltsql 0.2 CONFIG)"; }
  grep -q "zoltsql $version from $prefix/$libdir/cmake/zoltsql" "$dir/fp.log" ||
    { cat "$dir/fp.log"; fail "$name: the package was not found under $prefix"; }
  cmake --build "$dir/fp" >"$dir/fp-build.log" 2>&1 || { cat "$dir/fp-build.log"; fail "$name: building the find_package consumer"; }
  (cd "$dir/run" && "$dir/fp/consumer" c.db) || fail "$name: the find_package consumer"
  local next="$major.$((minor + 1))"
  if cmake -S tests/install/find_package -B "$dir/fp-next" "${prefix_path[@]}" \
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

# readme_block FIRST-LINE: the README's indented block that starts with
# FIRST-LINE, as the commands a reader pastes (indentation taken off).
readme_block() {
  awk -v first="    $1" '$0 == first { t = 1 } t && /^$/ { exit } t { sub(/^    /, ""); print }' README.md
}
prefix_lines=$(readme_block 'cmake --install build --prefix "$HOME/opt/zoltsql"')
[ "$(grep -c 'example' <<<"$prefix_lines")" -ge 4 ] || fail "the README lacks the prefix install's lines: $prefix_lines"
echo "ok   README: the prefix install's lines for finding the library at run time"

log "a plain configuration without GoogleTest builds the library and the shell"
cmake -S . -B "$work/plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/plain.log" 2>&1 ||
  { cat "$work/plain.log"; fail "cmake -S . -B build without GoogleTest"; }
said=$(grep -c 'tests are left out' "$work/plain.log" || true)
[ "$said" = 1 ] || { cat "$work/plain.log"; fail "the configuration said $said times that the tests are left out, not once"; }
grep -q -- '-DZOLTSQL_BUILD_TESTS=OFF' "$work/plain.log" && grep -q 'libgtest-dev' "$work/plain.log" ||
  fail "the status line does not say how to get the tests"
cmake --build "$work/plain" -j"$(nproc)" >"$work/plain-build.log" 2>&1 ||
  { tail -n 30 "$work/plain-build.log"; fail "building without GoogleTest"; }
[ -e "$work/plain/libzoltsql.so.$version" ] && [ -x "$work/plain/zoltsql" ] ||
  fail "no library or shell in the plain build"
[ ! -e "$work/plain/tests" ] || fail "the plain build has a tests folder"
"$work/plain/zoltsql" --version >/dev/null || fail "the shell of the plain build does not run"
echo "ok   $(grep 'tests are left out' "$work/plain.log")"
echo "ok   the plain build has the library and the shell, and no tests"

log "install from source (build/, preset default) into a temporary prefix"
cmake --preset default
cmake --build --preset default -j"$(nproc)"
cmake --install build --prefix "$work/prefix" >"$work/install.log"
expect_files "$work/prefix" lib share/doc/zoltsql/LICENSE share/doc/zoltsql/CHANGELOG.md
# The shell finds the library through its RPATH, relative to itself.
"$work/prefix/bin/zoltsql" -c 'CONNECT STRING=Driver=SQLite3;Database=:memory:' >/dev/null ||
  fail "the installed shell does not run"
[ "$("$work/prefix/bin/zoltsql" --version)" = "zoltsql $version" ] || fail "zoltsql --version does not print $version"
echo "ok   the installed shell runs, finds the library and prints version $version"
consumers source "$work/prefix" lib

# The README's lines for a prefix the loader does not search, as a reader
# runs them: HOME is a folder of this run, build/ the default build.
mkdir -p "$work/readme/home"
cp tests/install/example.c "$work/readme/"
ln -s "$ZOLTSQL_ROOT/build" "$work/readme/build"
(cd "$work/readme" && HOME="$work/readme/home" bash -euo pipefail -c "$prefix_lines" >prefix-lines.out 2>prefix-lines.err) ||
  { cat "$work/readme/prefix-lines.err"; fail "the README's prefix install lines"; }
# What the examples print, without cmake --install's lines.
diff -u <(cat tests/install/example.expected tests/install/example.expected) <(grep -v '^-- ' "$work/readme/prefix-lines.out") ||
  fail "the README's prefix install lines: the example's output, through LD_LIBRARY_PATH and then the rpath"
readelf -d "$work/readme/example" | grep -E 'R(UN)?PATH' | grep -qF "$work/readme/home/opt/zoltsql/" ||
  fail "the example linked with the README's rpath line has no rpath to the prefix"
(cd "$work/readme" && cc example.c $(PKG_CONFIG_PATH="$work/readme/home/opt/zoltsql/lib/pkgconfig" pkg-config --cflags --libs zoltsql) -o plain &&
  ! ./plain >/dev/null 2>&1) || fail "a program linked against the prefix without either line finds the library: the check proves nothing"
echo "ok   README: the prefix install's lines run as written (LD_LIBRARY_PATH, and an rpath from pkg-config's libdir)"

log "Debian packages (preset package)"
cmake --preset package >"$work/package-configure.log"
cmake --build --preset package -j"$(nproc)"
rm -f build-package/*.deb
# The README's lines for the packages, which this stage runs (as root,
# without asking).
for line in 'cmake --preset package && cmake --build --preset package' 'cpack --preset package ' \
            'sudo apt-get install ./build-package/*.deb' "sudo apt-get remove ${debs[*]} "; do
  grep -qF "    $line" README.md || fail "the README lacks the packages' line: $line"
done
cpack --preset package >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack --preset package"; }
arch=$(dpkg --print-architecture)
deb_files=()
for p in "${debs[@]}"; do
  f=build-package/${p}_${version}-1_$arch.deb
  [ -f "$f" ] || fail "no $f"
  deb_files+=("$f")
done
[ "$(ls build-package/*.deb | wc -l)" -eq ${#debs[@]} ] || fail "cpack made other packages: $(ls build-package/*.deb)"
deb_of() { echo "build-package/${1}_${version}-1_$arch.deb"; }
for p in "${debs[@]}"; do echo "     $p: Depends: $(dpkg-deb -f "$(deb_of "$p")" Depends)"; done
grep -q 'libodbc2' <<<"$(dpkg-deb -f "$(deb_of libzoltsql0)" Depends)" ||
  fail "libzoltsql0 does not depend on the unixODBC runtime (libodbc2)"
for p in libzoltsql-dev zoltsql; do
  grep -qF "libzoltsql$major (= $version-1)" <<<"$(dpkg-deb -f "$(deb_of "$p")" Depends)" ||
    fail "$p does not depend on libzoltsql$major of its own version"
done
grep -q 'libedit2' <<<"$(dpkg-deb -f "$(deb_of zoltsql)" Depends)" || fail "zoltsql does not depend on libedit2"
for p in "${debs[@]}"; do
  control=$(dpkg-deb -I "$(deb_of "$p")")
  grep -Eq '^ +[0-9]+ bytes, +[0-9]+ lines +\*? *(preinst|postinst|prerm|postrm)\b' <<<"$control" &&
    fail "$p has maintainer scripts"
done
[ "$(dpkg-deb --ctrl-tarfile "$(deb_of libzoltsql0)" | tar -xOf - ./triggers)" = "activate-noawait ldconfig" ] ||
  fail "libzoltsql0 has no ldconfig trigger"
echo "ok   ${debs[*]}: dependencies from dpkg-shlibdeps, no maintainer scripts, the ldconfig trigger"

log "lintian"
lintian --version
lintian --fail-on error,warning --tag-display-limit 0 "${deb_files[@]}" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian found errors or warnings"; }
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian found errors or warnings"
echo "ok   lintian: no error and no warning in ${debs[*]}"

multiarch=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in "${deb_files[@]}"; do dpkg-deb -x "$f" "$work/deb"; done
deb_docs=()
for p in "${debs[@]}"; do
  deb_docs+=("share/doc/$p/copyright" "share/doc/$p/changelog.Debian.gz")
  gzip -t "$work/deb/usr/share/doc/$p/changelog.Debian.gz" || fail "$p: changelog.Debian.gz is not compressed"
  head -n 1 "$work/deb/usr/share/doc/$p/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "$p: the copyright file is not machine-readable"
done
expect_files "$work/deb/usr" "$multiarch" "${deb_docs[@]}"
consumers deb-unpacked "$work/deb/usr" "$multiarch"

log "apt-get install ./build-package/*.deb, both consumers against the system's files, apt-get remove"
# From here on the trap purges the packages, also after a half-done install.
installed_deb=1
apt_get install -y ./build-package/*.deb >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install ./build-package/*.deb"; }
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" | grep -q "install ok installed" || fail "$p is not installed"
done
consumers system /usr "$multiarch"
zoltsql -c 'CONNECT STRING=Driver=SQLite3;Database=:memory:' >/dev/null || fail "zoltsql from /usr/bin"
# The tour of an installed shell names it as the user runs it, with its
# sample database in the user's folder, not the source tree's build/.
zoltsql --demo --data-dir="$work/system/demo" </dev/null | grep -qxF "  zoltsql \"Driver=SQLite3;Database=$work/system/demo/demo.db\"" ||
  fail "zoltsql --demo from /usr/bin does not name itself zoltsql"
man -w zoltsql >/dev/null && man -w 3 zoltsql >/dev/null || fail "man pages zoltsql(1) and zoltsql(3)"
echo "ok   installed: zoltsql, its --demo and its man pages are there"
files=$(dpkg-query -L "${debs[@]}" | grep -v '/$' | sort -u)
apt_get remove -y "${debs[@]}" >"$work/apt-remove.log" 2>&1 || { cat "$work/apt-remove.log"; fail "apt-get remove"; }
installed_deb=0
left=$(while read -r f; do [ -f "$f" ] || [ -L "$f" ] && echo "$f"; done <<<"$files" || true)
[ -z "$left" ] || fail "left behind by apt-get remove: $left"
[ -z "$(known_debs)" ] || { known_debs; fail "dpkg -l still lists them after apt-get remove"; }
ldconfig -p | grep -q 'libzoltsql\.so' && fail "the loader still knows libzoltsql after apt-get remove"
echo "ok   apt-get remove: every file gone, dpkg -l shows none of ${debs[*]}, the loader forgot the library"

log "subproject (add_subdirectory)"
cmake -S tests/install/subproject -B "$work/sub" -DZOLTSQL_SOURCE="$ZOLTSQL_ROOT" >"$work/sub.log" 2>&1 ||
  { cat "$work/sub.log"; fail "configuring the subproject consumer"; }
cmake --build "$work/sub" -j"$(nproc)" >"$work/sub-build.log" 2>&1 || { cat "$work/sub-build.log"; fail "building the subproject consumer"; }
mkdir -p "$work/sub/run"
(cd "$work/sub/run" && "$work/sub/example" | diff -u "$ZOLTSQL_ROOT/tests/install/example.expected" -) ||
  fail "the example built with zoltsql as a subproject"
echo "ok   subproject: zoltsql::zoltsql without the tests, tools or output folders"
log "install stage passed"

#!/usr/bin/env bash
# need_packages of scripts/lib.sh against a fake dpkg and apt-get: which
# packages it asks apt-get to install, for each set of installed packages
# (name:arch and dpkg's status) and each request, and that apt-get update
# runs once per run and not at all when nothing is missing.
#
#   tests/scripts/need_packages.sh SOURCE-DIR
set -euo pipefail
source_dir=${1:?usage: need_packages.sh SOURCE-DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fake tools: dpkg knows the packages listed in $work/db, one
# "name:arch status" a line; apt-get writes its arguments to $work/apt.log.
mkdir "$work/bin"
cat >"$work/bin/dpkg" <<'FAKE'
#!/bin/sh
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) echo i386 ;;
  *) exit 2 ;;
esac
FAKE
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
# dpkg-query -W -f='${Status}' name[:arch]: as dpkg's, a name without an
# architecture matches the package of any architecture.
[ "$1" = -W ] || exit 2
eval "last=\${$#}"
status=$(awk -v k="$last" '{ n = $1; if (index(k, ":") == 0) sub(/:.*/, "", n) }
                          n == k { sub(/^[^ ]* /, ""); print; exit }' "$FAKE_DB")
[ -n "$status" ] || { echo "dpkg-query: no packages found matching $last" >&2; exit 1; }
printf '%s' "$status"
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_APT_LOG"
FAKE
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin"/*

failures=0
# case INSTALLED REQUEST EXPECTED: with INSTALLED ("name:arch=status" words,
# the status with _ for spaces), need_packages REQUEST (words) asks apt-get
# to install EXPECTED (words, in order; "-": apt-get is not called).
case_() {
  local installed=$1 request=$2 expected=$3 entry got
  : >"$work/db"
  for entry in $installed; do
    echo "${entry%%=*} $(tr _ ' ' <<<"${entry#*=}")" >>"$work/db"
  done
  rm -f "$work/apt.log"
  # shellcheck disable=SC2086
  (
    export PATH="$work/bin:$PATH" FAKE_DB="$work/db" FAKE_APT_LOG="$work/apt.log"
    unset ZOLTSQL_APT_UPDATED
    . "$source_dir/scripts/lib.sh"
    need_packages $request 2>/dev/null
  ) || { echo "FAIL need_packages $request: exit $?"; failures=$((failures + 1)); return; }
  got=$(sed -n 's/.* install -y --no-install-recommends //p' "$work/apt.log" 2>/dev/null || true)
  [ -n "$got" ] || got=-
  if [ "$got" != "$expected" ]; then
    echo "FAIL installed [$installed], need_packages $request: installs '$got', expected '$expected'"
    failures=$((failures + 1))
    return
  fi
  if [ "$expected" = - ]; then
    [ ! -e "$work/apt.log" ] || { echo "FAIL need_packages $request: apt-get ran: $(cat "$work/apt.log")"; failures=$((failures + 1)); return; }
  else
    [ "$(grep -c ' update$' "$work/apt.log")" = 1 ] ||
      { echo "FAIL need_packages $request: apt-get update not run once: $(cat "$work/apt.log")"; failures=$((failures + 1)); return; }
  fi
  echo "ok   installed [$installed], need_packages $request: installs $got"
}

ok=install_ok_installed
#     installed                                        request                         installs
case_ "libwine-dev:i386=$ok"                            "libwine-dev"                   "libwine-dev"
case_ "libwine-dev:amd64=$ok"                           "libwine-dev:i386"              "libwine-dev:i386"
case_ "libwine-dev:amd64=$ok"                           "libwine-dev"                   "-"
case_ "libwine-dev:i386=$ok"                            "libwine-dev:i386"              "-"
case_ "libwine-dev:amd64=$ok libwine-dev:i386=$ok"      "libwine-dev libwine-dev:i386"  "-"
case_ "libodbc2:i386=$ok"                               "libodbc2 libodbc2:i386 wine64" "libodbc2 wine64"
case_ "cmake-data:all=$ok"                              "cmake-data cmake-data:i386"    "-"
case_ "cmake:amd64=deinstall_ok_config-files"           "cmake"                         "cmake"
case_ "cmake:amd64=install_ok_half-configured"          "cmake make"                    "cmake make"
case_ "cmake:amd64=$ok make:amd64=$ok"                  "make cmake"                    "-"
case_ ""                                                "g++ wine32:i386"               "g++ wine32:i386"

# apt-get update runs once in a run, however many need_packages calls.
: >"$work/db"
rm -f "$work/apt.log"
(
  export PATH="$work/bin:$PATH" FAKE_DB="$work/db" FAKE_APT_LOG="$work/apt.log"
  unset ZOLTSQL_APT_UPDATED
  . "$source_dir/scripts/lib.sh"
  need_packages cmake 2>/dev/null
  need_packages make 2>/dev/null
)
updates=$(grep -c ' update$' "$work/apt.log" || true)
installs=$(grep -c ' install ' "$work/apt.log" || true)
if [ "$updates" = 1 ] && [ "$installs" = 2 ]; then
  echo "ok   two need_packages calls: apt-get update once, install twice"
else
  echo "FAIL two need_packages calls: $updates updates and $installs installs: $(cat "$work/apt.log")"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }

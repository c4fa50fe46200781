# Shared by the project's scripts.  Source it: . "$(dirname "$0")/lib.sh"
set -euo pipefail
ZOLTSQL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ZOLTSQL_ROOT

log() { printf '\n=== %s\n' "$*" >&2; }

# The project's version, from the project() line of CMakeLists.txt, where
# CMake reads it (and checks it against include/zoltsql.h).
zoltsql_version=$(sed -n 's/^project(zoltsql VERSION \([0-9.]*\).*/\1/p' "$ZOLTSQL_ROOT/CMakeLists.txt")
[ -n "$zoltsql_version" ] || { echo "lib.sh: no version in $ZOLTSQL_ROOT/CMakeLists.txt" >&2; exit 1; }

# The prefix of a command that must run as root: sudo, unless this is root.
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# package_installed NAME:ARCH: dpkg has that package of that architecture
# installed, or its one package for every architecture (Architecture: all).
package_installed() {
  local name=${1%%:*}
  local arch=${1#*:}
  local a
  for a in "$arch" all; do
    dpkg-query -W -f='${Status}' "$name:$a" 2>/dev/null | grep -qx "install ok installed" && return 0
  done
  return 1
}

# need_packages pkg...: installs the Debian packages that are missing
# (apt-get update first, once per run).  A name with an :arch suffix is the
# package of that architecture; one without is the package of the machine's
# own (dpkg --print-architecture), so that a copy of another architecture
# that some other script installed does not count for it.
need_packages() {
  local missing=()
  local p native
  native=$(dpkg --print-architecture)
  for p in "$@"; do
    case $p in
      *:*) package_installed "$p" || missing+=("$p") ;;
      *) package_installed "$p:$native" || missing+=("$p") ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  if [ -z "${ZOLTSQL_APT_UPDATED:-}" ]; then
    $sudo apt-get -o DPkg::Lock::Timeout=900 update
    export ZOLTSQL_APT_UPDATED=1
  fi
  # Another run on the same machine may hold dpkg's lock: wait for it.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
}

# The ODBC configuration of a wrapper (scripts/postgres.sh, scripts/mariadb.sh)
# lives in a folder of its own, exported as ODBCINI and ODBCSYSINI (unixODBC)
# and SYSODBCINSTINI, the odbcinst.ini itself (iODBC).  Wrappers
# nest: odbc_files_inherit starts the new folder's odbc.ini and odbcinst.ini
# as copies of the enclosing wrapper's, and odbc_section adds a section only
# where the name is not taken, so the innermost command sees every DSN and
# driver of every wrapper around it.  Nothing under /etc is read or changed.
odbc_files_inherit() {
  local dir=$1
  : >"$dir/odbc.ini"
  : >"$dir/odbcinst.ini"
  if [ -n "${ODBCINI:-}" ] && [ -f "$ODBCINI" ]; then cat "$ODBCINI" >"$dir/odbc.ini"; fi
  if [ -n "${ODBCSYSINI:-}" ] && [ -f "$ODBCSYSINI/odbcinst.ini" ]; then
    cat "$ODBCSYSINI/odbcinst.ini" >"$dir/odbcinst.ini"
  fi
}

# odbc_section FILE NAME: appends "[NAME]" and the lines on standard input,
# unless FILE has that section already.
odbc_section() {
  local file=$1 name=$2
  if grep -Fxq "[$name]" "$file"; then
    cat >/dev/null
    return 0
  fi
  { [ -s "$file" ] && echo; echo "[$name]"; cat; } >>"$file"
}

# find_driver PACKAGE FILE: the ODBC driver FILE that PACKAGE installed for
# the machine's own architecture (a foreign-architecture copy of a package
# may be installed beside it).
find_driver() {
  local f arch
  arch=$(dpkg --print-architecture)
  f=$(dpkg-query -L "$1:$arch" 2>/dev/null | grep -E "/$2\$" | head -n 1 || true)
  [ -n "$f" ] && [ -e "$f" ] || { echo "ODBC driver $2 of package $1 not found" >&2; return 1; }
  echo "$f"
}

# A TCP port on 127.0.0.1 that nothing listens on now.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port_candidate() {
  local candidate
  while :; do
    candidate=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    port_in_use "$candidate" || { echo "$candidate"; return 0; }
  done
}

# with_data_sources CMD...: runs CMD with every private server the project's
# scripts start (PostgreSQL, MariaDB), nested, one merged odbc.ini for all.
with_data_sources() {
  local wrappers=()
  local w
  for w in postgres mariadb; do
    [ -x "$ZOLTSQL_ROOT/scripts/$w.sh" ] && wrappers+=("$ZOLTSQL_ROOT/scripts/$w.sh" run --)
  done
  "${wrappers[@]}" "$@"
}

# What building the library and the shell and running the shell's demo
# against SQLite needs.
demo_packages=(cmake g++ make pkg-config unixodbc unixodbc-dev libsqliteodbc libedit-dev)
# The private database servers of with_data_sources and their drivers.
server_packages=(odbc-postgresql postgresql mariadb-server odbc-mariadb)
# What building the library and running its core tests needs.
base_packages=("${demo_packages[@]}" "${server_packages[@]}" libgtest-dev libgmock-dev valgrind locales)

# For the server wrappers (postgres.sh, mariadb.sh), after their EXIT trap is
# set: a signal ends the wrapped command first, then the EXIT trap stops the
# server.
wrapped_command=""
forward_signals_to_command() {
  trap "stop_wrapped_command 130" INT
  trap "stop_wrapped_command 143" TERM
  trap "stop_wrapped_command 129" HUP
}
stop_wrapped_command() {
  if [ -n "$wrapped_command" ]; then
    kill -TERM "$wrapped_command" 2>/dev/null || true
    wait "$wrapped_command" 2>/dev/null || true
  fi
  exit "$1"
}
# run_wrapped_command CMD...: runs the command in the background, so that a
# signal reaches the trap while it runs (standard input handed on), and exits
# with its status.
run_wrapped_command() {
  set +e
  "$@" <&0 &
  wrapped_command=$!
  wait "$wrapped_command"
  local status=$?
  wrapped_command=""
  set -e
  exit $status
}

# odbc_sqlite_driver FILE DRIVER-PATH: the SQLite3 driver entry that every
# server wrapper's odbcinst.ini carries beside its own.
odbc_sqlite_driver() {
  odbc_section "$1" SQLite3 <<EOF
Description=SQLite3 ODBC driver
Driver=$2
EOF
}

# Shared by the project's scripts.  Source it: . "$(dirname "$0")/lib.sh"
set -euo pipefail
ZOLTSQL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ZOLTSQL_ROOT

log() { printf '\n=== %s\n' "$*" >&2; }

# need_packages pkg...: installs the Debian packages that are missing
# (apt-get update first, once per run).  Packages may carry an :arch suffix.
need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  log "installing ${missing[*]}"
  if [ -z "${ZOLTSQL_APT_UPDATED:-}" ]; then
    $sudo apt-get update
    export ZOLTSQL_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# What building the library and the shell and running the shell's demo
# against SQLite needs.
demo_packages=(cmake g++ make pkg-config unixodbc unixodbc-dev libsqliteodbc libedit-dev)
# What building the library and running its core tests needs.
base_packages=("${demo_packages[@]}" odbc-postgresql postgresql libgtest-dev libgmock-dev valgrind locales)

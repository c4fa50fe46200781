#!/usr/bin/env bash
# iODBC stage: the library, the shell and the tests built against iODBC
# instead of unixODBC (preset iodbc, build-iodbc), then the whole test suite
# (unit, fake, robustness, integration and the shell's scripted sessions)
# against SQLite and the private PostgreSQL server, and the check that
# Debian's MariaDB driver still fails under iODBC (the MariaDB cases
# themselves are skipped there).
#
# Debian's libiodbc2-dev conflicts with unixodbc-dev, which the rest of the
# project builds with, so iODBC is not installed: apt-get download fetches
# libiodbc2 (the driver manager), libiodbc2-dev (its headers) and iodbc (the
# GTK library of its connection dialog, so that a CONNECT asking for a
# dialog would really try one), and dpkg-deb -x unpacks them into
# build-iodbc/driver-manager, where the preset looks.  Nothing is installed
# from them and nothing under /etc is read: the server wrappers export
# ODBCINI and SYSODBCINSTINI, the two files iODBC reads.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

# libgtk2.0-0: what the dialog library needs to load.
need_packages "${base_packages[@]}" libgtk2.0-0

root=build-iodbc/driver-manager
iodbc_packages=(libiodbc2 libiodbc2-dev iodbc)
# The versions apt would install now; a folder unpacked from others is
# unpacked again.
wanted=$(apt-cache policy "${iodbc_packages[@]}" | awk '/^[^ ]/ {p=$1} /Candidate:/ {print p, $2}')
if [ -z "$wanted" ] || [ "$(cat "$root/.unpacked" 2>/dev/null)" != "$wanted" ]; then
  log "unpacking ${iodbc_packages[*]} into $root"
  download=$(mktemp -d)
  if ! (cd "$download" && apt-get download "${iodbc_packages[@]}"); then
    $sudo apt-get -o DPkg::Lock::Timeout=900 update
    (cd "$download" && apt-get download "${iodbc_packages[@]}")
  fi
  rm -rf "$root"
  mkdir -p "$root"
  for deb in "$download"/*.deb; do dpkg-deb -x "$deb" "$root"; done
  rm -rf "$download"
  wanted=$(apt-cache policy "${iodbc_packages[@]}" | awk '/^[^ ]/ {p=$1} /Candidate:/ {print p, $2}')
  echo "$wanted" >"$root/.unpacked"
fi
libdir=$(dirname "$(find "$ZOLTSQL_ROOT/$root" -name libiodbc.so.2 | head -n 1)")
[ -f "$libdir/libiodbc.so.2" ] || { echo "stage-iodbc.sh: no libiodbc.so.2 under $root" >&2; exit 1; }

log "build (preset iodbc)"
cmake --preset iodbc
cmake --build --preset iodbc -j"$(nproc)"

# The library and the tests find libiodbc through their RUNPATH; iODBC loads
# its dialog library by name (libiodbcadm.so.2, which needs libiodbcinst.so.2
# beside it), from the library path.  No display: a dialog asked for would
# end the test process.
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
unset DISPLAY WAYLAND_DISPLAY

log "unit, fake, robustness, integration and shell tests over iODBC"
with_data_sources ctest --preset iodbc -j"$(nproc)"

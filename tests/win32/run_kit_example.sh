#!/usr/bin/env bash
# run_kit_example.sh WINE HOST_DIR EXPECTED SQLITE|POSTGRES PG_DRIVER WORK_DIR:
# runs the Windows kit's example host (HOST_DIR/host.exe, with zoltsql.dll
# beside it) under Wine and compares what it prints, line ends taken off,
# with EXPECTED.  SQLITE: the connection string the example uses by default,
# through the SQLite3 driver of ODBCSYSINI's odbcinst.ini; POSTGRES: the
# private server of scripts/postgres.sh, through run_wine_host.sh and a
# driver entry of the host's bitness (PG_DRIVER).
set -euo pipefail
wine=$1 host_dir=$2 expected=$3 source=$4 pg_driver=$5 dir=$6
rm -rf "$dir"
mkdir -p "$dir"
cp "$host_dir/host.exe" "$host_dir/zoltsql.dll" "$dir/"
case $source in
  SQLITE) (cd "$dir" && "$wine" host.exe) >"$dir/out" ;;
  POSTGRES) bash "$(dirname "$0")/run_wine_host.sh" "$wine" "$dir/host.exe" "$pg_driver" "$dir/pg" >"$dir/out" ;;
  *) echo "run_kit_example.sh: SQLITE or POSTGRES, not $source" >&2; exit 2 ;;
esac
tr -d '\r' <"$dir/out" | diff -u "$expected" -
echo "ok   $host_dir/host.exe under Wine against $source"

#!/usr/bin/env bash
# run_wine_host.sh WINE WINE_HOST DRIVER DIR: runs the Windows host's cases
# against the PostgreSQL server that scripts/postgres.sh started (its
# ZOLTSQL_PG_* variables), through a driver entry of the host's own bitness
# in an odbcinst.ini of its own under DIR.  A 32-bit process cannot load the
# amd64 driver of the server's usual DSN; Wine passes ODBCINI and ODBCSYSINI
# on to the unixODBC of its bitness.
set -euo pipefail
wine=$1 host=$2 driver=$3 dir=$4
for v in ZOLTSQL_PG_HOST ZOLTSQL_PG_PORT ZOLTSQL_PG_USER ZOLTSQL_PG_PASSWORD ZOLTSQL_PG_DATABASE; do
  [ -n "${!v:-}" ] || { echo "run_wine_host.sh: $v is not set: run under scripts/postgres.sh run --" >&2; exit 1; }
done
mkdir -p "$dir"
cat >"$dir/odbcinst.ini" <<INI
[PostgreSQL ANSI host]
Description=PostgreSQL ODBC driver (ANSI) of the host's bitness
Driver=$driver
INI
cat >"$dir/odbc.ini" <<INI
[zoltsql_pgw]
Driver=PostgreSQL ANSI host
Servername=$ZOLTSQL_PG_HOST
Port=$ZOLTSQL_PG_PORT
Database=$ZOLTSQL_PG_DATABASE
MaxLongVarcharSize=65536
INI
export ODBCSYSINI="$dir" ODBCINI="$dir/odbc.ini"
cd "$dir"
exec "$wine" "$host" "DSN=zoltsql_pgw;UID=$ZOLTSQL_PG_USER;PWD=$ZOLTSQL_PG_PASSWORD"

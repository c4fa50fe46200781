#!/usr/bin/env bash
# A private PostgreSQL server for the tests.
#
#   scripts/postgres.sh run -- <command...>
#
# Creates a fresh temporary folder, starts PostgreSQL in it on 127.0.0.1 and a
# free port (its Unix socket in the folder too, so nothing clashes with a
# system server), creates a database and a login role with a password (TCP
# logins need that password), writes an odbc.ini/odbcinst.ini pair with one
# DSN for the server (psqlODBC) and one for an SQLite file (SQLite3 driver),
# exports what the tests need, runs the command, and always stops the server
# and removes the folder afterwards.  The exit status is the command's.
#
# Exported for the command:
#   ODBCINI, ODBCSYSINI          the generated odbc.ini and its folder
#   SYSODBCINSTINI               the generated odbcinst.ini (for iODBC, which
#                                does not read ODBCSYSINI)
#   ZOLTSQL_PG_HOST, _PORT       where the server listens (TCP)
#   ZOLTSQL_PG_USER, _PASSWORD   the login role
#   ZOLTSQL_PG_DATABASE          the database owned by that role
#   ZOLTSQL_PG_DSN               the DSN of the server in odbc.ini
#   ZOLTSQL_PG_CURSOR_DSN        the same server with server-side cursors
#                                (positioned UPDATE and DELETE work there)
#   ZOLTSQL_PG_LATIN1_DSN        the same server, text in LATIN1 on the
#                                connection (client_encoding)
#   ZOLTSQL_PG_DATADIR           the server's data folder
#   ZOLTSQL_PG_BIN               the folder of pg_ctl, initdb, psql
#   ZOLTSQL_PG_RUNAS             the OS user that must run pg_ctl (empty: the
#                                current user)
#   ZOLTSQL_SQLITE_DSN           the DSN of the SQLite file in odbc.ini
#
# The server runs as a non-root user, as PostgreSQL requires: as the current
# user, or, when run as root, as the "postgres" system user of the Debian
# package.  Nothing under /etc is read or changed.
#
# Wrappers nest: run inside scripts/mariadb.sh (or around it), the generated
# odbc.ini and odbcinst.ini hold the enclosing wrapper's DSNs and drivers as
# well, e.g.  scripts/postgres.sh run -- scripts/mariadb.sh run -- ctest
. "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 run -- <command...>" >&2; exit 2; }
[ "${1:-}" = run ] || usage
shift
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || usage

need_packages postgresql odbc-postgresql libsqliteodbc unixodbc

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pg_bin" ] && [ -x "$pg_bin/pg_ctl" ] || { echo "postgres.sh: no PostgreSQL server binaries under /usr/lib/postgresql" >&2; exit 1; }

pg_driver=$(find_driver odbc-postgresql psqlodbca.so)
sqlite_driver=$(find_driver libsqliteodbc libsqlite3odbc.so)

runas=""
if [ "$(id -u)" -eq 0 ]; then
  getent passwd postgres >/dev/null || { echo "postgres.sh: running as root needs the postgres system user" >&2; exit 1; }
  runas=postgres
fi

# A short path: the Unix socket's path must stay within the system's limit.
top=$(mktemp -d /tmp/zpg.XXXXXX)
data="$top/data"
sock="$top/sock"
odbc="$top/odbc"
mkdir -p "$sock" "$odbc"
[ -n "$runas" ] && chown -R "$runas": "$top"
chmod 755 "$top"

# Runs a server program as the user that owns the server.
as_owner() {
  if [ -n "$runas" ]; then
    (cd "$top" && runuser -u "$runas" -- "$@")
  else
    "$@"
  fi
}

started=0
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ $started -eq 1 ]; then
    as_owner "$pg_bin/pg_ctl" stop -D "$data" -m fast -w -t 30 >/dev/null 2>&1 ||
      as_owner "$pg_bin/pg_ctl" stop -D "$data" -m immediate -w -t 30 >/dev/null 2>&1 || true
  fi
  rm -rf "$top"
  exit $status
}
trap cleanup EXIT
forward_signals_to_command

superuser=zoltsql_admin
user=zoltsql
database=zoltsql
password=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')

log "initdb ($pg_bin)"
as_owner "$pg_bin/initdb" -D "$data" -U "$superuser" --auth-local=trust --auth-host=scram-sha-256 \
  --encoding=UTF8 --locale=C.UTF-8 >"$top/initdb.log" 2>&1 ||
  { cat "$top/initdb.log" >&2; exit 1; }

# A port that nothing listens on; should another process take it between the
# check and the start, the next candidate is tried.
port=""
for attempt in $(seq 1 20); do
  candidate=$(free_port_candidate)
  if as_owner "$pg_bin/pg_ctl" start -D "$data" -w -t 60 -l "$top/server.log" \
      -o "-c listen_addresses=127.0.0.1 -p $candidate -c unix_socket_directories=$sock -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      >/dev/null 2>&1; then
    port=$candidate
    started=1
    break
  fi
done
if [ -z "$port" ]; then
  echo "postgres.sh: the server did not start" >&2
  cat "$top/server.log" >&2 || true
  exit 1
fi

psql_admin() {
  as_owner "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U "$superuser" -d postgres "$@"
}
psql_admin -c "CREATE ROLE $user LOGIN PASSWORD '$password'" \
           -c "CREATE DATABASE $database OWNER $user" >/dev/null

# The role logs in over TCP with its password, as the tests will.
PGPASSWORD=$password "$pg_bin/psql" -X -q -h 127.0.0.1 -p "$port" -U "$user" -d "$database" \
  -c "SELECT 1" >/dev/null || { echo "postgres.sh: password login over TCP failed" >&2; exit 1; }

odbc_files_inherit "$odbc"
odbc_section "$odbc/odbcinst.ini" "PostgreSQL ANSI" <<EOF
Description=PostgreSQL ODBC driver (ANSI)
Driver=$pg_driver
EOF
odbc_sqlite_driver "$odbc/odbcinst.ini" "$sqlite_driver"

# The login is not stored in the DSNs: CONNECT supplies it.  The password
# (16 characters) fits the 50 characters of a PASSWORD value.  Text columns
# are described with 65536 characters, so that long texts arrive whole up to
# the library's column limit rather than cut at the driver's default of 8190.  The second DSN uses
# server-side cursors fetched one row at a time, so that the server's cursor
# stands on the row last fetched and WHERE CURRENT OF works.  The third has
# the server convert text to and from LATIN1, for a single-byte host.
odbc_section "$odbc/odbc.ini" zoltsql_pg <<EOF
Description=Private PostgreSQL server of the tests
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$port
Database=$database
MaxLongVarcharSize=65536
EOF
odbc_section "$odbc/odbc.ini" zoltsql_pg_cursor <<EOF
Description=Private PostgreSQL server of the tests, server-side cursors
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$port
Database=$database
MaxLongVarcharSize=65536
UseDeclareFetch=1
Fetch=1
EOF
odbc_section "$odbc/odbc.ini" zoltsql_pg_latin1 <<EOF
Description=Private PostgreSQL server of the tests, LATIN1 text
Driver=PostgreSQL ANSI
Servername=127.0.0.1
Port=$port
Database=$database
MaxLongVarcharSize=65536
ConnSettings=SET client_encoding TO 'LATIN1'
EOF
odbc_section "$odbc/odbc.ini" zoltsql_sqlite <<EOF
Description=SQLite file of the tests
Driver=SQLite3
Database=$top/odbc/sqlite.db
EOF
chmod 644 "$odbc"/*.ini

export ODBCINI="$odbc/odbc.ini" ODBCSYSINI="$odbc" SYSODBCINSTINI="$odbc/odbcinst.ini"
export ZOLTSQL_PG_HOST=127.0.0.1 ZOLTSQL_PG_PORT=$port
export ZOLTSQL_PG_USER=$user ZOLTSQL_PG_PASSWORD=$password ZOLTSQL_PG_DATABASE=$database
export ZOLTSQL_PG_DSN=zoltsql_pg ZOLTSQL_PG_CURSOR_DSN=zoltsql_pg_cursor ZOLTSQL_PG_LATIN1_DSN=zoltsql_pg_latin1
export ZOLTSQL_SQLITE_DSN=zoltsql_sqlite
export ZOLTSQL_PG_DATADIR=$data ZOLTSQL_PG_BIN=$pg_bin ZOLTSQL_PG_RUNAS=$runas

log "PostgreSQL on 127.0.0.1:$port; running: $*"
run_wrapped_command "$@"

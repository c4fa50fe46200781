#!/usr/bin/env bash
# A private MariaDB server for the tests.
#
#   scripts/mariadb.sh run -- <command...>
#
# Creates a fresh temporary folder, initialises a data folder in it with
# mariadb-install-db, starts the server on 127.0.0.1 and a free port (its Unix
# socket in the folder too, so nothing clashes with a system server), creates
# a database and a user with a password, writes an odbc.ini/odbcinst.ini pair
# with the DSNs of the server (MariaDB Connector/ODBC), exports what the tests
# need, runs the command, and always stops the server and removes the folder
# afterwards.  The exit status is the command's.
#
# Exported for the command:
#   ODBCINI, ODBCSYSINI          the generated odbc.ini and its folder
#   SYSODBCINSTINI               the generated odbcinst.ini (for iODBC, which
#                                does not read ODBCSYSINI)
#   ZOLTSQL_MY_HOST, _PORT       where the server listens (TCP)
#   ZOLTSQL_MY_SOCKET            its Unix socket
#   ZOLTSQL_MY_USER, _PASSWORD   the user, which logs in with that password
#   ZOLTSQL_MY_DATABASE          the database of that user
#   ZOLTSQL_MY_DSN               the DSN of the server in odbc.ini
#   ZOLTSQL_MY_LATIN1_DSN        the same server, text in latin1 on the
#                                connection (CHARSET=latin1)
#   ZOLTSQL_MY_DYNAMIC_DSN       the same server, dynamic cursors (OPTION=32)
#
# The server's own character set is utf8mb4.  Run as root, the server runs as
# root (--user=root); otherwise as the current user.  Nothing under /etc is
# read or changed: every server program is started with --no-defaults.
#
# Wrappers nest: run inside scripts/postgres.sh (or around it), the generated
# odbc.ini and odbcinst.ini hold the enclosing wrapper's DSNs and drivers as
# well, e.g.  scripts/postgres.sh run -- scripts/mariadb.sh run -- ctest
. "$(dirname "$0")/lib.sh"

usage() { echo "usage: $0 run -- <command...>" >&2; exit 2; }
[ "${1:-}" = run ] || usage
shift
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || usage

need_packages mariadb-server odbc-mariadb libsqliteodbc unixodbc

for program in mariadb-install-db mariadbd mariadb mariadb-admin; do
  command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] ||
    { echo "mariadb.sh: $program not found" >&2; exit 1; }
done
mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)
my_driver=$(find_driver odbc-mariadb libmaodbc.so)
sqlite_driver=$(find_driver libsqliteodbc libsqlite3odbc.so)
os_user=$(id -un)

# A short path: the Unix socket's path must stay within the system's limit.
top=$(mktemp -d /tmp/zmy.XXXXXX)
data="$top/data"
odbc="$top/odbc"
sock="$top/mysqld.sock"
mkdir -p "$data" "$odbc" "$top/tmp"
chmod 700 "$top"

server_pid=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    local waited=0
    while kill -0 "$server_pid" 2>/dev/null && [ $waited -lt 300 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$top"
  exit $status
}
trap cleanup EXIT
forward_signals_to_command

user=zoltsql
database=zoltsql
password=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')

log "mariadb-install-db ($top)"
# The administrator logs in through the socket as the OS user that runs the
# server (unix_socket authentication): it has no password to leak.
mariadb-install-db --no-defaults --datadir="$data" --user="$os_user" \
  --auth-root-authentication-method=socket --auth-root-socket-user="$os_user" \
  --skip-test-db >"$top/install.log" 2>&1 ||
  { cat "$top/install.log" >&2; exit 1; }

server_options=(--no-defaults --datadir="$data" --socket="$sock" --pid-file="$top/mysqld.pid"
                --tmpdir="$top/tmp" --bind-address=127.0.0.1 --skip-name-resolve
                --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci
                --innodb-flush-log-at-trx-commit=0 --innodb-buffer-pool-size=64M
                --innodb-log-file-size=16M --max-connections=200 --log-error="$top/server.log")
[ "$(id -u)" -eq 0 ] && server_options+=(--user=root)

admin() { mariadb --no-defaults --socket="$sock" -u "$os_user" "$@"; }

# A port that nothing listens on; should another process take it between the
# check and the start, the next candidate is tried.
port=""
for attempt in $(seq 1 20); do
  candidate=$(free_port_candidate)
  "$mariadbd" "${server_options[@]}" --port="$candidate" >>"$top/console.log" 2>&1 &
  server_pid=$!
  for wait in $(seq 1 600); do
    kill -0 "$server_pid" 2>/dev/null || break
    if mariadb-admin --no-defaults --socket="$sock" -u "$os_user" ping >/dev/null 2>&1; then
      port=$candidate
      break
    fi
    sleep 0.1
  done
  [ -n "$port" ] && break
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  # Another reason than a taken port: no use trying again.
  grep -q "Address already in use" "$top/server.log" 2>/dev/null || break
done
if [ -z "$port" ]; then
  echo "mariadb.sh: the server did not start" >&2
  cat "$top/console.log" "$top/server.log" >&2 || true
  exit 1
fi

# The user logs in over TCP from 127.0.0.1 with its password; it owns its
# database and may create the per-test databases zt_...
admin -e "CREATE DATABASE $database;
          CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
          GRANT ALL PRIVILEGES ON \`$database\`.* TO '$user'@'127.0.0.1';
          GRANT ALL PRIVILEGES ON \`zt\\_%\`.* TO '$user'@'127.0.0.1';"

mariadb --no-defaults --protocol=TCP -h 127.0.0.1 -P "$port" -u "$user" -p"$password" "$database" \
  -e "SELECT 1" >/dev/null || { echo "mariadb.sh: password login over TCP failed" >&2; exit 1; }

odbc_files_inherit "$odbc"
odbc_section "$odbc/odbcinst.ini" "MariaDB Unicode" <<EOF
Description=MariaDB Connector/ODBC
Driver=$my_driver
EOF
odbc_sqlite_driver "$odbc/odbcinst.ini" "$sqlite_driver"

# The login is not stored in the DSNs: CONNECT supplies it.  No NO_PROMPT
# here, so that the tests see what a DSN without it gives.  The second DSN
# has the server convert text to and from latin1, for a single-byte host;
# the third lets the driver give dynamic cursors (OPTION=32), which it
# otherwise replaces with static ones.
odbc_section "$odbc/odbc.ini" zoltsql_my <<EOF
Description=Private MariaDB server of the tests
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$port
Database=$database
EOF
odbc_section "$odbc/odbc.ini" zoltsql_my_latin1 <<EOF
Description=Private MariaDB server of the tests, latin1 text
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$port
Database=$database
CHARSET=latin1
EOF
odbc_section "$odbc/odbc.ini" zoltsql_my_dynamic <<EOF
Description=Private MariaDB server of the tests, dynamic cursors
Driver=MariaDB Unicode
Server=127.0.0.1
Port=$port
Database=$database
OPTION=32
EOF
chmod 644 "$odbc"/*.ini

export ODBCINI="$odbc/odbc.ini" ODBCSYSINI="$odbc" SYSODBCINSTINI="$odbc/odbcinst.ini"
export ZOLTSQL_MY_HOST=127.0.0.1 ZOLTSQL_MY_PORT=$port ZOLTSQL_MY_SOCKET=$sock
export ZOLTSQL_MY_USER=$user ZOLTSQL_MY_PASSWORD=$password ZOLTSQL_MY_DATABASE=$database
export ZOLTSQL_MY_DSN=zoltsql_my ZOLTSQL_MY_LATIN1_DSN=zoltsql_my_latin1 ZOLTSQL_MY_DYNAMIC_DSN=zoltsql_my_dynamic

log "MariaDB on 127.0.0.1:$port; running: $*"
run_wrapped_command "$@"

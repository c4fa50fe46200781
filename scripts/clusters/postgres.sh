#!/usr/bin/env bash
# PostgreSQL streaming replication on 127.0.0.1 for the clusters stage
# (scripts/stage-clusters.sh): a primary, a hot standby made from it with
# pg_basebackup, and pgpool-II in front of both.  Must run as root: the
# servers run as the postgres user.
#
#   postgres.sh up                       primary, standby, pgpool
#   postgres.sh down                     stop everything, remove the folder
#   postgres.sh promote                  promote the standby
#   postgres.sh stop primary|standby     fast shutdown
#   postgres.sh kill primary|standby     kill -9 the postmaster and its children
#   postgres.sh start primary|standby
#   postgres.sh sql primary|standby 'SQL'   psql on zdb as the superuser over the socket
#   postgres.sh nodes                    pgpool's view of each backend: node, status, role
#   postgres.sh node_is N STATUS         exit 0 when pgpool sees backend N so
#   postgres.sh logs                     the end of each server's log
#
# Everything lives under $ZOLTSQL_PG_TOP.  Ports (127.0.0.1):
# $ZOLTSQL_PG_BASE (default 17430) + 2 primary, + 3 standby, + 9 pgpool,
# + 8 pcp.  The login zuser/zpw owns the database zdb.  Every wait is bounded.
set -euo pipefail
top=${ZOLTSQL_PG_TOP:?set ZOLTSQL_PG_TOP}
base=${ZOLTSQL_PG_BASE:-17430}
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
declare -A port=([primary]=$((base + 2)) [standby]=$((base + 3)))
pgpool_port=$((base + 9))
pcp_port=$((base + 8))

as_pg() { (cd "$top" && runuser -u postgres -- "$@"); }
psql_on() { # SERVER SQL [DATABASE]
  as_pg "$bin/psql" -X -q -h "$top/sock" -p "${port[$1]}" -U zadmin -d "${3:-postgres}" -v ON_ERROR_STOP=1 -At -c "$2"
}
pgctl() {
  local who=$1
  shift
  as_pg "$bin/pg_ctl" -D "$top/$who" "$@"
}
start() { pgctl "$1" start -w -t 60 -l "$top/$1.log" >/dev/null; }

# pgpool keeps every descriptor it inherits open: a caller's pipe held by it
# would keep the caller's reader (a log, `| tail`) waiting after this script
# ends, so every descriptor above 2 is closed before it starts.
close_inherited() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-" 2>/dev/null || true
  done
}

pgpool_up() {
  mkdir -p "$top/pgpool"
  cat >"$top/pgpool/pgpool.conf" <<CONF
backend_clustering_mode = 'streaming_replication'
listen_addresses = '127.0.0.1'
port = $pgpool_port
unix_socket_directories = '$top/sock'
pcp_listen_addresses = '127.0.0.1'
pcp_port = $pcp_port
pcp_socket_dir = '$top/sock'
backend_hostname0 = '127.0.0.1'
backend_port0 = ${port[primary]}
backend_weight0 = 1
backend_flag0 = 'ALLOW_TO_FAILOVER'
backend_hostname1 = '127.0.0.1'
backend_port1 = ${port[standby]}
backend_weight1 = 1
backend_flag1 = 'ALLOW_TO_FAILOVER'
enable_pool_hba = off
pool_passwd = ''
allow_clear_text_frontend_auth = on
num_init_children = 8
max_pool = 2
load_balance_mode = on
sr_check_period = 1
sr_check_user = 'zadmin'
sr_check_password = 'zadmin'
sr_check_database = 'postgres'
health_check_period = 1
health_check_timeout = 2
health_check_user = 'zadmin'
health_check_password = 'zadmin'
health_check_max_retries = 0
failover_on_backend_error = on
use_watchdog = off
logdir = '$top/pgpool'
pid_file_name = '$top/pgpool/pgpool.pid'
log_destination = 'stderr'
log_min_messages = warning
CONF
  : >"$top/pgpool/pcp.conf"
  chown -R postgres: "$top/pgpool"
  # setpriv, not runuser: no parent left behind, so $! is pgpool itself.
  (
    close_inherited
    cd "$top"
    exec setsid setpriv --reuid=postgres --regid=postgres --init-groups --reset-env \
      /usr/sbin/pgpool -n -f "$top/pgpool/pgpool.conf" -F "$top/pgpool/pcp.conf"
  ) </dev/null >"$top/pgpool/pgpool.log" 2>&1 &
  echo $! >"$top/pgpool/pid"
  local i
  for i in $(seq 1 100); do
    PGPASSWORD=zpw as_pg "$bin/psql" -X -h 127.0.0.1 -p $pgpool_port -U zuser -d zdb -Atc 'SELECT 1' >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "postgres.sh: pgpool did not answer within 20 s" >&2
  tail -n 20 "$top/pgpool/pgpool.log" >&2
  return 1
}

pgpool_down() {
  local p i kids
  p=$(cat "$top/pgpool/pid" 2>/dev/null || true)
  [ -n "$p" ] || return 0
  kids=$(ps -o pid= --ppid "$p" || true)
  kill -TERM "$p" 2>/dev/null || true
  for i in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  # Itself and its children, should any outlive its shutdown.
  # shellcheck disable=SC2086
  kill -KILL "$p" $kids 2>/dev/null || true
}

case "${1:-}" in
  up)
    [ -e "$top/primary" ] && { echo "postgres.sh: $top is in use" >&2; exit 1; }
    for p in ${port[primary]} ${port[standby]} $pgpool_port $pcp_port; do
      if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "postgres.sh: port $p is taken" >&2; exit 1; fi
    done
    mkdir -p "$top/sock"
    chown -R postgres: "$top"
    chmod 755 "$top"
    as_pg "$bin/initdb" -D "$top/primary" -U zadmin --auth-local=trust --auth-host=scram-sha-256 \
      --encoding=UTF8 --locale=C.UTF-8 >"$top/initdb.log" 2>&1 || { cat "$top/initdb.log" >&2; exit 1; }
    cat >>"$top/primary/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = ${port[primary]}
unix_socket_directories = '$top/sock'
fsync = off
full_page_writes = off
max_connections = 60
shared_buffers = 32MB
wal_level = replica
max_wal_senders = 5
wal_keep_size = 64MB
hot_standby = on
CONF
    echo "host replication zrepl 127.0.0.1/32 scram-sha-256" >>"$top/primary/pg_hba.conf"
    start primary
    psql_on primary "ALTER ROLE zadmin PASSWORD 'zadmin'"
    psql_on primary "CREATE ROLE zrepl REPLICATION LOGIN PASSWORD 'zrepl'"
    psql_on primary "CREATE ROLE zuser LOGIN PASSWORD 'zpw'"
    psql_on primary "CREATE DATABASE zdb OWNER zuser"
    PGPASSWORD=zrepl as_pg "$bin/pg_basebackup" -h 127.0.0.1 -p "${port[primary]}" -U zrepl -D "$top/standby" -R \
      -X stream -c fast >"$top/basebackup.log" 2>&1 || { cat "$top/basebackup.log" >&2; exit 1; }
    sed -i "s/^port = ${port[primary]}/port = ${port[standby]}/" "$top/standby/postgresql.conf"
    start standby
    streaming=""
    for i in $(seq 1 100); do
      streaming=$(psql_on primary "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'")
      [ "$streaming" = 1 ] && break
      sleep 0.1
    done
    [ "$streaming" = 1 ] || { echo "postgres.sh: the standby is not streaming after 10 s" >&2; exit 1; }
    pgpool_up
    ;;
  down)
    pgpool_down
    for who in standby primary; do
      if [ -f "$top/$who/postmaster.pid" ]; then
        pgctl "$who" stop -m fast -w -t 20 >/dev/null 2>&1 || pgctl "$who" stop -m immediate -w -t 20 >/dev/null 2>&1 || true
      fi
    done
    rm -rf "$top"
    ;;
  promote) pgctl standby promote -w -t 60 >/dev/null ;;
  stop) pgctl "$2" stop -m fast -w -t 60 >/dev/null ;;
  kill)
    p=$(head -n 1 "$top/$2/postmaster.pid")
    kids=$(ps -o pid= --ppid "$p" || true)
    # shellcheck disable=SC2086
    kill -KILL "$p" $kids 2>/dev/null || true
    for i in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$p" 2>/dev/null
    ;;
  start) start "$2" ;;
  sql) psql_on "$2" "$3" zdb ;;
  nodes)
    # pgpool's view of its backends: "node status role" per line.
    PGPASSWORD=zpw as_pg "$bin/psql" -X -h 127.0.0.1 -p $pgpool_port -U zuser -d zdb -At -F ' ' \
      -c 'SHOW pool_nodes' | awk '{print $1, $4, $7}'
    ;;
  node_is)
    # exit 0 when pgpool sees backend $2 with status $3 (up, down, waiting)
    [ "$(bash "$0" nodes | awk -v n="$2" '$1 == n {print $2}')" = "$3" ]
    ;;
  logs)
    for f in "$top"/primary.log "$top"/standby.log "$top"/pgpool/pgpool.log; do
      [ -f "$f" ] && { echo "--- the end of $f"; tail -n 40 "$f"; }
    done
    ;;
  *)
    sed -n '2,20p' "$0"
    exit 2
    ;;
esac

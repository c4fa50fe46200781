#!/usr/bin/env bash
# Three MariaDB nodes with Galera replication on 127.0.0.1, for the clusters
# stage (scripts/stage-clusters.sh), without systemd.  Must run as root: the
# nodes run as the mysql user (a state transfer fails as root).
#
#   galera.sh up                 bootstrap node 1, join nodes 2 and 3 (rsync state transfer)
#   galera.sh down               stop every node (TERM, KILL after 20 s) and remove the folder
#   galera.sh kill N             kill -9 node N
#   galera.sh isolate N          cut node N off the group until it is outside the primary component
#   galera.sh rejoin N           let node N back in, until it is Synced
#   galera.sh sql N 'SQL'        SQL as root on node N, over its socket
#   galera.sh value N 'SQL' V    exit 0 when the query's one value is V
#   galera.sh logs               the end of each node's log
#
# Everything lives under $ZOLTSQL_GALERA_TOP.  Ports, all on 127.0.0.1: SQL
# $ZOLTSQL_GALERA_BASE+1..3 (default 17301-17303), group communication +11..13,
# incremental transfer +21..23, state transfer +31..33.  The login zuser/zpw
# and the database zdb are made on node 1 and replicate to the others.
# Every wait is bounded.
set -euo pipefail
top=${ZOLTSQL_GALERA_TOP:?set ZOLTSQL_GALERA_TOP}
base=${ZOLTSQL_GALERA_BASE:-17300}
provider=/usr/lib/galera/libgalera_smm.so
mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)

sqlport() { echo $((base + $1)); }
gport() { echo $((base + 10 + $1)); }
istport() { echo $((base + 20 + $1)); }
sstport() { echo $((base + 30 + $1)); }
sock() { echo "$top/n$1/sock"; }
. "$(dirname "${BASH_SOURCE[0]}")/nodes.sh"
alive() {
  local p
  p=$(pid_of "$1")
  [ -n "$p" ] && kill -0 "$p" 2>/dev/null
}
sql() {
  local n=$1
  shift
  mariadb --no-defaults --socket="$(sock "$n")" -u root --connect-timeout=5 "$@"
}
status_of() { sql "$1" -N -e "SHOW STATUS LIKE '$2'" 2>/dev/null | awk '{print $2}'; }

config() {
  local n=$1
  cat >"$top/n$n/my.cnf" <<CNF
[mariadbd]
datadir=$top/n$n/data
socket=$(sock "$n")
pid-file=$top/n$n/mariadbd.pid
tmpdir=$top/n$n/tmp
log-error=$top/n$n/error.log
port=$(sqlport "$n")
bind-address=127.0.0.1
skip-name-resolve
user=mysql
innodb-buffer-pool-size=64M
innodb-log-file-size=16M
innodb-flush-log-at-trx-commit=0
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
binlog_format=ROW
default_storage_engine=InnoDB
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=zoltsql
wsrep_node_name=n$n
wsrep_node_address=127.0.0.1:$(gport "$n")
wsrep_node_incoming_address=127.0.0.1:$(sqlport "$n")
wsrep_cluster_address=gcomm://127.0.0.1:$(gport 1),127.0.0.1:$(gport 2),127.0.0.1:$(gport 3)
wsrep_provider_options="gmcast.listen_addr=tcp://127.0.0.1:$(gport "$n");ist.recv_addr=127.0.0.1:$(istport "$n");gcache.size=32M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S"
wsrep_sst_method=rsync
wsrep_sst_receive_address=127.0.0.1:$(sstport "$n")
CNF
}

# wait_for N SECONDS STATUS VALUE: until node N's status variable has the value.
wait_for() {
  local n=$1 seconds=$2 name=$3 want=$4 i
  for i in $(seq 1 $((seconds * 5))); do
    if ! alive "$n"; then
      echo "galera.sh: node $n died; the end of its log:" >&2
      tail -n 30 "$top/n$n/error.log" >&2
      return 1
    fi
    [ "$(status_of "$n" "$name")" = "$want" ] && return 0
    sleep 0.2
  done
  echo "galera.sh: node $n: $name not $want after $seconds s" >&2
  return 1
}

start_node() { # N [bootstrap]
  local n=$1 extra=()
  [ "${2:-}" = bootstrap ] && extra=(--wsrep-new-cluster)
  config "$n"
  chown -R mysql: "$top/n$n"
  setsid "$mariadbd" --defaults-file="$top/n$n/my.cnf" "${extra[@]}" </dev/null >>"$top/n$n/console.log" 2>&1 &
  echo $! >"$top/n$n/pid"
  wait_for "$n" 90 wsrep_local_state_comment Synced
}

stop_all() {
  local n
  stop_nodes 3 2 1
  # The rsync daemon of a state transfer under way.
  for n in 1 2 3; do
    if [ -f "$top/n$n/data/rsync_sst.pid" ]; then kill -KILL "$(cat "$top/n$n/data/rsync_sst.pid")" 2>/dev/null || true; fi
  done
}

case "${1:-}" in
  up)
    [ -e "$top/n1" ] && { echo "galera.sh: $top is in use" >&2; exit 1; }
    for n in 1 2 3; do
      for p in $(sqlport $n) $(gport $n) $(istport $n) $(sstport $n); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "galera.sh: port $p is taken" >&2; exit 1; fi
      done
    done
    mkdir -p "$top"
    chmod 755 "$top"
    for n in 1 2 3; do mkdir -p "$top/n$n/data" "$top/n$n/tmp"; done
    chown -R mysql: "$top"
    # One data folder made (with a temporary folder of its own: installs
    # side by side in one folder collide); the joiners get theirs by state
    # transfer.
    mariadb-install-db --no-defaults --datadir="$top/n1/data" --tmpdir="$top/n1/tmp" --user=mysql --auth-root-authentication-method=socket \
      --skip-test-db >"$top/install.log" 2>&1 || { cat "$top/install.log" >&2; exit 1; }
    start_node 1 bootstrap
    sql 1 -e "CREATE DATABASE zdb; CREATE USER 'zuser'@'127.0.0.1' IDENTIFIED BY 'zpw';
              GRANT ALL ON *.* TO 'zuser'@'127.0.0.1';"
    start_node 2
    start_node 3
    ;;
  down)
    stop_all
    rm -rf "$top"
    ;;
  kill)
    p=$(pid_of "$2")
    kill -KILL "$p"
    for i in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$p" 2>/dev/null
    ;;
  isolate)
    sql "$2" -e "SET GLOBAL wsrep_provider_options='gmcast.isolate=1'"
    wait_for "$2" 30 wsrep_cluster_status non-Primary
    ;;
  rejoin)
    sql "$2" -e "SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"
    wait_for "$2" 60 wsrep_cluster_status Primary
    wait_for "$2" 60 wsrep_local_state_comment Synced
    ;;
  sql)
    n=$2
    shift 2
    sql "$n" -e "$*"
    ;;
  value)
    [ "$(sql "$2" -N -e "$3" 2>/dev/null)" = "$4" ]
    ;;
  logs)
    for n in 1 2 3; do
      [ -f "$top/n$n/error.log" ] && { echo "--- the end of $top/n$n/error.log"; tail -n 40 "$top/n$n/error.log"; }
    done
    ;;
  *)
    sed -n '2,19p' "$0"
    exit 2
    ;;
esac

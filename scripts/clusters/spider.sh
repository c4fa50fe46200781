#!/usr/bin/env bash
# MariaDB's Spider engine on 127.0.0.1 for the clusters stage
# (scripts/stage-clusters.sh): a head server whose table acct is sharded
# over two backend servers (id < 1000 on the first, the rest on the
# second).  Must run as root: the servers run as the mysql user.
#
#   spider.sh up            install, start and wire the three servers
#   spider.sh down          stop them (TERM, KILL after 20 s), remove the folder
#   spider.sh kill N        kill -9 server N (1 the head, 2 and 3 the shards)
#   spider.sh sql N 'SQL'   SQL as root on server N's zdb, over its socket
#   spider.sh logs          the end of each server's log
#
# Everything lives under $ZOLTSQL_SPIDER_TOP.  Ports (127.0.0.1):
# $ZOLTSQL_SPIDER_BASE (default 17340) + 1, 2, 3.  The login zuser/zpw and
# the database zdb exist on each.  Every wait is bounded.
set -euo pipefail
top=${ZOLTSQL_SPIDER_TOP:?set ZOLTSQL_SPIDER_TOP}
base=${ZOLTSQL_SPIDER_BASE:-17340}
mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)

port() { echo $((base + $1)); }
sock() { echo "$top/n$1/sock"; }
. "$(dirname "${BASH_SOURCE[0]}")/nodes.sh"
sql() {
  local n=$1
  shift
  mariadb --no-defaults --socket="$(sock "$n")" -u root --connect-timeout=5 "$@"
}

start_server() {
  local n=$1 i
  setsid "$mariadbd" --no-defaults --datadir="$top/n$n/data" --socket="$(sock "$n")" --pid-file="$top/n$n/mariadbd.pid" \
    --tmpdir="$top/n$n/tmp" --log-error="$top/n$n/error.log" --port="$(port "$n")" --bind-address=127.0.0.1 \
    --skip-name-resolve --server-id="$n" --user=mysql --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --innodb-flush-log-at-trx-commit=1 --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    </dev/null >>"$top/n$n/console.log" 2>&1 &
  echo $! >"$top/n$n/pid"
  for i in $(seq 1 300); do
    sql "$n" -e 'SELECT 1' >/dev/null 2>&1 && return 0
    kill -0 "$(pid_of "$n")" 2>/dev/null || break
    sleep 0.1
  done
  echo "spider.sh: server $n did not start within 30 s" >&2
  tail -n 20 "$top/n$n/error.log" >&2
  return 1
}

case "${1:-}" in
  up)
    [ -e "$top/n1" ] && { echo "spider.sh: $top is in use" >&2; exit 1; }
    for n in 1 2 3; do
      if (exec 3<>"/dev/tcp/127.0.0.1/$(port $n)") 2>/dev/null; then echo "spider.sh: port $(port $n) is taken" >&2; exit 1; fi
    done
    mkdir -p "$top"
    chmod 755 "$top"
    for n in 1 2 3; do
      mkdir -p "$top/n$n/data" "$top/n$n/tmp"
      chown -R mysql: "$top/n$n"
      # One after another, each with a temporary folder of its own: installs
      # that share one (the default /tmp) collide on their temporary tables.
      mariadb-install-db --no-defaults --datadir="$top/n$n/data" --tmpdir="$top/n$n/tmp" --user=mysql --auth-root-authentication-method=socket \
        --skip-test-db >"$top/n$n/install.log" 2>&1 || { cat "$top/n$n/install.log" >&2; exit 1; }
    done
    for n in 1 2 3; do start_server $n; done
    for n in 1 2 3; do
      sql $n -e "CREATE DATABASE zdb; CREATE USER 'zuser'@'127.0.0.1' IDENTIFIED BY 'zpw';
                 GRANT ALL ON *.* TO 'zuser'@'127.0.0.1';"
    done
    for n in 2 3; do sql $n zdb -e "CREATE TABLE acct (id INT PRIMARY KEY, owner VARCHAR(20), bal INT) ENGINE=InnoDB"; done
    sql 1 -e "INSTALL SONAME 'ha_spider'"
    sql 1 zdb -e "
      CREATE SERVER s2 FOREIGN DATA WRAPPER mysql OPTIONS (HOST '127.0.0.1', PORT $(port 2), USER 'zuser', PASSWORD 'zpw', DATABASE 'zdb');
      CREATE SERVER s3 FOREIGN DATA WRAPPER mysql OPTIONS (HOST '127.0.0.1', PORT $(port 3), USER 'zuser', PASSWORD 'zpw', DATABASE 'zdb');
      CREATE TABLE acct (id INT PRIMARY KEY, owner VARCHAR(20), bal INT) ENGINE=SPIDER COMMENT='wrapper \"mysql\", table \"acct\"'
        PARTITION BY RANGE (id) (PARTITION p2 VALUES LESS THAN (1000) COMMENT='srv \"s2\"',
                                 PARTITION p3 VALUES LESS THAN MAXVALUE COMMENT='srv \"s3\"');"
    ;;
  down)
    stop_nodes 1 2 3
    rm -rf "$top"
    ;;
  kill)
    p=$(pid_of "$2")
    kill -KILL "$p"
    for i in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    ! kill -0 "$p" 2>/dev/null
    ;;
  sql)
    n=$2
    shift 2
    sql "$n" zdb -e "$*"
    ;;
  logs)
    for n in 1 2 3; do
      [ -f "$top/n$n/error.log" ] && { echo "--- the end of $top/n$n/error.log"; tail -n 40 "$top/n$n/error.log"; }
    done
    ;;
  *)
    sed -n '2,15p' "$0"
    exit 2
    ;;
esac

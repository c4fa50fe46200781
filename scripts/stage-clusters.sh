#!/usr/bin/env bash
# The library against database clusters on 127.0.0.1, as a host uses them:
# three Galera nodes, a PostgreSQL primary with a hot standby and pgpool-II
# in front, and a Spider head over two MariaDB shards.  Each cluster is
# brought up by its script in scripts/clusters/, the host of
# tests/clusters/ runs its cases (nodes killed, isolated, promoted on the
# way), and the cluster is taken down again; the three run side by side.
# Nothing is left running, also when a case fails or the stage is
# interrupted, and every wait is bounded.  doc/clusters.md tells what the
# cases show.
#
# Fixed ports below 20000, which the other stages (free ports from 20000 up)
# never take: Galera 17301-17333, PostgreSQL 17432-17439, Spider 17341-17343.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"
need_packages "${demo_packages[@]}" libgtest-dev procps rsync mariadb-server odbc-mariadb galera-4 \
  mariadb-plugin-spider postgresql odbc-postgresql pgpool2

build=build
log "building the library and the cluster host ($build)"
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target zoltsql clusters_test

top=$(mktemp -d "${TMPDIR:-/tmp}/zoltsql-clusters.XXXXXX")
chmod 755 "$top"
ctl=$ZOLTSQL_ROOT/scripts/clusters
export ZOLTSQL_CLUSTER_CTL=$ctl ZOLTSQL_CLUSTER_SUDO=$sudo
export ZOLTSQL_GALERA_TOP=$top/galera ZOLTSQL_PG_TOP=$top/postgres ZOLTSQL_SPIDER_TOP=$top/spider
mkdir -p "$top/odbc"
{
  printf '[MariaDB Unicode]\nDriver=%s\n\n' "$(find_driver odbc-mariadb libmaodbc.so)"
  printf '[PostgreSQL Unicode]\nDriver=%s\n' "$(find_driver odbc-postgresql psqlodbcw.so)"
} >"$top/odbc/odbcinst.ini"
: >"$top/odbc/odbc.ini"
export ODBCSYSINI=$top/odbc ODBCINI=$top/odbc/odbc.ini

clusters=(galera postgres spider)
declare -A suite=([galera]=Galera [postgres]=Postgres [spider]=Spider)
declare -A ports=([galera]=17301,17302,17303 [postgres]=17432,17433,17439 [spider]=17341,17342,17343)
declare -A ports_variable=([galera]=ZOLTSQL_GALERA_PORTS [postgres]=ZOLTSQL_PG_PORTS [spider]=ZOLTSQL_SPIDER_PORTS)
declare -A job=()

# kill_tree PID: the process and every descendant, children first.
kill_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null || true); do kill_tree "$child"; done
  $sudo kill -TERM "$1" 2>/dev/null || true
}
# Milliseconds since the epoch, and seconds since a start in them.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
since() { local ms=$(($(now_ms) - $1)); printf '%d.%d s' $((ms / 1000)) $((ms % 1000 / 100)); }

# Takes every cluster down (each script's down finds what is left of its
# own), then looks for any process that still names the stage's folder.
cleanup() {
  local status=$? c pids
  trap - EXIT INT TERM HUP
  for c in "${!job[@]}"; do kill_tree "${job[$c]}"; done
  for c in "${!job[@]}"; do wait "${job[$c]}" 2>/dev/null || true; done
  for c in "${clusters[@]}"; do $sudo bash "$ctl/$c.sh" down >/dev/null 2>&1 || true; done
  # What the clusters not yet reported when the stage was stopped had written.
  for c in "${clusters[@]}"; do
    if [ -n "${job[$c]:-}" ] && [ -f "$top/$c.log" ]; then cat "$top/$c.log"; fi
  done
  [ ${#job[@]} -eq 0 ] || echo "stage-clusters: stopped" >&2
  pids=$(pgrep -f "$top/" || true)
  if [ -n "$pids" ]; then
    echo "stage-clusters: processes left running, killed: $(echo "$pids" | tr '\n' ' ')" >&2
    # shellcheck disable=SC2086
    $sudo kill -KILL $pids 2>/dev/null || true
    status=1
  fi
  $sudo rm -rf "$top"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# run_cluster NAME: up, the host's cases, down; the output in $top/NAME.log.
run_cluster() {
  local c=$1 start status=0
  start=$(now_ms)
  {
    echo "--- $c: up"
    if $sudo bash "$ctl/$c.sh" up; then
      echo "--- $c: up in $(since "$start")"
      env "${ports_variable[$c]}=${ports[$c]}" \
        timeout 150 "$build/tests/clusters/clusters_test" --gtest_filter="${suite[$c]}.*" --gtest_color=no || status=1
      # The servers' own account of a failure, before down removes it.
      [ $status = 0 ] || $sudo bash "$ctl/$c.sh" logs || true
    else
      echo "--- $c: did not come up"
      status=1
    fi
    $sudo bash "$ctl/$c.sh" down || status=1
    echo "--- $c: $([ $status = 0 ] && echo passed || echo FAILED) in $(since "$start")"
  } >"$top/$c.log" 2>&1
  return $status
}

status=0
for c in "${clusters[@]}"; do
  run_cluster "$c" &
  job[$c]=$!
done
for c in "${clusters[@]}"; do
  wait "${job[$c]}" || status=1
  unset "job[$c]"
  cat "$top/$c.log"
done
[ $status -eq 0 ] || echo "stage-clusters: FAILED" >&2
exit $status

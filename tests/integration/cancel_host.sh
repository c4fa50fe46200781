#!/bin/sh
# cancel_host.sh HOST: runs the Ctrl-C host of doc/host.md on a fresh SQLite
# file, sends it SIGINT once its statement runs, and expects the statement
# to end with the driver's "interrupted" well before it would finish.
host=$1
dir=$(mktemp -d /tmp/zk.XXXXXX) || exit 1
trap 'rm -rf "$dir"' EXIT
"$host" "$dir/t.db" >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q '^running' "$dir/out" && break
  sleep 0.1
done
sleep 0.5
kill -INT "$pid"
# Correctness, not speed: uncancelled, the statement runs for minutes.
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  echo "FAILED: the statement still ran 10 s after SIGINT"
  exit 1
fi
wait "$pid"
status=$?
cat "$dir/out"
[ $status -eq 0 ] && grep -q '^=> -1 .*interrupted' "$dir/out"

#!/usr/bin/env bash
# Memory of \fetchall: a million rows from SQLite go through the shell while
# its peak resident set (VmHWM in /proc) stays under 50 MB, since rows are
# printed as they arrive.  The driver streams the rows (StepAPI=1); with its
# default it buffers the whole result itself, which no client can avoid.
# A check of memory, not of time; it prints the figure it measured.
#   tests/shell/memory.sh path/to/zoltsql [rows]
set -euo pipefail
shell_program=$(realpath "$1")
rows=${2:-1000000}
limit_kb=$((50 * 1024))
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# The script comes through a pipe that stays open after its last line, so
# the shell is still alive, with its peak recorded, when it is read.
mkfifo input
HOME=$work XDG_STATE_HOME=$work/state "$shell_program" --no-pager -f - <input >out.txt 2>err.txt &
pid=$!
exec 3>input
cat >&3 <<SQL
CONNECT STRING=Driver=SQLite3;Database=m.db;StepAPI=1
\\into n=int word=char:20
SELECT i, 'row ' || i FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows) SELECT i FROM n) USING c1;
\\fetchall c1
\\echo fetched
SQL
until grep -qx fetched <(tail -n 1 out.txt); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAILED: the shell ended early"
    cat err.txt
    exit 1
  fi
  sleep 0.2
done
peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
exec 3>&-
wait "$pid"

shown=$(grep -c '| row ' out.txt || true)
echo "\\fetchall of $rows rows: peak RSS $((peak_kb / 1024)) MB ($peak_kb kB), $shown rows shown, limit 50 MB"
if [ "$shown" != "$rows" ] || ! grep -qx "($rows rows)" out.txt; then
  echo "FAILED: $shown rows shown, expected $rows"
  exit 1
fi
if [ "$peak_kb" -ge "$limit_kb" ]; then
  echo "FAILED: the peak is over 50 MB"
  exit 1
fi
echo "ok: memory stays flat"

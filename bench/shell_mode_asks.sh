#!/usr/bin/env bash
# What following MariaDB's sql_mode costs the shell: a script of N
# statements that never name sql_mode, then the same with a SET sql_mode
# every 100 statements, each run through the shell against the server of
# scripts/mariadb.sh.  For each it prints the calls of zoltsqlx (from the
# library's trace), how many of them asked @@sql_mode (three calls each:
# SELECT, FETCH, CLOSE), the calls per statement and the time per
# statement (the best of five runs, connection included).  Give a second shell (another build) to see both side by side.
#   bash scripts/mariadb.sh run -- bash bench/shell_mode_asks.sh build/zoltsql [OTHER_SHELL] [N]
set -euo pipefail
shells=("$1")
if [ $# -ge 2 ] && [ -x "$2" ]; then
  shells+=("$2")
  shift
fi
n=${2:-2000}
[ -n "${ZOLTSQL_MY_DSN:-}" ] || { echo "run it under scripts/mariadb.sh" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_STATE_HOME=$work/state ZOLTSQL_PASSWORD=$ZOLTSQL_MY_PASSWORD

for ((i = 0; i < n; ++i)); do echo "SET @v = $i;"; done >"$work/plain.zsql"
for ((i = 0; i < n; ++i)); do
  if ((i % 100 == 99)); then echo "SET sql_mode = @@sql_mode;"; else echo "SET @v = $i;"; fi
done >"$work/sets.zsql"

printf '%-36s %-6s %10s %6s %9s %8s %12s\n' shell script statements calls mode_asks calls/st us/statement
for shell in "${shells[@]}"; do
  for script in plain sets; do
    best=""
    for run in 1 2 3 4 5; do
      rm -f "$work/trace"
      start=$(date +%s%N)
      ZOLTSQL_TRACE=$work/trace "$shell" --no-pager -d "$ZOLTSQL_MY_DSN" -U "$ZOLTSQL_MY_USER" \
        -f "$work/$script.zsql" >/dev/null 2>&1
      elapsed=$(($(date +%s%N) - start))
      [ -z "$best" ] || [ "$elapsed" -lt "$best" ] && best=$elapsed
    done
    calls=$(grep -c ' zoltsqlx result=' "$work/trace")
    asks=$(grep -c 'command="SELECT @@sql_mode "' "$work/trace" || true)
    # The connection and the shell's questions after it are not per statement.
    per=$(awk -v c="$calls" -v n="$n" 'BEGIN { printf "%.3f", c / n }')
    us=$(awk -v t="$best" -v n="$n" 'BEGIN { printf "%.1f", t / 1000 / n }')
    printf '%-36s %-6s %10d %6d %9d %8s %12s\n' "$shell" \
      "$script" "$n" "$calls" "$asks" "$per" "$us"
  done
done

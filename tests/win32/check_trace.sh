#!/usr/bin/env bash
# Runs a Windows host (linked_host: COMMIT while not connected, zoltsqlm,
# zoltsqlc) with ZOLTSQL_TRACE naming a file, and checks its three lines.
#   check_trace.sh WINE HOST
set -euo pipefail
wine=$1 host=$2
rm -f trace.log
ZOLTSQL_TRACE=trace.log "$wine" "$host" >/dev/null
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z'
message='message="\[ZOLT\]: Attempt to commit when not connected"'
expected=(
  "^$stamp zoltsqlx result=-1 us=[0-9]+ command=\"COMMIT\" $message\$"
  "^$stamp zoltsqlm us=[0-9]+ $message\$"
  "^$stamp zoltsqlc us=[0-9]+\$"
)
mapfile -t lines < trace.log
status=0
[ "${#lines[@]}" -eq 3 ] || { echo "FAIL: ${#lines[@]} lines, not 3"; status=1; }
for i in 0 1 2; do
  if [[ "${lines[$i]:-}" =~ ${expected[$i]} ]]; then
    echo "ok   ${lines[$i]}"
  else
    echo "FAIL line $((i + 1)): ${lines[$i]:-<none>}"
    status=1
  fi
done
rm -f trace.log
exit $status

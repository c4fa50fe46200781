#!/bin/sh
# The driver manager's trace of every ODBC call a host of the library makes.
# unixODBC: Trace=Yes and TraceFile= in the [ODBC] section of odbcinst.ini
# (the one in ODBCSYSINI, else /etc); iODBC: the same two settings in the
# [ODBC] section of odbc.ini (the one ODBCINI names).  The host is the C host
# of the tests (c_host DATABASE-FILE), against SQLite; the file in use is
# copied with the trace settings added.
#   odbc_trace.sh C-HOST [unixodbc|iodbc]
set -eu
host=$1
manager=${2:-unixodbc}
dir=$(mktemp -d /tmp/zr.XXXXXX)
trap 'rm -rf "$dir"' EXIT
settings=$(printf '[ODBC]\nTrace=Yes\nTraceFile=%s/trace.log\n\n' "$dir")
case $manager in
  unixodbc)
    { echo "$settings"; cat "${ODBCSYSINI:-/etc}/odbcinst.ini"; } >"$dir/odbcinst.ini"
    ODBCSYSINI=$dir "$host" "$dir/t.db" >/dev/null
    ;;
  iodbc)
    echo "$settings" >"$dir/odbc.ini"
    if [ -n "${ODBCINI:-}" ] && [ -f "$ODBCINI" ]; then cat "$ODBCINI" >>"$dir/odbc.ini"; fi
    ODBCINI=$dir/odbc.ini "$host" "$dir/t.db" >/dev/null
    ;;
  *) echo "odbc_trace.sh: unknown driver manager $manager" >&2; exit 2 ;;
esac
for call in SQLDriverConnect SQLExecDirect "SELECT NAME, AGE FROM PEOPLE" SQLBindCol SQLFetch SQLDisconnect; do
  grep -q "$call" "$dir/trace.log" || { echo "odbc_trace.sh: $call is not in the trace" >&2; exit 1; }
done
echo "every call traced in $dir/trace.log"

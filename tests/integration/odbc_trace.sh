#!/bin/sh
# unixODBC's trace of every ODBC call a host of the library makes: Trace=Yes
# and TraceFile= in the [ODBC] section of odbcinst.ini.  The host is the C
# host of the tests (c_host DATABASE-FILE), against SQLite; the odbcinst.ini
# in use (ODBCSYSINI, else /etc) is copied with the trace settings added.
#   odbc_trace.sh C-HOST
set -eu
host=$1
dir=$(mktemp -d /tmp/zr.XXXXXX)
trap 'rm -rf "$dir"' EXIT
{
  printf '[ODBC]\nTrace=Yes\nTraceFile=%s/trace.log\n\n' "$dir"
  cat "${ODBCSYSINI:-/etc}/odbcinst.ini"
} >"$dir/odbcinst.ini"
ODBCSYSINI=$dir "$host" "$dir/t.db" >/dev/null
for call in SQLDriverConnect SQLExecDirect "SELECT NAME, AGE FROM PEOPLE" SQLBindCol SQLFetch SQLDisconnect; do
  grep -q "$call" "$dir/trace.log" || { echo "odbc_trace.sh: $call is not in the trace" >&2; exit 1; }
done
echo "every call traced in $dir/trace.log"

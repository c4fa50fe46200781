#!/usr/bin/env bash
# Big results and what is written beside them keep their order: rows then
# the failure that stops a -c script, a warning in the middle of the rows at
# the row it names, a \o switch between two queries (each file holding its
# own rows whole), and a script stopped by SIGINT in the middle of a query's
# rows (every row counted was written).  Standard output and stderr go to
# one file where the order between them is checked.  SQLite.
#   tests/shell/row_order.sh path/to/zoltsql
set -uo pipefail
if [ ! -x "$1" ]; then
  echo "SKIP: $1 was not built (libedit missing)"
  exit 0
fi
shell_program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
unset ZOLTSQL_PASSWORD PAGER
db='Driver=SQLite3;Database=t.db;StepAPI=1'
failures=0
fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}

# rows N [FROM]: the numbers FROM (1) to N as a query's single column "n".
rows() {
  echo "SELECT i AS n FROM (WITH RECURSIVE s(i) AS (SELECT ${2:-1} UNION ALL SELECT i + 1 FROM s WHERE i < $1) SELECT i FROM s)"
}
expected_rows() {
  echo n
  seq "${2:-1}" "$1"
}

# The rows of the last query, with nothing written after them.
"$shell_program" --csv "$db" -c "$(rows 100000)" >last.out 2>last.err
status=$?
if [ "$status" != 0 ] || ! cmp -s last.out <(expected_rows 100000) || [ -s last.err ]; then
  fail "the rows of the last query: status $status, $(wc -l <last.out) lines"
else
  echo "ok: the 100,000 rows of the last query, all written"
fi

# Rows, then the failure that stops the script: every row before the
# message, nothing after it.
"$shell_program" --csv -v ON_ERROR_STOP=on "$db" -c "$(rows 100000)" -c "SELECT nosuch FROM nosuch_table" \
  -c '\echo not reached' >stop.out 2>&1
status=$?
if [ "$status" != 1 ] || ! cmp -s <(head -n 100001 stop.out) <(expected_rows 100000) ||
  ! tail -n +100002 stop.out | grep -q '^zoltsqlm: ' || [ "$(tail -n +100002 stop.out | grep -vc '^\(result\|zoltsqlm\)')" != 0 ] ||
  grep -q 'not reached' stop.out; then
  fail "-c with ON_ERROR_STOP: status $status"
  tail -n 5 stop.out
else
  echo "ok: 100,000 rows, then the failure that stops the -c script"
fi

# A warning about a cut value comes between the rows before it and the row
# it names (row 60000, the 60001st line after the header).
cut="SELECT CASE WHEN i = 60000 THEN printf('%.70000c', 'x') ELSE i END AS n FROM (WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 100000) SELECT i FROM s)"
"$shell_program" --csv --continue "$db" -c "$cut" >cut.out 2>&1
status=$?
line=$(grep -n '^zoltsql: warning: row 60000, column "n"' cut.out | cut -d: -f1)
if [ "$status" != 0 ] || [ "$line" != 60001 ] || ! cmp -s <(head -n 60000 cut.out) <(expected_rows 59999) ||
  ! sed -n 60002p cut.out | grep -q '^xxxx' || ! cmp -s <(tail -n +60003 cut.out) <(seq 60001 100000); then
  fail "a warning among the rows: status $status, at line ${line:-none}"
  grep -n 'warning' cut.out | cut -c1-120
else
  echo "ok: the warning about row 60000 comes between rows 59999 and 60000"
fi

# \o between two queries: each file holds its query's rows whole, and what
# comes after \o goes to standard output again.
cat >switch.zsql <<SQL
\\o first.csv
$(rows 50000);
\\o second.csv
$(rows 70000 20001);
\\o
\\echo back
SQL
"$shell_program" --csv "$db" -f switch.zsql >switch.out 2>switch.err
status=$?
if [ "$status" != 0 ] || ! cmp -s first.csv <(expected_rows 50000) || ! cmp -s second.csv <(expected_rows 70000 20001) ||
  [ "$(cat switch.out)" != back ]; then
  fail "\\o between two queries: status $status"
  wc -l first.csv second.csv switch.out
  cat switch.err
else
  echo "ok: \\o between two queries of 50,000 rows"
fi

# SIGINT in the middle of a query's rows at ';': the script ends with 130,
# and the rows it says it showed are all in the output, in order.
printf '%s;\n\\echo not reached\n' "$(rows 3000000)" >big.zsql
"$shell_program" --csv "$db" -f big.zsql >big.out 2>big.err &
pid=$!
for _ in $(seq 1 200); do
  [ "$(wc -l <big.out)" -gt 20000 ] && break
  sleep 0.05
done
kill -INT "$pid"
wait "$pid"
status=$?
shown=$(sed -n 's/^big.zsql:1: zoltsql: interrupted after \([0-9]*\) rows$/\1/p' big.err)
if [ "$status" != 130 ] || [ -z "$shown" ] || [ "$shown" -ge 3000000 ] ||
  ! cmp -s big.out <(expected_rows "$shown") || grep -q 'not reached' big.out; then
  fail "SIGINT among a query's rows: status $status, ${shown:-no} rows said, $(($(wc -l <big.out) - 1)) written"
  cat big.err
else
  echo "ok: SIGINT after $shown rows of a query: all of them written, exit status 130"
fi

if [ $failures -ne 0 ]; then
  echo "$failures row order check(s) failed"
  exit 1
fi

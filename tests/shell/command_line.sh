#!/usr/bin/env bash
# The shell's command line: options in every getopt_long form, the
# connection made at start (with the password from ZOLTSQL_PASSWORD, never
# shown), its failures, and a script stopped by Ctrl-C (SIGINT) with exit
# status 130 and its cursor left where the fetch stopped.
#   tests/shell/command_line.sh path/to/zoltsql include/zoltsql.h
set -uo pipefail
if [ ! -x "$1" ]; then
  echo "SKIP: $1 was not built (libedit missing)"
  exit 0
fi
shell_program=$(realpath "$1")
version=$(sed -n 's/^#define ZOLTSQL_VERSION "\(.*\)"$/\1/p' "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '[zoltsql_test]\nDriver=SQLite3\nDatabase=t.db\n' >odbc.ini
export HOME=$work XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data ODBCINI=$work/odbc.ini
unset ZOLTSQL_PASSWORD PAGER

failures=0
long_string='Driver=SQLite3;Database=a-name-longer-than-the-fifty-characters-of-a-name.db'
blank_string='Driver=SQLite3;Database=two words, a comma.db'
cut_string='Driver=SQLite3;Database=t.db, NAME=x'
# status|expected text in stdout+stderr|text that must not appear|env|arguments (one per |-field)
cases=(
  "0|zoltsql $version|||--version"
  "0|zoltsql $version|||-V"
  "0|--no-pager|||--help"
  "2|unknown option --nosuch|||--nosuch"
  "2|unknown option -y|||-y"
  "2|option -f needs a value|||-f"
  "2|-W needs a connection|||-W"
  "2|-U needs a connection|||-U|ann"
  "2|one connection string at most; 'b'|||a|b"
  "2|not both|||-d|zoltsql_test|Driver=SQLite3;Database=t.db"
  "2|--demo runs on its own|||--demo|-c|\\echo x"
  "0|bundled|||-ec|\\echo bundled"
  "0|zoltsql> \\echo glued|||-ec\\echo glued"
  "0|long form|||--command=\\echo long form"
  "0|(1 row)|||--command=SELECT 1 USING c|-c|\\fetchall c|--|Driver=SQLite3;Database=t.db"
  # -c: one command with or without its ";", or several with them.
  "0|=> 0 success|||-c|SELECT 1;|Driver=SQLite3;Database=t.db"
  "0|'two'|||-c|SELECT 1; SELECT 'two' USING c|-c|FETCH USING c|Driver=SQLite3;Database=t.db"
  "1|<stdin>:2: zoltsql: unknown meta-command|||--no-pager"
  "1|<stdin>:3: zoltsql: command not ended by ';'|||--continue|-f|-"
  # -v N=KIND:VALUE, the value unquoted; numeric and float with a layout.
  "0|'[O'Brien][ 12.50]'|||-v|1=char:O''Brien|--set=2=numeric:6.2:12.5|-c|SELECT '[:1][:2]' USING c|-c|FETCH USING c|Driver=SQLite3;Database=t.db"
  "0|'12:30'|||-v|1=char:12:30|-c|SELECT ':1' USING c|-c|FETCH USING c|Driver=SQLite3;Database=t.db"
  "2|-v 1=numeric:12.5|||-v|1=numeric:12.5"
  "2|-v x=int:1: write N=KIND:VALUE|||-v|x=int:1"
  "2|-v 1=blob:1: unknown kind|||-v|1=blob:1"
  # psql's -v ON_ERROR_STOP and QUIET, as \set takes them: the script
  # (from stdin) goes on past its bad line, or stops at it.
  "1|<stdin>:3: zoltsql: command not ended by ';'|||-v|ON_ERROR_STOP=0|-f|-"
  "1|<stdin>:2: zoltsql: unknown meta-command|<stdin>:3:||--continue|-v|ON_ERROR_STOP=on|-f|-"
  "2|-v ON_ERROR_STOP=maybe: ON_ERROR_STOP=on|||-v|ON_ERROR_STOP=maybe"
  "0|=> 0 success|||--no-pager|-c|SELECT 1|Driver=SQLite3;Database=t.db"
  "0|zoltsql> CONNECT STRING=DSN=zoltsql_test;UID=ann|||-e|-d|zoltsql_test|-U|ann|-c|SELECT 1"
  "1|<stdin>:2: zoltsql: unknown meta-command|not reached||-c|\\echo first|-f|-|-c|\\echo not reached"
  "0|password from ZOLTSQL_PASSWORD|s3cret|ZOLTSQL_PASSWORD=s3cret|-d|zoltsql_test|-U|ann|-c|SELECT 1"
  "0|CONNECT STRING=Driver=SQLite3;Database=t.db;PWD=***|s3cret|ZOLTSQL_PASSWORD=s3cret|Driver=SQLite3;Database=t.db|-c|SELECT 1"
  "2|IM002|not reached||-d|nosuch|-c|\\echo not reached"
  "0|=> 0 success|||-c|SELECT 1|$long_string"
  "0|=> 0 success|||-c|SELECT 1|$blank_string"
  "2|does not fit|not reached||$cut_string|-c|\\echo not reached"
  # A marker of no variable stays: ":5432" reaches the driver as written.
  "0|reached|||Driver=SQLite3;Database=t.db;Server=h:5432|-c|\\echo reached"
  "2|cannot read nosuch.zsql|||-f|nosuch.zsql"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -a f <<<"$entry"
  want_status=${f[0]} want=${f[1]} absent=${f[2]} env_pair=${f[3]}
  args=("${f[@]:4}")
  # Standard input holds a small script for the cases that read it: a bad
  # line 2, and a statement left open on line 3.
  output=$(printf '\\echo from stdin\n\\nosuch\nSELECT 1\n' | env ${env_pair:+"$env_pair"} "$shell_program" "${args[@]}" 2>&1)
  status=$?
  if [ "$status" != "$want_status" ] || ! grep -qF -- "$want" <<<"$output" ||
    { [ -n "$absent" ] && grep -qF -- "$absent" <<<"$output"; }; then
    echo "FAILED: zoltsql ${args[*]} (status $status, wanted $want_status and '$want')"
    echo "$output" | head -20
    failures=$((failures + 1))
  else
    echo "ok: zoltsql ${args[*]}"
  fi
done

# Ctrl-C during a script: a \fetchall of a million rows stops between two
# rows, the script ends with 130, and the line after it never runs.
cat >big.zsql <<'SQL'
SELECT i FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) SELECT i FROM n) USING c1;
\fetchall c1
\echo not reached
SQL
"$shell_program" --csv 'Driver=SQLite3;Database=t.db;StepAPI=1' -f big.zsql >big.out 2>big.err &
pid=$!
for _ in $(seq 1 100); do
  [ "$(wc -l <big.out)" -gt 1000 ] && break
  sleep 0.05
done
kill -INT "$pid"
wait "$pid"
status=$?
rows=$(($(wc -l <big.out) - 1))
if [ "$status" = 130 ] && grep -q "^big.zsql:2: zoltsql: interrupted after $rows rows" big.err &&
  [ "$rows" -lt 1000000 ] && ! grep -q "not reached" big.out; then
  echo "ok: Ctrl-C stops a script's \\fetchall after $rows rows with exit status 130"
else
  echo "FAILED: Ctrl-C in a script: status $status, $rows rows"
  cat big.err
  failures=$((failures + 1))
fi

# --demo names the program as it can be run again: "zoltsql" when that name
# on $PATH is this shell (installed), else the path it was run by.
mkdir -p bin
ln -s "$shell_program" bin/zoltsql
for how in installed path; do
  if [ $how = installed ]; then
    output=$(PATH="$work/bin:$PATH" zoltsql --demo --data-dir="$work/d1" </dev/null 2>&1)
    want="Run zoltsql for your own session"
    want2="  zoltsql \"Driver=SQLite3;Database=$work/d1/demo.db\""
  else
    output=$("$shell_program" --demo --data-dir="$work/d2" </dev/null 2>&1)
    want="Run $shell_program for your own session"
    want2="  $shell_program \"Driver=SQLite3;Database=$work/d2/demo.db\""
  fi
  if grep -qF -- "$want" <<<"$output" && grep -qxF -- "$want2" <<<"$output" && ! grep -q 'Enter to go on' <<<"$output"; then
    echo "ok: --demo run $how names its program and database, and does not pause in a pipe"
  else
    echo "FAILED: --demo run $how"
    echo "$output" | tail -5
    failures=$((failures + 1))
  fi
done

if [ $failures -ne 0 ]; then
  echo "$failures command line check(s) failed"
  exit 1
fi
echo "all command line checks passed"

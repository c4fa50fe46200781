#!/usr/bin/env bash
# \copy on each data source: files loaded into a table and written back byte
# for byte (CSV with quotes, line breaks inside values, NULL and empty
# texts; the text format with its escapes; another delimiter and NULL
# text), a column list, the first bad line named FILE:LINE with nothing of
# the file loaded (a line of the wrong width, a row the data source
# refuses, a quote left open), and a COPY ... FROM STDIN of a script read
# from the lines after it.  SQLite always; PostgreSQL and MariaDB under
# scripts/postgres.sh and scripts/mariadb.sh.
#   tests/shell/copy.sh path/to/zoltsql [DRIVER_MANAGER]
set -uo pipefail
if [ ! -x "$1" ]; then
  echo "SKIP: $1 was not built (libedit missing)"
  exit 0
fi
shell_program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work XDG_STATE_HOME=$work/state
failures=0
table="zcopy_$$"

fail() {
  echo "FAILED: $1"
  shift
  for f in "$@"; do echo "--- $f:"; head -c 3000 "$f"; echo; done
  failures=$((failures + 1))
}

# run SCRIPT-TEXT: runs it on the source; stdout in out.txt, stderr in
# err.txt, the exit status in $status.
run() {
  printf '%s\n' "$1" >script.zsql
  "$shell_program" -q -f script.zsql "${connection[@]}" >out.txt 2>err.txt
  status=$?
}

# The rows of the table as the shell shows them unaligned.
count_rows() {
  "$shell_program" -q -At -c "SELECT COUNT(*) FROM $table" "${connection[@]}" 2>/dev/null
}

# round_trip NAME FILE OPTIONS: FILE into the table and back out, byte for byte.
round_trip() {
  local name=$1 file=$2 options=$3
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table FROM '$file' $options
\\copy (SELECT * FROM $table ORDER BY id) TO 'back.out' $options"
  if [ "$status" = 0 ] && cmp -s "$file" back.out; then
    echo "ok: $source: $name"
  else
    fail "$source: $name (status $status)" err.txt "$file" back.out
  fi
}

# bad_load NAME FILE OPTIONS STDERR-PATTERN: the load fails with status 1,
# the message matches, and the table is as empty as before.
bad_load() {
  local name=$1 file=$2 options=$3 pattern=$4
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table FROM '$file' $options
SELECT 'not reached';"
  local rows
  rows=$(count_rows)
  if [ "$status" = 1 ] && grep -qE -- "$pattern" err.txt && [ "$rows" = 0 ] && ! grep -q 'not reached' out.txt; then
    echo "ok: $source: $name"
  else
    fail "$source: $name (status $status, $rows rows)" err.txt out.txt
  fi
}

run_source() {
  source=$1
  # CSV: quotes doubled, a value over two lines, a delimiter inside quotes,
  # NULL as an unquoted empty field and the empty text as "".
  printf 'id,name,note\n1,plain,\n2,"with ""quotes""",""\n3,"two\nlines",x\n4,"a,b",\n5,\\N,"\\."\n' >quoted.csv
  round_trip "CSV with a header: quotes, line breaks, NULL and empty, byte for byte" quoted.csv "CSV HEADER"
  # Text: tab, line break and backslash escaped, \N for NULL, an empty text.
  printf '1\ttab\\there\t\\N\n2\tline\\nbreak\t\n3\tback\\\\slash\tx\n' >escaped.txt
  round_trip "text format: escapes, \\N and empty, byte for byte" escaped.txt ""
  printf '1;a;NULL\n2;"x;y";\n3;"NULL";z\n' >semi.csv
  round_trip "DELIMITER and NULL of one's own" semi.csv "WITH (FORMAT csv, DELIMITER ';', NULL 'NULL')"

  printf '7,seven\n8,eight\n' >two.csv
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table (id, name) FROM 'two.csv' CSV
\\copy $table (name, id) TO stdout CSV"
  local want
  want=$(printf 'seven,7\neight,8')
  if [ "$status" = 0 ] && [ "$(cat out.txt)" = "$want" ]; then
    echo "ok: $source: a column list, FROM a file and TO stdout"
  else
    fail "$source: a column list (status $status)" err.txt out.txt
  fi

  # 2,500 lines, the 2,000th one field short: the batches sent before it
  # are rolled back with it.
  awk 'BEGIN { for (i = 1; i <= 2500; i++) print (i == 2000 ? i : i ",n" i ",x") }' >short.csv
  bad_load "a line of the wrong width: FILE:LINE, nothing loaded" short.csv CSV \
    'short\.csv:2000: \\copy: 1 field, the table takes 3 columns; nothing of short\.csv was loaded'
  # 3,000 lines, the 1,503rd refused by the data source (NULL into NOT NULL)
  # in the middle of a batch: the line is found, nothing is loaded.
  awk 'BEGIN { for (i = 1; i <= 3000; i++) print (i == 1503 ? "" : i) ",n" i ",x" }' >refused.csv
  bad_load "a row the data source refuses: its line named, nothing loaded" refused.csv CSV \
    'refused\.csv:1503: \\copy: .*(NOT NULL|not-null|cannot be null)'
  printf '1,a,b\n2,"open\nstill open\n' >open.csv
  bad_load "a quote left open: the line where it began" open.csv CSV \
    'open\.csv:2: \\copy: a quoted field is not closed before the end'

  # A dump's COPY ... FROM STDIN: the data lines are read as \copy reads a
  # text file, never run as statements.
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
COPY $table (id, name, note) FROM stdin;
1	dump\\tvalue	\\N
2		x
\\.
\\copy (SELECT * FROM $table ORDER BY id) TO stdout"
  want=$(printf '1\tdump\\tvalue\t\\N\n2\t\tx')
  if [ "$status" = 0 ] && [ "$(cat out.txt)" = "$want" ]; then
    echo "ok: $source: COPY FROM STDIN with the data after it"
  else
    fail "$source: COPY FROM STDIN (status $status)" err.txt out.txt
  fi
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
COPY $table FROM stdin;
1	a	b"
  if [ "$status" = 1 ] && grep -q 'the data ends without its line' err.txt && [ "$(count_rows)" = 0 ]; then
    echo "ok: $source: COPY FROM STDIN without \\. loads nothing"
  else
    fail "$source: COPY FROM STDIN without its end (status $status)" err.txt out.txt
  fi
  # A statement among the data is a line of data, as the server reads it.
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
COPY $table FROM stdin;
1	a	b
DROP TABLE $table;
\\.
SELECT 'not reached';"
  if [ "$status" = 1 ] && grep -q '^script.zsql:5: zoltsql: \\copy: 1 field, the table takes 3 columns; nothing of the COPY data' err.txt &&
    [ "$(count_rows)" = 0 ] && ! grep -q 'not reached' out.txt; then
    echo "ok: $source: COPY FROM STDIN: a statement among the data is data, never run"
  else
    fail "$source: COPY FROM STDIN with a statement among the data (status $status)" err.txt out.txt
  fi

  run "\\copy $table FROM"
  if [ "$status" = 1 ] && grep -q "name the file" err.txt; then
    echo "ok: $source: \\copy without a file is refused"
  else
    fail "$source: \\copy without a file (status $status)" err.txt
  fi
}

connection=("Driver=SQLite3;Database=$work/t.db")
run_source SQLite

if [ -n "${ZOLTSQL_PG_DSN:-}" ]; then
  export ZOLTSQL_PASSWORD=$ZOLTSQL_PG_PASSWORD
  connection=(-d "$ZOLTSQL_PG_DSN" -U "$ZOLTSQL_PG_USER")
  run_source PostgreSQL
  "$shell_program" -q -c "DROP TABLE IF EXISTS $table" "${connection[@]}" >/dev/null 2>&1
  unset ZOLTSQL_PASSWORD
fi
if [ -n "${ZOLTSQL_MY_DSN:-}" ] && [ "${2:-}" != iodbc ]; then
  export ZOLTSQL_PASSWORD=$ZOLTSQL_MY_PASSWORD
  connection=(-d "$ZOLTSQL_MY_DSN" -U "$ZOLTSQL_MY_USER")
  run_source MariaDB
  "$shell_program" -q -c "DROP TABLE IF EXISTS $table" "${connection[@]}" >/dev/null 2>&1
  unset ZOLTSQL_PASSWORD
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures \\copy check(s) failed"
  exit 1
fi
echo "all \\copy checks passed"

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

# err_has PATTERN: stderr matches, its lines read as one (a driver's
# message may take several).
err_has() {
  tr '\n' ' ' <err.txt | grep -q -- "$1"
}

# The table made again, empty.
fresh_table() {
  printf '%s\n' "DROP TABLE IF EXISTS $table;" "CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);" |
    "$shell_program" -q -f - "${connection[@]}" >/dev/null 2>&1
}

# The ids the table holds: their count and the highest, "COUNT MAX".
ids() {
  "$shell_program" -q -At -c "SELECT COUNT(*), MAX(id) FROM $table" "${connection[@]}" 2>/dev/null
}

# COPY_COMMIT_ROWS: a load of LINES lines with line BAD bad (refused by the
# data source, or a line the shell finds one field short) commits every N
# rows; what the batches before the bad one committed stays, nothing of the
# bad one does, and the message names the line and the rows committed.
commit_cases() {
  local name n lines bad how committed
  while IFS='|' read -r name n lines bad how committed; do
    [ -z "$name" ] && continue
    awk -v lines="$lines" -v bad="$bad" -v how="$how" 'BEGIN {
      for (i = 1; i <= lines; i++)
        if (i != bad) print i ",n" i ",x"; else if (how == "refused") print ",n" i ",x"; else print i ",n" i
    }' >commit.csv
    run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\set COPY_COMMIT_ROWS $n
\\copy $table FROM 'commit.csv' CSV
SELECT 'not reached';"
    local got want_message
    got=$(ids)
    if [ "$committed" = 1 ]; then want_message="1 row of commit.csv was committed, nothing after it"
    else want_message="$committed rows of commit.csv were committed, nothing after them"; fi
    [ "$committed" = 0 ] && want_message="nothing of commit.csv was loaded"
    local want_ids="$committed|$committed"
    [ "$committed" = 0 ] && want_ids="0|"
    if [ "$status" = 1 ] && [ "$got" = "$want_ids" ] && err_has "commit\.csv:$bad: \\\\copy: .*; $want_message" &&
      ! grep -q 'not reached' out.txt; then
      echo "ok: $source: COPY_COMMIT_ROWS: $name"
    else
      fail "$source: COPY_COMMIT_ROWS: $name (status $status, ids $got, want $want_ids)"
    fi
  done <<'CASES'
every 10 rows, line 25 short: batches 1-2 stay|10|40|25|short|20
every 10 rows, line 25 refused: batches 1-2 stay|10|40|25|refused|20
every 1000 rows, line 2500 refused: batches 1-2 stay|1000|3000|2500|refused|2000
every 1500 rows (across sends of 1,000), line 3200 refused|1500|4000|3200|refused|3000
every row, line 3 refused|1|5|3|refused|2
every 100 rows, line 50 refused: nothing committed|100|300|50|refused|0
CASES
  # Every 2 rows, the file loads whole; \unset goes back to one transaction.
  awk 'BEGIN { for (i = 1; i <= 7; i++) print i ",n" i ",x" }' >seven.csv
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\set COPY_COMMIT_ROWS 2
\\copy $table FROM 'seven.csv' CSV
\\unset COPY_COMMIT_ROWS
\\copy $table FROM 'refused.csv' CSV"
  if [ "$status" = 1 ] && [ "$(ids)" = "7|7" ] && err_has 'refused\.csv:1503: .*nothing of refused\.csv was loaded'; then
    echo "ok: $source: COPY_COMMIT_ROWS: a whole file loads; \\unset makes a file one transaction again"
  else
    fail "$source: COPY_COMMIT_ROWS and \\unset (status $status, ids $(ids))"
  fi
}

# \copy ... FROM stdin reads the script's own lines up to \.; pstdin (and
# stdin in -c) the process's standard input, to \. or its end.
stdin_cases() {
  local data want
  data=$(printf '1,plain,\n2,"with ""quotes""",""\n3,"two\nlines",x\n4,"a,b",\n5,\\N,"\\."\n6,,')
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table FROM stdin CSV
$data
\\.
\\copy (SELECT * FROM $table ORDER BY id) TO 'back.out' CSV"
  if [ "$status" = 0 ] && [ "$(cat back.out)" = "$data" ]; then
    echo "ok: $source: FROM stdin in a script: quotes, line breaks, NULL and empty, byte for byte"
  else
    fail "$source: FROM stdin in a script (status $status)" back.out
  fi

  # A bad line among the data is named by the script's line.
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table FROM stdin
1	a	b
\\N	c	d
3	e	f
\\.
SELECT 'not reached';"
  if [ "$status" = 1 ] && err_has '^script\.zsql:5: zoltsql: \\copy: .*nothing of the COPY data was loaded' &&
    [ "$(count_rows)" = 0 ] && ! grep -q 'not reached' out.txt; then
    echo "ok: $source: FROM stdin: a refused row named by the script's line, nothing loaded"
  else
    fail "$source: FROM stdin with a refused row (status $status)" out.txt
  fi

  # The data of a \copy that fails are skipped, never run as statements.
  run "\\set ON_ERROR_STOP off
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table FROM stdin WITH (FORMAT binary)
DROP TABLE $table;
\\.
SELECT 'after the data';"
  if err_has '^script\.zsql:4: zoltsql: \\copy: FORMAT' && [ "$(count_rows)" = 0 ] && grep -q 'after the data' out.txt; then
    echo "ok: $source: FROM stdin refused: its data lines skipped up to \\., never run"
  else
    fail "$source: FROM stdin refused (status $status)" out.txt
  fi

  # The script ends before \.: nothing is loaded, the \copy's line named.
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table FROM stdin
1	a	b"
  if [ "$status" = 1 ] && err_has '^script\.zsql:3: zoltsql: \\copy ... FROM stdin: the data ends without its line \\\.; nothing' &&
    [ "$(count_rows)" = 0 ]; then
    echo "ok: $source: FROM stdin, the script ends before \\.: nothing loaded"
  else
    fail "$source: FROM stdin without \\. (status $status)" out.txt
  fi

  # pstdin from a pipe, to its end (no \.), and back out to pstdout.
  printf '%s\n' "DROP TABLE IF EXISTS $table;" "CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);" \
    "\\copy $table FROM pstdin CSV HEADER" "\\copy (SELECT * FROM $table ORDER BY id) TO pstdout CSV HEADER" >pipe.zsql
  "$shell_program" -q -f pipe.zsql "${connection[@]}" <quoted.csv >out.txt 2>err.txt
  status=$?
  if [ "$status" = 0 ] && cmp -s quoted.csv out.txt; then
    echo "ok: $source: FROM pstdin through a pipe to its end, TO pstdout, byte for byte"
  else
    fail "$source: FROM pstdin (status $status)" out.txt
  fi
  # stdin in -c is the process's input; \. ends the data before the end.
  fresh_table
  printf '1\ta\tb\n2\t\\N\t\n\\.\n3\tnot\tread\n' | "$shell_program" -q -c "\\copy $table FROM stdin" "${connection[@]}" >out.txt 2>err.txt
  status=$?
  want=$(printf '1\ta\tb\n2\t\\N\t')
  if [ "$status" = 0 ] && [ "$("$shell_program" -q -c "\\copy (SELECT * FROM $table WHERE id < 10 ORDER BY id) TO stdout" "${connection[@]}" 2>/dev/null)" = "$want" ]; then
    echo "ok: $source: FROM stdin in -c reads the process's input up to \\."
  else
    fail "$source: FROM stdin in -c (status $status)"
  fi
  fresh_table
  printf '7\ta\tb\n\\N\tx\ty\n' | "$shell_program" -q -c "\\copy $table FROM pstdin" "${connection[@]}" >out.txt 2>err.txt
  status=$?
  if [ "$status" = 1 ] && err_has '^zoltsql: <pstdin>:2: \\copy: .*nothing of <pstdin> was loaded' &&
    [ "$(ids)" = "0|" ]; then
    echo "ok: $source: FROM pstdin: a refused row named <pstdin>:LINE, nothing loaded"
  else
    fail "$source: FROM pstdin with a refused row (status $status, ids $(ids))"
  fi

  # TO stdout goes where \o sends results, pstdout to standard output; a
  # quoted 'stdout' is a file of that name.
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
INSERT INTO $table VALUES (1, 'a', 'b');
\\o results.txt
\\copy $table TO stdout CSV
\\copy $table TO pstdout
\\copy $table TO 'stdout' CSV DELIMITER ';'"
  if [ "$status" = 0 ] && [ "$(cat results.txt)" = "1,a,b" ] && [ "$(cat out.txt)" = "$(printf '1\ta\tb')" ] &&
    [ "$(cat stdout)" = "1;a;b" ]; then
    echo "ok: $source: TO stdout follows \\o, TO pstdout does not, 'stdout' is a file"
  else
    fail "$source: TO stdout and pstdout (status $status)" out.txt results.txt
  fi
  rm -f stdout results.txt
}

# Inside a transaction the user began, a \copy neither commits nor begins
# one: its rows are the transaction's (COPY_COMMIT_ROWS does not apply), a
# failing \copy takes back only its own rows, and the user's COMMIT or
# ROLLBACK decides.
transaction_cases() {
  printf '1,a,b\n2,c,d\n3,e,f\n' >good.csv
  local end want
  while IFS=',' read -r end want; do
    [ -z "$end" ] && continue
    run "\\set ON_ERROR_STOP off
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\set COPY_COMMIT_ROWS 1
BEGIN;
INSERT INTO $table VALUES (100, 'before', 'x');
\\copy $table FROM 'good.csv' CSV
\\copy $table FROM 'refused.csv' CSV
INSERT INTO $table VALUES (200, 'after', 'x');
$end;"
    if [ "$(ids)" = "$want" ] && err_has 'refused\.csv:1503: .*nothing of refused\.csv was loaded' &&
      err_has "COPY_COMMIT_ROWS does not apply"; then
      echo "ok: $source: inside the user's transaction, ended by $end: ids $want"
    else
      fail "$source: inside the user's transaction, ended by $end (ids $(ids), want $want)"
    fi
  done <<'CASES'
COMMIT,5|200
ROLLBACK,0|
CASES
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

  # Lines ended by CR LF: the CR belongs to the line break, except inside a
  # quoted field, which keeps both.
  printf '1,"a\r\nb",x\r\n2,"two\r\n\r\nbreaks",y\r\n3,c,\r\n' >crlf.csv
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
\\copy $table FROM 'crlf.csv' CSV
\\copy (SELECT * FROM $table ORDER BY id) TO 'crlf.out' CSV"
  printf '1,"a\r\nb",x\n2,"two\r\n\r\nbreaks",y\n3,c,\n' >crlf.want
  if [ "$status" = 0 ] && cmp -s crlf.want crlf.out; then
    echo "ok: $source: CR LF line ends, and CR LF inside a quoted field kept"
  else
    fail "$source: CR LF line ends (status $status)" err.txt crlf.want crlf.out
  fi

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

  commit_cases
  stdin_cases
  transaction_cases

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
  # A column list naming no column, inside the user's transaction: the
  # load asks the columns' types first (for its arrays), and still the
  # INSERT's own message names the column, and the transaction goes on.
  printf '7,seven\n' >one.csv
  run "DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name TEXT, note TEXT);
BEGIN;
INSERT INTO $table (id) VALUES (1);
\\set ON_ERROR_STOP off
\\copy $table (id, nosuch) FROM 'one.csv' CSV
INSERT INTO $table (id) VALUES (2);
COMMIT;"
  if grep -q 'nosuch.*does not exist' err.txt && ! grep -q 'aborted' err.txt && [ "$(count_rows)" = 2 ]; then
    echo "ok: PostgreSQL: a column list naming no column: the INSERT's message, the transaction goes on"
  else
    fail "PostgreSQL: a column list naming no column (status $status, $(count_rows) rows)" err.txt out.txt
  fi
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

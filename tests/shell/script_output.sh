#!/usr/bin/env bash
# What -c, -f and piped scripts write, on each data source: rows at ';' in
# every format, standard output holding the rows alone (status lines on
# stderr, none with -q), -t and -A, \g FILE, ON_ERROR_STOP, a WITH query,
# values never cut, and \d with defaults, indexes, constraints and quoted
# or schema-qualified names.  SQLite always; PostgreSQL and MariaDB under
# scripts/postgres.sh and scripts/mariadb.sh.
#   tests/shell/script_output.sh path/to/zoltsql [DRIVER_MANAGER]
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
unset PAGER
failures=0
long='a value of fifty characters, none of them cut off'
# 5,000 bytes, which each source's expression below gives in a column its
# driver describes shorter (SQLite, PostgreSQL: 255 characters).
whole_out=$(printf 'y%.0s' $(seq 5000))
# 70 columns: all of them shown, none left out.
wide=$(seq -s ', ' 1 70)
wide_out=$(seq -s '|' 1 70)

# run_source NAME CONNECTION-ARGUMENTS...: the table of cases on one source.
run_source() {
  local source=$1
  shift
  local connection=("$@")
  # name@arguments (one per ;-field)@standard input@exact stdout ('\n' for line breaks)@stderr pattern@status
  local cases=(
    "aligned at ';'@-c;SELECT 1 AS a, 'x' AS b@@ a | b \n---+---\n 1 | x\n(1 row)@=> 0 success@0"
    "-A -t@-At;-c;SELECT 1 AS a, 'x' AS b@@1|x@@0"
    "\\echo -n@-c;\\echo -n a;-c;\\echo b@@ab@@0"
    "-A -x: records as psql writes them@-Ax;-c;SELECT 1 AS a, 'x' AS b UNION ALL SELECT 2, NULL@@a|1\nb|x\n\na|2\nb|@@0"
    "-A -x: no rows, nothing@-Ax;-c;SELECT 1 AS a WHERE 1 = 0@@@@0"
    "-x@-x;-c;SELECT 1 AS a, 'x' AS bb@@-[ RECORD 1 ]\na  | 1\nbb | x@@0"
    "\\pset footer off@-c;\\pset footer off;-c;SELECT 1 AS a@@ a \n---\n 1@@0"
    "unaligned with header@-A;-c;SELECT 1 AS a, 'x' AS b@@a|b\n1|x\n(1 row)@@0"
    "csv@--csv;-c;SELECT 1 AS a, 'x' AS b@@a,b\n1,x@@0"
    "csv, tuples only@--csv;-t;-c;SELECT 1 AS a, 'x' AS b@@1,x@@0"
    "json@--json;-c;SELECT 'x' AS a, NULL AS b@@{\"a\":\"x\",\"b\":null}@@0"
    "WITH@-At;-c;WITH q(n) AS (SELECT 6) SELECT n * 7 FROM q@@42@@0"
    "no cut@-At;-c;SELECT '$long'@@$long@@0"
    "piped script@-At;-f;-@SELECT 1;\nSELECT 2;\n@1\n2@@0"
    "-q: nothing on stderr@-q;-At;-c;SELECT 1@@1@^\$@0"
    "a failure stops the script@-At;-f;-@SELECT 1;\nSELECT nosuch FROM nosuch_table;\nSELECT 3;\n@1@<stdin>:2: zoltsqlm: @1"
    "-v QUIET=on@-v;QUIET=on;-c;CREATE TEMPORARY TABLE vq (a INTEGER)@@@^\$@0"
        "ON_ERROR_STOP off goes on@-At;-f;-@\\\\set ON_ERROR_STOP off\nSELECT nosuch FROM nosuch_table;\nSELECT 3;\n@3@zoltsqlm: @0"
    "USING opens a cursor@-At;-c;SELECT 9 AS n USING c;-c;\\fetchall c@@9@@0"
    "NULL and empty, csv@--csv;-c;SELECT NULL AS a, '' AS b, 'x' AS c@@a,b,c\n,\"\",x@@0"
    "NULL and empty, json@--json;-c;SELECT NULL AS a, '' AS b@@{\"a\":null,\"b\":\"\"}@@0"
    "NULL and empty, unaligned@-A;-c;\\pset null N;-c;SELECT NULL AS a, '' AS b@@a|b\nN|\n(1 row)@@0"
    "numbers in json@--json;-f;-@CREATE TEMPORARY TABLE nj (i INTEGER, f DOUBLE PRECISION, t VARCHAR(5));\nINSERT INTO nj VALUES (-7, 2.5, '8');\nSELECT * FROM nj;\n@{\"i\":-7,\"f\":2.5,\"t\":\"8\"}@@0"
    "64-bit integer whole@-At;-f;-@CREATE TEMPORARY TABLE bi (v BIGINT);\nINSERT INTO bi VALUES (-9223372036854775807);\nSELECT v FROM bi;\n@-9223372036854775807@@0"
    "70 columns@-At;-c;SELECT $wide@@$wide_out@@0"
    "a value longer than its column's description arrives whole@-q;-At;-c;SELECT $whole_text AS v@@$whole_out@^\$@0"
    "a cut value fails the script@-At;-f;-@\\o cut.txt\nSELECT $long_text AS v;\n\\o\nSELECT 3;\n@@row 1, column \"v\": the value has 70000 bytes; only the first 65535 are shown \\(a variable holds 65535\\)@1"
    "--continue goes on after a cut value@-At;--continue;-f;-@\\o cut.txt\nSELECT $long_text AS v;\n\\o\nSELECT 3;\n@3@row 1, column \"v\"@0"
  )
  for entry in "${cases[@]}"; do
    IFS='@' read -r name arguments input want_out want_err want_status <<<"$entry"
    IFS=';' read -r -a args <<<"$arguments"
    rm -f rows.txt
    out=$(printf "$input" | "$shell_program" "${args[@]}" "${connection[@]}" 2>err.txt)
    status=$?
    err=$(cat err.txt)
    want_out=$(printf '%b' "$want_out")
    if [ "$out" != "$want_out" ] || [ "$status" != "$want_status" ] ||
      { [ -n "$want_err" ] && ! grep -qE -- "$want_err" <<<"$err"; } ||
      { [ "$want_err" = '^$' ] && [ -n "$err" ]; }; then
      echo "FAILED: $source: $name (status $status, wanted $want_status)"
      echo "--- stdout:"; echo "$out"; echo "--- wanted:"; echo "$want_out"; echo "--- stderr:"; echo "$err"
      failures=$((failures + 1))
    else
      echo "ok: $source: $name"
    fi
  done
  # --status=stdout: the status lines go with the rows.
  out=$("$shell_program" --status=stdout -At -c 'SELECT 1' "${connection[@]}" 2>/dev/null)
  if grep -qx '=> 0 success' <<<"$out" && [ "$(tail -n 1 <<<"$out")" = 1 ]; then
    echo "ok: $source: --status=stdout"
  else
    echo "FAILED: $source: --status=stdout"; echo "$out"; failures=$((failures + 1))
  fi
  # Row counts are status lines: -q leaves them out.
  out=$(printf 'CREATE TEMPORARY TABLE rq (a INTEGER);\nINSERT INTO rq VALUES (1);\nUPDATE rq SET a = 2;\n' |
    "$shell_program" -q -At -f - "${connection[@]}" 2>&1)
  if [ -z "$out" ]; then
    echo "ok: $source: -q shows no row counts"
  else
    echo "FAILED: $source: -q shows no row counts"; echo "$out"; failures=$((failures + 1))
  fi
  # \g FILE: the rows went to the file, none to stdout.  (The header keeps
  # psql's blank after it.)
  "$shell_program" -c "SELECT 'x' AS five \\g rows.txt" "${connection[@]}" >out.txt 2>/dev/null
  if [ "$(cat rows.txt 2>/dev/null)" = "$(printf ' five \n------\n x\n(1 row)')" ] && [ ! -s out.txt ]; then
    echo "ok: $source: \\g FILE writes the rows to FILE"
  else
    echo "FAILED: $source: \\g FILE"; cat rows.txt out.txt; failures=$((failures + 1))
  fi
}

# describe NAME SCRIPT PATTERN...: each pattern matches a line of what the
# script writes.
describe() {
  local name=$1 script=$2
  shift 2
  local out
  out=$(printf '%s\n' "$script" | "$shell_program" --continue -f - "${connection[@]}" 2>&1)
  for pattern in "$@"; do
    if ! grep -qE -- "$pattern" <<<"$out"; then
      echo "FAILED: $name: no line matches '$pattern'"
      echo "$out" | head -60
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok: $name"
}

# golden NAME SCRIPT EXPECTED: what the script writes on stdout (-q) is
# EXPECTED, byte for byte.
golden() {
  local out
  out=$(printf '%s\n' "$2" | "$shell_program" -q -f - "${connection[@]}" 2>&1; echo .)
  if [ "${out%.}" = "$3"$'\n' ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    diff <(printf '%s\n' "$3") <(printf '%s' "${out%.}") || true
    failures=$((failures + 1))
  fi
}

connection=("Driver=SQLite3;Database=$work/t.db")
# The row counts of INSERT, UPDATE and DELETE (an UPDATE of no row too).
counts='CREATE TEMPORARY TABLE rc (a INTEGER);
INSERT INTO rc VALUES (1), (2), (3);
UPDATE rc SET a = a + 1 WHERE a > 1;
DELETE FROM rc;
UPDATE rc SET a = 0;'
long_text="printf('%%.70000c', 'x')"
whole_text="printf('%.5000c', 'y')"
run_source SQLite "${connection[@]}"
describe "SQLite: row counts as psql shows them" "$counts" '^INSERT 0 3$' '^UPDATE 2$' '^DELETE 3$' '^UPDATE 0$'
# group_concat, an expression column described with 255 characters: 5,000
# bytes arrive whole; 100,000 are more than a variable holds, a warning
# naming row and column, and the script fails.
parts='WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < COUNT) SELECT group_concat(printf('"'%.100c'"', '"'y'"'), '"''"') AS g FROM c'
out=$("$shell_program" -q -At -c "${parts/COUNT/50}" "${connection[@]}" 2>err.txt)
status=$?
if [ "$out" = "$(printf 'y%.0s' $(seq 5000))" ] && [ "$status" = 0 ] && [ ! -s err.txt ]; then
  echo "ok: SQLite: a group_concat of 5,000 bytes arrives whole"
else
  echo "FAILED: SQLite: a group_concat of 5,000 bytes (status $status, ${#out} bytes)"; cat err.txt
  failures=$((failures + 1))
fi
out=$("$shell_program" -At -c "${parts/COUNT/1000}" "${connection[@]}" 2>err.txt)
status=$?
if [ "${#out}" = 65535 ] && [ "$status" = 1 ] &&
  grep -q '^zoltsql: warning: row 1, column "g": the value has 100000 bytes; only the first 65535 are shown (a variable holds 65535)$' err.txt; then
  echo "ok: SQLite: a group_concat of 100,000 bytes is a warning naming row and column"
else
  echo "FAILED: SQLite: a group_concat of 100,000 bytes (status $status, ${#out} bytes)"; cat err.txt
  failures=$((failures + 1))
fi
describe "SQLite: rows of EXPLAIN and PRAGMA at ';'" \
  "CREATE TABLE pr (a INTEGER, b TEXT);
EXPLAIN QUERY PLAN SELECT * FROM pr;
PRAGMA table_info(pr);" '^ id +\| parent +\| notused +\| detail' 'SCAN pr' '^ 0 +\| a +\| INTEGER' '^ 1 +\| b +\| TEXT' '^\(2 rows\)$'
describe "SQLite: \\d main.other, \\d \"MixedCase\", \\d+, \\di, \\dv" \
  'CREATE TABLE other (id INTEGER PRIMARY KEY, v VARCHAR(10) NOT NULL DEFAULT '"'d'"', n INT CHECK (n > 0), r INT REFERENCES other(id));
CREATE UNIQUE INDEX other_v ON other (v);
CREATE TABLE "MixedCase" (k INT);
CREATE VIEW seen AS SELECT id FROM other;
\d main.other
\d "MixedCase"
\d+ other
\di
\dv' \
  '^ v +\| VARCHAR\(10\) +\| not null \| '"'d'"'$' '^ id +\| INTEGER +\| +\| *$' '^    PRIMARY KEY \(id\)$' \
  '^    "other_v" UNIQUE \(v\)$' '^    FOREIGN KEY \(r\) REFERENCES other\(id\)$' '^ k +\| INT ' \
  '^    CREATE TABLE other \(id INTEGER PRIMARY KEY' '^ other_v +\| other$' '^ seen$'

if [ -n "${ZOLTSQL_PG_DSN:-}" ]; then
  export ZOLTSQL_PASSWORD=$ZOLTSQL_PG_PASSWORD
  connection=(-d "$ZOLTSQL_PG_DSN" -U "$ZOLTSQL_PG_USER")
  long_text="repeat('x', 70000)"
  whole_text="repeat('y', 5000)::varchar"
  run_source PostgreSQL "${connection[@]}"
  schema="zsh_s_$$"
  describe "PostgreSQL: row counts as psql shows them" "$counts
CREATE TEMPORARY TABLE rm (a INTEGER);
INSERT INTO rm VALUES (2), (9);
MERGE INTO rm USING (SELECT 2 AS a) s ON rm.a = s.a WHEN MATCHED THEN UPDATE SET a = 3;" \
    '^INSERT 0 3$' '^UPDATE 2$' '^DELETE 3$' '^UPDATE 0$' '^MERGE 1$'
  # Aligned and expanded tables as psql 15 shows the same queries (its
  # output, less the blank line it writes after each result).
  golden "PostgreSQL: aligned and expanded as psql shows them" "SELECT 1 AS i, 'x' AS t, 1.5::numeric AS n, 2.25::float8 AS f, 12345678901 AS big;
SELECT 1 AS a_long_header, 'ab' AS t, 10.5 AS wide_numeric_header;
SELECT -1 AS neg, 10::money AS m, 3::real AS r, 7::smallint AS s, 'a|b' AS p;
SELECT E'line1\\nline two' AS m, 7 AS n, 'z' AS last;
SELECT '日本語' AS w, 3 AS n;
SELECT 'a' AS \"日本\", 3 AS \"数字\";
SELECT E'ab\\tx' AS t, E'\\n' AS nl, 2 AS n;
\\x on
SELECT 1 AS i, 'x' AS text_col, 1.5 AS n;
SELECT E'a\\nbb' AS m, 12 AS n;
SELECT 1 AS a_very_long_column_name, 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww' AS n;
SELECT 1 AS a WHERE false;" "$(cat <<'TABLES'
 i | t |  n  |  f   |     big     
---+---+-----+------+-------------
 1 | x | 1.5 | 2.25 | 12345678901
(1 row)
 a_long_header | t  | wide_numeric_header 
---------------+----+---------------------
             1 | ab |                10.5
(1 row)
 neg |   m    | r | s |  p  
-----+--------+---+---+-----
  -1 | $10.00 | 3 | 7 | a|b
(1 row)
    m     | n | last 
----------+---+------
 line1   +| 7 | z
 line two |   | 
(1 row)
   w    | n 
--------+---
 日本語 | 3
(1 row)
 日本 | 数字 
------+------
 a    |    3
(1 row)
     t     | nl | n 
-----------+----+---
 ab      x |   +| 2
           |    | 
(1 row)
-[ RECORD 1 ]-
i        | 1
text_col | x
n        | 1.5
-[ RECORD 1 ]
m | a       +
  | bb
n | 12
-[ RECORD 1 ]-----------+-------------------------------------
a_very_long_column_name | 1
n                       | wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
(0 rows)
TABLES
)"
  describe "PostgreSQL: rows of RETURNING, SHOW, EXPLAIN, VALUES and TABLE at ';'" \
    "CREATE TEMPORARY TABLE rr (a INTEGER, b TEXT);
INSERT INTO rr VALUES (1, 'one'), (2, 'two') RETURNING a * 10 AS ten;
UPDATE rr SET b = 'uno' WHERE a = 1 RETURNING b;
DELETE FROM rr WHERE a = 2 RETURNING a, b;
SHOW DateStyle;
EXPLAIN SELECT * FROM rr;
VALUES (7, 'seven'), (8, 'eight');
TABLE rr;" '^ ten $' '^  10$' '^  20$' '^ uno$' '^ 2 \| two$' '^ DateStyle $' '^ ISO, MDY$' '^ +QUERY PLAN +$' \
    'Seq Scan on rr' '^ +7 \| seven$' '^ +8 \| eight$' '^ 1 \| uno$'
  describe "PostgreSQL: \\d $schema.other, \\d \"MixedCase\", \\d+, \\dv, \\df, \\di and \\dt with patterns" \
    "CREATE SCHEMA $schema;
CREATE TABLE $schema.other (id INTEGER PRIMARY KEY, v VARCHAR(10) NOT NULL DEFAULT 'd', n INT CHECK (n > 0), r INT REFERENCES $schema.other (id));
CREATE TABLE \"MixedCase_$$\" (k INT);
COMMENT ON COLUMN $schema.other.v IS 'the v';
CREATE VIEW seen_$$ AS SELECT 1 AS one;
CREATE FUNCTION twice_$$(x int) RETURNS int LANGUAGE sql AS 'SELECT x * 2';
\\d $schema.other
\\d \"MixedCase_$$\"
\\d+ $schema.other
\\dv
\\df
\\di other_*
SET search_path TO $schema, public;
\\di other_*
\\dt oth?r
RESET search_path;
DROP SCHEMA $schema CASCADE;
DROP TABLE \"MixedCase_$$\";
DROP VIEW seen_$$;
DROP FUNCTION twice_$$;" \
    '^ v +\| varchar\(10\) +\| not null \| '"'d'"'::character varying$' '^ id +\| integer +\| not null \|' \
    '^    "other_pkey" PRIMARY KEY, btree \(id\)$' '^    "other_n_check" CHECK \(\(?n > 0\)?\)$' \
    '^    "other_r_fkey" FOREIGN KEY \(r\) REFERENCES '"$schema"'.other\(id\)$' '^ k +\| integer' \
    '^ v +\| varchar\(10\) +\| not null \| .* \| the v$' "^ seen_$$\$" "^ twice_$$ +\\| x integer +\\| function\$" \
    '^ other_pkey +\| other$' '^ other$'
  unset ZOLTSQL_PASSWORD
fi

if [ -n "${ZOLTSQL_MY_DSN:-}" ] && [ "${2:-}" = iodbc ]; then
  echo "skipped: MariaDB (its driver does not work under iODBC)"
elif [ -n "${ZOLTSQL_MY_DSN:-}" ]; then
  export ZOLTSQL_PASSWORD=$ZOLTSQL_MY_PASSWORD
  connection=(-d "$ZOLTSQL_MY_DSN" -U "$ZOLTSQL_MY_USER")
  long_text="REPEAT('x', 70000)"
  whole_text="REPEAT('y', 5000)"
  run_source MariaDB "${connection[@]}"
  describe "MariaDB: row counts as psql shows them" "$counts" '^INSERT 0 3$' '^UPDATE 2$' '^DELETE 3$' '^UPDATE 0$'
  describe "MariaDB: rows of RETURNING, SHOW, EXPLAIN and DESCRIBE at ';'" \
    "CREATE TEMPORARY TABLE rr (a INTEGER, b VARCHAR(5));
INSERT INTO rr VALUES (1, 'one'), (2, 'two') RETURNING a * 10 AS ten;
DELETE FROM rr WHERE a = 2 RETURNING a, b;
SHOW VARIABLES LIKE 'autocommit';
EXPLAIN SELECT * FROM rr;
DESCRIBE rr;" '^ ten $' '^  10$' '^  20$' '^ 2 \| two$' '^ autocommit +\| ON$' '^ id +\| select_type' \
    '^ a +\| int\(11\)' '^ b +\| varchar\(5\)'
  describe "MariaDB: \\d \`MixedCase\`, \\d DATABASE.other, \\d+, \\di, \\dv, \\df" \
    "CREATE TABLE other_$$ (id INTEGER PRIMARY KEY, v VARCHAR(10) NOT NULL DEFAULT 'd' COMMENT 'the v', n INT CHECK (n > 0), r INT, FOREIGN KEY (r) REFERENCES other_$$ (id));
CREATE UNIQUE INDEX other_v ON other_$$ (v);
CREATE TABLE \`MixedCase_$$\` (k INT);
CREATE VIEW seen_$$ AS SELECT 1 AS one;
CREATE FUNCTION twice_${$}(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;
CREATE PROCEDURE put_${$}(IN a VARCHAR(5), OUT b INT) SET b = 1;
\\d other_$$
\\d \`MixedCase_$$\`
\\d+ other_$$
\\di
\\dv
\\df
DROP FUNCTION twice_$$;
DROP PROCEDURE put_$$;
DROP VIEW seen_$$;
DROP TABLE \`MixedCase_$$\`;
DROP TABLE other_$$;" \
    '^ v +\| varchar\(10\) +\| not null \| '"'d'"'$' '^ id +\| int(\(11\))? +\| not null \|' \
    '^    "PRIMARY" PRIMARY KEY, btree \(id\)$' '^    "other_v" UNIQUE, btree \(v\)$' \
    "^    \"other_${$}_ibfk_1\" FOREIGN KEY \\(r\\) REFERENCES other_$$\\(id\\)\$" '^    "n" CHECK \(`n` > 0\)$' \
    '^ k +\| int' '^ v +\| varchar\(10\) .*\| the v$' "^ other_v +\\| other_$$\$" "^ seen_$$\$" \
    "^ twice_$$ +\\| x int\\(11\\) +\\| function\$" "^ put_$$ +\\| IN a varchar\\(5\\), OUT b int\\(11\\) +\\| procedure\$"
  unset ZOLTSQL_PASSWORD
fi

if [ $failures -ne 0 ]; then
  echo "$failures script output check(s) failed"
  exit 1
fi
echo "all script output checks passed"

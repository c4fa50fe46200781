#!/usr/bin/env bash
# The shell on the two servers: \dt and \d NAME through information_schema,
# statements that only PostgreSQL reads (dollar quotes) ending at the
# right ";", and the names each driver gives the columns (aliases, quoted
# names, expressions) in headers, the CSV header and JSON keys.  Each
# server is skipped unless scripts/postgres.sh or scripts/mariadb.sh set up
# its data source.
#   tests/shell/servers.sh path/to/zoltsql [DRIVER_MANAGER]
# Under iODBC (DRIVER_MANAGER iodbc) MariaDB is skipped: Debian's MariaDB
# driver does not work there (wide characters of 2 bytes against iODBC's 4).
set -uo pipefail
if [ ! -x "$1" ]; then
  echo "SKIP: $1 was not built (libedit missing)"
  exit 0
fi
shell_program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_STATE_HOME=$work/state
failures=0 ran=0
# expect NAME OUTPUT PATTERN...: each extended regular expression matches a
# line of OUTPUT.
expect() {
  local name=$1 output=$2
  shift 2
  for pattern in "$@"; do
    if ! grep -qE -- "$pattern" <<<"$output"; then
      echo "FAILED: $name: no line matches '$pattern'"
      echo "$output" | head -60
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok: $name"
}
table="zsh_described_$$"

if [ -n "${ZOLTSQL_PG_DSN:-}" ]; then
  ran=1
  cat >"$work/pg.zsql" <<SQL
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name VARCHAR(20));
\\dt
\\d $table
SELECT \$\$a;b\$\$, \$q\$c; \$\$ \$q\$ USING d;
FETCH USING d;
DO \$body\$
BEGIN
  PERFORM 1;
END
\$body\$;
SELECT 1 AS one, 'x' AS "Mixed Case", 2 + 2 USING nm;
\\fetchall nm
\\format csv
SELECT 1 AS one, 2 + 2 WHERE false USING e;
\\fetchall e
\\format json
INSERT INTO $table VALUES (7, 'Ann');
SELECT id AS key, name FROM $table USING j;
\\fetchall j
\\format aligned
DROP TABLE $table;
SQL
  out=$(ZOLTSQL_PASSWORD=$ZOLTSQL_PG_PASSWORD "$shell_program" --no-pager -d "$ZOLTSQL_PG_DSN" \
    -U "$ZOLTSQL_PG_USER" -f "$work/pg.zsql" 2>&1)
  status=$?
  expect "PostgreSQL: \\dt, \\d and dollar quotes (exit $status)" "$out" \
    "^ $table *\$" "^ id +\\| integer +\\| not null \\|" "^ name +\\| varchar\\(20\\) +\\| +\\|" \
    "^  \\[1\\] large:[0-9]+  'a;b'\$" "^  \\[2\\] large:[0-9]+  'c; [$][$] '\$"
  expect "PostgreSQL: column names in headers, the CSV header and JSON keys" "$out" \
    "^ one \\| Mixed Case \\| [?]column[?] \$" "^one,[?]column[?]\$" '^\{"key":7,"name":"Ann"\}$'
  [ "$status" = 0 ] || { echo "FAILED: PostgreSQL script exit $status"; failures=$((failures + 1)); }
fi

# Ctrl-C while the server does not answer (its process for this connection
# stopped with SIGSTOP): the first press sends a cancel that stays pending,
# the third ends the shell with status 130 instead of leaving it stuck.
if [ -n "${ZOLTSQL_PG_DSN:-}" ]; then
  printf 'SELECT pg_backend_pid() USING p;\nFETCH USING p;\n\\echo stop me\nSELECT pg_sleep(60) USING s;\n' \
    >"$work/stuck.zsql"
  ZOLTSQL_PASSWORD=$ZOLTSQL_PG_PASSWORD "$shell_program" --no-pager -d "$ZOLTSQL_PG_DSN" -U "$ZOLTSQL_PG_USER" \
    -f "$work/stuck.zsql" >"$work/stuck.out" 2>&1 &
  shell_pid=$!
  backend=""
  for _ in $(seq 100); do
    grep -q "^stop me" "$work/stuck.out" && break
    sleep 0.1
  done
  backend=$(sed -nE "s/^  \[1\] large:[0-9]+  '([0-9]+)'\$/\1/p" "$work/stuck.out")
  if [ -z "$backend" ]; then
    echo "FAILED: PostgreSQL stopped server: no backend pid"; cat "$work/stuck.out"; failures=$((failures + 1))
    kill "$shell_pid" 2>/dev/null
  else
    kill -STOP "$backend"
    sleep 0.5
    for _ in 1 2 3; do
      kill -INT "$shell_pid" 2>/dev/null
      sleep 0.3
    done
    status=""
    for _ in $(seq 50); do
      kill -0 "$shell_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$shell_pid" 2>/dev/null; then
      kill -KILL "$shell_pid"
      status=stuck
    fi
    wait "$shell_pid" 2>/dev/null
    code=$?
    [ -z "$status" ] && status=$code
    kill -CONT "$backend"
    out=$(cat "$work/stuck.out")
    if [ "$status" = 130 ]; then
      expect "PostgreSQL stopped server: the third Ctrl-C ends the shell with 130" "$out" \
        "^Cancel request sent\$" "Ctrl-C once more ends the shell\$" "does not answer the cancel: ending the shell\$"
    else
      echo "FAILED: PostgreSQL stopped server: status $status, not 130"; echo "$out"; failures=$((failures + 1))
    fi
  fi
fi

if [ -n "${ZOLTSQL_MY_DSN:-}" ] && [ "${2:-}" = iodbc ]; then
  echo "skipped: MariaDB (its driver does not work under iODBC)"
elif [ -n "${ZOLTSQL_MY_DSN:-}" ]; then
  ran=1
  cat >"$work/my.zsql" <<SQL
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name VARCHAR(20));
\\dt
\\d $table
SELECT 'a;b', \`x;y\` FROM (SELECT 1 AS \`x;y\`) AS t USING d;
FETCH USING d;
SELECT 1 AS one, 'x' AS \`Mixed Case\`, 2 + 2 USING nm;
\\fetchall nm
\\format csv
SELECT 1 AS one, 2 + 2 FROM DUAL WHERE 0 USING e;
\\fetchall e
\\format json
INSERT INTO $table VALUES (7, 'Ann');
SELECT id AS \`key\`, name FROM $table USING j;
\\fetchall j
\\format aligned
DROP TABLE $table;
SQL
  out=$(ZOLTSQL_PASSWORD=$ZOLTSQL_MY_PASSWORD "$shell_program" --no-pager -d "$ZOLTSQL_MY_DSN" \
    -U "$ZOLTSQL_MY_USER" -f "$work/my.zsql" 2>&1)
  status=$?
  expect "MariaDB: \\dt, \\d and backquoted names (exit $status)" "$out" \
    "^ $table *\$" "^ id +\\| int(\\(11\\))? +\\| not null \\|" "^ name +\\| varchar\\(20\\) +\\| +\\|" \
    "^  \\[1\\] large:[0-9]+ +'a;b'\$" "^  \\[2\\] large:[0-9]+ +'1'\$"
  expect "MariaDB: column names in headers, the CSV header and JSON keys" "$out" \
    "^ one \\| Mixed Case \\| 2 \\+ 2 \$" "^one,2 \\+ 2\$" '^\{"key":7,"name":"Ann"\}$'
  [ "$status" = 0 ] || { echo "FAILED: MariaDB script exit $status"; failures=$((failures + 1)); }
fi

if [ $ran = 0 ]; then
  echo "SKIP: no server (run under scripts/postgres.sh or scripts/mariadb.sh)"
  exit 0
fi
if [ $failures -ne 0 ]; then
  echo "$failures server check(s) failed"
  exit 1
fi
echo "all server checks passed"

#!/usr/bin/env bash
# The shell on the two servers: \dt and \d NAME through information_schema,
# and statements that only PostgreSQL reads (dollar quotes) ending at the
# right ";".  Each server is skipped unless scripts/postgres.sh or
# scripts/mariadb.sh set up its data source.  Over iODBC the MariaDB part is
# skipped: Debian's MariaDB driver does not connect there at all (the
# integration test ConnectUnderIodbc.MariadbDriverConnectsInNoForm shows it).
#   tests/shell/servers.sh path/to/zoltsql [unixodbc|iodbc]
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
DROP TABLE $table;
SQL
  out=$(ZOLTSQL_PASSWORD=$ZOLTSQL_PG_PASSWORD "$shell_program" --no-pager -d "$ZOLTSQL_PG_DSN" \
    -U "$ZOLTSQL_PG_USER" -f "$work/pg.zsql" 2>&1)
  status=$?
  expect "PostgreSQL: \\dt, \\d and dollar quotes (exit $status)" "$out" \
    "^ $table *\$" "^ id +\\| integer +\\| NO\$" "^ name +\\| character varying +\\| YES\$" \
    "^  \\[1\\] large:65535  'a;b'\$" "^  \\[2\\] large:65535  'c; [$][$] '\$"
  [ "$status" = 0 ] || { echo "FAILED: PostgreSQL script exit $status"; failures=$((failures + 1)); }
fi

driver_manager=${2:-unixodbc}
if [ -n "${ZOLTSQL_MY_DSN:-}" ] && [ "$driver_manager" = iodbc ]; then
  echo "skipped: MariaDB, whose driver does not connect over iODBC"
elif [ -n "${ZOLTSQL_MY_DSN:-}" ]; then
  ran=1
  cat >"$work/my.zsql" <<SQL
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER NOT NULL, name VARCHAR(20));
\\dt
\\d $table
SELECT 'a;b', \`x;y\` FROM (SELECT 1 AS \`x;y\`) AS t USING d;
FETCH USING d;
DROP TABLE $table;
SQL
  out=$(ZOLTSQL_PASSWORD=$ZOLTSQL_MY_PASSWORD "$shell_program" --no-pager -d "$ZOLTSQL_MY_DSN" \
    -U "$ZOLTSQL_MY_USER" -f "$work/my.zsql" 2>&1)
  status=$?
  expect "MariaDB: \\dt, \\d and backquoted names (exit $status)" "$out" \
    "^ $table *\$" "^ id +\\| int(\\(11\\))? +\\| NO\$" "^ name +\\| varchar\\(20\\) +\\| YES\$" \
    "^  \\[1\\] large:65535  'a;b'\$" "^  \\[2\\] large:65535  '1'\$"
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

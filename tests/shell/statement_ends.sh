#!/usr/bin/env bash
# Where statements end, per data source, checked on the data source itself:
# each case of statement_ends.cases runs as a script against a table of
# three rows (1 a, 2 b, 3 c), and then the rows left, the commands that the
# library received (from its trace, in order) and the exit status are
# compared with the case's.  SQLite cases always run; PostgreSQL and MariaDB
# cases run under scripts/postgres.sh and scripts/mariadb.sh.
#   tests/shell/statement_ends.sh path/to/zoltsql CASES [DRIVER_MANAGER]
#
# A case:
#   === SOURCE: what it shows        SOURCE: sqlite, postgresql or mariadb,
#                                    or "mariadb under MODES": the session
#                                    starts with MODES added to its sql_mode
#                                    (by the connection's INITSTMT)
#   --- script                       the script; @T@ is the table's name,
#   ...                              \0 a NUL byte; a case without one runs
#                                    the script of the case before it
#   --- status N                     the exit status
#   --- rows                         "id,note" lines left, in id order
#   ...
#   --- sent                         the commands, as the trace writes them
#   ...                              (\" \\ and \xHH), without the CONNECT
#   --- stderr PATTERN               optional: a line of stderr matches it
#   --- asks N                       optional: the shell asked the server's
#                                    sql_mode N times
set -uo pipefail
if [ ! -x "$1" ]; then
  echo "SKIP: $1 was not built (libedit missing)"
  exit 0
fi
shell_program=$(realpath "$1")
cases=$2
manager=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_STATE_HOME=$work/state
table="zst_$$"
failures=0 ran=0 skipped=0

# connect SOURCE: the shell's connection arguments, or nothing when the
# source is not at hand.
connect_args() {
  case $1 in
    sqlite) args=("Driver=SQLite3;Database=$work/sqlite.db") ;;
    postgresql)
      [ -n "${ZOLTSQL_PG_DSN:-}" ] || return 1
      export ZOLTSQL_PASSWORD=$ZOLTSQL_PG_PASSWORD
      args=(-d "$ZOLTSQL_PG_DSN" -U "$ZOLTSQL_PG_USER") ;;
    mariadb)
      [ -n "${ZOLTSQL_MY_DSN:-}" ] && [ "$manager" != iodbc ] || return 1
      export ZOLTSQL_PASSWORD=$ZOLTSQL_MY_PASSWORD
      args=(-d "$ZOLTSQL_MY_DSN" -U "$ZOLTSQL_MY_USER") ;;
    "mariadb under "*)
      [ -n "${ZOLTSQL_MY_DSN:-}" ] && [ "$manager" != iodbc ] || return 1
      args=("DSN=$ZOLTSQL_MY_DSN;UID=$ZOLTSQL_MY_USER;PWD=$ZOLTSQL_MY_PASSWORD;INITSTMT=SET sql_mode = CONCAT(@@sql_mode, \",${1#mariadb under }\")") ;;
    *) echo "FAILED: unknown source $1"; failures=$((failures + 1)); return 1 ;;
  esac
}

# The commands of a trace, one a line, as the trace escapes them; the
# CONNECT, the shell's two questions about the data source and its
# questions about MariaDB's sql_mode (on its own cursor) left out.
sent_commands() {
  grep -vE ' cursor="zoltsql_listing" | command="CLOSE zoltsql_listing"' "$1" |
    sed -nE 's/^.* zoltsqlx result=[-0-9]+ us=[0-9]+( cursor="[^"]*")? command="((\\.|[^"\\])*)".*$/\2/p' |
    grep -vE '^(CONNECT|DO [$][$]BEGIN END[$][$]$|SHOW VARIABLES LIKE '"'"'version'"'"'$)'
}

# How many times a trace asked the server's sql_mode.
mode_asks() {
  grep -cE ' cursor="zoltsql_listing" command="SELECT @@sql_mode "' "$1"
}

run_case() {
  local source=$1 title=$2
  connect_args "$source" || { skipped=$((skipped + 1)); return; }
  ran=$((ran + 1))
  for part in script rows sent; do
    # "@REPEAT N LINE": N such lines, @I@ in LINE their number from 1; the
    # blank lines before the next case
    # are no part of this one.
    awk '/^$/ {blank++; next}
         {while (blank > 0) {print ""; blank--}}
         /^@REPEAT [0-9]+ / {n = $2; sub(/^@REPEAT [0-9]+ /, "")
                             for (i = 1; i <= n; i++) {l = $0; gsub(/@I@/, i, l); print l}; next}
         {print}' \
      "$work/case.$part" >"$work/case.$part.x"
    mv "$work/case.$part.x" "$work/case.$part"
  done
  sed "s/@T@/$table/g" "$work/case.script" | perl -pe 's/\\0/\0/g' >"$work/case.zsql"
  cat >"$work/setup.zsql" <<SQL
DROP TABLE IF EXISTS $table;
CREATE TABLE $table (id INTEGER, note VARCHAR(40));
INSERT INTO $table VALUES (1, 'a');
INSERT INTO $table VALUES (2, 'b');
INSERT INTO $table VALUES (3, 'c');
SQL
  "$shell_program" --no-pager "${args[@]}" -f "$work/setup.zsql" >"$work/setup.out" 2>&1 ||
    { echo "FAILED: $source: $title: setup"; cat "$work/setup.out"; failures=$((failures + 1)); return; }
  rm -f "$work/trace"
  (cd "$work" && ZOLTSQL_TRACE=$work/trace "$shell_program" --no-pager ${want_options} "${args[@]}" \
    -f case.zsql >"$work/out" 2>"$work/err")
  local status=$?
  printf 'SELECT id, note FROM %s ORDER BY id USING r;\n\\fetchall r\nDROP TABLE %s;\n' "$table" "$table" \
    >"$work/rows.zsql"
  "$shell_program" --no-pager --csv --no-header "${args[@]}" -f "$work/rows.zsql" >"$work/rows" 2>/dev/null
  local problem=""
  [ "$status" = "$want_status" ] || problem+=" exit $status, not $want_status;"
  if ! diff <(sed "s/@T@/$table/g" "$work/case.rows") "$work/rows" >"$work/diff"; then
    problem+=" rows left differ;"
  fi
  if ! diff <(sed "s/@T@/$table/g" "$work/case.sent") <(sent_commands "$work/trace") >>"$work/diff"; then
    problem+=" commands sent differ;"
  fi
  if [ -n "$want_stderr" ] && ! grep -qE -- "$want_stderr" "$work/err"; then
    problem+=" no stderr line matches '$want_stderr';"
  fi
  if [ -n "$want_asks" ] && [ "$(mode_asks "$work/trace")" != "$want_asks" ]; then
    problem+=" sql_mode asked $(mode_asks "$work/trace") times, not $want_asks;"
  fi
  if [ -n "$problem" ]; then
    echo "FAILED: $source: $title:$problem"
    sed 's/^/  | /' "$work/diff"
    sed 's/^/  out: /' "$work/out" | head -20
    sed 's/^/  err: /' "$work/err" | head -20
    failures=$((failures + 1))
  else
    echo "ok: $source: $title"
  fi
}

# Reads the cases file, running each case once it has been read whole.
source_name="" title="" section=""
flush() {
  if [ -n "$source_name" ]; then
    if [ -s "$work/case.script" ]; then cp "$work/case.script" "$work/previous.script"
    else cp "$work/previous.script" "$work/case.script"; fi
    run_case "$source_name" "$title"
  fi
  : >"$work/case.script" >"$work/case.rows" >"$work/case.sent"
  want_status=0 want_stderr="" want_options="" want_asks=""
}
: >"$work/case.script"; : >"$work/case.rows"; : >"$work/case.sent"; : >"$work/previous.script"
want_status=0 want_stderr="" want_options="" want_asks=""
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    "=== "*)
      flush
      source_name=${line#=== }; source_name=${source_name%%:*}
      title=${line#*: }; section="" ;;
    "--- script") section=script ;;
    "--- rows") section=rows ;;
    "--- sent") section=sent ;;
    "--- status "*) want_status=${line#--- status }; section="" ;;
    "--- stderr "*) want_stderr=${line#--- stderr }; section="" ;;
    "--- options "*) want_options=${line#--- options }; section="" ;;
    "--- asks "*) want_asks=${line#--- asks }; section="" ;;
    *) [ -n "$section" ] && printf '%s\n' "$line" >>"$work/case.$section" ;;
  esac
done <"$cases"
flush

echo "$ran case(s) run, $skipped skipped (no server)"
if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"

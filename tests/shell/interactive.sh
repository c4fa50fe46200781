#!/usr/bin/env bash
# Drives the shell through a real terminal (a private tmux server) and checks
# that line editing and history work: moving left and inserting, moving to
# the start of the line, Ctrl-C, recalling the previous line with the up arrow and
# editing it, a continued command against SQLite, and the history file that
# the next session reads; that Ctrl-C stops a \fetchall of a million rows
# and gives the prompt back within a second with the cursor still usable;
# that passwords are masked in the history file (mode 600); that -W reads
# the password without echo; that a long table goes through $PAGER; and
# that Ctrl-C cancels a running statement, at the prompt and in a script,
# on SQLite and, when their data sources are set up, PostgreSQL and MariaDB;
# row counts after INSERT and UPDATE, the progress line of a long
# \copy, cleared at its end, and the rows of a \copy ... FROM stdin typed
# at its >> prompt.
#   tests/shell/interactive.sh path/to/zoltsql
set -euo pipefail
shell_program=$(realpath "$1")
work=$(mktemp -d)
socket="zoltsql-test-$$"
tmux_() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT


# screen's terminal description ships with every ncurses installation.
echo 'set -g default-terminal screen' >"$work/tmux.conf"
# The server outlives its sessions: a session is killed and the next one
# started at once, which would otherwise reach a server still shutting down
# ("server exited unexpectedly").
echo 'set -s exit-empty off' >>"$work/tmux.conf"
failures=0
check() {  # check DESCRIPTION: passes when the last wait succeeded
  if [ "$found" = yes ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "--- screen:"
    tmux_ capture-pane -p -t t || true
    echo "---"
    failures=$((failures + 1))
  fi
}
# wait_for COUNT PATTERN: until the screen holds COUNT lines that are
# exactly PATTERN (polled; the shell answers at once, the limit only keeps a
# broken run from hanging).
wait_for() {
  found=no
  for _ in $(seq 1 100); do
    local n
    n=$(tmux_ capture-pane -p -t t | grep -cxF -- "$2" || true)
    if [ "$n" -ge "$1" ]; then
      found=yes
      return 0
    fi
    sleep 0.1
  done
}
# wait_for_value VALUE: until the screen shows a FETCH's first variable
# holding VALUE (a default variable, whatever its capacity).
wait_for_value() {
  found=no
  for _ in $(seq 1 100); do
    if tmux_ capture-pane -p -t t | grep -qxE -- "  \[1\] large:[0-9]+  '$1'"; then
      found=yes
      return 0
    fi
    sleep 0.1
  done
}
# start_shell [ENV=VALUE...] [-- ARGS...]: a new session of the shell.
start_shell() {
  local environment=() arguments=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do environment+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  arguments=("$@")
  tmux_ new-session -d -s t -x 120 -y 40 -c "$work" \
    "env HOME=$work XDG_STATE_HOME=$work/state ${environment[*]} $shell_program ${arguments[*]}"
  tmux_ set-option -t t remain-on-exit on >/dev/null
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
keys() { tmux_ send-keys -t t "$@"; }
# tmux reads a ";" that ends an argument as the end of its command: escaped.
text() {
  local t=$1
  [[ $t == *';' ]] && t="${t%;}\\;"
  tmux_ send-keys -t t -l "$t"
}

start_shell PAGER=false -- --no-pager
wait_for 1 "zoltsql>"
check "the shell starts at a prompt"

text '\echo ac'; keys Left; text 'b'; keys Enter
wait_for 1 "abc"
check "moving left and inserting a character"

keys Up Enter
wait_for 2 "abc"
check "the up arrow recalls the previous line"

keys Up BSpace; text 'd'; keys Enter
wait_for 1 "abd"
check "a recalled line can be edited"

text 'cho xyz'; keys C-a; text '\e'; keys Enter
wait_for 1 "xyz"
check "moving to the start of the line and inserting there"

text 'thrown away'; keys C-c; text '\echo still here'; keys Enter
wait_for 1 "still here"
check "Ctrl-C throws the typed line away and the shell goes on"

text 'CONNECT STRING=Driver=SQLite3;Database=i.db'; keys Enter
wait_for 1 "=> 0 success"
text "SELECT 'typed',"; keys Enter
wait_for 1 "zoltsql->"
text "'on two lines';"; keys Enter
wait_for 1 "(1 row)"
found=no
tmux_ capture-pane -p -t t | grep -qxF " typed   | on two lines" && found=yes
check "a SELECT over two lines shows its rows at its ';', as psql does"

# The history keeps the statement whole: one Up brings back both lines.
keys Up
wait_for 1 "zoltsql> SELECT 'typed', 'on two lines';"
check "Up after a statement of two lines brings back the statement"
keys Enter
wait_for 2 "(1 row)"
check "the recalled statement runs again"

# \x auto: a table wider than the terminal shows its rows as records.
text '\x auto'; keys Enter
wide=$(printf 'w%.0s' $(seq 1 130))
text "SELECT '$wide' AS wide, 1 AS n;"; keys Enter
# The record line runs as wide as a name, " | " and the widest value, as
# psql draws it: past the 120 columns of the terminal, so the wrapped
# screen lines are joined before they are compared.
record_line="-[ RECORD 1 ]$(printf -- '-%.0s' $(seq 1 124))"
found=no
for _ in $(seq 1 100); do
  screen=$(tmux_ capture-pane -p -J -t t)
  if grep -qxF -- "$record_line" <<<"$screen" && grep -qxF -- "wide | $wide" <<<"$screen" &&
    grep -qxF -- "n    | 1" <<<"$screen"; then
    found=yes
    break
  fi
  sleep 0.1
done
check "\\x auto: a table wider than the terminal is shown expanded"
text "SELECT 'narrow' AS a, 2 AS n;"; keys Enter
wait_for 1 " narrow | 2"
check "\\x auto: a narrow table stays a table"
text '\x off'; keys Enter
wait_for 1 "Expanded display is off."

# Row counts as psql shows them, and a long \copy's progress line on the
# terminal, cleared when the load ends.
text "CREATE TABLE counted (a INTEGER, b TEXT, c TEXT);"; keys Enter
text "INSERT INTO counted VALUES (1, 'x', 'y'), (2, 'x', 'y');"; keys Enter
wait_for 1 "INSERT 0 2"
check "an INSERT shows its row count, as psql does"
text "UPDATE counted SET a = 3;"; keys Enter
wait_for 1 "UPDATE 2"
check "an UPDATE shows its row count"
awk 'BEGIN { for (i = 1; i <= 1000000; i++) printf "%d,name %d,\"a note, with a comma\"\n", i, i }' >"$work/big.csv"
text "\\copy counted FROM 'big.csv' CSV"; keys Enter
found=no
for _ in $(seq 1 200); do
  if tmux_ capture-pane -p -t t | grep -qE '^\\copy: [0-9]+ rows, [0-9]+ rows/s'; then found=yes; break; fi
  sleep 0.05
done
check "a long \\copy shows its rows and rows per second on the terminal"
wait_for 1 "COPY 1000000"
check "the load ends with its row count"
found=yes
tmux_ capture-pane -p -t t | grep -q 'rows/s' && found=no
check "the progress line is cleared at the end"
# \copy ... FROM stdin at the terminal: ">>" prompts for the rows, which
# Ctrl-D ends (the session goes on) and Ctrl-C throws away.
text "\\copy counted FROM stdin CSV"; keys Enter
wait_for 1 ">>"
check "\\copy FROM stdin prompts for rows with >>"
text "7,typed,row"; keys Enter; text "8,typed,row"; keys Enter; keys C-d
wait_for 1 "COPY 2"
check "Ctrl-D ends the rows typed and loads them"
text "\\copy counted FROM stdin CSV"; keys Enter; text "9,thrown,away"; keys Enter; keys C-c
found=no
for _ in $(seq 1 100); do
  tmux_ capture-pane -p -t t | grep -q 'interrupted; nothing of the COPY data was loaded' && { found=yes; break; }
  sleep 0.1
done
check "Ctrl-C at the >> prompt loads nothing"
text "SELECT COUNT(*) AS typed FROM counted WHERE b IN ('typed', 'thrown');"; keys Enter
wait_for 1 " 2"
check "the rows of the first load are there, none of the second"
# A clear screen, so that the result lines counted below are the next ones.
keys C-l

# Ctrl-C while a million rows stream in: the fetch stops between two rows,
# the prompt is back within a second, and the cursor goes on with the next
# row.  (The driver streams, StepAPI=1, so the SELECT itself is quick.)
text 'CONNECT STRING=Driver=SQLite3;Database=i.db;StepAPI=1'; keys Enter
wait_for 1 "=> 0 success"
text 'SELECT i FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) SELECT i FROM n) USING big;'
keys Enter
wait_for 2 "=> 0 success"
tmux_ clear-history -t t
text '\fetchall big'; keys Enter
found=no
for _ in $(seq 1 100); do
  if tmux_ capture-pane -p -t t | grep -qE '^ +[0-9]{4,}$'; then found=yes; break; fi
  sleep 0.05
done
check "\\fetchall shows rows as they arrive"
sent=$(now_ms)
keys C-c
found=no
for _ in $(seq 1 200); do
  screen=$(tmux_ capture-pane -p -t t)
  if grep -q 'interrupted after [0-9]* rows' <<<"$screen" &&
    [ "$(grep -v '^$' <<<"$screen" | tail -n 1)" = "zoltsql>" ]; then
    found=yes
    break
  fi
  sleep 0.02
done
elapsed=$(($(now_ms) - sent))
check "Ctrl-C stops the \\fetchall of a million rows (prompt back after $elapsed ms)"
found=no
[ "$elapsed" -lt 1000 ] && found=yes
check "the prompt is back in under a second"
shown=$(tmux_ capture-pane -p -t t | sed -n 's/.*interrupted after \([0-9]*\) rows.*/\1/p' | tail -n 1)
text 'FETCH USING big;'; keys Enter
wait_for_value "$((shown + 1))"
check "after Ctrl-C the cursor goes on with row $((shown + 1))"

# Passwords never reach the history file in clear.
# (The rows have scrolled every earlier result off the screen: the FETCH
# above gave the first "=> 0 success" in view.)
text 'CONNECT STRING=Driver=SQLite3;Database=i.db;PWD=s3cret'; keys Enter
wait_for 2 "=> 0 success"
check "CONNECT with PWD= in the connection string"
text 'CONNECT NAME=ann, PASSWORD=hunter2, SERVER=nosuch'; keys Enter
wait_for 1 "=> -1 error"
check "CONNECT with PASSWORD= (to a data source that does not exist)"

text '\q'; keys Enter
found=no
for _ in $(seq 1 100); do
  if [ "$(tmux_ display-message -p -t t '#{pane_dead}')" = 1 ]; then
    found=yes
    break
  fi
  sleep 0.1
done
check "\\q ends the shell"

history_file="$work/state/zoltsql/history"
found=no
# libedit writes the lines vis-encoded: a blank is \040.
if [ -f "$history_file" ] && grep -qF 'echo\040abd' "$history_file" &&
  grep -qF 'on\040two\040lines' "$history_file"; then found=yes; fi
check "the history file holds the session's lines"

found=no
if grep -qF 'PWD=***' "$history_file" && grep -qF 'PASSWORD=***,' "$history_file" &&
  ! grep -qE 's3cret|hunter2' "$history_file" && [ "$(stat -c %a "$history_file")" = 600 ]; then found=yes; fi
check "passwords are masked in the history file, which is mode 600"

# A new session starts with the lines of the one before: twenty-two up
# from the end (\q, three CONNECTs, a FETCH, \fetchall, two SELECTs, two
# \copy FROM stdin, whose rows the history leaves out, \copy, an UPDATE, an
# INSERT, a CREATE, \x off, two SELECTs, \x auto, the statement typed over
# two lines and its recall, a CONNECT) is the \echo still here line.
tmux_ kill-session -t t
start_shell PAGER=false -- --no-pager
wait_for 1 "zoltsql>"
keys Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Enter
wait_for 1 "still here"
check "a new session recalls lines of the previous one"
tmux_ kill-session -t t

# The prompt shows an open statement and an open quote; Ctrl-C throws the
# open statement away; Tab completes meta-commands, keywords and tables.
start_shell PAGER=false -- --no-pager "'Driver=SQLite3;Database=i.db'"
wait_for 1 "zoltsql>"
text "SELECT 'open"; keys Enter
wait_for 1 "zoltsql'>"
check "inside a quote the prompt shows the quote"
text "quote'"; keys Enter
wait_for 1 "zoltsql->"
check "an open statement shows zoltsql->"
keys C-c; text "\\echo fresh"; keys Enter
wait_for 1 "fresh"
found=no
[ "$(tmux_ capture-pane -p -t t | grep -v '^$' | tail -n 1)" = "zoltsql>" ] && found=yes
check "Ctrl-C throws the open statement away"
text 'CREATE TABLE completed_name (a INTEGER);'; keys Enter
wait_for 1 "=> 0 success"
text '\fetcha'; keys Tab; text ' nosuch'; keys Enter
wait_for 1 'zoltsql: warning: cursor "nosuch" was never opened'
check "Tab completes a meta-command"
text 'sel'; keys Tab; text '1 FROM compl'; keys Tab; text ' USING k;'; keys Enter
text 'FETCH USING k;'; keys Enter
wait_for_value 1
found=no
tmux_ capture-pane -p -t t | grep -qF 'zoltsql> select 1 FROM completed_name  USING k;' && found=yes
check "Tab completes a keyword in the case it was begun in, and a table name"
tmux_ kill-session -t t

# The guided tour pauses between sections on a terminal.
start_shell -- --demo "--data-dir=$work/demo"
wait_for 1 "(Enter to go on)"
check "the demo waits for Enter on a terminal"
found=no
tmux_ capture-pane -p -t t | grep -q 'CREATE TABLE' || found=yes
check "nothing of the next section runs before Enter"
keys Enter
for _ in $(seq 1 40); do keys Enter; sleep 0.05; done
wait_for 1 "That was the tour.  Run $shell_program for your own session (\\help lists the"
check "Enter goes on, to the end of the tour"
tmux_ kill-session -t t

# -W: the password is asked for on the terminal and not echoed.
start_shell -- -W "'Driver=SQLite3;Database=i.db'"
wait_for 1 "Password:"
check "-W asks for the password"
text 'n0tshown'; keys Enter
wait_for 1 "=> 0 success"
found=no
screen=$(tmux_ capture-pane -p -t t)
if ! grep -q n0tshown <<<"$screen" && grep -qF 'zoltsql> CONNECT STRING=Driver=SQLite3;Database=i.db;PWD=***' <<<"$screen"; then
  found=yes
fi
check "the password is neither echoed nor shown"
tmux_ kill-session -t t

# A table longer than the screen goes through $PAGER; a short one does not.
start_shell "PAGER='cat >>$work/paged.txt'" -- "'Driver=SQLite3;Database=i.db'"
wait_for 1 "zoltsql>"
text 'SELECT i FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) SELECT i FROM n) USING p;'
keys Enter
text '\fetchall p'; keys Enter
text 'SELECT 1, 2 USING q;'; keys Enter
text '\fetchall q'; keys Enter
wait_for 1 "(1 row)"
found=no
if [ -f "$work/paged.txt" ] && grep -qx '(100 rows)' "$work/paged.txt" && ! grep -qx '(1 row)' "$work/paged.txt"; then
  found=yes
fi
check "a long table goes through \$PAGER, a short one to the terminal"

# Ctrl-C while a statement runs: the shell cancels it (zoltsqli, from its
# cancel thread), says so, shows the driver's message, and the prompt is
# back long before the statement would have ended; the connection goes on.
# In a script, Ctrl-C cancels the statement and ends the script with 130.
# SQLite always; PostgreSQL and MariaDB under scripts/postgres.sh and
# scripts/mariadb.sh.  10 s is a bound on a correct cancel against a
# statement that runs 30 s or more, not a speed target.
cancel_bound_ms=10000
sqlite_long='SELECT count(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) SELECT i FROM n)'
# cancel_case NAME STATEMENT MESSAGE-PATTERN SHELL-ARGUMENTS...
cancel_case() {
  local name=$1 statement=$2 message=$3
  shift 3
  tmux_ kill-session -t t 2>/dev/null || true
  start_shell "ZOLTSQL_PASSWORD=${case_password:-}" -- --no-pager "$@"
  wait_for 1 "zoltsql>"
  text "$statement USING slow;"; keys Enter
  # Time for the statement to reach the data source.
  sleep 1
  local sent
  sent=$(now_ms)
  keys C-c
  found=no
  local screen
  while [ $(($(now_ms) - sent)) -lt $((cancel_bound_ms + 5000)) ]; do
    screen=$(tmux_ capture-pane -p -t t)
    if grep -qE '^(\^C)?Cancel request sent$' <<<"$screen" && grep -qE "$message" <<<"$screen" &&
      [ "$(grep -v '^$' <<<"$screen" | tail -n 1)" = "zoltsql>" ]; then
      found=yes
      break
    fi
    sleep 0.02
  done
  local elapsed=$(($(now_ms) - sent))
  check "$name: Ctrl-C cancels the statement, with the driver's message (prompt back after $elapsed ms)"
  found=no
  [ "$elapsed" -lt "$cancel_bound_ms" ] && found=yes
  check "$name: the prompt is back well before the statement would end"
  text "SELECT 'after' USING next;"; keys Enter
  text 'FETCH USING next;'; keys Enter
  wait_for_value after
  check "$name: the connection goes on after the cancel"
  tmux_ kill-session -t t

  # The same statement in a script: cancelled, and the script ends with 130.
  printf '%s;\n\\echo not reached\n' "$statement" >"$work/cancelled.zsql"
  tmux_ new-session -d -s t -x 120 -y 40 -c "$work" \
    "env HOME=$work XDG_STATE_HOME=$work/state ZOLTSQL_PASSWORD=${case_password:-} $shell_program --no-pager $* -f cancelled.zsql; echo \"exit status \$?\"; sleep 600"
  sleep 1
  sent=$(now_ms)
  keys C-c
  found=no
  while [ $(($(now_ms) - sent)) -lt $((cancel_bound_ms + 5000)) ]; do
    screen=$(tmux_ capture-pane -p -t t)
    grep -qE '^exit status [0-9]+$' <<<"$screen" && break
    sleep 0.02
  done
  elapsed=$(($(now_ms) - sent))
  if grep -qx 'exit status 130' <<<"$screen" && grep -qE '^(\^C)?Cancel request sent$' <<<"$screen" &&
    grep -qE "$message" <<<"$screen" && ! grep -q 'not reached' <<<"$screen" &&
    [ "$elapsed" -lt "$cancel_bound_ms" ]; then
    found=yes
  fi
  check "$name: Ctrl-C in a script cancels the statement and ends it with 130 (after $elapsed ms)"
  tmux_ kill-session -t t
}
# StepAPI=0: the driver runs the statement when it executes, not at its
# first FETCH (which the library does not cancel); the shell adds StepAPI=1
# only to a string that does not set it.
cancel_case SQLite "$sqlite_long" 'interrupted \(9\)' "'Driver=SQLite3;Database=i.db;StepAPI=0'"
if [ -n "${ZOLTSQL_PG_DSN:-}" ]; then
  case_password=$ZOLTSQL_PG_PASSWORD cancel_case PostgreSQL 'SELECT pg_sleep(30)' '57014' \
    -d "$ZOLTSQL_PG_DSN" -U "$ZOLTSQL_PG_USER"
else
  echo "skipped: Ctrl-C on PostgreSQL (run under scripts/postgres.sh)"
fi
if [ -n "${ZOLTSQL_MY_DSN:-}" ]; then
  case_password=$ZOLTSQL_MY_PASSWORD cancel_case MariaDB 'SELECT SLEEP(30)' '70100' \
    -d "$ZOLTSQL_MY_DSN" -U "$ZOLTSQL_MY_USER"
else
  echo "skipped: Ctrl-C on MariaDB (run under scripts/mariadb.sh)"
fi

# On MariaDB the prompt follows the session's sql_mode: by default a quote
# after a backslash leaves the string open; once SET has made a backslash a
# character, the same line is a whole statement.
if [ -n "${ZOLTSQL_MY_DSN:-}" ]; then
  start_shell "ZOLTSQL_PASSWORD=$ZOLTSQL_MY_PASSWORD" -- --no-pager -d "$ZOLTSQL_MY_DSN" -U "$ZOLTSQL_MY_USER"
  wait_for 1 "zoltsql>"
  text "SELECT 'C:\\' AS path;"; keys Enter
  wait_for 1 "zoltsql'>"
  check "MariaDB: by default a quote after a backslash leaves the string open"
  keys C-c
  text "SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');"; keys Enter
  text "SELECT 'C:\\' AS path;"; keys Enter
  wait_for 1 " C:\\"
  check "MariaDB: after SET sql_mode the same line is a statement of its own"
  tmux_ kill-session -t t
else
  echo "skipped: MariaDB's sql_mode at the prompt (run under scripts/mariadb.sh)"
fi

if [ $failures -ne 0 ]; then
  echo "$failures interactive check(s) failed"
  exit 1
fi
echo "all interactive checks passed"

#!/usr/bin/env bash
# Drives the shell through a real terminal (a private tmux server) and checks
# that line editing and history work: moving left and inserting, moving to
# the start of the line, Ctrl-C, recalling the previous line with the up arrow and
# editing it, a continued command against SQLite, and the history file that
# the next session reads.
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
start_shell() {
  tmux_ new-session -d -s t -x 120 -y 40 -c "$work" \
    "env HOME=$work XDG_STATE_HOME=$work/state $shell_program"
  tmux_ set-option -t t remain-on-exit on >/dev/null
  wait_for 1 "zoltsql>"
}
keys() { tmux_ send-keys -t t "$@"; }
text() { tmux_ send-keys -t t -l "$1"; }

start_shell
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
text "SELECT 'typed', \\"; keys Enter
wait_for 1 "   ...>"
text "'on two lines'"; keys Enter
wait_for 2 "=> 0 success"
text 'FETCH'; keys Enter
wait_for 1 "  [2] large:65535  'on two lines'"
check "a command continued on a second line runs against SQLite"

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

# A new session starts with the lines of the one before: five up from the
# end (\q, FETCH, SELECT, CONNECT) is the \echo still here line.
tmux_ kill-session -t t
start_shell
keys Up Up Up Up Up Enter
wait_for 1 "still here"
check "a new session recalls lines of the previous one"

if [ $failures -ne 0 ]; then
  echo "$failures interactive check(s) failed"
  exit 1
fi
echo "all interactive checks passed"

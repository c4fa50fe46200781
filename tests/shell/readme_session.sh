#!/usr/bin/env bash
# The session in doc/shell.md is the transcript of
# tests/shell/readme.zsql: the same lines, less what only a script shows
# (its comments, the FILE:LINE: before messages, the exit status) and what
# only a terminal shows (the command line and the greeting).
#   tests/shell/readme_session.sh doc/shell.md tests/shell/readme.expected
set -euo pipefail
shown=$(awk '/^A session \(tests\/shell\/readme.zsql runs it\):$/ {on = 1; next}
             on && /^    / {print substr($0, 5); seen = 1; next}
             on && seen && !/^$/ {exit}' "$1" |
  grep -v -e '^\$ zoltsql' -e '^zoltsql shell: ')
[ -n "$shown" ] || { echo "FAILED: $1 shows no session after 'A session (tests/shell/readme.zsql runs it):'"; exit 1; }
expected=$(grep -v -e '^# ' -e '^exit status: ' "$2" | sed 's/^readme\.zsql:[0-9]*: //')
if [ "$shown" != "$expected" ]; then
  echo "FAILED: the session of $1 differs from $2:"
  diff <(echo "$expected") <(echo "$shown") || true
  exit 1
fi
echo "ok: the session of $1 is the transcript of readme.zsql"

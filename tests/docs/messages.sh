#!/usr/bin/env bash
# Every local message of command/messages.h is a row of the table in
# doc/host.md, word for word, and the table has no row that the library
# does not raise.
#   tests/docs/messages.sh ROOT
set -euo pipefail
cd "$1"
defined=$(grep -oE '"\[ZOLT\]: [^"]+"' command/messages.h | tr -d '"' | sort)
documented=$(awk '/^## Local messages$/ { on = 1; next } on && /^## / { exit } on' doc/host.md |
  grep -oE '^\| `\[ZOLT\]: [^`]*`' | sed 's/^| `//; s/`$//' | sort)
[ -n "$defined" ] || { echo "FAILED: no messages found in command/messages.h"; exit 1; }
if [ "$defined" != "$documented" ]; then
  echo "FAILED: the local messages of command/messages.h and the table of doc/host.md differ (< library, > document):"
  diff <(echo "$defined") <(echo "$documented") || true
  exit 1
fi
echo "ok: the $(wc -l <<<"$defined") local messages of command/messages.h are the table of doc/host.md"
# The manual page has the same list.
in_manual=$(awk '/^\.SH LOCAL MESSAGES$/ { on = 1; next } on && /^\.SH / { exit } on' doc/zoltsql.3 |
  sed -n 's/^\.B "\(\[ZOLT\]: .*\)"$/\1/p' | sort)
if [ "$defined" != "$in_manual" ]; then
  echo "FAILED: the local messages of command/messages.h and LOCAL MESSAGES of doc/zoltsql.3 differ (< library, > manual):"
  diff <(echo "$defined") <(echo "$in_manual") || true
  exit 1
fi
echo "ok: the same messages are LOCAL MESSAGES of doc/zoltsql.3"

#!/usr/bin/env bash
# zoltsql(1) names every meta-command that \help lists and every long
# option that --help lists.
#   tests/shell/manual.sh path/to/zoltsql doc/zoltsql.1
set -uo pipefail
if [ ! -x "$1" ]; then
  echo "SKIP: $1 was not built (libedit missing)"
  exit 0
fi
# The page's source with troff's escapes for backslash, dash and quote read
# as the characters they stand for.
page=$(sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" "$2")
commands=$(HOME=/nonexistent "$1" -c '\help' | grep -oE '\\[a-z?]+' | sort -u)
options=$("$1" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || { echo "FAILED: \\help or --help listed nothing"; exit 1; }
missing=0
for c in $commands; do
  pattern=$(sed 's/[?\\]/\\&/g' <<<"$c")
  if ! grep -qE -- "${pattern}([^a-z]|\$)" <<<"$page"; then
    echo "FAILED: $2 does not name $c"
    missing=$((missing + 1))
  fi
done
for o in $options; do
  if ! grep -qE -- "${o}([^a-z-]|\$)" <<<"$page"; then
    echo "FAILED: $2 does not name $o"
    missing=$((missing + 1))
  fi
done
if [ $missing -ne 0 ]; then
  exit 1
fi
echo "ok: $2 names all $(wc -w <<<"$commands") meta-commands of \\help and $(wc -w <<<"$options") long options of --help"

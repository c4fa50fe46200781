#!/usr/bin/env bash
# check_imports.sh OBJDUMP EXE: fails unless EXE imports from zoltsql.dll
# exactly zoltsqlc, zoltsqli, zoltsqlm and zoltsqlx, by their plain names.
set -uo pipefail
objdump=$1
exe=$2
dump=$("$objdump" -p "$exe") || { echo "cannot read $exe"; exit 1; }
names=$(awk 'tolower($0) ~ /dll name: zoltsql\.dll/ { t = 1; next }
             t && /^[[:space:]]*$/ { t = 0 }
             t && /^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+/ { print $3 }' <<<"$dump" | sort)
echo "imports from zoltsql.dll: $(tr '\n' ' ' <<<"$names")"
if [ "$names" != $'zoltsqlc\nzoltsqli\nzoltsqlm\nzoltsqlx' ]; then
  echo "REJECT: $exe does not import exactly zoltsqlc, zoltsqli, zoltsqlm, zoltsqlx from zoltsql.dll"
  exit 1
fi

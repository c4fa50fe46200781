#!/usr/bin/env bash
# check_exports.sh OBJDUMP DLL: reads the DLL's export and import tables and
# fails unless it exports exactly zoltsqlx, zoltsqlm, zoltsqlc and zoltsqli by their
# plain names and imports only system DLLs (no MinGW runtime DLL).
set -uo pipefail
objdump=$1
dll=$2

if ! dump=$("$objdump" -p "$dll"); then
  echo "cannot read $dll"
  exit 1
fi
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { t = 1; next }
               t && /^[[:space:]]*\[/ { print $NF; next }
               t { t = 0 }' <<<"$dump" | sort)
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")

status=0
echo "exports: $(tr '\n' ' ' <<<"$exports")"
echo "imports: $(tr '\n' ' ' <<<"$imports")"

if [ "$exports" != $'zoltsqlc\nzoltsqli\nzoltsqlm\nzoltsqlx' ]; then
  echo "REJECT: the exports are not exactly zoltsqlc, zoltsqli, zoltsqlm, zoltsqlx"
  status=1
fi
for name in $exports; do
  case $name in *@*) echo "REJECT: decorated export $name"; status=1 ;; esac
done
for lib in $imports; do
  case ${lib,,} in
    libgcc_s*|libstdc++*|libwinpthread*|libssp*|libatomic*)
      echo "REJECT: MinGW runtime DLL imported: $lib"; status=1 ;;
    kernel32.dll|user32.dll|odbc32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-*.dll|advapi32.dll) ;;
    *) echo "REJECT: not a system DLL: $lib"; status=1 ;;
  esac
done
[ $status -eq 0 ] && echo "export and import tables as required"
exit $status

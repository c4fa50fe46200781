#!/usr/bin/env bash
# Format check: every tracked C++ source (the .cpp files and the headers
# beside them) is as clang-format 14 lays it out under the .clang-format at
# the top of the tree.  The C hosts (*.c) and the public C header keep the
# C layout a host's own sources have.  The major version is
# pinned, since another version may lay the same file out differently.  To
# apply the layout:
#   git ls-files -z '*.cpp' '*.h' ':!:include/*' | xargs -0 clang-format-14 -i
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages clang-format-14 git
clang_format=clang-format-14
"$clang_format" --version | grep -q ' version 14\.' ||
  { echo "stage-format: $clang_format is not clang-format 14: $("$clang_format" --version)" >&2; exit 1; }

mapfile -d '' sources < <(git ls-files -z '*.cpp' '*.h' ':!:include/*')
[ ${#sources[@]} -gt 0 ] || { echo "stage-format: no tracked C++ sources" >&2; exit 1; }
log "clang-format 14 --dry-run --Werror over ${#sources[@]} files"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! "$clang_format" --style=file --dry-run --Werror "${sources[@]}" 2>"$report"; then
  # The first places, then the files: the whole report repeats every line.
  head -n 30 "$report" >&2
  unformatted=$(sed -n 's/^\([^: ]*\):[0-9]*:[0-9]*: error: .*/\1/p' "$report" | sort -u)
  echo "stage-format: $(grep -c . <<<"$unformatted") of ${#sources[@]} files are not laid out as .clang-format says:" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  echo "stage-format: to apply the layout: git ls-files -z '*.cpp' '*.h' ':!:include/*' | xargs -0 $clang_format -i" >&2
  exit 1
fi
echo "ok   ${#sources[@]} files laid out as .clang-format says"

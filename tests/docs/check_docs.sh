#!/usr/bin/env bash
# The names the documents give must exist: every repository path (in
# backquotes, in a command line of an indented block, or as a relative
# link), every source file named by itself, every CMake target or test
# named like one, every preset and every ZOLTSQL_ name.
#
#   tests/docs/check_docs.sh ROOT [DOCUMENT...]    the documents of ROOT, and any DOCUMENT more
#   tests/docs/check_docs.sh --self-test ROOT      each kind of wrong name must be reported
#
# Prints one line per wrong name and exits 1 when there is any.
set -uo pipefail

if [ "${1:-}" = --self-test ]; then
  root=$2
  tmp=$(mktemp -d /tmp/zdocs.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  # One sound line, then one wrong name of each kind.
  cat >"$tmp/wrong.md" <<'EOF'
# A heading: of the file itself
[sound links](wrong.md#a-heading-of-the-file-itself), [and](#a-heading-of-the-file-itself).
`scripts/test.sh`, `text/bytes.h`, `dispatch.cpp`, preset `default`, `-DZOLTSQL_BUILD_TESTS=OFF`, `zoltsql_core`.
`scripts/no-such-stage.sh`
`command/no_such_verb.cpp`
`no_such_file.cpp`
`zoltsql_no_such_target`
`no_such_suite_test`
    cmake --preset no-such-preset
built with preset `nosuchpreset` here
    cmake -DZOLTSQL_NO_SUCH_OPTION=ON
`ZOLTSQL_NO_SUCH_VARIABLE`
[a link](../no/such/file.md)
    bash tests/no_such_folder/run.sh
`datasource/no_such_*.cpp`
[a heading](wrong.md#no-such-heading)
EOF
  out=$(bash "$0" "$root" "$tmp/wrong.md" 2>&1)
  status=$?
  missing=0
  for name in scripts/no-such-stage.sh command/no_such_verb.cpp no_such_file.cpp zoltsql_no_such_target \
              no_such_suite_test no-such-preset nosuchpreset ZOLTSQL_NO_SUCH_OPTION ZOLTSQL_NO_SUCH_VARIABLE \
              ../no/such/file.md no-such-heading tests/no_such_folder/run.sh 'datasource/no_such_\*.cpp'; do
    grep -q -- "wrong.md: .*$name" <<<"$out" || { echo "FAILED: the wrong name $name was not reported"; missing=1; }
  done
  bad_reports=$(grep -c "wrong.md" <<<"$out")
  [ "$bad_reports" -eq 14 ] || { echo "FAILED: $bad_reports reports for the 13 wrong names (14: the option twice):"; echo "$out"; missing=1; }
  [ $status -ne 0 ] || { echo "FAILED: wrong names, yet the check passed"; missing=1; }
  [ $missing -eq 0 ] && echo "ok: every kind of wrong name is reported"
  exit $missing
fi

root=${1:?usage: check_docs.sh ROOT [DOCUMENT...]}
shift
cd "$root" || exit 2
docs=(README.md doc/*.md bench/README.md windows/LINKING.txt.in "$@")

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files --cached --others --exclude-standard)
else
  files=$(find . -path './build*' -prune -o -path ./.git -prune -o -type f -print | sed 's#^\./##')
fi
# A document may name the documents themselves, but nothing else counts
# from them: a name must stand in code, CMake or a script.
not_docs=$(grep -v -E '^tests/docs/|\.md$|^doc/zoltsql\.[13]$|^windows/LINKING\.txt\.in$' <<<"$files")
top=$(cut -d/ -f1 <<<"$files" | sort -u)
basenames=$(sed 's#.*/##' <<<"$files" | sort -u)
cmake_files=$(grep -E '(^|/)CMakeLists\.txt$|\.cmake$' <<<"$not_docs")
presets=$(grep -o '"name": *"[^"]*"' CMakePresets.json | sed 's/.*"\([^"]*\)"$/\1/' | sort -u)
# Targets, tests and functions that the CMake files define.
cmake_names=$(cd "$root" && cat $cmake_files |
  grep -oE '(add_library|add_executable|add_custom_target|zoltsql_test|function|zoltsql_gzip)\( *[A-Za-z0-9_]+|zoltsql_program\((TEST|FUZZ|BENCH) +[A-Za-z0-9_]+|add_test\(NAME +[A-Za-z0-9_]+|NAME +[A-Za-z0-9_]+' |
  sed -E 's/.*[( ]//' | sort -u)
cmake_options=$(cat $cmake_files | grep -oE '(option|set)\(ZOLTSQL_[A-Z0-9_]+' | sed 's/.*(//' | sort -u)
all_text_zoltsql=$(cd "$root" && grep -ohE 'ZOLTSQL_[A-Z0-9_]+' $not_docs 2>/dev/null | sort -u)

status=0
report() { echo "$1: $2"; status=1; }

# path_exists PATH: a tracked file or folder (a glob: one that matches).
path_exists() {
  local p=${1%/}
  if [[ $p == *'*'* ]]; then
    local re
    re=$(sed -e 's/[.+^$()|]/\\&/g' -e 's/\*/[^\/]*/g' <<<"$p")
    grep -qE "^$re(/|$)" <<<"$files"
  else
    grep -qxF "$p" <<<"$files" || awk -v d="$p/" 'index($0, d) == 1 { found = 1; exit } END { exit !found }' <<<"$files"
  fi
}
# slugs FILE: the anchors of a markdown file's headings, as GitHub makes them.
slugs() {
  grep -E '^#+ ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}
is_top() { grep -qxF "$1" <<<"$top"; }

for doc in "${docs[@]}"; do
  [ -f "$doc" ] || { report "$doc" "no such document"; continue; }
  name=$doc
  [ "${doc#/}" != "$doc" ] && name=$(basename "$doc")
  # Backquoted spans of one word; the command lines of indented blocks.
  spans=$(grep -oE '`[^` ]+`' "$doc" | tr -d '`')
  commands=$(grep -E '^    ' "$doc" | tr ' "=()<>' '\n\n\n\n\n\n\n' | grep -E '^[A-Za-z0-9_.-]+/' || true)
  while read -r w; do
    [ -n "$w" ] || continue
    w=${w%[,.;:]}
    case $w in http*|*'<'*|*'$'*|*'%'*|*'\'*|*'..'*) continue ;; esac
    first=${w%%/*}
    if [[ $w == */* ]]; then
      is_top "$first" || continue  # build folders, system paths, the kit's files
      path_exists "$w" || report "$name" "no file or folder $w"
    elif [[ $w =~ ^[A-Za-z0-9_]+\.(c|cpp|h|sh|py|cmake)$ ]]; then
      grep -qxF "$w" <<<"$basenames" || report "$name" "no file named $w"
    elif [[ $w =~ ^(zoltsql_[a-z0-9_]+|[a-z0-9]+_[a-z0-9_]*_test|(unit|fake|robust|shell|integ)_[a-z0-9_]+)$ ]]; then
      grep -qxF "$w" <<<"$cmake_names" || grep -qwF "$w" <<<"$(grep -hE "^[^#]*\b$w\b" $cmake_files 2>/dev/null)" ||
        report "$name" "no CMake target, test or function $w"
    fi
  done <<<"$spans"$'\n'"$commands"
  # Relative links of markdown, and the headings their anchors name.
  for link in $(grep -oE '\]\([^): ]+\)' "$doc" | sed 's/^](//; s/)$//' | grep -v '^http'); do
    file=${link%%#*}
    target=$doc
    [ -n "$file" ] && target=$(dirname "$doc")/$file
    [ -e "$target" ] || { report "$name" "no file for the link $link"; continue; }
    [[ $link == *'#'* ]] || continue
    anchor=${link#*#}
    slugs $target | grep -qxF "$anchor" || report "$name" "no heading for the link $link"
  done
  # Presets: --preset NAME, preset `NAME`, (preset NAME).
  for p in $(grep -oE -- '--preset[ =]+[A-Za-z0-9_-]+|preset `[A-Za-z0-9_-]+`|\(preset [A-Za-z0-9_-]+' "$doc" |
             sed -E 's/.*[ =`(]([A-Za-z0-9_-]+)`?$/\1/; s/`//g'); do
    grep -qxF "$p" <<<"$presets" || report "$name" "no preset $p"
  done
  # -DZOLTSQL_ options are CMake's; every other ZOLTSQL_ name must stand in
  # the code, the scripts or the CMake files (ZOLTSQL_PG_* as a prefix).
  for o in $(grep -oE -- '-DZOLTSQL_[A-Z0-9_]+' "$doc" | sed 's/^-D//' | sort -u); do
    grep -qxF "$o" <<<"$cmake_options" || report "$name" "no CMake option $o"
  done
  for z in $(grep -oE 'ZOLTSQL_[A-Z0-9_]+\*?' "$doc" | sort -u); do
    if [[ $z == *'*' || $z == *_ ]]; then
      grep -q "^${z%\*}" <<<"$all_text_zoltsql" || report "$name" "no name begins with $z"
    else
      grep -qxF "$z" <<<"$all_text_zoltsql" || report "$name" "no ZOLTSQL_ name $z outside the documents"
    fi
  done
done
# The benchmark summary that documents quote is the one bench/README.md
# holds, and the figures are there.
summary_of() { awk '/^<!-- bench-summary:/ { on = 1; next } /^<!-- end of bench-summary -->/ { on = 0 } on' "$1"; }
home=$(summary_of bench/README.md)
[ -n "$home" ] || report bench/README.md "no summary between the bench-summary markers"
[ -n "$(awk '/^<!-- figures:/ { on = 1; next } /^<!-- end of figures -->/ { on = 0 } on && /[0-9]/' bench/README.md)" ] ||
  report bench/README.md "no figures between the figures markers"
for doc in "${docs[@]}"; do
  [ -f "$doc" ] && grep -q '^<!-- bench-summary:' "$doc" || continue
  [ "$(summary_of "$doc")" = "$home" ] || report "$doc" "its benchmark summary is not the one of bench/README.md"
done
[ $status -eq 0 ] && echo "ok: every name in ${docs[*]} exists"
exit $status

#!/usr/bin/env bash
# Fuzz stage: builds the libFuzzer targets of fuzz/ with clang into build-fuzz
# and runs each for a bounded time (ZOLTSQL_FUZZ_SECONDS, default 60) from its
# committed seed corpus in fuzz/corpus/<name>.  A crash, a sanitizer report,
# a leak or a failed check is a finding and fails the stage; the input that
# caused it is kept in build-fuzz/findings/.
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

# The compiler and the ODBC headers: the fuzzers run over the fake driver
# manager, with no database server or driver.
need_packages cmake make unixodbc-dev clang-14 libclang-rt-14-dev

seconds=${ZOLTSQL_FUZZ_SECONDS:-60}
targets=()
for corpus in fuzz/corpus/*/; do
  [ -n "$(ls -A "$corpus")" ] || continue
  targets+=("fuzz_$(basename "$corpus")")
done

log "build fuzz targets (preset fuzz: build-fuzz)"
cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]}"

findings=build-fuzz/findings
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  # The run grows a scratch copy; the committed seeds stay as they are.
  work=build-fuzz/corpus/$name
  rm -rf "$work" && mkdir -p "$work"
  cp fuzz/corpus/"$name"/* "$work"/
  dict=()
  [ -f fuzz/"$name".dict ] && dict=(-dict=fuzz/"$name".dict)
  log "fuzz $name for ${seconds}s"
  if ! build-fuzz/fuzz/"$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -max_len=70100 \
      -artifact_prefix="$findings/$name-" -print_final_stats=1 "$work" 2>build-fuzz/"$target".log; then
    tail -n 60 build-fuzz/"$target".log >&2
    log "$target: finding kept in $findings"
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' build-fuzz/"$target".log >&2 || true
  fi
done
exit $status

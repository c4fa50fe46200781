#!/usr/bin/env bash
# The cancel race at length: short statements round after round on
# PostgreSQL and MariaDB while another host thread cancels them
# (Integ/Cancel.CancelRacingWithTheEndOfTheStatement), 30000 rounds per data
# source, each run bounded to 300 seconds.  It fails on a crash, a dropped
# handle reaching the driver manager, a -1 without a well-formed line, or a
# success reported for a cancelled statement (a SELECT that returns 0 and
# then has no row).  SQLite is left out: its driver double-frees inside its
# own SQLCancel when a cancel meets a statement that is starting or ending.
# The sanitizer stages run the same test with its 2000 rounds.
#
#   scripts/stage-cancel.sh      (ZOLTSQL_CANCEL_ROUNDS: the rounds, default 30000)
. "$(dirname "$0")/lib.sh"
cd "$ZOLTSQL_ROOT"

need_packages "${base_packages[@]}"

log "build (preset default)"
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target zoltsql integration_test

export ZOLTSQL_CANCEL_ROUNDS=${ZOLTSQL_CANCEL_ROUNDS:-30000}
export ZOLTSQL_CANCEL_SECONDS=300
log "cancel race: $ZOLTSQL_CANCEL_ROUNDS rounds on PostgreSQL and MariaDB"
with_data_sources build/tests/integration/integration_test --gtest_brief=1 \
  --gtest_filter='Integ/Cancel.CancelRacingWithTheEndOfTheStatement/postgres:Integ/Cancel.CancelRacingWithTheEndOfTheStatement/mariadb'

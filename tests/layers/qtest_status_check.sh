#!/usr/bin/env bash
# The QtTest runner of the ctest entries (the script given): a run that skipped ends with the skip
# code 77; one that passed, failed, skipped and failed, or met an error after its totals (a leak) keeps
# its status; one ended by a signal ends by it too.
set -u
runner=$1
totals() { echo "Totals: $1 passed, $2 failed, $3 skipped, 0 blacklisted, 5ms"; }
bad=0
expect() {  # expect STATUS DESCRIPTION COMMAND...
    local want=$1 what=$2
    shift 2
    # (the shell's own word on a child's crash goes the same way)
    { bash "$runner" "$@" >/dev/null 2>&1; } 2>/dev/null
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "$what: status $got, not $want"
        bad=1
    fi
}
expect 0 "all passed" sh -c "echo 'PASS   : T::a()'; $(declare -f totals); totals 1 0 0"
expect 77 "one skipped" sh -c "echo 'SKIP   : T::b() no disk'; $(declare -f totals); totals 1 0 1"
expect 1 "one skipped, one failed" sh -c "$(declare -f totals); totals 1 1 1; exit 1"
expect 23 "skipped, then a leak" sh -c "$(declare -f totals); totals 1 0 1; echo 'ERROR: LeakSanitizer' >&2; exit 23"
expect $((128 + 11)) "crashed" sh -c 'kill -SEGV $$'
[ "$bad" -eq 0 ] && echo "the runner shows skips as skips, and failures and crashes as they are"
exit "$bad"

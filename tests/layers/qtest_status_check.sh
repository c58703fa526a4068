#!/usr/bin/env bash
# The QtTest runner of the ctest entries (the script given), over a real QtTest program (the probe
# given) and over plain processes: a run that skipped ends with the skip code 77; one that passed,
# failed, skipped and failed, or met an error after its totals (a leak) keeps its status, and a
# failure count of 77 is a failure; a totals line printed by a process the program started counts for
# nothing; a run that ends before its totals (status 0 too) fails; a status above 128 is a status, and a run ended by a signal ends by it too.
set -u
runner=$1
probe=$2
bad=0
expect() {  # expect STATUS DESCRIPTION COMMAND...
    local want=$1 what=$2
    shift 2
    # (the shell's own word on a child's crash goes the same way); a runner that waits on itself is
    # ended after a minute
    { timeout -s KILL 60 python3 "$runner" "$@" >/dev/null 2>&1; } 2>/dev/null
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "$what: status $got, not $want"
        bad=1
    fi
}
expect 0 "all passed" "$probe" passes
expect 77 "one skipped" "$probe" passes skips
expect 77 "skipped in the first of two runs" env PROBE_RUNS=2 "$probe" passes skips
expect 1 "one skipped, one failed" env PROBE_FAILURES=1 "$probe" skips fails
expect 1 "77 failed" env PROBE_FAILURES=77 "$probe" fails
expect 0 "a started process's totals say skipped" "$probe" passes childSays
expect 1 "ended with status 0 halfway, no totals" "$probe" passes exitsHalfway
expect 1 "ended halfway through its second run" env PROBE_RUNS=2 PROBE_EXIT_IN_RUN=2 "$probe" passes exitsHalfway
expect 1 "no QtTest program at all" sh -c "exit 0"
expect 23 "skipped, then a leak" sh -c "echo 'Totals: 1 passed, 0 failed, 1 skipped, 0 blacklisted, 5ms'; exit 23"
for status in 147 148 149 150; do
    expect "$status" "status $status" sh -c "exit $status"
done
expect $((128 + 11)) "crashed" sh -c 'kill -SEGV $$'
expect $((128 + 9)) "killed" sh -c 'kill -KILL $$'
[ "$bad" -eq 0 ] && echo "the runner shows skips as skips, and failures and crashes as they are"
exit "$bad"

#!/usr/bin/env bash
# Runs one QtTest program (with its arguments) for ctest, its output passed through unchanged.
# QtTest ends a run in which functions skipped and none failed with status 0, which ctest would count
# as a pass: such a run ends here with status 77, every entry's skip code (SKIP_RETURN_CODE), so that
# ctest shows it as "Skipped". Any other run keeps its own status: a failure, or an error found after
# the totals (a leak), is never turned into a skip; a run ended by a signal ends this one by the same
# signal, so that ctest names the crash.
set -u
output=$("$@" 2>&1 | tee /dev/stderr; exit "${PIPESTATUS[0]}")
status=$?
if [ "$status" -eq 0 ] && grep -Eq '^Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped' <<<"$output"; then
    exit 77
fi
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
    ulimit -c 0
    trap - "$((status - 128))" 2>/dev/null
    kill -s "$((status - 128))" $$
fi
exit "$status"

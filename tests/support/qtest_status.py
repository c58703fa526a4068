#!/usr/bin/env python3
"""Runs one QtTest program (with its arguments) for ctest, its output passed through unchanged.

QtTest ends a run in which functions skipped and none failed with status 0, which ctest would count as
a pass: such a run ends here with status 77, every entry's skip code (SKIP_RETURN_CODE), so that ctest
shows it as "Skipped".

Only the program's own word counts:
- its totals are read from a log of its own (an extra "-o <pipe>,txt" output the runner hands it), not
  from what reaches the terminal, where a process it starts may print a totals line of its own;
- a run counts only once the program has written its totals for every run of its tests it began: one
  that ended (status 0 too) halfway through, with no totals of its own, is a failure;
- its status is the one it ended with: QtTest's status is its failure count, so 77 failures would read
  as a skip; any non-zero status ends the entry as a failure, never as a skip;
- a run ended by a signal ends this one by the same signal, so that ctest names the crash (told apart
  from a status above 128, which is a status like any other).
"""
import os
import re
import resource
import signal
import subprocess
import sys
import threading

SKIP = 77
TOTALS = re.compile(rb"^Totals: (\d+) passed, (\d+) failed, (\d+) skipped", re.MULTILINE)
STARTS = re.compile(rb"^\*{9} Start testing of ", re.MULTILINE)


def main() -> int:
    if len(sys.argv) < 2:
        print("usage: qtest_status.py PROGRAM [ARGUMENTS...]", file=sys.stderr)
        return 2
    own_read, own_write = os.pipe()
    # The program opens the pipe anew by name at each run of its tests (some programs run them twice);
    # the totals of every run come down the same pipe.
    command = sys.argv[1:] + ["-o", "-,txt", "-o", f"/proc/self/fd/{own_write},txt"]
    own_log = bytearray()

    def collect() -> None:
        while True:
            chunk = os.read(own_read, 65536)
            if not chunk:
                return
            own_log.extend(chunk)

    reader = threading.Thread(target=collect, daemon=True)
    reader.start()
    child = subprocess.Popen(command, pass_fds=(own_write,))
    os.close(own_write)

    def pass_on(number, _frame):
        child.send_signal(number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, pass_on)
    status = child.wait()
    # A process the program started may hold the pipe open after it ended: read what is there, then go
    # on without waiting for the end of the pipe.
    reader.join(timeout=2)

    if status < 0:
        number = -status
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if number not in (signal.SIGKILL, signal.SIGSTOP):  # neither can be caught, so neither is set
            signal.signal(number, signal.SIG_DFL)
        sys.stdout.flush()
        os.kill(os.getpid(), number)
        return 128 + number  # a signal that does not end a process
    if status == SKIP:
        print(f"qtest_status: {os.path.basename(sys.argv[1])} ended with status {SKIP} "
              "(its failure count): a failure, not a skip", file=sys.stderr)
        return 1
    if status != 0:
        return status
    totals = TOTALS.findall(bytes(own_log))
    starts = len(STARTS.findall(bytes(own_log)))
    if not totals or len(totals) < starts:
        print(f"qtest_status: {os.path.basename(sys.argv[1])} ended with status 0 before writing its "
              "totals: a failure", file=sys.stderr)
        return 1
    failed = sum(int(t[1]) for t in totals)
    skipped = sum(int(t[2]) for t in totals)
    if failed == 0 and skipped > 0:
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())

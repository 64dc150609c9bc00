#!/usr/bin/env python3
"""Times whole processes on the monotonic clock, from just before their exec.

  process_timer.py run COUNT COMMAND...      wall time from spawn to exit, COUNT runs
  process_timer.py exposed COUNT PROBE...    spawn to the moment the probe reports its
                                             window exposed ("exposed_ns N" on stdout)

Prints one JSON object: every run in milliseconds, their minimum and median, and the
largest peak resident size of a run in KiB. The output of COMMAND is discarded.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def spawn(command, stdout):
    # posix_spawn, not fork: the clock starts right before the new program is loaded.
    # Its messages are not wanted either; a failing run shows in its exit status.
    return os.posix_spawnp(command[0], command, os.environ,
                           file_actions=[(os.POSIX_SPAWN_DUP2, stdout, 1),
                                         (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])


def run_once(command):
    with open(os.devnull, "wb") as sink:
        start = time.monotonic_ns()
        pid = spawn(command, sink.fileno())
        _, status, usage = os.wait4(pid, 0)
        end = time.monotonic_ns()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"process_timer: {command[0]} failed with status {status}")
    return (end - start) / 1e6, usage.ru_maxrss


def exposed_once(command):
    read_end, write_end = os.pipe()
    start = time.monotonic_ns()
    pid = spawn(command, write_end)
    os.close(write_end)
    with os.fdopen(read_end) as output:
        text = output.read()
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0 or "exposed_ns" not in text:
        sys.exit(f"process_timer: {command[0]} reported no exposed window: {text!r}")
    exposed = int(text.split("exposed_ns", 1)[1].split()[0])
    return (exposed - start) / 1e6, usage.ru_maxrss


def main():
    mode, count, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    once = {"run": run_once, "exposed": exposed_once}[mode]
    runs, peaks = [], []
    for _ in range(count):
        ms, peak = once(command)
        runs.append(ms)
        peaks.append(peak)
    print(json.dumps({"runs_ms": runs, "min_ms": min(runs), "median_ms": statistics.median(runs),
                      "max_rss_kib": max(peaks)}))


if __name__ == "__main__":
    main()

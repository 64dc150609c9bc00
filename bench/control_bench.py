#!/usr/bin/env python3
"""The control socket's figures, measured on real headless runs of the stand-in server.

  control_bench.py BUILD WORK [ctl|flood|idle...]     prints one JSON object:

  ctl      `ctl NAME players` on an idle run, spawn to exit (the executable's start
           included), against `corvane-headless --version`, which only starts and ends
  flood    the seconds the stand-in needs to write a 500 MB flood while the run drains it,
           with 10 attached clients and with none, taken in turns; and how many clients
           were still attached at its end
  idle     wake-ups a second of an idle run (its context switches, every thread) with 10
           attached clients and with none, and of one attached client

The caller gives the run a process table of its own (bench/run does), so that no other
server on the machine refuses its launches.
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

BUILD, WORK = sys.argv[1], sys.argv[2]
WANTED = sys.argv[3:] or ["ctl", "flood", "idle"]
HEADLESS = os.path.join(BUILD, "bin", "corvane-headless")
GAME = os.path.join(WORK, "control-game")
RUNTIME = os.path.join(WORK, "control-runtime")
DOCUMENT = os.path.join(WORK, "control.corvanebrk")
NAME = "control"
SOCKET = os.path.join(RUNTIME, "corvane", NAME + ".sock")
FLOOD_BYTES = 500_000_000
CLIENTS = 10

os.makedirs(os.path.join(GAME, "main"), exist_ok=True)
shutil.copy(os.path.join(BUILD, "tools", "standin-server", "corvane-standin-server"),
            os.path.join(GAME, "mohaab_server"))
os.makedirs(RUNTIME, mode=0o700, exist_ok=True)
with open(DOCUMENT, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
            '<key>corvaneversion</key><string>1.0.0</string>'
            '<key>serverName</key><string>Control bench</string>'
            '<key>isOnlineServer</key><string>0</string>'
            '<key>selectedMaps</key><array><string>obj/mp_palermo_obj</string></array>'
            '</dict></plist>\n')

BASE_ENV = dict(os.environ, XDG_CONFIG_HOME=os.path.join(WORK, "control-config"),
                XDG_RUNTIME_DIR=RUNTIME, STANDIN_MAP_DELAY_MS="0")


def wait_for(what, done, seconds):
    deadline = time.monotonic() + seconds
    while not done():
        if time.monotonic() > deadline:
            sys.exit(f"control_bench: {what} did not happen within {seconds} s")
        time.sleep(0.01)


class Run:
    """A headless run with its input held open and its console drained to /dev/null."""

    def __init__(self, **env):
        self.err_path = os.path.join(WORK, "control-run.err")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([HEADLESS, "--game-folder", GAME, DOCUMENT],
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=self.err, env=dict(BASE_ENV, **env))
        wait_for("the control socket", lambda: self.said("the control socket is") or
                 self.ended(), 20)
        if self.ended():
            sys.exit("control_bench: the run ended at once:\n" + open(self.err_path).read())

    def said(self, text):
        with open(self.err_path) as f:
            return text in f.read()

    def ended(self):
        return self.proc.poll() is not None

    def wake_ups(self):
        return context_switches(self.proc.pid)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=120)
        self.err.close()


class Attached:
    """An attach client on a pipe it never gets a line from, its console to /dev/null."""

    def __init__(self, index):
        self.err_path = os.path.join(WORK, f"control-attach{index}.err")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([HEADLESS, "attach", NAME], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=self.err, env=BASE_ENV)

    def text(self):
        with open(self.err_path) as f:
            return f.read()

    def attached(self):
        return "Ctrl+D or Ctrl+C detaches" in self.text()

    def dropped(self):
        return "did not read its events" in self.text()

    def end(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)
        self.err.close()


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                # A thread that sleeps and is woken switches voluntarily; being preempted
                # on a busy machine is no wake-up.
                if line.startswith("voluntary_ctxt_switches"):
                    total += int(line.split()[1])
    return total


def spawn_times(command, count):
    runs = []
    for _ in range(count):
        start = time.monotonic_ns()
        pid = os.posix_spawn(command[0], command, BASE_ENV,
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                           (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
        _, status = os.waitpid(pid, 0)
        runs.append((time.monotonic_ns() - start) / 1e6)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"control_bench: {' '.join(command)} failed with status {status}")
    return runs


def measure_ctl():
    run = Run(STANDIN_HUMANS="4", STANDIN_STEP_MS="0")
    wait_for("the server running", lambda: run.said("status: The server is running."), 20)
    # A first listing, so that the answer carries a table.
    wait_for("the first poll", lambda: run.said(" player(s) and "), 60)
    spawn_times([HEADLESS, "ctl", NAME, "players"], 5)  # warm the page cache
    ctl = spawn_times([HEADLESS, "ctl", NAME, "players"], 50)
    version = spawn_times([HEADLESS, "--version"], 50)
    run.stop()
    return {"ctl_median_ms": statistics.median(ctl), "ctl_min_ms": min(ctl),
            "version_median_ms": statistics.median(version)}


def flood_once(clients):
    report = os.path.join(WORK, "control-flood.report")
    if os.path.exists(report):
        os.remove(report)
    # The flood waits a moment, so that every client is attached before it begins.
    run = Run(STANDIN_FLOOD_BYTES=str(FLOOD_BYTES), STANDIN_FLOOD_DELAY_MS="3000",
              STANDIN_FLOOD_REPORT=report)
    attached = [Attached(i) for i in range(clients)]
    wait_for("the clients attached", lambda: all(a.attached() for a in attached), 20)
    if os.path.exists(report):
        sys.exit("control_bench: the flood began before the clients were attached")
    wait_for("the flood's end", lambda: os.path.exists(report) and os.path.getsize(report) > 0,
             600)
    with open(report) as f:
        seconds = float(f.read())
    dropped = sum(1 for a in attached if a.dropped())
    run.stop()
    for a in attached:
        a.end()
    return seconds, dropped


def measure_flood():
    alone, watched, dropped = [], [], []
    for _ in range(3):
        alone.append(flood_once(0)[0])
        seconds, lost = flood_once(CLIENTS)
        watched.append(seconds)
        dropped.append(lost)
    return {"alone_s": statistics.median(alone), "watched_s": statistics.median(watched),
            "alone_runs": alone, "watched_runs": watched, "dropped": dropped}


def measure_idle():
    figures = {}
    for clients in (0, CLIENTS):
        run = Run(STANDIN_HUMANS="0", STANDIN_STEP_MS="0")
        wait_for("the server running", lambda: run.said("status: The server is running."), 20)
        attached = [Attached(i) for i in range(clients)]
        wait_for("the clients attached", lambda: all(a.attached() for a in attached), 20)
        time.sleep(5)  # settle: the first poll, the clients' first lines
        before = run.wake_ups()
        clients_before = [context_switches(a.proc.pid) for a in attached]
        time.sleep(30)
        figures[f"run_{clients}_per_s"] = (run.wake_ups() - before) / 30.0
        if attached:
            per_client = [(context_switches(a.proc.pid) - b) / 30.0
                          for a, b in zip(attached, clients_before)]
            figures["client_per_s"] = statistics.median(per_client)
        run.stop()
        for a in attached:
            a.end()
    return figures


MEASURES = {"ctl": measure_ctl, "flood": measure_flood, "idle": measure_idle}
print(json.dumps({name: MEASURES[name]() for name in WANTED}))

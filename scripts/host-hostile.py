#!/usr/bin/env python3
"""How long the stand-in host takes to stop hostile station scripts.

Each script runs its loop in a timer, in two hosts: one left to its 5 s
budget (the time to the budget's error is measured), one sent SIGTERM a
second into the loop (the time to the host's exit is measured). No platform
is needed: the host retries the link in the background while it runs.

    scripts/host-hostile.py [--host build/native/tools/hostrt/vantrel-host]
                            [--plugin build/native/driver/libvantrel_native.so.1]
                            [--give-up 20] [--jobs 6] [--only NAME ...]

Prints one row per script (markdown); a time past --give-up is shown as
"> N s" (that host is then killed).
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from hostile_scripts import HOSTILE  # noqa: E402


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Host:
    def __init__(self, args, folder, name, body):
        script = os.path.join(folder, name + ".lua")
        with open(script, "w") as f:
            f.write(body)
        project = {
            "device": "Station1", "plugin": os.path.abspath(args.plugin),
            "link": {"host": "127.0.0.1", "port": args.port}, "collect_ms": 50,
            "config": {"version": 20000, "time_parameter": 5, "parameters": [], "rows": []},
            "variables": [{"name": "S", "type": "string", "value": ""}],
            "channels": [{"channel": 0, "type": "int", "collect": 1}], "script": name + ".lua",
        }
        path = os.path.join(folder, name + ".json")
        with open(path, "w") as f:
            json.dump(project, f)
        self.events = []
        self.running = threading.Event()
        self.errored = threading.Event()
        self.error_at = None
        self.proc = subprocess.Popen([args.host, "--json", "-p", path, "--duration", "120"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     start_new_session=True)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.proc.stdout:
            try:
                e = json.loads(line)
            except ValueError:
                continue
            self.events.append(e)
            if "[script] running" in str(e.get("text", "")):
                self.running.set()
            if e.get("event") == "error" and str(e.get("message", "")).startswith("script: ") \
                    and not self.errored.is_set():
                self.error_at = time.monotonic()
                self.errored.set()

    def kill(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        self.proc.wait()


def measure(args, folder, name, loop, results):
    body = "print('running') after(100, function() %s end)\n" % loop
    slug = name.replace(" ", "-")
    budget = Host(args, folder, "budget-" + slug, body)
    stop = Host(args, folder, "stop-" + slug, body)
    row = {"name": name}
    for h in (budget, stop):
        if not h.running.wait(args.give_up):
            row["failed"] = "no first line"
    t_loop = time.monotonic() + 0.1
    time.sleep(1.1)
    t0 = time.monotonic()
    os.killpg(stop.proc.pid, signal.SIGTERM)
    try:
        stop.proc.wait(args.give_up)
        row["sigterm"] = time.monotonic() - t0
        row["exit"] = stop.proc.returncode
    except subprocess.TimeoutExpired:
        row["sigterm"] = None
        stop.kill()
    if budget.errored.wait(max(0.0, t_loop + args.give_up - time.monotonic())):
        row["budget"] = max(0.0, budget.error_at - t_loop)
        row["message"] = [e["message"] for e in budget.events if e.get("event") == "error"
                          and e["message"].startswith("script: ")][0]
    else:
        row["budget"] = None
    t0 = time.monotonic()
    os.killpg(budget.proc.pid, signal.SIGTERM)
    try:
        budget.proc.wait(args.give_up)
        row["after"] = time.monotonic() - t0
    except subprocess.TimeoutExpired:
        row["after"] = None
        budget.kill()
    results.append(row)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default=os.path.join(ROOT, "build/native/tools/hostrt/vantrel-host"))
    parser.add_argument("--plugin", default=os.path.join(ROOT, "build/native/driver/libvantrel_native.so.1"))
    parser.add_argument("--give-up", type=float, default=20.0)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--only", action="append", help="measure only this script (repeatable)")
    args = parser.parse_args()
    args.port = free_port()
    folder = tempfile.mkdtemp(prefix="host-hostile-")
    results = []
    pending = [row for row in HOSTILE if not args.only or row[0] in args.only]
    while pending:
        batch, pending = pending[:args.jobs], pending[args.jobs:]
        threads = [threading.Thread(target=measure, args=(args, folder, n, loop, results)) for n, loop, _ in batch]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    def secs(v):
        return "> %.0f s" % args.give_up if v is None else "%.2f s" % v

    order = [n for n, _, _ in HOSTILE]
    print("| script | stopped by the budget after | SIGTERM in the loop | SIGTERM after the budget | message |")
    print("|---|---|---|---|---|")
    for row in sorted(results, key=lambda r: order.index(r["name"])):
        message = row.get("message", row.get("failed", ""))
        message = message[message.find(": ") + 2:] if message.startswith("script: ") else message
        print("| %s | %s | %s | %s | %s |" % (row["name"], secs(row["budget"]), secs(row["sigterm"]),
                                               secs(row.get("after")), message[:90]))


if __name__ == "__main__":
    main()

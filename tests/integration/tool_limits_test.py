#!/usr/bin/env python3
"""The tools against hostile scripts, full stores, damaged stores, slow
web clients, hostile file options and many stations.

A station script cannot escape its 5 s budget (pcall, coroutines, pattern
bombs, long host calls) and SIGTERM ends the host within 2 s (6 s under
the emulator) whatever the script does; the platform acknowledges only
uploads its store has taken and says at once when it cannot write; a
damaged store is refused; 200 slow or idle connections leave the web API
answering within 1 s; FIFOs and devices as file options are refused (a
log on a full disk: tool_output_test.py); 200 stations are served at once.

Every wait is bounded; every process started here is stopped before the
case ends.
"""

import json
import os
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import Proc, frame, of, run_case, station_project  # noqa: E402
from tool_faults_test import Rig as FaultsRig, check_refusals  # noqa: E402
from hostile_scripts import BUDGET, HOSTILE  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Rig(FaultsRig):
    def lua_host(self, name, script, port, variables=()):
        with open(self.path(name + ".lua"), "w") as f:
            f.write(script)
        project = station_project(self.args.plugin, port, variables)
        project["script"] = name + ".lua"
        path = self.path(name + ".json")
        with open(path, "w") as f:
            json.dump(project, f)
        return self.start(name, [self.args.host, "--json", "-p", path, "--duration", str(self.timeout * 6)])


def peak_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


# ---------------------------------------------------------------- hostile scripts

# The loops of hostile_scripts.HOSTILE, each in two hosts: one left to its
# budget, one stopped by SIGTERM a second into the loop; a few at a time, so
# that the machine's load does not stretch the calls they make.
WAVE = 9
BUSY_TIMERS = ("20 busy timers", "for i = 1, 20 do every(100, function() local t = os.clock() "
                                 "while os.clock() - t < 4.5 do end end) end")


def case_host_hostile_scripts(rig):
    platform, port = rig.platform("--max-stations", "64")
    failures = []
    rows = []
    for first in range(0, len(HOSTILE), WAVE):
        hostile_wave(rig, port, HOSTILE[first:first + WAVE], first == 0, rows, failures)
    # What failed first, so that a log cut after its first lines still has it.
    for failure in failures:
        print("FAILED: " + failure)
    for name, how, seconds in rows:
        print("%-24s %-14s %6.2f s" % (name, how, seconds))
    assert not failures, "\n".join(failures)
    platform.stop()


# The stop is measured exactly by scripts/host-hostile.py (within 2 s of
# SIGTERM); here a wave of scripts that each keep a core busy runs beside
# the other tests, so the bounds are loose: a stop that hangs still fails.
STOP_BOUND_S = 5.0


def hostile_wave(rig, port, wave, busy_timers, rows, failures):
    slack = rig.slow
    hosts = []
    expected = {}
    for name, loop, message in wave:
        expected[name] = message
        # "looping" says the call is under way: a stop before it would have no call to abandon.
        body = "print('running') after(100, function() print('looping') %s end)\n" % loop
        for stop in (False, True):
            p = rig.lua_host(("stop-" if stop else "budget-") + name.replace(" ", "-"), body, port,
                             [{"name": "S", "type": "string", "value": ""}])
            hosts.append((name, stop, p))
    if busy_timers:
        name, setup = BUSY_TIMERS
        expected[name] = BUDGET
        hosts.append((name, True, rig.lua_host("stop-busy-timers", "print('running') " + setup + "\n", port)))

    def script_error(e):
        return e.get("event") == "error" and str(e.get("message", "")).startswith("script: ")

    for name, _, p in hosts:
        p.wait_for(lambda e: "[script] running" in str(e.get("message", e.get("text", ""))), rig.timeout,
                   "the script's first line")
    for name, _, p in hosts:
        if name != BUSY_TIMERS[0]:
            p.wait_for(lambda e: "[script] looping" in str(e.get("message", e.get("text", ""))), rig.timeout,
                       "the script's call under way")
    started = time.monotonic()
    # Those stopped by a signal: a second into their loop.
    time.sleep(1.1)
    for name, stop, p in hosts:
        if not stop:
            continue
        t0 = time.monotonic()
        os.killpg(p.proc.pid, signal.SIGTERM)
        try:
            p.proc.wait(rig.timeout)
        except subprocess.TimeoutExpired:
            failures.append("%s: still running %.0f s after SIGTERM" % (name, rig.timeout))
            continue
        took = time.monotonic() - t0
        # The process is gone; its last lines may still be on their way to the reader.
        p.wait_for(lambda e: e.get("event") == "_eof", rig.timeout, "the end of its output")
        errors = [e["message"] for e in p.snapshot() if script_error(e)]
        rows.append((name, "SIGTERM", took))
        if took > STOP_BOUND_S * slack:
            failures.append("%s: SIGTERM took %.2f s" % (name, took))
        # A script its first call ended at once has no call left to abandon.
        if expected[name] == BUDGET and not any("call abandoned: the host is stopping" in m for m in errors):
            failures.append("%s: no abandoned call reported: %s" % (name, errors[-3:]))
        if p.proc.returncode != 0:
            failures.append("%s: exit %d after SIGTERM" % (name, p.proc.returncode))
    # Those left to their budget: the error comes about 5 s into the call.
    for name, stop, p in hosts:
        if stop:
            continue
        e = p.wait_for(script_error, rig.timeout, "the budget's error")
        took = time.monotonic() - started + 0.1
        rows.append((name, "budget", took))
        if expected[name] not in e["message"]:
            failures.append("%s: %s" % (name, e["message"]))
        if took > 5.0 + STOP_BOUND_S * slack:
            failures.append("%s: the budget stopped it after %.1f s" % (name, took))
        # Under the emulator the peak is the emulator's, under a sanitizer
        # it holds the sanitizer's quarantine of freed memory.
        memory = 0 if rig.emulator or os.environ.get("VANTREL_SANITIZED") else peak_kib(p.proc.pid)
        if memory > 200 * 1024:
            failures.append("%s: host peak memory %d KiB" % (name, memory))
        t0 = time.monotonic()
        rc = p.stop(rig.timeout)
        took = time.monotonic() - t0
        rows.append((name, "SIGTERM after", took))
        if took > STOP_BOUND_S * slack or rc != 0:
            failures.append("%s: SIGTERM after the budget took %.2f s, exit %s" % (name, took, rc))
    # A value set whole is shown cut, with its length.
    for huge in [p for name, stop, p in hosts if name == "huge values" and not stop]:
        shown = [e for e in huge.snapshot() if e.get("event") == "var" and e.get("name") == "S" and e.get("length")]
        if not shown or any(len(e["value"]) > 256 or e["length"] != 1 << 20 for e in shown):
            failures.append("huge values: long values not shown cut with their length: %s" % shown[:1])


# ---------------------------------------------------------------- the store


def upload_frame(qn, cp):
    return frame("QN=%s;ST=32;CN=2011;PW=123456;MN=FULL0001;Flag=5;CP=&&%s&&" % (qn, cp))


def case_platform_unstored_uploads(rig):
    """A store that cannot grow: no data reply for an upload it did not take."""
    db = rig.path("small.db")
    platform, port = rig.platform("--ack", "--db", db, "--db-max-mib", "1", "--max-events", "0")
    s = rig.connect(port)
    s.settimeout(0.05)
    acked = set()
    sent = []
    buffer = b""
    first_unacked = None
    deadline = time.monotonic() + rig.timeout * 3
    n = 0
    filler = "x-Info=" + "y" * 900
    while time.monotonic() < deadline:
        n += 1
        qn = "20260101000000%03d%05d" % (n % 1000, n)
        sent.append(qn)
        s.sendall(upload_frame(qn, "DataTime=20260101000000;w01018-Rtd=%d.5;%s" % (n, filler)))
        # Each upload waits for its reply a moment, so replies can be paired.
        until = time.monotonic() + 0.3
        while time.monotonic() < until and qn not in acked:
            try:
                data = s.recv(65536)
            except socket.timeout:
                continue
            if not data:
                break
            buffer += data
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                text = line.decode("ascii", "replace")
                if "CN=9014" in text:
                    acked.add(text[text.find("QN=") + 3:text.find(";", text.find("QN="))])
        if qn not in acked and first_unacked is None:
            first_unacked = n
        if first_unacked is not None and n >= first_unacked + 20:
            break
    assert first_unacked is not None, "a 1 MiB store took %d uploads of 1 KB" % n
    error = platform.wait_for(lambda e: e.get("event") == "error" and e.get("source") == "store", rig.timeout,
                              "the store's error, at once")
    assert "database or disk is full" in error["message"], error
    withheld = [e for e in platform.snapshot() if e.get("event") == "ack-withheld"]
    assert withheld, "no ack-withheld event"
    platform.stop()
    stored = {row[0] for row in sqlite3.connect(db).execute("SELECT qn FROM frames WHERE verdict = 'ok'")}
    unstored_acked = acked - stored
    assert not unstored_acked, "9014 for uploads that are not in the store: %s" % sorted(unstored_acked)[:5]
    assert stored & set(sent), "nothing stored"
    print("sent %d, stored %d, acknowledged %d; first unacknowledged: upload %d"
          % (len(sent), len(stored & set(sent)), len(acked), first_unacked))


def case_platform_killed_store(rig):
    """Killed (SIGKILL) while four stations upload as fast as they can, over
    two network threads: every upload that got its data reply is in the
    store the platform leaves behind."""
    db = rig.path("killed.db")
    platform, port = rig.platform("--ack", "--db", db, "--threads", "2", "--max-events", "1")
    acked = []
    stop = threading.Event()

    def station(k):
        s = rig.connect(port)
        s.setblocking(False)
        buffer = b""
        n = 0
        got = set()
        while True:
            if not stop.is_set():
                n += 1
                try:
                    s.sendall(upload_frame("20260101%02d%07d" % (k, n), "DataTime=20260101000000;w01018-Rtd=%d.5" % n))
                except (BlockingIOError, OSError):
                    pass
            try:
                data = s.recv(65536)
            except BlockingIOError:
                data = None
            except OSError:
                data = b""
            if data == b"" or (data is None and stop.is_set()):
                break
            if data:
                buffer += data
                while b"\r\n" in buffer:
                    line, buffer = buffer.split(b"\r\n", 1)
                    text = line.decode("ascii", "replace")
                    if "CN=9014" in text:
                        got.add(text[text.find("QN=") + 3:text.find(";", text.find("QN="))])
            elif not stop.is_set():
                time.sleep(0.001)
        acked.append(got)

    threads = [threading.Thread(target=station, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    time.sleep(3)
    os.kill(platform.proc.pid, signal.SIGKILL)
    stop.set()
    for t in threads:
        t.join(rig.timeout)
    platform.stop()
    told = set().union(*acked)
    assert len(told) > 100, "only %d uploads acknowledged in 3 s" % len(told)
    stored = {row[0] for row in sqlite3.connect(db).execute("SELECT qn FROM frames")}
    lost = told - stored
    assert not lost, "%d acknowledged uploads are not in the store, e.g. %s" % (len(lost), sorted(lost)[:5])
    print("acknowledged %d, stored %d, none of the acknowledged lost" % (len(told), len(stored)))


def make_store(rig, name, frames=300):
    """A store of a short run, closed cleanly."""
    db = rig.path(name)
    platform, port = rig.platform("--ack", "--db", db)
    s = rig.connect(port)
    for n in range(frames):
        s.sendall(upload_frame("20260101000000%03d" % (n % 1000), "w01018-Rtd=%d.5,w01018-Flag=N" % n))
    platform.wait_until(lambda events: len([e for e in events if e.get("event") == "frame"]) >= frames,
                        rig.timeout, "every frame")
    assert platform.stop() == 0
    return db


def case_platform_damaged_store(rig):
    base = make_store(rig, "base.db")
    with open(base, "rb") as f:
        good = f.read()
    assert len(good) > 12 * 4096, len(good)

    def variant(name, change):
        path = rig.path(name)
        with open(path, "wb") as f:
            f.write(change(good))
        return path

    def dropped(table):
        def change(data):
            path = rig.path("scratch.db")
            with open(path, "wb") as f:
                f.write(data)
            c = sqlite3.connect(path)
            c.execute("DROP TABLE %s" % table)
            c.commit()
            c.close()
            with open(path, "rb") as f:
                return f.read()
        return change

    page = 4096
    overwritten = variant("overwritten.db", lambda d: d[:3 * page] + b"\xa5" * page + d[4 * page:])
    cut = variant("cut.db", lambda d: d[:5 * page])
    no_items = variant("no-items.db", dropped("items"))
    empty = rig.path("empty.db")
    p = rig.start("empty", [rig.args.platform, "--db", empty, "--duration", "0.2"])
    p.proc.wait(rig.timeout)
    fifo = rig.path("store-fifo")
    os.mkfifo(fifo)
    rows = []
    for what, path, message in (("a page overwritten", overwritten, "is damaged"),
                                ("cut short", cut, "is damaged"),
                                ("a table dropped", no_items, "table items is missing"),
                                ("a FIFO", fifo, "not a regular file")):
        rows.append(("--db: " + what, ["--db", path, "--duration", "1"], 2, message))
        rows.append(("export: " + what, ["export", "--db", path, "--csv", rig.path("csv")], 1, message))
    rows.append(("export: an empty store", ["export", "--db", empty, "--csv", rig.path("csv")], 1,
                 "holds no stored values to export"))
    rows.append(("export: a sound store", ["export", "--db", base, "--csv", rig.path("csv")], 0, ""))
    check_refusals(rig, rig.args.platform, rows)


# ---------------------------------------------------------------- the web view


def case_platform_slow_clients(rig):
    platform, port = rig.platform("--web", "0")
    web = platform.wait_for(of("web"), rig.timeout, "the web view")["port"]
    stop = threading.Event()
    held = []
    request = b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % web
    for i in range(200):
        s = socket.create_connection(("127.0.0.1", web), timeout=rig.timeout)
        held.append(s)
    # Half send nothing at all; half trickle a request a byte at a time.

    def trickle():
        k = 0
        while not stop.is_set():
            for s in held[100:]:
                try:
                    s.send(request[k % len(request):k % len(request) + 1])
                except OSError:
                    pass
            k += 1
            stop.wait(0.5)

    # And 20 live feeds that read their events.
    feeds = []
    for i in range(20):
        s = socket.create_connection(("127.0.0.1", web), timeout=rig.timeout)
        s.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % web)
        feeds.append(s)
    threads = [threading.Thread(target=trickle, daemon=True)]
    for t in threads:
        t.start()
    time.sleep(1.0)
    slowest = 0.0
    try:
        for attempt in range(8):
            t0 = time.monotonic()
            c = socket.create_connection(("127.0.0.1", web), timeout=5)
            c.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % web)
            answer = b""
            while b"\r\n\r\n" not in answer:
                data = c.recv(4096)
                if not data:
                    break
                answer += data
            took = time.monotonic() - t0
            c.close()
            assert answer.startswith(b"HTTP/1.1 200"), answer[:100]
            slowest = max(slowest, took)
            time.sleep(0.2)
        print("GET /api/state with 200 slow or idle connections and 20 live feeds: slowest %.3f s" % slowest)
        assert slowest <= 1.0 * rig.slow, "GET /api/state took %.2f s" % slowest
        # A stop does not wait for them either.
        t0 = time.monotonic()
        assert platform.stop() == 0
        took = time.monotonic() - t0
        assert took <= 2.0 * rig.slow, "the platform took %.2f s to stop" % took
    finally:
        stop.set()
        for s in held + feeds:
            s.close()


# ---------------------------------------------------------------- file options


def case_file_options(rig):
    fifo = rig.path("fifo")
    os.mkfifo(fifo)
    capture = rig.path("capture.txt")
    with open(capture, "wb") as f:
        f.write(upload_frame("20260101000000001", "w01018-Rtd=1"))
    store = make_store(rig, "options.db", frames=5)
    trap = rig.path("csv-trap")
    os.mkdir(trap)
    os.mkfifo(os.path.join(trap, "FULL0001_realtime.csv"))
    platform, port = rig.platform()
    good = rig.project(port)
    negative = rig.project(port, time_parameter=-5, name="negative.json")
    check_refusals(rig, rig.args.host, [
        ("--log is a FIFO", ["-p", good, "--log", fifo], 2, fifo + ": not a regular file"),
        ("--log is a folder", ["-p", good, "--log", rig.tmp], 2, "cannot open log file"),
        # A full disk is tool_output_test.py's log-full-disk: a device is no log.
        ("--log is a device", ["-p", good, "--log", "/dev/full", "--duration", "0.5"], 2,
         "/dev/full: not a regular file"),
        ("time_parameter -5", ["-p", negative], 2, "config.time_parameter: must be between 0 and 3600"),
    ])
    check_refusals(rig, rig.args.platform, [
        ("--log is a FIFO", ["--log", fifo], 2, fifo + ": not a regular file"),
        ("--log is a device", ["--log", "/dev/full", "--duration", "0.3", "--port", "0"], 2,
         "/dev/full: not a regular file"),
        ("--replay is a FIFO", ["--replay", fifo], 2, fifo + ": not a regular file"),
        ("--replay is a device", ["--replay", "/dev/zero"], 2, "/dev/zero: not a regular file"),
        ("--db is a FIFO", ["--db", fifo], 2, fifo + ": not a regular file"),
        ("--request-file is a FIFO", ["--request-file", fifo], 2, fifo + ": not a regular file"),
        ("--timeout nan", ["--timeout", "nan"], 2, "--timeout: not a finite number: nan"),
        ("--timeout inf", ["--timeout", "inf"], 2, "--timeout: not a finite number: inf"),
        ("--max-stations 0", ["--max-stations", "0"], 2, "--max-stations"),
        ("--max-stations 10000", ["--max-stations", "10000", "--duration", "0.3", "--port", "0"], 0, ""),
        ("--db-max-mib negative", ["--db-max-mib", "-1"], 2, "--db-max-mib"),
        ("a sound capture", ["--replay", capture, "--duration", "0.3", "--port", "0"], 0, ""),
        ("export into a FIFO", ["export", "--db", store, "--csv", trap], 1,
         "FULL0001_realtime.csv: not a regular file"),
    ])
    platform.stop()


# ---------------------------------------------------------------- many stations


def case_many_stations(rig):
    n = 200
    # One network loop; then three with the store, each reply after its
    # upload's commit, the stations driven from two processes.
    with tempfile.TemporaryDirectory() as tmp:
        for extra in ([], ["--threads", "3", "--drivers", "2", "--db", os.path.join(tmp, "many.db")]):
            p = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "many-stations.py"), str(n), "5",
                                "--platform", rig.args.platform] + extra, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=120)
            out = p.stdout.decode()
            print(out)
            figures = dict(line.split(None, 1) for line in out.splitlines() if line.strip())
            assert p.returncode == 0, out
            assert figures["served"] == str(n) and figures["refused"] == "0", out
            assert figures["replies"] == figures["uploads"] == str(n * 5), out
        db = sqlite3.connect(os.path.join(tmp, "many.db"))
        stored = db.execute("SELECT count(*) FROM frames").fetchone()[0]
        db.close()
        assert stored == n * 5, "every acknowledged upload is in the store: %d" % stored


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "limits")

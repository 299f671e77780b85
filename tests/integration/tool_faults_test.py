#!/usr/bin/env python3
"""The tools under faults and bad input, as a load or fault test runs them.

Bad command lines and files are refused at once with their exit code and a
message that says why; a stop ends the host promptly in every state, also
while a write waits on a peer that never reads; the platform reports a run
of garbage once, caps the events one station causes per second and lets go
of stations that hold a slot without sending frames.

Every wait is bounded; every process started here is stopped before the
case ends. Time bounds are behavioural (a stop that waits out a 30 s write
time-out fails them by far), with slack for a loaded machine.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import Proc, frame, of, run_case, station_project  # noqa: E402

# ---------------------------------------------------------------- helpers


class Rig:
    def __init__(self, args):
        self.args = args
        self.emulator = list(args.emulator)
        # The emulator and the sanitizers' runtimes slow every step down alike;
        # the limits of the native build hold there.
        self.slow = 3 if self.emulator or os.environ.get("VANTREL_SANITIZED") else 1
        self.timeout = 10.0 * self.slow
        self.tmp = tempfile.mkdtemp(prefix="hj212-faults-", dir=args.work)
        self.procs = []
        self.sockets = []

    def path(self, name):
        return os.path.join(self.tmp, name)

    def project(self, port, variables=(), timers=(), time_parameter=5, name="project.json", **extra):
        project = station_project(self.args.plugin, port, variables, timers, time_parameter=time_parameter)
        project.update(extra)
        path = self.path(name)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(project, f)
        return path

    def run(self, argv, timeout):
        """Runs a tool to its end: (exit code, stderr, seconds)."""
        start = time.monotonic()
        p = subprocess.run(self.emulator + argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stderr.decode("utf-8", "replace"), time.monotonic() - start

    def start(self, name, argv, interactive=False):
        p = Proc(name, self.emulator + argv, interactive=interactive)
        self.procs.append(p)
        return p

    def platform(self, *options):
        p = self.start("platform", [self.args.platform, "--json", "--port", "0",
                                    "--duration", str(self.timeout * 6)] + list(options))
        return p, p.listening(self.timeout)

    def connect(self, port):
        s = socket.create_connection(("127.0.0.1", port), timeout=self.timeout)
        self.sockets.append(s)
        return s

    def close(self):
        for s in self.sockets:
            s.close()
        for p in reversed(self.procs):
            p.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)


def check_refusals(rig, tool, rows):
    """Each row: (what, argv after the tool, exit code, text in stderr)."""
    failures = []
    for what, argv, code, text in rows:
        try:
            rc, err, seconds = rig.run([tool] + argv, rig.timeout)
        except subprocess.TimeoutExpired:
            failures.append("%s: still running after %.0f s" % (what, rig.timeout))
            continue
        if rc != code or text not in err:
            failures.append("%s: exit %d (want %d), stderr %r (want %r)" % (what, rc, code, err[-300:], text))
    assert not failures, "\n".join(failures)


def hostile_files(rig):
    """A FIFO without a writer, a directory, a missing path and big files."""
    fifo = rig.path("fifo")
    os.mkfifo(fifo)
    big_project = rig.path("big.json")
    with open(big_project, "wb") as f:
        f.write(b" " * (4 * 1024 * 1024 + 1))
    big_send = rig.path("big.txt")
    with open(big_send, "wb") as f:
        f.write(b"x" * (16 * 1024 * 1024 + 1))
    return fifo, big_project, big_send


# ---------------------------------------------------------------- refusals


def case_host_bad_input(rig):
    fifo, big, _ = hostile_files(rig)
    good = rig.project(9)
    nonsense = rig.path("nonsense.json")
    with open(nonsense, "w") as f:
        f.write("{ not json")
    wild = rig.project(9, variables=[{"name": "A", "type": "double",
                                      "simulate": {"kind": "walk", "step": 1e300}}], name="wild.json")
    p = ["-p", good]
    check_refusals(rig, rig.args.host, [
        ("duration nan", p + ["--duration", "nan"], 2, "--duration: not a finite number: nan"),
        ("duration inf", p + ["--duration", "inf"], 2, "--duration: not a finite number: inf"),
        ("duration overflowing", p + ["--duration", "1e400"], 2, "--duration: not a finite number"),
        ("duration negative", p + ["--duration", "-1"], 2, "--duration: value -1 not in range"),
        ("duration not a number", p + ["--duration", "soon"], 2, "--duration: not a number: soon"),
        ("port out of range", p + ["--port", "70000"], 2, "--port: Value 70000 not in range"),
        ("collection cycle too short", p + ["--collect-ms", "1"], 2, "--collect-ms: Value 1 not in range"),
        ("negative seed", p + ["--seed", "-1"], 2, "--seed"),
        ("project is a FIFO", ["-p", fifo], 2, fifo + ": not a regular file"),
        ("project is a device", ["-p", "/dev/zero"], 2, "/dev/zero: not a regular file"),
        ("project is a folder", ["-p", rig.tmp], 2, rig.tmp + ": not a regular file"),
        ("project is missing", ["-p", rig.path("none.json")], 2, "none.json: cannot open (No such file"),
        ("project over 4 MiB", ["-p", big], 2, big + ": larger than 4 MiB"),
        ("project not JSON", ["-p", nonsense], 2, "not valid JSON"),
        ("simulated step out of range", ["-p", wild], 2, "variables[0].simulate.step: must be between"),
        ("plug-in is a FIFO", p + ["--plugin", fifo], 1, "cannot load plug-in " + fifo + ": not a regular file"),
    ])


def case_platform_bad_input(rig):
    fifo, _, big = hostile_files(rig)
    check_refusals(rig, rig.args.platform, [
        ("duration nan", ["--duration", "nan"], 2, "--duration: not a finite number: nan"),
        ("duration too long", ["--duration", "1e8"], 2, "--duration: value 1e8 not in range"),
        ("idle time-out nan", ["--idle-timeout", "nan"], 2, "--idle-timeout: not a finite number"),
        ("frame time-out negative", ["--frame-timeout", "-1"], 2, "--frame-timeout: value -1 not in range"),
        ("event cap negative", ["--max-events", "-1"], 2, "--max-events: Value -1 not in range"),
        ("port out of range", ["--port", "70000"], 2, "--port: Value 70000 not in range"),
        ("send file is a FIFO", ["--send-file", fifo], 2, fifo + ": not a regular file"),
        ("send file is a device", ["--send-file", "/dev/zero"], 2, "/dev/zero: not a regular file"),
        ("send file is a folder", ["--send-file", rig.tmp], 2, rig.tmp + ": not a regular file"),
        ("send file is missing", ["--send-file", rig.path("none")], 2, "none: cannot open (No such file"),
        ("send file over 16 MiB", ["--send-file", big], 2, big + ": larger than 16 MiB"),
    ])


# ---------------------------------------------------------------- host stops


class StalledPeer:
    """Accepts the host and never reads; a small receive buffer fills soon."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.clients = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        try:
            while True:
                c, _ = self.listener.accept()
                self.clients.append(c)
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for c in self.clients:
            c.close()


class ReadingPeer(StalledPeer):
    """Accepts the host and reads everything it sends."""

    def _accept(self):
        try:
            while True:
                c, _ = self.listener.accept()
                self.clients.append(c)
                threading.Thread(target=self._drain, args=(c,), daemon=True).start()
        except OSError:
            pass

    @staticmethod
    def _drain(c):
        try:
            while c.recv(65536):
                pass
        except OSError:
            pass


class Unreachable:
    """A port held bound but not listening: connects are refused."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]

    def close(self):
        self.sock.close()


SEGMENT = "QN=20260902083000001;ST=32;CN=2011;PW=123456;MN=STALL;Flag=4;CP=&&" + "x" * 9900 + "&&"


def start_host(rig, peer, duration):
    # Ten 10 KB frames every 10 ms fill the peer's buffers within a second;
    # then a write waits on its 30 s time-out (time parameter 30).
    path = rig.project(peer.port, variables=[{"name": "Seg", "type": "string", "value": SEGMENT},
                                             {"name": "SendOk", "type": "int", "value": 9}],
                       timers=[{"every_ms": 10, "commands": ["Send(Seg,SendOk)"] * 10}], time_parameter=30)
    return rig.start("host", [rig.args.host, "-p", path, "--plugin", rig.args.plugin, "--json", "--all-writes",
                              "--no-simulate", "--duration", str(duration)])


def reach(rig, host, state):
    """Waits until the host is in the state."""
    if state == "connecting":
        # Start-up: the host waits for its first connection, which never comes.
        time.sleep(0.5 * rig.slow)
        assert host.proc.poll() is None and not [e for e in host.snapshot() if e.get("event") == "link"]
        return
    host.wait_for(of("link", state="connected"), rig.timeout, "connected link")
    host.wait_for(of("write"), rig.timeout, "a write")
    if state == "running":
        return
    # Stalled: writes came, and none for a good while since.
    deadline = time.monotonic() + rig.timeout
    while time.monotonic() < deadline:
        count = len([e for e in host.snapshot() if e.get("event") == "write"])
        time.sleep(0.6)
        if count == len([e for e in host.snapshot() if e.get("event") == "write"]):
            return
    raise AssertionError("the host's writes never stalled")


def stop_host(rig, state, how):
    """Seconds from the stop (signal, or the duration's end) to the exit."""
    peer = {"connecting": Unreachable, "running": ReadingPeer, "stalled": StalledPeer}[state]()
    try:
        duration = 5.0 * rig.slow if how == "duration" else rig.timeout * 6
        start = time.monotonic()
        host = start_host(rig, peer, duration)
        reach(rig, host, state)
        if how == "duration":
            assert time.monotonic() - start < duration, "state %s reached only after the duration" % state
            stop_at = start + duration
        else:
            stop_at = time.monotonic()
            os.killpg(host.proc.pid, signal.SIGTERM if how == "SIGTERM" else signal.SIGINT)
        try:
            rc = host.proc.wait(rig.timeout * 4)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s/%s: host still running %.0f s after the stop" % (state, how, rig.timeout * 4))
        took = time.monotonic() - stop_at
        host.reader.join(rig.timeout)
        events = host.snapshot()
        assert rc == 0, (state, how, rc, events[-5:])
        reason = "duration" if how == "duration" else "signal"
        assert events[-2:] == [{"event": "stop", "reason": reason}, {"event": "_eof"}], (state, how, events[-3:])
        if state == "stalled":
            # The write that was cut short reports failure to the driver.
            assert [e for e in events if e.get("event") == "write" and e.get("ok") is False], (how, events[-5:])
            assert [e for e in events if of("var", name="SendOk", value=-1)(e)], (how, events[-5:])
        return took
    finally:
        peer.close()


def host_stop_case(state):
    def case(rig):
        bound = 2.0 * rig.slow
        times = {how: stop_host(rig, state, how) for how in ("SIGTERM", "SIGINT", "duration")}
        print("stop while %s: %s" % (state, ", ".join("%s %.2f s" % kv for kv in times.items())))
        slow = {how: t for how, t in times.items() if t > bound}
        assert not slow, "stops over %.1f s while %s: %s" % (bound, state, slow)
    return case


case_host_stop_connecting = host_stop_case("connecting")
case_host_stop_running = host_stop_case("running")
case_host_stop_stalled = host_stop_case("stalled")


def case_host_overlong_line(rig):
    """A typed line over 64 KiB is dropped with a message; the next one runs."""
    platform, port = rig.platform()
    path = rig.project(port, variables=[{"name": "N", "type": "int", "value": -9}])
    host = rig.start("host", [rig.args.host, "-p", path, "--plugin", rig.args.plugin, "--json", "--interactive",
                              "--duration", str(rig.timeout * 6)], interactive=True)
    host.wait_for(of("link", state="connected"), rig.timeout, "connected link")
    host.send("GetQueueSize(" + "N" * 70000 + ")")
    host.send("GetQueueSize(N)")
    host.wait_for(of("error", message="input line longer than 64 KiB dropped"), rig.timeout, "overlong notice")
    host.wait_for(of("command", text="GetQueueSize(N)"), rig.timeout, "the next command")
    commands = [e for e in host.snapshot() if e.get("event") == "command"]
    assert len(commands) == 1, commands


# ---------------------------------------------------------------- platform


def events_of(platform, kind):
    return [e for e in platform.snapshot() if e.get("event") == kind]


def case_platform_garbage_run(rig):
    """Megabytes of "#" and of "x#" around a frame: a garbage event per run
    (or per second of a long one), and every byte in exactly one event."""
    platform, port = rig.platform()
    good = frame("QN=20260902083000001;ST=32;CN=2011;PW=123456;MN=RUN;Flag=4;CP=&&a=1&&")
    s = rig.connect(port)
    before, after = b"#" * (2 << 20), b"x#" * (1 << 20)
    s.sendall(before + good + after)
    s.close()
    platform.wait_for(of("disconnect", station=1), rig.timeout * 3, "disconnect")
    garbage = events_of(platform, "garbage")
    frames = events_of(platform, "frame")
    assert [f["verdict"] for f in frames] == ["ok"], frames
    total = sum(g["length"] for g in garbage) + sum(f["length"] for f in frames)
    assert total == len(before) + len(good) + len(after), (total, [g["length"] for g in garbage])
    # Reported once a second at most per run: far from one event per byte.
    assert 2 <= len(garbage) <= 2 + 2 * int(rig.timeout * 3), [g["length"] for g in garbage]
    assert all(len(g["raw"]) <= 512 for g in garbage), "garbage shown beyond 512 bytes"
    assert not events_of(platform, "folded")


def case_platform_event_cap(rig):
    """3000 broken frames at once with a cap of 50 events a second: at most
    50 shown per second, the rest counted in folded events, none lost."""
    platform, port = rig.platform("--max-events", "50")
    s = rig.connect(port)
    start = time.monotonic()
    s.sendall(b"##0000FFFF\r\n" * 3000)
    s.close()
    platform.wait_for(of("disconnect", station=1), rig.timeout, "disconnect")
    seconds = time.monotonic() - start
    shown = events_of(platform, "frame")
    folded = sum(f["events"].get("frame", 0) for f in events_of(platform, "folded"))
    assert len(shown) + folded == 3000, (len(shown), folded)
    assert 50 <= len(shown) <= 50 * (int(seconds) + 2), (len(shown), seconds)
    assert all(f["count"] == sum(f["events"].values()) for f in events_of(platform, "folded"))


def case_platform_timeouts(rig):
    """Four slots held by an idle station, a station trickling a frame one
    byte at a time, a healthy one and one that sent a frame with a stray
    line end after it and then nothing: the trickling one is let go by the
    frame time limit, the idle one and the quiet one by the idle time-out
    (the stray line end after a complete frame starts no frame time limit);
    a station refused while all slots are taken gets a slot once one is free
    (refused ones get no number); the healthy one stays."""
    platform, port = rig.platform("--max-stations", "4", "--idle-timeout", "2.5", "--frame-timeout", "1")
    good = frame("QN=20260902083000001;ST=32;CN=2011;PW=123456;MN=OK;Flag=4;CP=&&a=1&&")
    stations = []
    for number in range(1, 5):
        stations.append(rig.connect(port))
        platform.wait_for(of("connect", station=number), rig.timeout, "station %d" % number)
    _, slow, healthy, quiet = stations
    quiet.sendall(good + b"\n")
    stop = threading.Event()

    def trickle():
        for b in good:
            if stop.wait(0.2):
                return
            try:
                slow.send(bytes([b]))
            except OSError:
                return

    def upload():
        while not stop.wait(0.3):
            try:
                healthy.sendall(good)
            except OSError:
                return

    threads = [threading.Thread(target=t, daemon=True) for t in (trickle, upload)]
    for t in threads:
        t.start()
    try:
        refused = rig.connect(port)
        platform.wait_for(of("refused"), rig.timeout, "the fifth station refused")
        refused.close()
        gone = {}
        for station in (1, 2, 4):
            e = platform.wait_for(of("disconnect", station=station), rig.timeout, "station %d let go" % station)
            gone[station] = e["reason"]
        assert gone == {1: "idle: nothing received for 2.5 s", 2: "no complete frame within 1 s",
                        4: "idle: nothing received for 2.5 s"}, gone
        rig.connect(port)
        platform.wait_for(of("connect", station=5), rig.timeout, "a slot for a new station")
        assert not [e for e in platform.snapshot() if of("disconnect", station=3)(e)], "healthy station let go"
        assert len([e for e in platform.snapshot() if of("frame", station=3, verdict="ok")(e)]) >= 2
    finally:
        stop.set()
        for t in threads:
            t.join(rig.timeout)


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "faults")

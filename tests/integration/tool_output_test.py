#!/usr/bin/env python3
"""The tools' standard output and command line under faults.

A stdout that nobody reads holds neither tool: SIGTERM ends each within
10 s (CI-safe; a stop that waits on the reader never ends), and what could
not be written is said on stderr. A stdout that fails (/dev/full) fails
every subcommand. Every file option refuses a device alike, every number
on the command line is decimal, and a log on a full disk is reported.

Every wait is bounded; every process started here is stopped before the
case ends.
"""

import os
import resource
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hj212_link_test import frame, run_case  # noqa: E402
from tool_faults_test import ReadingPeer, Rig, SEGMENT  # noqa: E402

STOP_BOUND = 10.0  # seconds from SIGTERM to the exit, whatever stdout does
LOST = "of standard output not written"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def unread(rig, argv):
    """A tool whose stdout is a pipe nobody reads (stderr is read)."""
    p = subprocess.Popen(rig.emulator + argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, start_new_session=True)
    err = []
    reader = threading.Thread(target=lambda: err.append(p.stderr.read()), daemon=True)
    reader.start()
    return p, err, reader


def stop_unread(rig, p, err, reader, what):
    """SIGTERM; the seconds to the exit, the exit code and stderr."""
    try:
        t0 = time.monotonic()
        os.killpg(p.pid, signal.SIGTERM)
        try:
            rc = p.wait(STOP_BOUND * rig.slow)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s: still running %.0f s after SIGTERM with its stdout unread" %
                                 (what, STOP_BOUND * rig.slow))
        took = time.monotonic() - t0
        reader.join(rig.timeout)
        return took, rc, (err[0] if err else b"").decode("utf-8", "replace")
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
        p.stdout.close()
        p.stderr.close()


def pipe_held(p):
    """Bytes held in the pipe's buffer (Linux: FIONREAD on the read end)."""
    import fcntl
    import termios
    buf = bytearray(4)
    fcntl.ioctl(p.stdout.fileno(), termios.FIONREAD, buf)
    return int.from_bytes(buf, sys.byteorder)


def wait_pipe_full(rig, p, what):
    """Until the pipe holds a lot and takes no more: the tool's writes wait."""
    deadline = time.monotonic() + rig.timeout
    last = -1
    while time.monotonic() < deadline:
        assert p.poll() is None, "%s ended early" % what
        held = pipe_held(p)
        if held >= 16384 and held == last:
            # And a good while more, so that its own buffers fill too.
            time.sleep(1.0)
            return
        last = held
        time.sleep(0.5)
    raise AssertionError("%s never filled its stdout" % what)


# ---------------------------------------------------------------- stdout nobody reads


def case_host_stuck_stdout(rig):
    peer = ReadingPeer()
    try:
        # Ten 10 KB frames every 10 ms: each write is a JSON line of 30 KB.
        path = rig.project(peer.port, variables=[{"name": "Seg", "type": "string", "value": SEGMENT},
                                                 {"name": "SendOk", "type": "int", "value": 9}],
                           timers=[{"every_ms": 10, "commands": ["Send(Seg,SendOk)"] * 10}])
        p, err, reader = unread(rig, [rig.args.host, "-p", path, "--plugin", rig.args.plugin, "--json",
                                      "--all-writes", "--no-simulate", "--duration", str(rig.timeout * 6)])
        wait_pipe_full(rig, p, "the host")
        took, rc, text = stop_unread(rig, p, err, reader, "the host")
    finally:
        peer.close()
    print("host stopped %.2f s after SIGTERM, stdout unread; stderr: %s" % (took, text.strip()[-200:]))
    assert rc == 1, "exit %d (want 1: output was lost); stderr %r" % (rc, text[-300:])
    assert LOST in text, text[-300:]


def case_platform_stuck_stdout(rig):
    port = free_port()
    p, err, reader = unread(rig, [rig.args.platform, "--json", "--port", str(port), "--max-events", "0",
                                  "--duration", str(rig.timeout * 6)])
    stations = []
    stop = threading.Event()

    def flood(s):
        # Each frame is an event of its own on the platform's stdout.
        data = frame("QN=20260101000000001;ST=32;CN=2011;PW=123456;MN=FLOOD;Flag=4;CP=&&w01018-Rtd=1&&") * 50
        try:
            while not stop.is_set():
                s.sendall(data)
        except OSError:
            pass

    try:
        deadline = time.monotonic() + rig.timeout
        while len(stations) < 4:
            try:
                stations.append(socket.create_connection(("127.0.0.1", port), timeout=rig.timeout))
            except OSError:
                assert time.monotonic() < deadline, "the platform never listened"
                time.sleep(0.1)
        feeds = [threading.Thread(target=flood, args=(s,), daemon=True) for s in stations]
        for f in feeds:
            f.start()
        wait_pipe_full(rig, p, "the platform")
        took, rc, text = stop_unread(rig, p, err, reader, "the platform")
    finally:
        stop.set()
        for s in stations:
            s.close()
    print("platform stopped %.2f s after SIGTERM, stdout unread; stderr: %s" % (took, text.strip()[-200:]))
    assert rc == 1, "exit %d (want 1: output was lost); stderr %r" % (rc, text[-300:])
    assert LOST in text, text[-300:]


# ---------------------------------------------------------------- stdout that fails


def make_store(rig):
    """A store with one station's uploads, closed cleanly."""
    db = rig.path("run.db")
    port = free_port()
    p = subprocess.Popen(rig.emulator + [rig.args.platform, "--port", str(port), "--ack", "--db", db,
                                         "--duration", str(rig.timeout * 3)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + rig.timeout
        while True:
            try:
                s = socket.create_connection(("127.0.0.1", port), timeout=rig.timeout)
                break
            except OSError:
                assert time.monotonic() < deadline, "the platform never listened"
                time.sleep(0.1)
        with s:
            s.sendall(frame("QN=20260101000000001;ST=32;CN=2011;PW=123456;MN=FULL0001;Flag=5;"
                            "CP=&&DataTime=20260101000000;w01018-Rtd=1.5,w01018-Flag=N&&"))
            s.recv(4096)  # the data reply: the upload is stored
    finally:
        os.killpg(p.pid, signal.SIGTERM)
        p.wait(rig.timeout)
    return db


def case_full_stdout(rig):
    frames = rig.path("frames.txt")
    with open(frames, "wb") as f:
        f.write(frame("QN=20260101000000001;ST=32;CN=2011;PW=123456;MN=X;Flag=4;CP=&&w01018-Rtd=1&&"))
    db = make_store(rig)
    project = rig.project(free_port())
    rows = [
        ("decode", [rig.args.platform, "decode", frames]),
        ("decode --json", [rig.args.platform, "decode", "--json", frames]),
        ("export", [rig.args.platform, "export", "--db", db, "--csv", rig.path("csv")]),
        ("acceptance --help", [rig.args.platform, "acceptance", "--help"]),
        ("platform --help", [rig.args.platform, "--help"]),
        ("platform run", [rig.args.platform, "--port", "0", "--duration", "0.3"]),
        ("platform run --json", [rig.args.platform, "--json", "--port", "0", "--duration", "0.3"]),
        ("host run", [rig.args.host, "-p", project, "--duration", "0.5"]),
        ("host run --json", [rig.args.host, "-p", project, "--json", "--duration", "0.5"]),
        ("host --check", [rig.args.host, "-p", project, "--check"]),
        ("host --dump-config", [rig.args.host, "-p", project, "--dump-config"]),
    ]
    failures = []
    with open("/dev/full", "wb") as full:
        for what, argv in rows:
            # The same command into a file that takes it must pass, or the row proves nothing.
            good = subprocess.run(rig.emulator + argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=rig.timeout)
            if good.returncode != 0 or not good.stdout:
                failures.append("%s: exit %d with %d bytes of output when stdout takes them" %
                                (what, good.returncode, len(good.stdout)))
                continue
            p = subprocess.run(rig.emulator + argv, stdin=subprocess.DEVNULL, stdout=full,
                               stderr=subprocess.PIPE, timeout=rig.timeout)
            err = p.stderr.decode("utf-8", "replace")
            if p.returncode == 0 or "No space left on device" not in err:
                failures.append("%s > /dev/full: exit %d, stderr %r" % (what, p.returncode, err[-300:]))
    assert not failures, "\n".join(failures)


# ---------------------------------------------------------------- command lines


PLATFORM_NUMBERS = ["--port", "--duration", "--max-stations", "--idle-timeout", "--frame-timeout", "--max-events",
                    "--every", "--rounds", "--timeout", "--retries", "--request-gap", "--drop-acks", "--keep-days",
                    "--max-rows", "--db-max-mib", "--web", "--replay-speed", "--chunk", "--chunk-delay", "--delay",
                    "--flood"]
HOST_NUMBERS = ["--port", "--duration", "--collect-ms", "--seed", "--fold-vars"]
ACCEPTANCE_NUMBERS = ["--port", "--duration", "--web-port"]


def case_option_checks(rig):
    from tool_faults_test import check_refusals
    project = rig.project(free_port())
    report = rig.path("report")
    profile = rig.path("profile.json")
    with open(profile, "w") as f:
        f.write('{"mn": "X"}')
    # Every file option, a device each: /dev/zero never ends, /dev/null is empty.
    host_rows, platform_rows = [], []
    for device in ("/dev/zero", "/dev/null"):
        refused = device + ": not a regular file"
        host_rows += [
            ("-p " + device, ["-p", device], 2, refused),
            ("--plugin " + device, ["-p", project, "--plugin", device], 1, refused),
            ("--log " + device, ["-p", project, "--log", device], 2, refused),
        ]
        platform_rows += [
            ("--log " + device, ["--log", device], 2, refused),
            ("--db " + device, ["--db", device], 2, refused),
            ("--send-file " + device, ["--send-file", device], 2, refused),
            ("--request-file " + device, ["--request-file", device], 2, refused),
            ("--replay " + device, ["--replay", device], 2, refused),
            ("--limits " + device, ["--limits", device], 2, refused),
            ("decode " + device, ["decode", device], 2, refused),
            ("export --db " + device, ["export", "--db", device, "--csv", rig.path("csv")], 1, refused),
            ("acceptance --profile " + device, ["acceptance", "--profile", device, "--report", report], 2, refused),
            ("acceptance --db " + device, ["acceptance", "--profile", profile, "--report", report, "--db", device],
             2, refused),
        ]
    # Numbers: decimal only. Each value would be taken as one in range.
    for text in ("0x10", "1e3", "+5"):
        host_rows += [("%s %s" % (o, text), ["-p", project, o, text], 2, o + ": ") for o in HOST_NUMBERS]
        platform_rows += [("%s %s" % (o, text), [o, text], 2, o + ": ") for o in PLATFORM_NUMBERS]
        platform_rows += [("acceptance %s %s" % (o, text),
                           ["acceptance", "--profile", profile, "--report", report, o, text], 2, o + ": ")
                          for o in ACCEPTANCE_NUMBERS]
    # The same numbers in decimal are taken.
    host_rows += [("--seed 16", ["-p", rig.project(free_port(), name="seed.json"), "--seed", "16", "--duration",
                                 "0.2"], 0, "")]
    platform_rows += [("--timeout 10.5 --port 0 --duration 0.2",
                       ["--timeout", "10.5", "--port", "0", "--duration", "0.2"], 0, "")]
    check_refusals(rig, rig.args.host, host_rows)
    check_refusals(rig, rig.args.platform, platform_rows)


def case_log_full_disk(rig):
    """A log that cannot be written (a file size limit stands in for a full
    disk, as a device would be refused) ends the run with 1 and a message."""
    port = free_port()
    listener = socket.socket()
    listener.bind(("127.0.0.1", port))
    listener.listen(4)

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # EFBIG instead of a signal
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

    failures = []
    try:
        for tool, argv in ((rig.args.host, ["-p", rig.project(port), "--duration", "1"]),
                           (rig.args.platform, ["--port", "0", "--duration", "0.5"])):
            log = rig.path(os.path.basename(tool) + ".jsonl")
            p = subprocess.run(rig.emulator + [tool, "--log", log] + argv, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=limited,
                               timeout=rig.timeout)
            err = p.stderr.decode("utf-8", "replace")
            if p.returncode != 1 or "log file " + log + ": " not in err or "not written" not in err:
                failures.append("%s: exit %d, stderr %r" % (tool, p.returncode, err[-300:]))
    finally:
        listener.close()
    assert not failures, "\n".join(failures)


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "output")

#!/usr/bin/env python3
"""Floods the platform's store and watches its memory.

    scripts/store-flood.py SECONDS [--kind long|short] [--connections N] [--idle S]
                           [--queue-mib M] [--platform PATH]

Starts hj212-platform with --db (a fresh file) and no replies, and has N
connections send valid uploads as fast as the platform reads them for
SECONDS: "long" frames are the longest legal ones (a data segment of 9,999
characters, 761 CP items), "short" ones 118 bytes with one item. Samples the
platform's resident memory (VmRSS) every 0.2 s while it floods and for S
seconds after (the store drains its queue and gives its memory back), then
prints the frames and bytes sent, the peak and the last memory of the
flood, the memory after the idle wait, what the store kept and dropped (its
final "stored" event), and the drop reports the platform gave while it
dropped (warnings, at most one a second). Exit status 0 when the peak stays
under --max-mib (400 by default) and every drop was reported.
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from hj212_link_test import frame  # noqa: E402  the frame maker the tests use

HEADER = "QN=20260101000000%03d;ST=32;CN=2011;PW=123456;MN=FLOOD%04d;Flag=4;CP=&&DataTime=20260101000000"


def long_frame(n, connection):
    """A data segment of exactly 9,999 characters."""
    segment = HEADER % (n % 1000, connection)
    i = 0
    while True:
        item = ";a%05d-Rtd=%d" % (i, n % 10)
        if len(segment) + len(item) + 2 > 9999:
            break
        segment += item
        i += 1
    # The last value takes the rest: "-Rtd=5" becomes "-Rtd=5000".
    segment += "0" * (9999 - 2 - len(segment)) + "&&"
    return frame(segment)


def short_frame(n, connection):
    return frame(HEADER % (n % 1000, connection) + ";w01018-Rtd=%d.5&&" % (n % 100))


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("seconds", type=float)
    parser.add_argument("--kind", choices=("long", "short"), default="long")
    parser.add_argument("--connections", type=int, default=4)
    parser.add_argument("--idle", type=float, default=10, help="seconds to watch the memory after the flood")
    parser.add_argument("--queue-mib", type=int, default=None, help="the platform's --db-queue-mib")
    parser.add_argument("--max-mib", type=float, default=400, help="the peak memory the run must stay under")
    parser.add_argument("--platform", default=os.path.join(ROOT, "build/native/tools/platform/hj212-platform"))
    args = parser.parse_args()

    tmp = tempfile.TemporaryDirectory(prefix="store-flood-")
    db = os.path.join(tmp.name, "flood.db")
    log = os.path.join(tmp.name, "platform.jsonl")
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    argv = [args.platform, "--port", str(port), "--max-stations", str(args.connections + 1), "--max-events", "1",
            "--idle-timeout", "0", "--frame-timeout", "0", "--db", db, "--log", log]
    if args.queue_mib:
        argv += ["--db-queue-mib", str(args.queue_mib)]
    platform = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if platform.poll() is not None or time.monotonic() > deadline:
                print("store-flood: the platform did not start")
                return 2
            time.sleep(0.05)

    make = long_frame if args.kind == "long" else short_frame
    sent = [0] * args.connections
    sent_bytes = [0] * args.connections
    stop_at = time.monotonic() + args.seconds

    def send(k):
        # A block of distinct frames sent again and again: the platform
        # decodes each one as it comes.
        block_frames = [make(n, k) for n in range(20)]
        block = b"".join(block_frames)
        with socket.create_connection(("127.0.0.1", port)) as s:
            while time.monotonic() < stop_at:
                s.sendall(block)
                sent[k] += len(block_frames)
                sent_bytes[k] += len(block)

    threads = [threading.Thread(target=send, args=(k,), daemon=True) for k in range(args.connections)]
    for t in threads:
        t.start()
    peak = last = 0
    while any(t.is_alive() for t in threads):
        last = rss_kib(platform.pid)
        peak = max(peak, last)
        time.sleep(0.2)
    flood_end = last
    idle_until = time.monotonic() + args.idle
    while time.monotonic() < idle_until:
        last = rss_kib(platform.pid)
        peak = max(peak, last)
        time.sleep(0.2)
    platform.terminate()
    try:
        platform.wait(60)
    except subprocess.TimeoutExpired:
        platform.kill()
        platform.wait()

    stored = {}
    reports = []
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            if '"stored"' not in line and '"warning"' not in line and '"error"' not in line:
                continue
            event = json.loads(line)
            if event["event"] == "stored":
                stored = event
            elif event["event"] == "warning" and "dropped" in event:
                reports.append(event)
            elif event["event"] in ("warning", "error"):
                print("platform      %s %s" % (event["event"], event.get("message", "")))
    reported = sum(r["dropped"] for r in reports)
    frames = sum(sent)
    print("kind          %s (%d bytes a frame)" % (args.kind, len(make(0, 0))))
    print("sent          %d frames, %.1f MiB in %.0f s over %d connections" %
          (frames, sum(sent_bytes) / 1048576.0, args.seconds, args.connections))
    print("peak rss      %.1f MiB" % (peak / 1024.0))
    print("rss at end    %.1f MiB (of the flood)" % (flood_end / 1024.0))
    print("rss idle      %.1f MiB (%.0f s after)" % (last / 1024.0, args.idle))
    print("stored        %s frames, %s items" % (stored.get("frames"), stored.get("items")))
    print("dropped       %s %s" % (stored.get("dropped"), json.dumps(stored.get("dropped_by", {}))))
    print("drop reports  %d, %d frames told (%s)" % (len(reports), reported,
                                                   "every drop" if reported == stored.get("dropped") else "NOT all"))
    print("queue peak    %.1f MiB" % (stored.get("queue_peak_bytes", 0) / 1048576.0))
    print("batches       %s" % stored.get("batches"))
    ok = peak / 1024.0 < args.max_mib and reported == stored.get("dropped")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Slow and hostile clients against the platform's web view, and a probe.

    scripts/web-slow-clients.py [--platform PATH] [--trickle N] [--seconds S]
                                [--range-clients N] [--ranges N] [--trickle-addresses K]

Starts hj212-platform with --web 0 and, each from a loopback address of its
own (all of 127/8 is this machine):

- N connections (default 1100, from 127.0.1.1, or spread over 127.0.1.1 to
  127.0.1.K with --trickle-addresses K) that send a request a byte every
  0.5 s; one the platform closes is opened again on the next tick;
- one connection (127.0.0.3) that sends an endless header line as fast as
  it can, opened again whenever the platform closes it;
- range clients (default 8, 127.0.0.4) that ask for /chart.js (or /app.js
  where chart.js is not installed) with a Range of N ranges (default 2000)
  and read the answers, again and again;

and a probe (127.0.0.2) that asks for /api/state four times a second. After
S seconds (default 20) it prints the probes answered and failed, the probe
latency (median, slowest), what the attackers saw, and the platform's peak
memory (VmHWM). Exit status 0 when every probe was answered with 200.
"""

import argparse
import os
import resource
import socket
import statistics
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from testkit import Proc  # noqa: E402  the tool runner the tests use


def peak_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def connect(source, port, timeout=5.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_answer(s, limit=None):
    """The answer until the platform closes: (status line, bytes read)."""
    got = b""
    total = 0
    while True:
        data = s.recv(65536)
        if not data:
            break
        total += len(data)
        if len(got) < 256:
            got += data[:256]
        if limit and total >= limit:
            break
    return got.split(b"\r\n", 1)[0].decode("latin-1"), total


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def add(self, key, n=1):
        with self.lock:
            self.counts[key] = self.counts.get(key, 0) + n


def trickle(port, n, sources, stop, tally):
    request = b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port
    slots = [None] * n
    k = 0
    while not stop.is_set():
        for i in range(n):
            s = slots[i]
            if s is None:
                try:
                    s = connect("127.0.1.%d" % (1 + i % sources), port, timeout=1.0)
                    s.setblocking(False)
                    slots[i] = s
                    tally.add("trickle connects")
                except OSError:
                    tally.add("trickle connect failures")
                    continue
            try:
                s.send(request[k % len(request):k % len(request) + 1])
                # A closed connection shows as a readable end (or a refusal).
                if s.recv(4096, socket.MSG_PEEK) == b"":
                    raise ConnectionResetError
            except BlockingIOError:
                pass
            except OSError:
                tally.add("trickle closed by the platform")
                s.close()
                slots[i] = None
        k += 1
        stop.wait(0.5)
    for s in slots:
        if s is not None:
            s.close()


def endless_header(port, stop, tally):
    chunk = b"a" * 65536
    while not stop.is_set():
        s = None
        try:
            s = connect("127.0.0.3", port)
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Endless: " % port)
            while not stop.is_set():
                s.sendall(chunk)
                tally.add("endless header bytes sent", len(chunk))
        except OSError:
            tally.add("endless header closed by the platform")
        finally:
            if s is not None:
                s.close()
        stop.wait(0.05)


def range_flood(port, path, ranges, stop, tally):
    header = "Range: bytes=" + ",".join("0-" for _ in range(ranges))
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\nConnection: close\r\n\r\n"
               % (path, port, header)).encode()
    while not stop.is_set():
        s = None
        try:
            s = connect("127.0.0.4", port, timeout=10.0)
            s.sendall(request)
            status, size = read_answer(s, limit=64 << 20)
            tally.add("range answers " + status)
            tally.add("range bytes read", size)
        except OSError:
            tally.add("range failures")
        finally:
            if s is not None:
                s.close()


def probe(port, stop, latencies, failures):
    request = b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % port
    while not stop.is_set():
        t0 = time.monotonic()
        try:
            s = connect("127.0.0.2", port, timeout=10.0)
            s.sendall(request)
            status, _ = read_answer(s)
            s.close()
            if status.startswith("HTTP/1.1 200"):
                latencies.append(time.monotonic() - t0)
            else:
                failures.append(status or "closed")
        except OSError as e:
            failures.append(str(e))
        stop.wait(0.25)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--platform", default=os.path.join(ROOT, "build", "native", "tools", "platform",
                                                           "hj212-platform"))
    parser.add_argument("--trickle", type=int, default=1100)
    parser.add_argument("--trickle-addresses", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--range-clients", type=int, default=8)
    parser.add_argument("--ranges", type=int, default=2000)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    platform = Proc("platform", [args.platform, "--json", "--port", "0", "--web", "0",
                                 "--duration", str(int(args.seconds + 60))])
    try:
        web = platform.wait_for(lambda e: e.get("event") in ("web", "_eof"), 20, "the web view")
        assert web.get("event") == "web", platform.snapshot()
        port = web["port"]
        s = connect("127.0.0.2", port)
        s.sendall(b"GET /chart.js HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % port)
        path = "/chart.js" if read_answer(s)[0].startswith("HTTP/1.1 200") else "/app.js"
        s.close()
        stop = threading.Event()
        tally = Tally()
        latencies, failures = [], []
        threads = [threading.Thread(target=trickle, args=(port, args.trickle, args.trickle_addresses, stop, tally)),
                   threading.Thread(target=endless_header, args=(port, stop, tally))]
        threads += [threading.Thread(target=range_flood, args=(port, path, args.ranges, stop, tally))
                    for _ in range(args.range_clients)]
        for t in threads:
            t.daemon = True
            t.start()
        # The attack in place before the probe starts.
        time.sleep(min(2.0, args.seconds / 4))
        prober = threading.Thread(target=probe, args=(port, stop, latencies, failures), daemon=True)
        prober.start()
        time.sleep(args.seconds)
        stop.set()
        prober.join(15)
        for t in threads:
            t.join(15)
        peak = peak_mib(platform.proc.pid)
    finally:
        platform.stop()
    print("platform %s, web view port %d, ranges on %s" % (args.platform, port, path))
    print("probes answered %d" % len(latencies))
    print("probes failed %d%s" % (len(failures), (" (%s)" % "; ".join(sorted(set(failures))[:3])) if failures else ""))
    if latencies:
        print("probe median %.3f s" % statistics.median(latencies))
        print("probe slowest %.3f s" % max(latencies))
    for key in sorted(tally.counts):
        print("%s %d" % (key, tally.counts[key]))
    print("platform peak %.1f MiB" % peak)
    return 0 if latencies and not failures else 1


if __name__ == "__main__":
    sys.exit(main())

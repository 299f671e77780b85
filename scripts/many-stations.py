#!/usr/bin/env python3
"""Drives N scripted stations against the platform simulator at once.

    scripts/many-stations.py N SECONDS [--platform PATH] [--db FILE] [--threads T] [--drivers K]

Starts hj212-platform (--ack, --max-stations N, on a free loopback port),
connects N stations, and has each upload real-time data (2011, asking for
the data reply) once a second for SECONDS, answering nothing else. Prints
the stations served (connected and every upload answered with 9014 for its
QN), refused (could not connect, or were closed by the platform), uploads
and replies, the reply latency p50/p99, the platform's CPU time (in cores,
over the run), its peak memory (VmHWM) and memory at the end (VmRSS), its
warnings, and the stations' own CPU. The stations run in K processes (by
default one per 1,000 stations): one Python process near a whole core is
the limit of the run, not the platform. Exit status 0 when every station
was served.
"""

import argparse
import asyncio
import json
import multiprocessing
import os
import resource
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from testkit import frame  # noqa: E402  the frame maker the tests use


def upload(station, n, when):
    qn = time.strftime("%Y%m%d%H%M%S", time.localtime(when)) + "%03d" % (n % 1000)
    mn = "MANY%08d" % station
    cp = "DataTime=%s;w01018-Rtd=%d.5,w01018-Flag=N" % (qn[:14], n % 100)
    return qn, frame("QN=%s;ST=32;CN=2011;PW=123456;MN=%s;Flag=5;CP=&&%s&&" % (qn, mn, cp))


class Tally:
    def __init__(self):
        self.connected = 0
        self.refused = 0
        self.closed = 0
        self.uploads = 0
        self.replies = 0
        self.latencies = []
        self.unanswered_stations = set()


async def station(i, port, seconds, start_at, tally):
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 10)
    except (OSError, asyncio.TimeoutError):
        tally.refused += 1
        return
    tally.connected += 1
    waiting = {}
    buffer = b""
    closed = False

    async def read():
        nonlocal buffer, closed
        while True:
            try:
                data = await reader.read(65536)
            except OSError:
                data = b""
            if not data:
                closed = True
                return
            buffer += data
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                text = line.decode("ascii", "replace")
                if "CN=9014" not in text:
                    continue
                at = text.find("QN=")
                qn = text[at + 3:text.find(";", at)] if at >= 0 else ""
                sent = waiting.pop(qn, None)
                if sent is not None:
                    tally.replies += 1
                    tally.latencies.append(time.monotonic() - sent)

    reading = asyncio.ensure_future(read())
    # Spread the stations over the second, as real ones are.
    await asyncio.sleep(max(0.0, start_at - time.monotonic()) + (i % 1000) / 1000.0)
    for n in range(int(seconds)):
        if closed:
            break
        qn, data = upload(i, n, time.time())
        waiting[qn] = time.monotonic()
        tally.uploads += 1
        try:
            writer.write(data)
            await writer.drain()
        except OSError:
            closed = True
            break
        await asyncio.sleep(1.0)
    # The last replies may still be on their way.
    deadline = time.monotonic() + 5
    while waiting and not closed and time.monotonic() < deadline:
        await asyncio.sleep(0.05)
    if closed:
        tally.closed += 1
    if waiting or closed:
        tally.unanswered_stations.add(i)
    reading.cancel()
    writer.close()


def proc_stat(pid):
    """CPU seconds (user + system), peak and present resident memory in KiB."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    peak = rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1])
            elif line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return cpu, peak, rss


def raise_file_limit(want):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want if hard == resource.RLIM_INFINITY else min(want, hard), hard))


def drive(first, count, port, seconds, start_at, results):
    """One driver process: stations first .. first+count-1; its tally and
    CPU go to results."""
    raise_file_limit(count + 256)
    tally = Tally()

    async def run():
        await asyncio.gather(*(station(i, port, seconds, start_at, tally) for i in range(first, first + count)))

    asyncio.run(run())
    own = resource.getrusage(resource.RUSAGE_SELF)
    results.put((tally.connected, tally.refused, tally.closed, tally.uploads, tally.replies, tally.latencies,
                 sorted(tally.unanswered_stations), own.ru_utime + own.ru_stime))


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("stations", type=int)
    parser.add_argument("seconds", type=float)
    parser.add_argument("--platform", default=os.path.join(ROOT, "build/native/tools/platform/hj212-platform"))
    parser.add_argument("--db", default=None, help="store the run in this file (data replies then wait for it)")
    parser.add_argument("--log", default=None, help="keep the platform's JSON events in this file")
    parser.add_argument("--threads", type=int, default=None, help="the platform's --threads (default: its own)")
    parser.add_argument("--drivers", type=int, default=0,
                        help="processes the stations run in (default: one per 1,000 stations)")
    args = parser.parse_args()
    if args.stations < 1 or args.seconds < 1:
        parser.error("at least 1 station and 1 second")
    drivers = args.drivers if args.drivers > 0 else (args.stations + 999) // 1000
    drivers = max(1, min(drivers, args.stations))

    # The platform's own output goes nowhere: at thousands of frames a
    # second, reading it here would slow the stations down, and a reader
    # that lags holds the platform up on its pipe.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    argv = [args.platform, "--port", str(port), "--ack", "--max-stations", str(args.stations),
            "--max-events", "1", "--idle-timeout", "0", "--frame-timeout", "0"]
    # Its warnings and errors are read from its log after the run; the log
    # is kept in memory (/dev/shm) where there is one: every event is a
    # write, and a write held up by a busy disk would hold the platform up.
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    log_dir = tempfile.TemporaryDirectory(prefix="many-stations-", dir=shm)
    log = args.log or os.path.join(log_dir.name, "platform.jsonl")
    argv += ["--log", log]
    if args.db:
        argv += ["--db", args.db]
    if args.threads is not None:
        argv += ["--threads", str(args.threads)]
    platform = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    warnings = []
    threading.Thread(target=lambda: [warnings.append(line.decode("utf-8", "replace").strip())
                                     for line in platform.stderr], daemon=True).start()
    deadline = time.monotonic() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if platform.poll() is not None or time.monotonic() > deadline:
                print("many-stations: the platform did not start: %s" % warnings[-5:])
                return 2
            time.sleep(0.05)

    tally = Tally()
    cpu_before, _, _ = proc_stat(platform.pid)
    started = time.monotonic()
    # CLOCK_MONOTONIC is the machine's: every driver starts at the same time.
    start_at = time.monotonic() + 1.0 + 0.1 * drivers
    results = multiprocessing.Queue()
    share = [args.stations // drivers + (1 if k < args.stations % drivers else 0) for k in range(drivers)]
    procs = []
    first = 0
    for count in share:
        procs.append(multiprocessing.Process(target=drive, args=(first, count, port, args.seconds, start_at, results)))
        procs[-1].start()
        first += count
    driver_cpu = 0.0
    for _ in procs:
        connected, refused, closed, uploads, replies, latencies, unanswered, cpu = results.get()
        tally.connected += connected
        tally.refused += refused
        tally.closed += closed
        tally.uploads += uploads
        tally.replies += replies
        tally.latencies += latencies
        tally.unanswered_stations.update(unanswered)
        driver_cpu += cpu
    for proc in procs:
        proc.join()
    wall = time.monotonic() - started
    cpu_after, peak, rss = proc_stat(platform.pid)
    platform.terminate()
    try:
        platform.wait(10)
    except subprocess.TimeoutExpired:
        platform.kill()
        platform.wait()

    served = tally.connected - len(tally.unanswered_stations)
    refused = tally.refused + tally.closed
    print("stations   %d" % args.stations)
    print("served     %d" % served)
    print("refused    %d" % refused)
    print("unanswered %d" % (tally.connected - served - tally.closed))
    print("uploads    %d" % tally.uploads)
    print("replies    %d" % tally.replies)
    print("answered   %.2f %%" % (100.0 * tally.replies / tally.uploads if tally.uploads else 0.0))
    print("ack p50    %.1f ms" % (percentile(tally.latencies, 50) * 1000))
    print("ack p99    %.1f ms" % (percentile(tally.latencies, 99) * 1000))
    print("cpu        %.1f %% of a core (%.1f s over %.1f s)" % (100.0 * (cpu_after - cpu_before) / wall,
                                                              cpu_after - cpu_before, wall))
    print("peak rss   %.1f MiB" % (peak / 1024.0))
    print("end rss    %.1f MiB" % (rss / 1024.0))
    # The stations' own CPU: when a driver process nears a whole core, the
    # stations are the limit of the run, not the platform.
    print("driver cpu %.1f %% of a core in %d processes" % (100.0 * driver_cpu / wall, drivers))
    told = []
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            if '"warning"' not in line and '"error"' not in line:
                continue
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") in ("warning", "error"):
                told.append("%s %s" % (event["event"], event.get("message", "")))
    for w in told[:10] + warnings:
        print("platform   %s" % w)
    if len(told) > 10:
        print("platform   ... %d more warnings and errors" % (len(told) - 10))
    return 0 if served == args.stations else 1


if __name__ == "__main__":
    sys.exit(main())

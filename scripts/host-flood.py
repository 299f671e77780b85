#!/usr/bin/env python3
"""Floods vantrel-host with valid frames over loopback and prints its memory.

A platform stand-in (in this script) accepts the host's connection and sends
MEGABYTES of valid HJ 212 frames as fast as the host takes them. The host's
resident memory is sampled from /proc while the flood runs. Printed: the
flood's size and frame count, the frame count the driver published on
channel 0, and the host's memory before, at its peak and after the flood.

    scripts/host-flood.py [--mb 300] [--build build/native]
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

# The frames are built by the integration tests' own framing (independent CRC).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from testkit import frame  # noqa: E402


def memory_kb(pid):
    """(VmRSS, VmHWM) of a process in KiB."""
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0])
    return fields.get("VmRSS", 0), fields.get("VmHWM", 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mb", type=int, default=300, help="flood size in MiB (default 300)")
    parser.add_argument("--build", default="build/native", help="build folder with the host and the plug-in")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    host_bin = os.path.join(build, "tools/hostrt/vantrel-host")
    plugin = os.path.join(build, "driver/libvantrel_native.so.1")
    # One 1000-byte block of ten frames of 100 bytes each, repeated.
    frames = [frame("QN=2026090208300%04d;ST=32;CN=2011;PW=123456;MN=FLOOD;Flag=4;CP=&&w01018-Rtd=%05d.5&&"
                    % (i, i)) for i in range(10)]
    block = b"".join(frames) * 100
    per_block = len(frames) * 100
    blocks = args.mb * 1024 * 1024 // len(block)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    tmp = tempfile.mkdtemp(prefix="host-flood-")
    project = os.path.join(tmp, "flood.json")
    with open(project, "w") as f:
        json.dump({"device": "Flood", "plugin": plugin, "link": {"host": "127.0.0.1", "port": port},
                   "collect_ms": 1000, "config": {"version": 20000, "time_parameter": 5, "rows": []},
                   "channels": [{"channel": 0, "type": "int", "collect": 1}]}, f)
    host = subprocess.Popen([host_bin, "-p", project, "--json", "--no-simulate"], stdout=subprocess.PIPE,
                            stderr=None, stdin=subprocess.DEVNULL)
    last_channel = [None]

    def read_output():
        for line in host.stdout:
            if b'"channel":0' in line:
                last_channel[0] = line
    reader = threading.Thread(target=read_output, daemon=True)
    reader.start()

    listener.settimeout(10)
    conn, _ = listener.accept()
    time.sleep(1.0)  # the device is started and idle
    before = memory_kb(host.pid)[0]
    samples = []
    done = threading.Event()

    def sample():
        while not done.wait(0.2):
            samples.append(memory_kb(host.pid)[0])
    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()

    start = time.monotonic()
    for _ in range(blocks):
        conn.sendall(block)
    sent_s = time.monotonic() - start
    expected = blocks * per_block
    # The host has taken the bytes; wait until the driver counted them all.
    deadline = time.monotonic() + 60
    count = None
    while time.monotonic() < deadline:
        if last_channel[0] is not None:
            count = json.loads(last_channel[0])["value"]
            if count >= expected:
                break
        time.sleep(0.2)
    done.set()
    sampler.join()
    after, peak = memory_kb(host.pid)
    conn.close()
    listener.close()
    host.terminate()
    host.wait(10)
    reader.join(10)
    os.remove(project)
    os.rmdir(tmp)

    mib = blocks * len(block) / (1024 * 1024)
    print("flood: %.0f MiB, %d frames of %d bytes in %.1f s" % (mib, expected, len(frames[0]), sent_s))
    print("channel 0: %s frames counted" % count)
    print("host memory: %.1f MiB before, %.1f MiB most while flooded (VmHWM %.1f MiB), %.1f MiB after"
          % (before / 1024, max(samples or [after]) / 1024, peak / 1024, after / 1024))
    growth = (after - before) / 1024
    print("growth over the flood: %.1f MiB (%.1f bytes per frame)" % (growth, (after - before) * 1024 / expected))
    return 0 if count == expected else 1


if __name__ == "__main__":
    sys.exit(main())

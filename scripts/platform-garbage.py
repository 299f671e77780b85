#!/usr/bin/env python3
"""Sends MEGABYTES of "#" to hj212-platform and prints what it reported.

Starts the platform on a free loopback port, writes the bytes over one
connection, closes it, stops the platform and prints the events it wrote,
their byte counts, the platform's output size and its CPU time.

    scripts/platform-garbage.py [--mb 10] [--build build/native]
"""

import argparse
import json
import os
import resource
import socket
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mb", type=int, default=10, help="bytes of '#' to send, in MiB (default 10)")
    parser.add_argument("--build", default="build/native", help="build folder with the platform")
    args = parser.parse_args()
    platform = os.path.join(os.path.abspath(args.build), "tools/platform/hj212-platform")
    p = subprocess.Popen([platform, "--json", "--port", "0"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    port = json.loads(p.stdout.readline())["port"]
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(b"#" * (args.mb << 20))
    sent = time.monotonic() - start
    lines = []
    for raw in p.stdout:
        lines.append(raw)
        if b'"disconnect"' in raw:
            break
    p.terminate()
    rest = p.stdout.read()
    p.wait(10)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    events = [json.loads(line) for line in lines]
    garbage = [e for e in events if e.get("event") == "garbage"]
    print("sent: %d MiB of '#' in %.1f s" % (args.mb, sent))
    print("events: %d garbage covering %d bytes (largest %d), %d in all; output %d bytes"
          % (len(garbage), sum(g["length"] for g in garbage), max([g["length"] for g in garbage] or [0]),
             len(events), sum(len(x) for x in lines) + len(rest)))
    print("platform CPU: %.2f s" % (usage.ru_utime + usage.ru_stime))
    return 0 if sum(g["length"] for g in garbage) == args.mb << 20 else 1


if __name__ == "__main__":
    sys.exit(main())

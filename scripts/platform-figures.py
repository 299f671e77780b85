#!/usr/bin/env python3
"""Prints the platform's store and web-view figures, over loopback:

- frames received per second on a flood, with the store off and on (the
  store's count at the end shows whether every frame was kept);
- the web page's load time and the time from an upload to its value on the
  page (headless chromium, through the browser test's --figures mode).

    scripts/platform-figures.py [--frames 200000] [--uploads 50] [--build build/native]
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests"))
from testkit import Proc, frame  # noqa: E402

TIMEOUT = 300


def flood(platform_bin, count, db):
    options = ["--json", "--port", "0", "--max-events", "1", "--idle-timeout", "0", "--frame-timeout", "0"]
    if db:
        options += ["--db", db]
    p = Proc("platform", [platform_bin] + options)
    try:
        listening = p.wait_for(lambda e: e.get("event") in ("listening", "_eof"), 30, "listening event")
        block = b"".join(frame("QN=20260101000000%03d;ST=32;CN=2011;PW=123456;MN=FLOOD;Flag=4;"
                               "CP=&&DataTime=20260101000000;w01018-Rtd=%d.5,w01018-Flag=N&&" % (i, i))
                         for i in range(100))
        start = time.monotonic()
        with socket.create_connection(("127.0.0.1", listening["port"]), timeout=TIMEOUT) as s:
            for _ in range(count // 100):
                s.sendall(block)
        p.wait_for(lambda e: e.get("event") == "disconnect", TIMEOUT, "end of the flood")
        received = time.monotonic() - start
    finally:
        p.stop(TIMEOUT)
    stored = [e for e in p.snapshot() if e.get("event") == "stored"]
    total = time.monotonic() - start
    return received, total, stored[0] if stored else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--frames", type=int, default=200000)
    parser.add_argument("--uploads", type=int, default=50)
    parser.add_argument("--build", default="build/native")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    args = parser.parse_args()
    platform_bin = os.path.join(os.path.abspath(args.build), "tools/platform/hj212-platform")
    count = args.frames // 100 * 100
    with tempfile.TemporaryDirectory(prefix="vantrel-figures-") as tmp:
        received, _, _ = flood(platform_bin, count, None)
        print("flood, store off: %d frames received in %.2f s: %.0f frames/s" % (count, received, count / received))
        received, total, stored = flood(platform_bin, count, os.path.join(tmp, "flood.db"))
        print("flood, store on:  %d frames received in %.2f s: %.0f frames/s; all stored after %.2f s: %.0f frames/s"
              % (count, received, count / received, total, count / total))
        print("                  stored %s frames, %s CP items, %s dropped, %s failed; file %.1f MiB" % (
            stored["frames"], stored["items"], stored["dropped"], stored["failed"],
            os.path.getsize(os.path.join(tmp, "flood.db")) / 1048576.0))
        if os.path.exists(args.chromium):
            sys.stdout.flush()
            subprocess.run([sys.executable, os.path.join(here, "..", "tests", "integration", "platform_web_test.py"),
                            "--platform", platform_bin, "--chromium", args.chromium, "--work", tmp,
                            "--figures", str(args.uploads)], check=True)


if __name__ == "__main__":
    main()

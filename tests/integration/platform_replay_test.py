#!/usr/bin/env python3
"""--replay over loopback: the frames of a capture file, and of a stored run,
reach a connecting station in order, garbage between them left out."""

import argparse
import os
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import Proc, frame, station_frame  # noqa: E402

TIMEOUT = 30


def platform(args, *options):
    p = Proc("platform", [args.platform, "--json", "--port", "0", "--duration", str(TIMEOUT * 2)] + list(options))
    return p, p.listening(TIMEOUT)


def receive(port, count):
    """What a station receives until count frames came."""
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as s:
        data = b""
        deadline = time.monotonic() + TIMEOUT
        while data.count(b"\r\n") < count and time.monotonic() < deadline:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    return [line + b"\r\n" for line in data.split(b"\r\n")[:-1]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", required=True)
    args = parser.parse_args()
    frames = [station_frame(n) for n in range(1, 6)]
    bad = frame("QN=1;ST=32;CN=2011;PW=123456;MN=PLAT01;Flag=4;CP=&&x=1&&", "0000")
    with tempfile.TemporaryDirectory(prefix="vantrel-replay-") as tmp:
        # A capture: garbage between frames is not replayed, a bad frame is.
        capture = os.path.join(tmp, "capture.bin")
        with open(capture, "wb") as f:
            f.write(b"junk" + frames[0] + b"\x00\xff" + bad + frames[1])
        p, port = platform(args, "--replay", capture, "--replay-speed", "0")
        try:
            got = receive(port, 3)
            assert got == [frames[0], bad, frames[1]], got
            p.wait_for(lambda e: e.get("event") == "replayed" and e.get("frames") == 3, TIMEOUT, "replayed event")
        finally:
            p.stop()

        # A stored run: what a station sent, played back to the next one.
        db = os.path.join(tmp, "run.db")
        p, port = platform(args, "--db", db)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as s:
                for f in frames:
                    s.sendall(f)
                    time.sleep(0.02)
                p.wait_until(lambda ev: sum(e.get("event") == "frame" for e in ev) == len(frames), TIMEOUT,
                             "all frames received")
        finally:
            p.stop()
        stored = [e for e in p.snapshot() if e.get("event") == "stored"]
        assert stored and stored[0]["frames"] == len(frames), stored
        p, port = platform(args, "--replay", db, "--replay-speed", "50")
        try:
            got = receive(port, len(frames))
            assert got == frames, got
        finally:
            p.stop()

        # Neither a missing file nor one without frames starts a replay.
        empty = os.path.join(tmp, "empty.bin")
        with open(empty, "wb") as f:
            f.write(b"no frames here")
        for path in (empty, os.path.join(tmp, "missing.bin")):
            p = Proc("platform", [args.platform, "--port", "0", "--replay", path, "--duration", "5"])
            rc = p.proc.wait(TIMEOUT)
            p.stop()
            assert rc == 2, (path, rc)
    print("replay checks passed")


if __name__ == "__main__":
    main()

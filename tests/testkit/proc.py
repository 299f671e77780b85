"""A tool started by a test, its JSON events read on a thread, and bounded
waits on them."""

import json
import os
import re
import signal
import subprocess
import threading
import time

# ISO 8601 local time with milliseconds and the offset from UTC.
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d")


class Proc:
    """A tool that prints one JSON object per line, read on a thread."""

    def __init__(self, name, argv, interactive=False):
        self.name = name
        self.events = []
        self.untimed = []  # events without a well-formed "time"
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(
            argv,
            stdin=subprocess.PIPE if interactive else subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=None,
            start_new_session=True,
        )
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            try:
                event = json.loads(line)
            except ValueError:
                event = {"event": "_text", "text": line}
            else:
                # Every event carries its time; the checks below compare the rest.
                if not TIME.fullmatch(str(event.pop("time", ""))):
                    self.untimed.append(line)
            with self.cond:
                self.events.append(event)
                self.cond.notify_all()
        with self.cond:
            self.events.append({"event": "_eof"})
            self.cond.notify_all()

    def wait_for(self, predicate, timeout, what):
        """The first event that satisfies predicate, waiting at most timeout."""
        deadline = time.monotonic() + timeout
        seen = 0
        with self.cond:
            while True:
                while seen < len(self.events):
                    event = self.events[seen]
                    seen += 1
                    if predicate(event):
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("%s: no %s within %.0f s; last events: %s" %
                                         (self.name, what, timeout, self.events[-8:]))
                self.cond.wait(left)

    def wait_until(self, check, timeout, what):
        """Waits until check(events) is true."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while not check(self.events):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("%s: %s not reached within %.0f s; last events: %s" %
                                         (self.name, what, timeout, self.events[-8:]))
                self.cond.wait(left)

    def snapshot(self):
        with self.cond:
            return list(self.events)

    def listening(self, timeout):
        """The port of a platform, once it listens; it must not end first."""
        first = self.wait_for(lambda e: e.get("event") in ("listening", "_eof"), timeout, "listening event")
        assert first.get("event") == "listening", self.snapshot()
        return first["port"]

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def stop(self, timeout=20):
        """SIGTERM, then SIGKILL of the process group if it does not end."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(timeout)
        if self.proc.stdin:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
        self.reader.join(timeout)
        return self.proc.returncode


def of(kind, **fields):
    return lambda e: e.get("event") == kind and all(e.get(k) == v for k, v in fields.items())

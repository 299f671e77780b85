"""The built tools of a case: a platform, stations on the stand-in host, and
their projects; every process started is stopped by close()."""

import json
import os
import shutil
import tempfile
import time

from .proc import Proc, of


def station_project(plugin, port, variables, timers=(), name="Station1", time_parameter=5):
    """A project of one station with channel 0 counting frames, and timers."""
    return {
        "device": name,
        "plugin": plugin,
        "link": {"host": "127.0.0.1", "port": port},
        "collect_ms": 50,
        "config": {"version": 20000, "time_parameter": time_parameter, "parameters": [], "rows": []},
        "variables": list(variables),
        "channels": [{"channel": 0, "type": "int", "collect": 1}],
        "script": {"startup": [], "timers": list(timers)},
    }


class Rig:
    def __init__(self, args):
        self.args = args
        self.emulator = list(args.emulator)
        self.timeout = 10.0 * (3 if self.emulator else 1)
        self.tmp = tempfile.mkdtemp(prefix="hj212-it-", dir=args.work)
        self.procs = []

    def platform(self, *options, port=0):
        argv = self.emulator + [self.args.platform, "--json", "--port", str(port),
                                "--duration", str(self.timeout * 6)] + list(options)
        # A given port may still be held for a moment by the platform that
        # just left it (or briefly by another socket): a platform that exits
        # without listening is started again, within a bounded time.
        deadline = time.monotonic() + self.timeout
        while True:
            p = Proc("platform", argv)
            self.procs.append(p)
            first = p.wait_for(lambda e: e.get("event") in ("listening", "_eof"), self.timeout, "listening event")
            if first.get("event") == "listening" or port == 0 or time.monotonic() >= deadline:
                break
            p.stop()
            time.sleep(0.2)
        assert first.get("event") == "listening", p.snapshot()
        assert p.events[0].get("event") == "listening", p.events[0]
        return p, first["port"]

    def host(self, port, variables, timers=(), name="Station1", options=()):
        project = station_project(self.args.plugin, port, variables, timers, name)
        path = os.path.join(self.tmp, "%s-%d.json" % (name, len(self.procs)))
        with open(path, "w", encoding="utf-8") as f:
            json.dump(project, f, ensure_ascii=False)
        argv = self.emulator + [self.args.host, "--project", path, "--plugin", self.args.plugin, "--json",
                                "--interactive", "--all-writes", "--no-simulate",
                                "--duration", str(self.timeout * 6)] + list(options)
        p = Proc("host " + name, argv, interactive=True)
        self.procs.append(p)
        p.wait_for(of("link", state="connected"), self.timeout, "connected link")
        return p

    def close(self):
        for p in reversed(self.procs):
            p.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

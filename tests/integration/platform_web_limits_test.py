#!/usr/bin/env python3
"""The platform's web view against clients that would starve it, and ports
that are taken.

slow-clients: a few hundred connections that trickle a request a byte at a
time, an endless header line and a flood of many-range requests
(scripts/web-slow-clients.py) leave /api/state answered within 5 s from
another address, and the platform under 400 MiB (unsanitized).
ports-in-use: a second platform on the web port or the station port of a
running one ends with exit 1 and says which port and why.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import of, run_case  # noqa: E402
from tool_faults_test import Rig, check_refusals  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def figures_of(out):
    """The script's "name value [unit]" lines: name -> value."""
    figures = {}
    for line in out.splitlines():
        m = re.match(r"^(.*?) (\d+(?:\.\d+)?)(?: s| MiB)?$", line)
        if m:
            figures[m.group(1)] = float(m.group(2))
    return figures


def case_slow_clients(rig):
    p = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "web-slow-clients.py"),
                        "--platform", rig.args.platform, "--trickle", "300", "--seconds", "8",
                        "--range-clients", "4"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    out = p.stdout.decode("utf-8", "replace")
    print(out)
    figures = figures_of(out)
    assert p.returncode == 0, out
    assert figures.get("probes answered", 0) >= 8, out
    assert figures["probe slowest"] <= 5.0 * rig.slow, out
    # Each attack reached the platform and was turned away by it.
    assert figures.get("trickle closed by the platform", 0) > 0, out
    assert figures.get("endless header closed by the platform", 0) > 0, out
    assert figures.get("range answers HTTP/1.1 200 OK", 0) > 0, out
    if rig.slow == 1:
        assert figures["platform peak"] < 400, out


def case_ports_in_use(rig):
    platform, port = rig.platform("--web", "0")
    web = platform.wait_for(of("web"), rig.timeout, "the web view")["port"]
    rows = [
        ("web port in use", ["--port", "0", "--web", str(web), "--duration", "5"], 1,
         "web view cannot listen on 127.0.0.1:%d: Address already in use" % web),
        ("station port in use", ["--port", str(port), "--duration", "5"], 1,
         "cannot listen on 127.0.0.1:%d: Address already in use" % port),
    ]
    check_refusals(rig, rig.args.platform, rows)
    # The first one still serves both.
    assert platform.proc.poll() is None
    rig.connect(port)
    rig.connect(web)


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "web-limits")

#!/usr/bin/env python3
"""The tools as a new user meets them, over real loopback TCP.

Piped --interactive input gives the results typed input gives, every run;
--check reads the Lua scripts and hands over the variables to paste; a
station of one's own uses the station library through script_path without
copying it; --log holds every kind of event stdout shows; the platform's
--help names every option and subcommand, and --rounds N sends N rounds;
no SM4 key reaches the host's output.

The processes, the event reader and the bounded waits are those of
tests/testkit.
"""

import json
import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import Proc, Rig, of, run_case, station_project  # noqa: E402

SEGMENT = "QN=20260101000000001;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=4;CP=&&a=1&&"


def write_json(rig, name, data):
    path = os.path.join(rig.tmp, name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
    return path


def run_tool(rig, argv, stdin_text=None, delay=0.0, timeout=None):
    """Runs a tool to its end: (exit code, stdout, stderr). The input is
    written after `delay` seconds and then closed, as a pipe does."""
    p = subprocess.Popen(rig.emulator + argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, start_new_session=True)
    if delay:
        time.sleep(delay)
    out, err = p.communicate((stdin_text or "").encode("utf-8"), timeout=timeout or rig.timeout * 3)
    return p.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---------------------------------------------------------------- piped input


def piped_run(rig, port, lines, delay, name):
    project = station_project(rig.args.plugin, port, [
        {"name": "Segment", "type": "string", "value": ""},
        {"name": "SendOk", "type": "int", "value": 9}])
    path = write_json(rig, name + ".json", project)
    rc, out, err = run_tool(rig, [rig.args.host, "--project", path, "--plugin", rig.args.plugin, "--json",
                                  "--interactive", "--duration", str(rig.timeout * 3)],
                            "".join(line + "\n" for line in lines), delay)
    events = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    return rc, events, err


def case_piped_interactive(rig):
    """The issue's pipe, many times, with and without a pause before it,
    ended by quit and by the end of input, and once while the platform is
    not there yet: every write goes out and Send reports 0."""
    platform, port = rig.platform()
    lines = ["set Segment " + SEGMENT, "Send(Segment,SendOk)", "get SendOk"]
    runs = [(0.0, lines + ["quit"], "quit")] * 12 + [(0.0, lines, "eof")] * 12 + \
        [(1.5, lines + ["quit"], "quit"), (1.5, lines, "eof")]
    failures = []
    for n, (delay, script, reason) in enumerate(runs):
        rc, events, err = piped_run(rig, port, script, delay, "piped-%d" % n)
        writes = [e for e in events if e["event"] == "write"]
        answers = [e["text"] for e in events if e["event"] == "info"]
        stops = [e["reason"] for e in events if e["event"] == "stop"]
        if rc != 0 or [w["ok"] for w in writes] != [True] or answers != ["SendOk (int) = 0"] or stops != [reason]:
            failures.append("run %d (delay %.1f, %s): rc %s, writes %s, answers %s, stop %s, stderr %r" %
                            (n, delay, reason, rc, writes, answers, stops, err[-200:]))
    assert not failures, "\n".join(failures)
    platform.wait_until(
        lambda evs: sum(1 for e in evs if e.get("event") == "frame" and e.get("fields", {}).get("CN") == "2011")
        >= len(runs), rig.timeout, "every frame at the platform")

    # The platform comes after the host's first wait for it: the command
    # waits for the link, as a person would before typing it.
    late = free_port()
    host = subprocess.Popen(rig.emulator + [rig.args.host, "--project", write_json(rig, "late.json", station_project(
        rig.args.plugin, late, [{"name": "Segment", "type": "string", "value": SEGMENT},
                                {"name": "SendOk", "type": "int", "value": 9}])),
        "--plugin", rig.args.plugin, "--json", "--interactive", "--duration", str(rig.timeout * 3)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    host.stdin.write(b"Send(Segment,SendOk)\nget SendOk\nquit\n")
    host.stdin.close()
    host.stdin = None  # communicate() below only reads
    time.sleep(2.5)
    p, _ = rig.platform(port=late)
    out, err = host.communicate(timeout=rig.timeout * 3)
    events = [json.loads(line) for line in out.decode().splitlines() if line.startswith("{")]
    assert host.returncode == 0, err
    assert [e["ok"] for e in events if e["event"] == "write"] == [True], events
    assert [e["text"] for e in events if e["event"] == "info"] == ["SendOk (int) = 0"], events
    p.wait_for(lambda e: e.get("event") == "frame" and e.get("fields", {}).get("CN") == "2011", rig.timeout,
               "the frame sent once the link came up")


# ---------------------------------------------------------------- the log


STAMP = r"\d\d:\d\d:\d\d\.\d{3}"
READABLE = [  # the readable line's tag, and the event kind it shows
    (r"\[cmd\]", "command"), (r"\[var\]", "var"), (r"\[chan\]", "channel"), (r"\[write\]", "write"),
    (r"\[link\] (connected|disconnected)", "link"), (r"\[link\] rejected", "rejected"),
    (r"\[link\] delivered", "delivered"),
    (r"\[link\] skipped", "skipped"), (r"\[link\] received", "received"), (r"\[collect\]", "collect"),
    (r"\[check\]", "check"), (r"\[host\] stopped", "stop"), (r"\[host\]", "host"), (r"\[script\]", "info"),
]


def readable_kinds(out, err):
    """The event kind of each line a person sees; answers to typed lines
    come without a time, errors on stderr."""
    kinds = []
    for line in out.splitlines():
        if line.startswith("        "):  # the raw bytes under a rejected frame
            continue
        m = re.match(STAMP + r" (.*)", line)
        if not m:
            kinds.append("info")
            continue
        kind = next((k for tag, k in READABLE if re.match(tag, m.group(1))), None)
        assert kind, "a line of no known kind: %r" % line
        kinds.append(kind)
    kinds += ["error" for line in err.splitlines() if line.startswith("vantrel-host: ")]
    return kinds


def case_log_kinds(rig):
    """Readable output and the log of the same run hold the same kinds of
    event; script lines and typed answers are in the log as info events,
    and every [script] line carries its time."""
    good = "QN=20260101000000002;ST=32;CN=1011;PW=123456;MN=010000A8900016F000169DC0;Flag=4;CP=&&&&"
    platform, port = rig.platform("--send", good, "--send", "##0005xyzab1234\\r\\n", "--garbage", "junk")
    script = os.path.join(rig.tmp, "talk.lua")
    with open(script, "w") as f:
        f.write('print("started")\ncmd("GetQueueSize(N)")\n'
                'every(100, function() cmd("GetQueueSize(N)"); cmd("GetData(Frame,N)") end)\n'
                'after(300, function() print("tick", 1) end)\nafter(400, function() print("done") end)\n')
    project = station_project(rig.args.plugin, port, [{"name": "N", "type": "int", "value": 0},
                                                      {"name": "Frame", "type": "string", "value": ""},
                                                      {"name": "SendOk", "type": "int", "value": 0}])
    project["script"] = script
    log = os.path.join(rig.tmp, "host.jsonl")
    rc, out, err = run_tool(rig, [rig.args.host, "--project", write_json(rig, "talk.json", project), "--plugin",
                                  rig.args.plugin, "--interactive", "--decode", "--log", log,
                                  "--duration", str(rig.timeout * 3)],
                            "get N\nvars\nnonsense\nSend(Frame,SendOk)\nquit\n", delay=1.5)
    assert rc == 0, (rc, err)
    with open(log, encoding="utf-8") as f:
        logged = [json.loads(line) for line in f]
    shown = readable_kinds(out, err)
    assert set(shown) == {e["event"] for e in logged}, (sorted(set(shown)), sorted({e["event"] for e in logged}))
    for kind in ("info", "error", "write", "link", "host", "stop", "rejected", "skipped", "received", "delivered"):
        assert kind in shown, "the run shows no %s event: %s" % (kind, out)
    assert shown.count("info") == sum(1 for e in logged if e["event"] == "info"), out
    script_lines = [line for line in out.splitlines() if "[script]" in line]
    assert len(script_lines) == 3 and all(re.match(STAMP + r" \[script\] ", line) for line in script_lines), out
    assert [e["text"] for e in logged if e["event"] == "info" and e["text"].startswith("[script]")] == \
        ["[script] started", "[script] tick\t1", "[script] done"]
    assert any(e["text"].startswith("N (int) = ") for e in logged if e["event"] == "info"), logged
    # The counts as the host stops: the platform's good frame and its frame with a wrong CRC.
    delivered = [e for e in logged if e["event"] == "delivered"]
    assert len(delivered) == 1 and logged[-1]["event"] == "stop", logged[-3:]
    assert delivered[0]["frames"] == 1 and delivered[0]["rejected"] == delivered[0]["bad_crc"] == 1, delivered
    assert delivered[0]["undelivered"] == 0, delivered


# ---------------------------------------------------------------- --check and the station library


def case_check_and_library(rig):
    """--check compiles the script and its includes, says a good project is
    good in one line, and lists what a station of one's own lacks as JSON
    that, pasted into the project, makes it check clean and run."""
    host = [rig.args.host, "--plugin", rig.args.plugin]
    with open(os.path.join(rig.args.examples, "wastewater.json"), encoding="utf-8") as f:
        example = json.load(f)
    example["script"] = os.path.join(rig.args.examples, "wastewater.lua")
    rc, out, _ = run_tool(rig, host + ["--project", write_json(rig, "good.json", example), "--check"])
    assert rc == 0 and len(out.splitlines()) == 1 and "ok: no errors, no warnings" in out, (rc, out)

    with open(os.path.join(rig.tmp, "syntax.lua"), "w") as f:
        f.write("local x = 1\nprint('a'\nlocal y = 2\n")
    broken = dict(example, script="syntax.lua", link={"host": "127.0.0.1", "port": free_port()})
    path = write_json(rig, "syntax.json", broken)
    rc, out, _ = run_tool(rig, host + ["--project", path, "--check"])
    assert rc == 2 and re.search(r"\[check\] syntax\.lua:3: error: '\)' expected", out), (rc, out)
    # A run stops at it before the device starts or the link is waited for.
    rc, out, err = run_tool(rig, host + ["--project", path])
    assert rc == 2 and "script: syntax.lua:3: ')' expected" in err and "InitDevice" not in out, (rc, out, err)

    # A station of its own: a folder with its script, a shared folder on
    # script_path, the station library from the examples, and only the
    # factors' variables in the project.
    own, shared = os.path.join(rig.tmp, "river"), os.path.join(rig.tmp, "shared")
    os.makedirs(own)
    os.makedirs(os.path.join(shared, "util"))
    with open(os.path.join(shared, "util", "names.lua"), "w") as f:
        f.write('function station_name() return "river " .. get("Site") end\n')
    with open(os.path.join(own, "river.lua"), "w") as f:
        f.write('include("util/names.lua")\ninclude("hj212_station.lua")\n'
                'station { name = station_name(), st = "21", '
                'factors = {{code = "w01018", var = "Cod"}, {code = "w01001", var = "Ph", no_cou = true}} }\n')
    project = {"device": "River1", "link": {"host": "127.0.0.1", "port": 9}, "collect_ms": 200,
               "script": "river/river.lua", "script_path": ["shared"],
               "config": {"version": 20000, "time_parameter": 5, "parameters": [0, 0], "rows": []},
               "variables": [{"name": "Cod", "type": "double", "value": 12.5},
                             {"name": "Ph", "type": "double", "value": 7.1}],
               "channels": [{"channel": 0, "type": "int", "collect": 1}]}
    path = write_json(rig, "river.json", project)
    rc, out, _ = run_tool(rig, host + ["--project", path, "--check", "--json"])
    checks = [json.loads(line) for line in out.splitlines()]
    assert rc == 2, out
    snippets = [c for c in checks if "snippet" in c]
    assert len(snippets) == 1 and snippets[0]["severity"] == "error", checks
    needs = [c for c in checks if "needs" in c["message"]]
    assert needs and needs[0]["file"] == "river.lua" and needs[0]["line"] == 2, checks
    pasted = json.loads("[" + snippets[0]["snippet"] + "]")
    names = {v["name"] for v in pasted}
    assert {"Frame", "SendOk", "Pw", "Mn", "CfgRtdInterval", "MinuteSeconds", "Site"} <= names, names
    project["variables"] += pasted
    write_json(rig, "river.json", project)
    rc, out, _ = run_tool(rig, host + ["--project", path, "--check"])
    assert rc == 0 and len(out.splitlines()) == 1 and "no errors, no warnings" in out, (rc, out)

    # And it runs: the library, found through the search path, uploads.
    platform, port = rig.platform("--ack")
    project["link"]["port"] = port
    write_json(rig, "river.json", project)
    station = rig.start_host(path)
    got = platform.wait_for(lambda e: e.get("event") == "frame" and e.get("fields", {}).get("CN") == "2011",
                            rig.timeout, "real-time data of the station of its own")
    assert got["fields"]["ST"] == "21" and "w01018-Rtd" in got["cp"], got
    assert station.stop() == 0


# ---------------------------------------------------------------- keys


SECRET_SCRIPT = """
print("declared " .. get("NewKey"))
cmd("SetKey(Sm4Key,Ok)")
print("named " .. get("Sm4Key"))
cmd("SetKey(%s,Ok)")
every(100, function()
  if cmd("GetData(Frame,Left)") == 0 then
    local key = string.match(get("Frame"), "NewSK=([^&;,]+)")
    if key then
      print("picked " .. key)
      set("NewKey", key)
      cmd("SetKey(" .. key .. ",Ok)")
      error("no use for " .. key)
    end
  end
end)
"""


def case_secret_keys(rig):
    """No SM4 key reaches stdout or stderr, plain or --json, --decode and
    typed inspection included: not a variable declared secret, not one a
    SetKey names, not a SetKey literal, not the platform's NewSK (in the
    frame received, the variable it lands in, a print, an error). The
    names stay. The plug-in need not know SetKey: it may answer 5."""
    keys = {"declared": "Dk3dEf7hIj1kLm9n", "named": "Nk3dEf7hIj1kLm9n", "literal": "Lk3dEf7hIj1kLm9n",
            "sent": "Sk3dEf7hIj1kLm9n"}
    with open(os.path.join(rig.tmp, "keys.lua"), "w") as f:
        f.write(SECRET_SCRIPT % keys["literal"])
    setting = ("QN=20260101120000000;ST=91;CN=1014;PW=123456;MN=88888880000001;Flag=5;"
               "CP=&&SKCreateTime=20260101120000000,NewSK=%s&&" % keys["sent"])
    platform, port = rig.platform("--send", setting)
    project = station_project(rig.args.plugin, port, [
        {"name": "NewKey", "type": "string", "value": keys["declared"], "secret": True},
        {"name": "Sm4Key", "type": "string", "value": keys["named"]},
        {"name": "Ok", "type": "int", "value": 9},
        {"name": "Frame", "type": "string", "value": ""},
        {"name": "Left", "type": "int", "value": -1}])
    project["script"] = "keys.lua"
    path = write_json(rig, "keys.json", project)
    typed = "get NewKey\nget Sm4Key\nvars\nset Sm4Key %s\nset Ok %s\n" % (keys["named"], keys["named"])
    for options in ([], ["--json"]):
        rc, out, err = run_tool(rig, [rig.args.host, "--project", path, "--plugin", rig.args.plugin, "--decode",
                                      "--interactive", "--duration", str(rig.timeout * 3)] + options, typed, 3.0)
        shown = out + err
        assert rc == 0, (options, rc, shown[-2000:])
        for what, key in keys.items():
            assert key[:6] not in shown, "%s key shown (%s):\n%s" % (what, options, shown)
        # What was hidden was there to hide: the frame, the print, the
        # error, the typed lines.
        for text in ("NewKey", "Sm4Key", "SetKey(Sm4Key,Ok)", "SetKey(***,Ok)", "NewSK=***", "picked ***",
                     "no use for ***", "NewKey (string) = ***", "Sm4Key (string) = ***",
                     "not a 32-bit integer: ***"):
            assert text in shown, "%r not in output (%s):\n%s" % (text, options, shown)
        if options:
            events = [json.loads(line) for line in out.splitlines()]
            received = [e for e in events if e["event"] == "received" and e["fields"].get("CN") == "1014"]
            assert received and received[0]["cp"]["NewSK"] == "***", received
            secret = [e for e in events if e["event"] == "var" and e["name"] in ("NewKey", "Sm4Key")]
            assert secret and all(e["value"] == "***" and e.get("secret") for e in secret), secret
    assert platform.stop() == 0


# ---------------------------------------------------------------- the platform's command line


def case_platform_help_rounds(rig):
    """--help names every option of the README's table and the export
    subcommand; --rounds N sends each station the lines N times."""
    rc, out, _ = run_tool(rig, [rig.args.platform, "--help"])
    assert rc == 0, out
    with open(rig.args.platform_readme, encoding="utf-8") as f:
        documented = set(re.findall(r"^\| `(--[a-z-]+)", f.read(), re.M))
    assert len(documented) > 20, documented
    missing = sorted(o for o in documented if not re.search(re.escape(o) + r"\b", out))
    assert not missing, "--help leaves out %s" % missing
    assert re.search(r"^\s+export --db FILE --csv DIR", out, re.M), out
    rc, out, err = run_tool(rig, [rig.args.platform, "export", "--help"])
    if "this build has no store" in out + err:
        # The ARM builds have no SQLite: export says so and ends with 2.
        assert rc == 2, (rc, out, err)
    else:
        assert rc == 0 and "--db" in out and "--csv" in out, out

    line = "QN=1;ST=32;CN=2011;CP=&&a=1&&"
    for rounds in (1, 2, 3):
        platform, port = rig.platform("--send", line, "--every", "150", "--rounds", str(rounds))
        with socket.create_connection(("127.0.0.1", port), timeout=rig.timeout) as s:
            s.settimeout(0.2)
            data = b""
            deadline = time.monotonic() + 150 * (rounds + 4) / 1000.0
            while time.monotonic() < deadline:
                try:
                    data += s.recv(4096)
                except socket.timeout:
                    pass
        assert data.count(b"##") == rounds, "--rounds %d: %d frames" % (rounds, data.count(b"##"))
        assert platform.stop() == 0


class UserRig(Rig):
    def start_host(self, project_path):
        argv = self.emulator + [self.args.host, "--project", project_path, "--plugin", self.args.plugin,
                                "--json", "--duration", str(self.timeout * 6)]
        p = Proc("host", argv)
        self.procs.append(p)
        p.wait_for(of("link", state="connected"), self.timeout, "connected link")
        return p


if __name__ == "__main__":
    run_case(__doc__, globals(), UserRig, "integration", required=("--examples", "--platform-readme"))

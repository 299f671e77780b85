#!/usr/bin/env python3
"""The HJ 212 dialogue over real loopback TCP.

The example stations (examples/*.lua, run by vantrel-host with the built
plug-in) against the platform simulator (hj212-platform): requests of every
kind answered with their QN, QnRtn, ExeRtn and data, refusals, resends of
unanswered uploads, multi-packet history answers, a silent station timed
out, and script errors reported with file and line.

The processes, the event reader and the bounded waits are those of
tests/testkit.
"""

import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import Proc, Rig, of, run_case, unescape  # noqa: E402


def lua_project(rig, port, example, changes=None, script=None):
    """An example station's project, pointed at this build and this port."""
    with open(os.path.join(rig.args.examples, example + ".json"), encoding="utf-8") as f:
        project = json.load(f)
    project["plugin"] = rig.args.plugin
    project["link"] = {"host": "127.0.0.1", "port": port}
    project["script"] = script or os.path.join(rig.args.examples, example + ".lua")
    for v in project["variables"]:
        if v["name"] in (changes or {}):
            v["value"] = changes[v["name"]]
    return project


def start_host(rig, project, name, wait_connected=True):
    path = os.path.join(rig.tmp, "%s-%d.json" % (name, len(rig.procs)))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(project, f, ensure_ascii=False)
    argv = rig.emulator + [rig.args.host, "--project", path, "--plugin", rig.args.plugin, "--json",
                           "--duration", str(rig.timeout * 6)]
    p = Proc("host " + name, argv)
    rig.procs.append(p)
    if wait_connected:
        p.wait_for(of("link", state="connected"), rig.timeout, "connected link")
    return p


def interactive_platform(rig, *options):
    """A platform that takes request lines on stdin."""
    argv = rig.emulator + [rig.args.platform, "--json", "--port", "0", "--duration", str(rig.timeout * 6),
                           "--stdin"] + list(options)
    p = Proc("platform", argv, interactive=True)
    rig.procs.append(p)
    return p, p.listening(rig.timeout)


# Short minutes and time-outs, so that minute data and resends come within
# a test's time.
FAST = {"MinuteSeconds": 1, "CfgOverTime": 2}


def write_lines(rig, name, lines):
    path = os.path.join(rig.tmp, name)
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    return path


def exchanges(events):
    return [e for e in events if e.get("event") == "exchange"]


def station_frames(events, cn, **fields):
    return [e for e in events if e.get("event") == "frame" and e.get("verdict") == "ok"
            and e["fields"].get("CN") == cn and all(e["fields"].get(k) == v for k, v in fields.items())]


def check_answered_by_frames(events, x):
    """The station's own 9011 and 9012 frames carry the request's QN."""
    if "qn_rtn" not in x:
        return
    answers = station_frames(events, "9011", QN=x["qn"])
    assert answers and answers[0]["cp"]["QnRtn"] == str(x["qn_rtn"]), (x, answers)
    if "exe_rtn" in x:
        results = station_frames(events, "9012", QN=x["qn"])
        assert results and results[0]["cp"]["ExeRtn"] == str(x["exe_rtn"]), (x, results)


def run_requests(rig, example, lines, changes=None):
    """Every line as a request to a station; the exchanges in order."""
    platform, port = rig.platform("--ack", "--timeout", str(rig.timeout), "--request-gap", "200",
                                  "--request-file", write_lines(rig, "requests.txt", lines))
    host = start_host(rig, lua_project(rig, port, example, dict(FAST, **(changes or {}))), example)
    # One exchange more: the time setting that answers the station's 1013.
    platform.wait_until(lambda ev: len(exchanges(ev)) == len(lines) + 1, rig.timeout * 4,
                        "%d exchanges" % (len(lines) + 1))
    events = platform.snapshot()
    requests = {e["qn"]: e for e in events if e.get("event") == "request"}
    done = exchanges(events)
    for x in done:
        assert x["qn"] in requests and requests[x["qn"]]["cn"] == x["cn"], x
        assert x["attempts"] == 1, x
        check_answered_by_frames(events, x)
    assert done[0]["cn"] == "1012" and done[0]["exe_rtn"] == 1, done[0]
    assert not [e for e in events if e.get("event") == "error"], events
    assert not [e for e in host.snapshot() if e.get("event") == "error"], host.snapshot()
    return done[1:], events


def expect(x, outcome, qn_rtn, exe_rtn=None, data=None):
    assert x["outcome"] == outcome and x.get("qn_rtn") == qn_rtn and x.get("exe_rtn") == exe_rtn, x
    if data is not None:
        assert x["data_frames"] == len(data), x
        for got, want in zip(x["data"], data):
            for key, check in want.items():
                assert key in got and check(got[key]), (key, got, x)


def digits(n):
    return lambda v: len(v) == n and v.isdigit()


def equals(text):
    return lambda v: v == text


def number(v):
    float(v)
    return True


def fixed(decimals):
    """A number printed with exactly this many decimals."""
    def check(v):
        float(v)
        return (v.split(".")[1] if "." in v else "").__len__() == decimals
    return check


def factor_decimals(factors):
    """The decimals of each factor's default data format ("N5.2": 2), from
    the standard's tables B.1 and B.2 (tests/data/hj212-2017-station-factors.csv)."""
    import csv
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "hj212-2017-station-factors.csv")
    with open(path, encoding="utf-8") as f:
        formats = {row["code"]: row["format"] for row in csv.DictReader(f)}
    return {code: int(formats[code].split(".")[1]) if "." in formats[code] else 0 for code in factors}


# The two example stations: system code, number, factors with the decimals
# of their data format, treatment devices, and a factor a control command
# may name.
STATIONS = {
    "wastewater": {"st": "32", "mn": "010000A8900016F000169DC0", "pol": "w01018", "devices": ["SB1"],
                   "factors": factor_decimals(["w01018", "w21003", "w01001", "w00000"])},
    "fluegas": {"st": "31", "mn": "010000A8900016F000169DC1", "pol": "a21026", "devices": ["SB1", "SB2"],
                "factors": factor_decimals(["a21026", "a21002", "a34013", "a19001", "a01012", "a00000"])},
}


def command_table(station):
    """Every request and notification the platform sends (table 9), with
    what the station must answer: (line, outcome, QnRtn, ExeRtn, data under
    the request's QN, 9013 only)."""
    pol = station["pol"]
    sn = lambda v: len(v) == 24 and all(c in "0123456789ABCDEF" for c in v)
    return [
        ("get-time", "answered", 1, 1, [{"SystemTime": digits(14)}], False),
        ("get-time PolId=" + pol, "answered", 1, 1, [{"PolId": equals(pol), "SystemTime": digits(14)}], False),
        ("set-time", "answered", 1, 1, [], False),
        ("set-time SystemTime=2026", "answered", 1, 3, [], False),
        ("get-rtd-interval", "answered", 1, 1, [{"RtdInterval": digits(2)}], False),
        ("set-rtd-interval RtdInterval=30", "answered", 1, 1, [], False),
        ("get-rtd-interval", "answered", 1, 1, [{"RtdInterval": equals("30")}], False),
        ("set-rtd-interval RtdInterval=29", "answered", 1, 3, [], False),
        ("set-rtd-interval RtdInterval=3601", "answered", 1, 3, [], False),
        ("set-min-interval MinInterval=10", "answered", 1, 1, [], False),
        ("get-min-interval", "answered", 1, 1, [{"MinInterval": equals("10")}], False),
        ("set-min-interval MinInterval=7", "answered", 1, 3, [], False),
        ("set-min-interval MinInterval=60", "answered", 1, 3, [], False),
        ("set-min-interval MinInterval=1", "answered", 1, 1, [], False),
        ("set-timeout OverTime=99 ReCount=99", "answered", 1, 1, [], False),
        ("set-timeout OverTime=100 ReCount=3", "answered", 1, 3, [], False),
        ("set-timeout OverTime=5 ReCount=0", "answered", 1, 3, [], False),
        ("set-timeout OverTime=2 ReCount=3", "answered", 1, 1, [], False),
        # Real-time data and running state follow as uploads, not under the
        # request's QN; stopping them is a notification.
        ("start-rtd", "answered", 1, 1, [], False),
        ("stop-rtd", "answered", None, None, [], True),
        ("start-status", "answered", 1, 1, [], False),
        ("stop-status", "answered", None, None, [], True),
        ("history-hour BeginTime=20200101000000 EndTime=20200102000000", "answered", 1, 100, [], False),
        ("history-day BeginTime=20200101000000 EndTime=20200201000000", "answered", 1, 100, [], False),
        ("history-runtime BeginTime=20200101000000 EndTime=20200201000000", "answered", 1, 100, [], False),
        ("history-minute BeginTime=2020 EndTime=20200101000000", "answered", 1, 3, [], False),
        # A range past what a 32-bit panel clock counts (2038) is still a range.
        ("history-hour BeginTime=20390101000000 EndTime=20991231235959", "answered", 1, 100, [], False),
        ("calibrate PolId=" + pol, "answered", 1, 1, [], False),
        ("calibrate PolId=x99999", "answered", 1, 3, [], False),
        ("sample-now PolId=" + pol, "answered", 1, 1, [], False),
        ("start-cleaning PolId=" + pol, "answered", 1, 1, [], False),
        ("compare-sample PolId=" + pol, "answered", 1, 1, [], False),
        ("keep-sample", "answered", 1, 1, [], False),
        ("set-sample-period PolId=%s CstartTime=013000 CTime=4" % pol, "answered", 1, 1, [], False),
        ("set-sample-period PolId=%s CstartTime=013000 CTime=25" % pol, "answered", 1, 3, [], False),
        ("get-sample-period PolId=" + pol, "answered", 1, 1,
         [{"PolId": equals(pol), "CstartTime": equals("013000"), "CTime": equals("4")}], False),
        ("get-sample-time PolId=" + pol, "answered", 1, 1, [{"PolId": equals(pol), "Stime": number}], False),
        ("get-device-id PolId=" + pol, "answered", 1, 1, [{"PolId": equals(pol), pol + "-SN": sn}], False),
        ("set-info PolId=%s InfoId=i13004 Info=170.5" % pol, "answered", 1, 1, [], False),
        ("get-info PolId=%s InfoId=i13004" % pol, "answered", 1, 1,
         [{"DataTime": digits(14), "PolId": equals(pol), "i13004-Info": equals("170.5")}], False),
        ("set-info PolId=%s InfoId=i12001 Info=2" % pol, "answered", 1, 3, [], False),
        ("set-info PolId=%s InfoId=i13004 Info=%s" % (pol, "9" * 33), "answered", 1, 3, [], False),
        ("get-info PolId=%s InfoId=i99999" % pol, "answered", 1, 3, [], False),
        ("get-info PolId=%s InfoId=i21001" % pol, "answered", 1, 1,
         [{"i21001-Info": lambda v: "started" in v and "calibration of " + pol in v}], False),
        ("get-info PolId=%s InfoId=i21001 BeginTime=20200101000000 EndTime=20200102000000" % pol, "answered", 1,
         100, [], False),
        ("get-time MN=000000000000000000000000", "refused", 4, None, [], False),
        ("get-time ST=22", "refused", 5, None, [], False),
        ("get-time Flag=9", "refused", 6, None, [], False),
        ("get-time QN=123", "refused", 7, None, [], False),
        ("1099", "refused", 8, None, [], False),
        # Last: the platform learns the new password from the uploads.
        ("set-password NewPW=654321", "answered", 1, 1, [], False),
        ("get-time PW=123456", "refused", 3, None, [], False),
        ("get-time PW=654321", "answered", 1, 1, [{"SystemTime": digits(14)}], False),
    ]


def case_dialogue_requests(rig):
    """Every request and notification against the wastewater outlet."""
    run_command_table(rig, "wastewater")


def case_dialogue_fluegas(rig):
    """Every request and notification against the flue-gas stack."""
    run_command_table(rig, "fluegas")


def run_command_table(rig, example):
    station = STATIONS[example]
    table = command_table(station)
    done, events = run_requests(rig, example, [row[0] for row in table])
    assert len(done) == len(table)
    for x, (line, outcome, qn_rtn, exe_rtn, data, notification) in zip(done, table):
        assert x["request"] == line.split()[0] or x["cn"] == line.split()[0], (x, line)
        expect(x, outcome, qn_rtn, exe_rtn, data)
        # The shape of the exchange, by the frames the station sent under
        # the request's QN.
        # (A station's own upload, asking for a 9014, may happen to get the
        # same QN from its own clock: it is not part of the exchange.)
        cns = [f["fields"]["CN"] for f in events if f.get("event") == "frame" and f.get("verdict") == "ok"
               and f["fields"].get("QN") == x["qn"] and int(f["fields"]["Flag"]) & 1 == 0]
        if notification:
            assert cns == ["9013"], (line, cns)
        elif outcome == "refused":
            assert cns == ["9011"], (line, cns)
        else:
            assert cns[0] == "9011" and cns[-1] == "9012" and len(cns) == 2 + len(data), (line, cns)
            assert all(c == x["cn"] for c in cns[1:-1]), (line, cns)
        for f in events:
            if f.get("event") == "frame" and f["fields"].get("QN") == x["qn"] and f["fields"]["CN"].startswith("90"):
                assert f["fields"]["ST"] == "91" and f["fields"]["Flag"] == "4", f
    # The station's own uploads carry its ST and a number of 24 characters,
    # and every value in its factor's data format.
    uploads = station_frames(events, "2011", Flag="5")
    assert uploads, "real-time uploads"
    for u in uploads:
        assert u["fields"]["ST"] == station["st"] and u["fields"]["MN"] == station["mn"], u
        for code, decimals in station["factors"].items():
            assert fixed(decimals)(u["cp"][code + "-Rtd"]) and u["cp"][code + "-Flag"] in "NCM", (code, u["cp"])
    status = station_frames(events, "2021", Flag="5")
    assert status, "running-state uploads after start-status"
    for s in status:
        assert sorted(k for k in s["cp"] if k.endswith("-RS")) == [d + "-RS" for d in station["devices"]], s["cp"]
    # Once at start-up: the time calibration (answered 9013, then set by the
    # platform's own 1012 under a fresh QN) and the start time (2081).
    ask = station_frames(events, "1013")
    assert len(ask) == 1, ask
    acks = [e for e in events if e.get("event") == "sent" and ("QN=%s;" % ask[0]["fields"]["QN"]) in e["raw"]]
    assert acks and "CN=9013" in acks[0]["raw"], acks
    restart = station_frames(events, "2081")
    assert restart and digits(14)(restart[0]["cp"]["RestartTime"]), restart
    # Nothing the platform's field checks find fault with (an HJ/T 212-2005
    # MN, a malformed time, a value that is no number, ...), but the QN of
    # the request sent with a malformed one on purpose, which its 9011 echoes.
    warned = [(e["raw"], e["warnings"]) for e in events if e.get("event") == "frame" and e.get("warnings")
              and e["fields"].get("QN") != "123"]
    assert not warned, warned


def case_dialogue_demo(rig):
    """The demo's requests (examples/demo-requests.txt) against the demo's
    station: each answered as the demo shows it, and no frame either way
    with a warning (an MN of 24 characters, values the standard allows)."""
    with open(os.path.join(rig.args.examples, "demo-requests.txt"), encoding="ascii") as f:
        lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    done, events = run_requests(rig, "wastewater", lines)
    outcomes = [(x["request"], x["outcome"], x.get("qn_rtn"), x.get("exe_rtn")) for x in done]
    assert outcomes == [(line.split()[0], "answered", None if line.startswith("stop-") else 1,
                         None if line.startswith("stop-") else 1) for line in lines[:-1]] + [
        ("get-time", "refused", 3, None)], outcomes
    intervals = [x["data"][0]["RtdInterval"] for x in done if x["request"] == "get-rtd-interval"]
    assert intervals == ["60", "120"], intervals
    frames = [e for e in events if e.get("event") == "frame"]
    assert frames and all(e.get("verdict") == "ok" and e.get("warnings") == [] for e in frames), [
        (e["raw"], e.get("warnings")) for e in frames if e.get("warnings")]


def case_dialogue_resend(rig):
    """A 9014 that never comes: the upload goes again with the same QN."""
    platform, port = rig.platform("--ack", "--drop-acks", "1")
    start_host(rig, lua_project(rig, port, "wastewater", dict(FAST, CfgOverTime=1)), "wastewater")
    dropped = platform.wait_for(of("ack-dropped"), rig.timeout, "a dropped data reply")
    qn, cn = dropped["qn"], dropped["cn"]
    assert cn in ("2011", "2081"), dropped
    platform.wait_until(lambda ev: len(station_frames(ev, cn, QN=qn)) == 2, rig.timeout, "the resend")
    sent = platform.wait_for(lambda e: e.get("event") == "sent" and ("QN=%s;" % qn) in e["raw"]
                             and "CN=9014" in e["raw"], rig.timeout, "the data reply to the resend")
    first, again = station_frames(platform.snapshot(), cn, QN=qn)
    assert unescape(first["raw"]) == unescape(again["raw"]), (first, again)
    assert sent["station"] == first["station"], sent
    # Answered now: no third copy within two more time-outs.
    deadline = time.monotonic() + 2.0 * (3 if rig.emulator else 1)
    while time.monotonic() < deadline:
        assert len(station_frames(platform.snapshot(), cn, QN=qn)) == 2
        time.sleep(0.1)


def case_dialogue_history(rig):
    """Minute data asked for afterwards come back in packets under the
    request's QN, reassembled."""
    check_history(rig, lua_project(rig, None, "wastewater", FAST), own_qns=False)


def case_dialogue_history_own_qns(rig):
    """The station library's other form: each packet a QN of its own,
    answered by 9014; the platform files them under the request."""
    folder = os.path.join(rig.tmp, "own-qns")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(rig.args.examples, "hj212_station.lua"), encoding="utf-8") as f:
        library = f.read()
    with open(os.path.join(folder, "hj212_station.lua"), "w", encoding="utf-8") as f:
        f.write(library)
    with open(os.path.join(rig.args.examples, "wastewater.lua"), encoding="utf-8") as f:
        script = f.read()
    assert 'st = "32",' in script
    with open(os.path.join(folder, "wastewater.lua"), "w", encoding="utf-8") as f:
        f.write(script.replace('st = "32",', 'st = "32",\n  history_qn = "own",'))
    check_history(rig, lua_project(rig, None, "wastewater", FAST, script=os.path.join(folder, "wastewater.lua")),
                  own_qns=True)


def check_history(rig, project, own_qns):
    platform, port = interactive_platform(rig, "--ack", "--timeout", str(rig.timeout))
    project["link"]["port"] = port
    start_host(rig, project, "wastewater")
    platform.wait_until(lambda ev: len(station_frames(ev, "2051", Flag="5")) >= 3, rig.timeout * 2,
                        "three minute uploads")
    uploaded = [f["cp"] for f in station_frames(platform.snapshot(), "2051", Flag="5")]
    platform.send("request history-minute")
    x = platform.wait_for(of("exchange", cn="2051"), rig.timeout * 2, "the history exchange")
    events = platform.snapshot()
    message = [e for e in events if e.get("event") == "message" and e["qn"] == x["qn"]]
    assert len(message) == 1, message
    m = message[0]
    assert x["outcome"] == "answered" and x["exe_rtn"] == 1, x
    assert m["complete"] and not m["missing"] and not m["duplicates"] and m["pnum"] == x["data_frames"], (
        m["pnum"], x["data_frames"], x["data"], m)
    assert m["pnum"] >= 3, m
    times = [p["DataTime"] for p in m["packets"]]
    assert times == sorted(times) and len(set(times)) == len(times), times
    # Each minute the station uploaded comes back as it was uploaded.
    by_time = {p["DataTime"]: p for p in m["packets"]}
    for cp in uploaded:
        assert by_time.get(cp["DataTime"]) == cp, (cp, by_time.get(cp["DataTime"]))
    if own_qns:
        packets = [f for f in station_frames(events, "2051", Flag="7") if f["fields"].get("PNUM") == str(m["pnum"])]
        assert len({p["fields"]["QN"] for p in packets}) == len(packets) and x["qn"] not in [
            p["fields"]["QN"] for p in packets], packets
        for p in packets:
            platform.wait_for(lambda e: e.get("event") == "sent" and "CN=9014" in e["raw"]
                              and ("QN=%s;" % p["fields"]["QN"]) in e["raw"], rig.timeout, "the 9014 to a packet")
    else:
        packets = station_frames(events, "2051", QN=x["qn"], Flag="6")
    assert len(packets) == m["pnum"], packets
    assert [p["fields"]["PNO"] for p in packets] == [str(n) for n in range(1, m["pnum"] + 1)], packets
    assert all(p["fields"]["PNUM"] == str(m["pnum"]) for p in packets), packets


def cou_sums(uploads, shorter, longer, cn_of):
    """Each upload of the longer period has, per factor, the Cou of the
    shorter ones uploaded since the last of its own, as printed."""
    checked, since = 0, {}
    for u in uploads:
        if cn_of(u) == shorter:
            for key, value in u["cp"].items():
                if key.endswith("-Cou"):
                    since[key] = since.get(key, 0.0) + float(value)
        elif cn_of(u) == longer:
            for key, value in u["cp"].items():
                if key.endswith("-Cou"):
                    decimals = len(value.split(".")[1]) if "." in value else 0
                    assert abs(float(value) - since.get(key, 0.0)) <= 0.5 * 10 ** -decimals + 1e-9, (key, value, since)
                    checked += 1
            since = {}
    return checked


def local_text(seconds):
    return time.strftime("%Y%m%d%H%M%S", time.localtime(seconds))


def case_dialogue_clock(rig):
    """Cou of an hour is the sum of its minutes', of a day the sum of its
    hours'; QNs follow the station's clock when it is set forwards or back."""
    platform, port = interactive_platform(rig, "--ack", "--timeout", str(rig.timeout))
    start_host(rig, lua_project(rig, port, "wastewater", FAST), "wastewater")
    minutes = lambda ev: len(station_frames(ev, "2051", Flag="5"))
    platform.wait_until(lambda ev: minutes(ev) >= 3, rig.timeout * 2, "three minute uploads")
    # Time scale 60: a station hour lasts 60 s, a day 24 min. Setting the
    # clock a scaled hour on ends the hour, a scaled day on ends the day.
    platform.send("request set-time SystemTime=" + local_text(time.time() + 61))
    platform.wait_until(lambda ev: len(station_frames(ev, "2061", Flag="5")) >= 1, rig.timeout * 2, "an hour")
    seen = minutes(platform.snapshot())
    platform.wait_until(lambda ev: minutes(ev) >= seen + 3, rig.timeout * 2, "more minutes")
    platform.send("request set-time SystemTime=" + local_text(time.time() + 61 + 1441))
    platform.wait_until(lambda ev: len(station_frames(ev, "2031", Flag="5")) >= 1, rig.timeout * 2, "a day")
    # Back by two hours: the next uploads' QNs read the new clock.
    back = time.time() + 61 + 1441 - 7200
    platform.send("request set-time SystemTime=" + local_text(back))
    platform.wait_until(lambda ev: len([e for e in ev if e.get("event") == "exchange" and e["cn"] == "1012"]) >= 4,
                        rig.timeout * 2, "four time settings")
    set_back = time.time()
    platform.wait_until(lambda ev: any(f["fields"]["QN"][:12] == local_text(back + time.time() - set_back)[:12]
                                       for f in station_frames(ev, "2011", Flag="5")), rig.timeout * 2,
                        "an upload with a QN of the clock set back")
    events = platform.snapshot()
    uploads = [e for e in events if e.get("event") == "frame" and e.get("verdict") == "ok"
               and e["fields"].get("Flag") == "5" and e["fields"].get("CN") in ("2051", "2061", "2031")]
    cn_of = lambda u: u["fields"]["CN"]
    assert cou_sums(uploads, "2051", "2061", cn_of) >= 2 * 2, "hours with COD, NH3-N and flow"
    assert cou_sums(uploads, "2061", "2031", cn_of) >= 3, "a day with COD, NH3-N and flow"
    for u in uploads:
        assert all(u["cp"][code + "-Flag"] == "N" for code in STATIONS["wastewater"]["factors"]), u["cp"]
        assert "w01001-Cou" not in u["cp"], u["cp"]
    # A QN seen twice is a resend of the same frame, never a new one.
    by_qn = {}
    for e in events:
        if e.get("event") == "frame" and e.get("verdict") == "ok" and e["fields"].get("Flag") == "5":
            assert by_qn.setdefault(e["fields"]["QN"], e["raw"]) == e["raw"], e


def case_dialogue_timeout(rig):
    """A station that never answers: resent, then reported timed out."""
    platform, port = rig.platform("--timeout", "0.5", "--retries", "2", "--mn", "SILENT01", "--request", "get-time")
    host = rig.host(port, [{"name": "Frame", "type": "string", "value": ""}])
    x = platform.wait_for(of("exchange"), rig.timeout, "the exchange report")
    assert x["outcome"] == "timed-out" and x["step"] == "9011" and x["attempts"] == 3, x
    assert "qn_rtn" not in x and "exe_rtn" not in x, x
    requests = [e for e in platform.snapshot() if e.get("event") == "request"]
    assert len(requests) == 3 and len({r["qn"] for r in requests}) == 1 and len({r["segment"] for r in requests}) == 1
    assert ";CN=1011;PW=123456;MN=SILENT01;Flag=5;" in requests[0]["segment"], requests[0]
    host.wait_until(lambda ev: any(e.get("event") == "channel" and e.get("value") == 3 for e in ev), rig.timeout,
                    "three frames at the station")


def case_script_errors(rig):
    """A syntax error stops the host cleanly; a runtime error in a timer is
    reported with its line and the station keeps running."""
    platform, port = rig.platform()
    bad = os.path.join(rig.tmp, "bad.lua")
    with open(bad, "w") as f:
        f.write("-- a station\nlocal x = = 1\n")
    host = start_host(rig, lua_project(rig, port, "wastewater", script=bad), "bad", wait_connected=False)
    assert host.proc.wait(rig.timeout * 2) == 2
    host.reader.join(rig.timeout)
    events = host.snapshot()
    errors = [e["message"] for e in events if e.get("event") == "error" and "bad.lua" in e["message"]]
    assert errors and errors[0].startswith("script: bad.lua:2: "), events
    assert events[-2] == {"event": "stop", "reason": "script"}, events[-3:]
    assert not [e for e in events if e.get("event") == "command"], "the device ran no command"

    flaky = os.path.join(rig.tmp, "flaky.lua")
    with open(flaky, "w") as f:
        f.write("every(200, function()\n  set('Seg', 'QN=1;ST=32;CN=2011;Flag=4;CP=&&&&')\n"
                "  cmd('Send(Seg,SendOk)')\nend)\n"
                "after(300, function()\n  local reading = nil\n  set('Cp', reading.value)\nend)\n")
    host = start_host(rig, lua_project(rig, port, "wastewater", script=flaky), "flaky")
    error = host.wait_for(lambda e: e.get("event") == "error" and "flaky.lua" in e.get("message", ""),
                          rig.timeout, "the timer's error")
    assert error["message"].startswith("script: flaky.lua:7: attempt to index a nil value (local 'reading')"), error
    seen = len([e for e in platform.snapshot() if e.get("event") == "frame"])
    platform.wait_until(lambda ev: len([e for e in ev if e.get("event") == "frame"]) >= seen + 3, rig.timeout,
                        "uploads after the error")
    assert host.stop() == 0
    assert host.snapshot()[-2] == {"event": "stop", "reason": "signal"}, host.snapshot()[-3:]


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "integration", required=["--examples"])

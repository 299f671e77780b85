#!/usr/bin/env python3
"""The example stations' figures, as the platform receives them.

The stations (examples/*.lua in vantrel-host with the built plug-in) at
MinuteSeconds 1 against the platform simulator: a minute's Cou is what
its Avg discharged over the whole minute, the flue-gas stack's converted
concentrations follow the O2 formula, periods follow the clock after a
setting back or forwards (no DataTime ahead of the station's clock, an
hour holding the minutes it sums), and the data logger's log (3020
i21001) comes in packets of at most 1,024 bytes.
"""

import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import Proc, Rig, of, run_case, unescape  # noqa: E402
from hj212_dialogue_test import lua_project, run_requests, station_frames  # noqa: E402

# What each station's Cou is made of: m3 per (flow unit x s), kg per
# (concentration unit x m3), the flow factor and the pollutants with a Cou.
DISCHARGE = {
    "wastewater": {"flow": "w00000", "to_m3": 0.001, "cou_scale": 0.001, "pollutants": ["w01018", "w21003"]},
    "fluegas": {"flow": "a00000", "to_m3": 1.0, "cou_scale": 0.000001, "pollutants": ["a21026", "a21002", "a34013"]},
}
# The flue-gas stack's converted factors, its O2 factor and reference O2.
CONVERTED, O2, REFERENCE_O2 = ("a21026", "a21002", "a34013"), "a19001", 6.0


def decimals(text):
    return len(text.split(".")[1]) if "." in text else 0


def half_unit(text):
    """Half a unit of the last digit a number was printed with."""
    return 0.5 * 10 ** -decimals(text)


def long_platform(rig, seconds):
    """A platform that answers like one and takes requests on stdin, for seconds."""
    p = Proc("platform", rig.emulator + [rig.args.platform, "--json", "--ack", "--port", "0", "--stdin",
                                         "--timeout", str(rig.timeout), "--duration", str(seconds)],
             interactive=True)
    rig.procs.append(p)
    return p, p.listening(rig.timeout)


def long_host(rig, project, name, seconds):
    path = os.path.join(rig.tmp, "%s-%d.json" % (name, len(rig.procs)))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(project, f, ensure_ascii=False)
    p = Proc("host " + name, rig.emulator + [rig.args.host, "--project", path, "--plugin", rig.args.plugin, "--json",
                                             "--duration", str(seconds)])
    rig.procs.append(p)
    p.wait_for(of("link", state="connected"), rig.timeout, "connected link")
    return p


def steady(project, values):
    """The project with these variables at fixed values, not simulated."""
    for v in project["variables"]:
        if v["name"] in values:
            v["value"] = values[v["name"]]
            v.pop("simulate", None)
    return project


def uploads(events, cn):
    return station_frames(events, cn, Flag="5")


def seconds_of(text):
    return time.mktime(time.strptime(text[:14], "%Y%m%d%H%M%S"))


def exchanges_of(events, cn):
    return [e for e in events if e.get("event") == "exchange" and e.get("cn") == cn]


# ---------------------------------------------------------------- Cou and converted values


def run_steady(rig, example, values, minutes):
    """A station at fixed values: its uploads once `minutes` minute records
    came after the start-up's time setting (the minute that setting touched
    and the first, partial one left out)."""
    platform, port = long_platform(rig, rig.timeout * 6)
    long_host(rig, steady(lua_project(rig, port, example, {"MinuteSeconds": 1, "CfgRtdInterval": 30,
                                                            "CfgMinInterval": 1}), values),
              example, rig.timeout * 6)
    platform.wait_for(of("exchange", cn="1012"), rig.timeout, "the start-up's time setting")
    settled = len(uploads(platform.snapshot(), "2051")) + 2
    platform.wait_until(lambda ev: len(uploads(ev, "2051")) >= settled + minutes, rig.timeout * 3,
                        "%d minute records" % minutes)
    events = platform.snapshot()
    return uploads(events, "2051")[settled:], uploads(events, "2011"), events


def check_minute_cou(example, minutes):
    """Each minute's Cou against Avg x 60 s: within what the printed digits allow."""
    d = DISCHARGE[example]
    checked = 0
    for m in minutes:
        cp = m["cp"]
        flow, flow_cou = cp[d["flow"] + "-Avg"], cp[d["flow"] + "-Cou"]
        volume = float(flow) * 60 * d["to_m3"]
        slack = half_unit(flow) * 60 * d["to_m3"] + half_unit(flow_cou)
        assert abs(float(flow_cou) - volume) <= slack, (example, "flow", flow, flow_cou, volume, cp["DataTime"])
        for code in d["pollutants"]:
            avg, cou = cp[code + "-Avg"], cp[code + "-Cou"]
            mass = float(avg) * volume * d["cou_scale"]
            slack = (half_unit(avg) * volume + float(avg) * half_unit(flow) * 60 * d["to_m3"]) * d["cou_scale"] + \
                half_unit(cou)
            assert abs(float(cou) - mass) <= slack, (example, code, avg, cou, mass, cp["DataTime"])
        checked += 1
    return checked


def zs_expected(measured, o2):
    return measured * (21 - REFERENCE_O2) / (21 - o2)


def check_zs(cp, suffixes):
    """Each converted value against the formula applied to the printed
    measured value and O2 of the same record (its rounding allowed)."""
    for suffix in suffixes:
        o2_text = cp[O2 + "-" + suffix]
        o2 = float(o2_text)
        for code in CONVERTED:
            measured, zs = cp[code + "-" + suffix], cp[code + "-Zs" + suffix]
            assert decimals(zs) == decimals(measured), (code, measured, zs)
            factor = (21 - REFERENCE_O2) / (21 - o2)
            slack = half_unit(zs) + half_unit(measured) * factor + \
                float(measured) * factor / (21 - o2) * half_unit(o2_text) + 1e-9
            assert abs(float(zs) - zs_expected(float(measured), o2)) <= slack, (code, suffix, measured, o2, zs)


def case_minute_cou(rig):
    """A minute's Cou is its Avg over the whole minute (60 s of station
    time), for the flow and every pollutant, in both stations."""
    values = {
        "wastewater": {"Flow": 17.5, "Cod": 42.0, "Nh3": 3.25},
        "fluegas": {"GasFlow": 42.0, "So2": 35.0, "Nox": 80.0, "Dust": 8.0, "O2": 9.5},
    }
    for example, fixed in values.items():
        minutes, _, _ = run_steady(rig, example, fixed, 6)
        assert check_minute_cou(example, minutes) == 6, example
        for p in rig.procs:
            p.stop()
        rig.procs = []


def case_converted(rig):
    """The flue-gas stack's ZsRtd, ZsAvg, ZsMin and ZsMax at its reference
    O2, with O2 as shipped (moving), held, and near the air's 21 %, where
    no converted value is sent."""
    cases = [
        # (O2 held at, or None as shipped; converted values expected)
        (None, True),
        (9.5, True),
        (20.5, False),
    ]
    for o2, expected in cases:
        fixed = {"O2": o2} if o2 is not None else {}
        minutes, rtds, _ = run_steady(rig, "fluegas", fixed, 3)
        assert rtds and minutes, (o2, len(rtds), len(minutes))
        for u in rtds:
            if expected:
                check_zs(u["cp"], ["Rtd"])
            else:
                assert not [k for k in u["cp"] if "-Zs" in k], (o2, u["cp"])
        for m in minutes:
            if expected:
                # A moving O2 converts each sample with its own O2, which
                # the record's averages do not tell.
                if o2 is not None:
                    check_zs(m["cp"], ["Avg", "Min", "Max"])
                for code in CONVERTED:
                    low, avg, high = (float(m["cp"][code + "-Zs" + s]) for s in ("Min", "Avg", "Max"))
                    assert low <= avg <= high, (code, m["cp"])
            else:
                assert not [k for k in m["cp"] if "-Zs" in k], (o2, m["cp"])
        for p in rig.procs:
            p.stop()
        rig.procs = []


# ---------------------------------------------------------------- time settings


def check_periods(events, cn, span, shorter=None, shorter_span=None):
    """Every record of one kind: its DataTime not ahead of the station's
    clock when it went (its QN), and, for an hour or a day, the shorter
    records uploaded since the last one all inside it and its Cou their sum."""
    records = [e for e in events if e.get("event") == "frame" and e.get("verdict") == "ok"
               and e["fields"].get("Flag") == "5" and e["fields"].get("CN") in (cn, shorter)]
    checked, inside = 0, []
    for r in records:
        start, sent = seconds_of(r["cp"]["DataTime"]), seconds_of(r["fields"]["QN"])
        length = span if r["fields"]["CN"] == cn else shorter_span
        # A period is uploaded once it ended, or when a time setting ends it.
        assert start <= sent, ("DataTime ahead of the clock", r["fields"]["QN"], r["cp"]["DataTime"])
        assert sent - start <= 2 * length + 2, ("DataTime long past", r["fields"]["QN"], r["cp"]["DataTime"])
        if r["fields"]["CN"] == shorter:
            inside.append(r)
            continue
        if shorter:
            for s in inside:
                assert start <= seconds_of(s["cp"]["DataTime"]) < start + span, (
                    "a %s outside its %s" % (shorter, cn), s["cp"]["DataTime"], r["cp"]["DataTime"])
            for key, value in r["cp"].items():
                if key.endswith("-Cou"):
                    total = sum(float(s["cp"][key]) for s in inside)
                    assert abs(float(value) - total) <= half_unit(value) + 1e-9, (cn, key, value, total,
                                                                                  r["cp"]["DataTime"])
        inside = []
        checked += 1
    return checked


def local_text(seconds):
    return time.strftime("%Y%m%d%H%M%S", time.localtime(seconds))


def case_clock_steps(rig):
    """Time settings back and forwards, by more than a station hour (60 s
    at this scale): the periods they end go out at once, the next ones
    follow the new clock. A correction of two seconds back lets the
    periods run on: no minute's DataTime twice."""
    platform, port = long_platform(rig, 200)
    long_host(rig, lua_project(rig, port, "wastewater", {"MinuteSeconds": 1}), "wastewater", 200)
    platform.wait_for(of("exchange", cn="1012"), rig.timeout, "the start-up's time setting")
    platform.wait_until(lambda ev: len(uploads(ev, "2051")) >= 5, rig.timeout * 2, "minute records")
    # The station's clock relative to ours, as the settings leave it.
    offset = 0.0
    # The last one past the end of a station day (1440 s here).
    steps = [-2, -90, 150, -100, -400, 75, 1500]
    for n, step in enumerate(steps):
        offset += step
        before = len(uploads(platform.snapshot(), "2051"))
        platform.send("request set-time SystemTime=" + local_text(time.time() + offset))
        platform.wait_until(lambda ev: len(exchanges_of(ev, "1012")) >= n + 2, rig.timeout, "the time setting")
        x = exchanges_of(platform.snapshot(), "1012")[-1]
        assert x["exe_rtn"] == 1, x
        seen = len(uploads(platform.snapshot(), "2051"))
        platform.wait_until(lambda ev: len(uploads(ev, "2051")) >= seen + 4, rig.timeout, "minutes on the new clock")
        minutes = uploads(platform.snapshot(), "2051")
        # Close to the set clock (DataTime has whole seconds, the minute one).
        assert abs(seconds_of(minutes[-1]["cp"]["DataTime"]) - (time.time() + offset)) <= 3, (step, minutes[-1]["cp"])
        if step == -2:
            times = [m["cp"]["DataTime"] for m in minutes[before - 2:]]
            assert times == sorted(set(times)), times
    # And an hour that ends by itself after the last setting.
    hours = len(uploads(platform.snapshot(), "2061"))
    platform.wait_until(lambda ev: len(uploads(ev, "2061")) >= hours + 1, 75, "an hour after the settings")
    events = platform.snapshot()
    check_periods(events, "2051", 1)
    # An hour each setting by more than an hour ended, and the last one.
    assert check_periods(events, "2061", 60, "2051", 1) >= len([s for s in steps if abs(s) > 60]) + 1
    assert check_periods(events, "2031", 1440, "2061", 60) >= 1


# ---------------------------------------------------------------- the log in packets


SEGMENT = re.compile(rb"^##(\d{4})(.*)([0-9A-Fa-f]{4})\r\n$", re.S)


def case_log_packets(rig):
    """A log longer than one data segment holds: the 3020 i21001 answer in
    packets under the request's QN, each segment within 1,024 bytes,
    every entry whole and none lost."""
    pol, calibrations = "w01018", 40
    lines = ["calibrate PolId=" + pol] * calibrations + ["get-info PolId=%s InfoId=i21001" % pol]
    done, events = run_requests(rig, "wastewater", lines, {"CfgOverTime": 5})
    x = done[-1]
    assert x["cn"] == "3020" and x["exe_rtn"] == 1 and x["data_frames"] >= 2, x
    packets = station_frames(events, "3020", QN=x["qn"])
    assert len(packets) == x["data_frames"], (len(packets), x["data_frames"])
    entries = []
    for n, p in enumerate(packets, 1):
        m = SEGMENT.match(unescape(p["raw"]))
        assert m, p["raw"]
        assert int(m.group(1)) == len(m.group(2)) <= 1024, (int(m.group(1)), len(m.group(2)))
        assert p["fields"]["Flag"] == "6" and p["fields"]["PNUM"] == str(len(packets)), p["fields"]
        assert p["fields"]["PNO"] == str(n), p["fields"]
        assert p["cp"]["PolId"] == pol and re.fullmatch(r"\d{14}", p["cp"]["DataTime"]), p["cp"]
        for entry in p["cp"]["i21001-Info"].split("//"):
            assert re.fullmatch(r"\d{14} [a-z][a-z0-9 ]*", entry), entry
            entries.append(entry)
    assert len([e for e in entries if e.endswith(" calibration of " + pol)]) == calibrations, entries
    assert entries[0].endswith(" started"), entries[:2]
    message = [e for e in events if e.get("event") == "message" and e["qn"] == x["qn"]]
    assert message and message[0]["complete"] and message[0]["pnum"] == len(packets), message


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "integration", required=["--examples"])

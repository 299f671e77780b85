#!/usr/bin/env python3
"""hj212-platform acceptance against the example stations over loopback TCP.

Each example station passes its own profile (run with the documented time
scale, MinuteSeconds=1, which the profile then states too). Doctored copies
of the station library each break one rule and must fail exactly the item
that checks it and no other. A bad profile exits 2, no station exits 1, and
the report's four files are there, the PDF with its summary table, on A4,
in English or Chinese.
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import urllib.request
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import Proc, Rig, of, run_case  # noqa: E402
from hj212_dialogue_test import lua_project  # noqa: E402

# Short enough for a test, within the standard's ranges: the profile asks
# for RtdInterval=30 and MinInterval=1 (half a second and a second of real
# time at this scale) and waits for the station's first hour (a minute).
FAST_PROFILE = {
    "time_scale": {"minute_seconds": 1},
    "tolerances": {"answer_s": 4, "rtd_s": 0.35, "minute_s": 1.0, "clock_s": 2, "rounding": 0.011,
                   "completeness": 0.8},
    "steps": {"observe_s": 8, "history_wait_s": 0, "reconnect_s": 20},
    "resend": {"OverTime": 1, "ReCount": 2},
}


def profile_for(rig, example, history=False, changes=None):
    with open(os.path.join(rig.args.examples, "acceptance", example + ".json"), encoding="utf-8") as f:
        profile = json.load(f)
    for key, value in FAST_PROFILE.items():
        profile[key] = dict(value)
    if rig.emulator or os.environ.get("VANTREL_SANITIZED"):
        # Under qemu or a sanitizer the host's timer and the answers run slower.
        profile["tolerances"].update({"answer_s": 12, "rtd_s": 1.0, "minute_s": 2.5, "clock_s": 4})
    if history:
        profile["steps"]["history_wait_s"] = 75
    else:
        # Without waiting for the station's first hour, its hour may not be
        # there: those items may be "not run" without failing the run.
        profile["items"].update({"history.hour": "advisory", "stats.hour": "advisory"})
    for key, value in (changes or {}).items():
        profile[key].update(value) if isinstance(value, dict) else profile.__setitem__(key, value)
    path = os.path.join(rig.tmp, "profile-%s-%d.json" % (example, len(rig.procs)))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(profile, f, ensure_ascii=False)
    return path


def doctored_script(rig, example, before, after):
    """The example station with one change in its copy of the station library
    (before and after may be lists, for a change in several places)."""
    folder = os.path.join(rig.tmp, "doctored")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(rig.args.examples, "hj212_station.lua"), encoding="utf-8") as f:
        library = f.read()
    pairs = zip(before, after) if isinstance(before, list) else [(before, after)]
    for old, new in pairs:
        assert library.count(old) == 1, "the station library no longer has: " + old
        library = library.replace(old, new)
    with open(os.path.join(folder, "hj212_station.lua"), "w", encoding="utf-8") as f:
        f.write(library)
    shutil.copy(os.path.join(rig.args.examples, example + ".lua"), folder)
    return os.path.join(folder, example + ".lua")


def acceptance(rig, example, profile, script=None, variables=None, pdf=False, extra=(), during=None):
    """Runs the acceptance of a station; its exit code, report.json and folder."""
    report = os.path.join(rig.tmp, "report-%d" % len(rig.procs))
    # An ARM build's run keeps the host and the plug-in under the emulator and
    # may take the platform of the native build (VANTREL_PLATFORM_NATIVE): a
    # platform is a PC program, the host is what goes on a panel.
    platform_emulator = [] if os.environ.get("VANTREL_PLATFORM_NATIVE") else rig.emulator
    argv = platform_emulator + [rig.args.platform, "acceptance", "--profile", profile, "--report", report,
                           "--port", "0", "--json", "--duration", str(rig.timeout * 3)] + list(extra)
    if pdf:
        argv += ["--browser", rig.args.chromium]
    else:
        argv += ["--no-pdf"]
    platform = Proc("acceptance", argv)
    rig.procs.append(platform)
    port = platform.listening(rig.timeout)
    project = lua_project(rig, port, example, dict({"MinuteSeconds": 1}, **(variables or {})), script)
    path = os.path.join(rig.tmp, "%s-%d.json" % (example, len(rig.procs)))
    with open(path, "w", encoding="utf-8") as f:
        json.dump(project, f, ensure_ascii=False)
    # The host outlives the run, which ends it by closing the link for good.
    host = Proc("host " + example, rig.emulator + [rig.args.host, "--project", path, "--plugin", rig.args.plugin,
                                                   "--json", "--duration", "400"])
    rig.procs.append(host)
    host.wait_for(of("link", state="connected"), rig.timeout, "connected link")
    if during:
        during(platform)
    platform.wait_for(lambda e: e.get("event") in ("acceptance_done", "_eof"), 240, "end of the run")
    rc = platform.proc.wait(60)
    assert os.path.exists(os.path.join(report, "report.json")), (rc, platform.snapshot()[-10:])
    with open(os.path.join(report, "report.json"), encoding="utf-8") as f:
        result = json.load(f)
    return rc, result, report, platform


def verdicts(result):
    return {i["id"]: i["verdict"] for i in result["items"]}


def failing(result):
    return sorted(i["id"] for i in result["items"] if i["verdict"] == "fail")


def expect_only(result, rc, item):
    """The run fails exactly item, with evidence, and exits 1."""
    assert failing(result) == [item], (failing(result), [(i["id"], i["detail"]) for i in result["items"]
                                                         if i["verdict"] == "fail"])
    assert rc == 1, rc
    assert not result["accepted"]


def expect_accepted(rig, example, history=True, extra=(), during=None, not_run=(), profile=None):
    rc, result, report, platform = acceptance(rig, example, profile or profile_for(rig, example, history=history),
                                              extra=extra, during=during)
    assert failing(result) == [], [(i["id"], i["detail"], i.get("evidence", [])[:6]) for i in result["items"]
                                   if i["verdict"] == "fail"]
    v = verdicts(result)
    # With the station's first hour waited for, every item ran but perhaps
    # the day's (a day of this time scale lasts 24 minutes; the run holds
    # a day's hours only after a day of them) and those the station has
    # nothing for.
    if history:
        assert set(k for k, x in v.items() if x == "not run") <= {"history.day", "stats.day"} | set(not_run), v
        assert v["stats.amount"] != "not run" or "stats.amount" in not_run, v
    assert rc == 0 and result["accepted"], (rc, result["summary"])
    assert result["report_version"] == 1 and result["connected"]
    return result, report, platform


# ---------------------------------------------------------------- the example stations


def case_wastewater(rig):
    result, report, platform = expect_accepted(rig, "wastewater")
    items = {i["id"]: i for i in result["items"]}
    # The figures behind the verdicts are those of this station.
    assert items["stats.hour"]["figures"]["values_compared"] == 11, items["stats.hour"]  # 3 Cou + 4 Min + 4 Max
    assert items["resend.retry"]["figures"]["resends"] == 2, items["resend.retry"]
    ratio = items["completeness"]["figures"]["2011"]["ratio"]
    assert 0.8 <= ratio <= 1.1, items["completeness"]
    # Every item's evidence is frames with times, decoded.
    for item in result["items"]:
        for e in item["evidence"]:
            assert e["frame"].startswith("##") and e["from"] in ("station", "platform") and e["time"], e
            assert e["fields"]["QN"] in e["frame"] and e["fields"]["MN"] == "010000A8900016F000169DC0", e
            assert e["command"] or e["fields"]["CN"] not in ("2011", "9011"), e
    junit = ET.parse(os.path.join(report, "junit.xml")).getroot()
    suite = junit.find("testsuite")
    assert int(suite.get("tests")) == len(result["items"]) and int(suite.get("failures")) == 0
    assert [c.get("name") for c in suite.findall("testcase")] == [i["id"] for i in result["items"]]
    assert len(suite.findall("testcase/skipped")) == sum(i["verdict"] == "not run" for i in items.values())
    html = open(os.path.join(report, "report.html"), encoding="utf-8").read()
    assert 'id="summary"' in html and "验收报告" in html and "<details" in html
    # The web view's page is not asked for; the run's progress went out as events.
    steps = [e["step"] for e in platform.snapshot() if e.get("event") == "acceptance"]
    assert steps[0] == "connect" and steps[-1] == "reconnect" and len(steps) == 10, steps


def case_fluegas(rig):
    # With the web view: while the run goes on, its state shows the step.
    seen = {}

    def watch(platform):
        web = platform.wait_for(lambda e: e.get("event") in ("web", "_eof"), rig.timeout, "web view")
        platform.wait_for(lambda e: e.get("event") == "acceptance" and e.get("step") == "requests", 120, "requests")
        with urllib.request.urlopen(web["url"].rstrip("/") + "/api/state", timeout=10) as r:
            seen.update(json.load(r)["acceptance"])
        page = urllib.request.urlopen(web["url"], timeout=10).read().decode("utf-8")
        seen["page"] = 'id="acceptance-bar"' in page

    expect_accepted(rig, "fluegas", extra=("--web-port", "0"), during=watch)
    assert seen["step"] == "requests" and seen["steps_done"] == 3 and seen["steps"] == 10, seen
    assert seen["page"] and not seen["done"], seen


def case_surfacewater(rig):
    # The shipped profile as it is, at its quick time scale, which waits for
    # the station's first hour on its own; with a store: it keeps the run's
    # frames from the station.
    db = os.path.join(rig.tmp, "run.db")
    shipped = os.path.join(rig.args.examples, "acceptance", "surfacewater.json")
    result, _, platform = expect_accepted(rig, "surfacewater", extra=("--db", db, "--quick"), profile=shipped,
                                             not_run=("stats.amount",))
    waits = [e for e in platform.snapshot() if e.get("event") == "acceptance_wait" and e["step"] == "history"]
    # The first hour is due (on the station's clock, the platform's) before the wait's end.
    assert not waits or (0 <= waits[0]["expected_s"] <= waits[0]["left_s"] and waits[-1]["left_s"] == 0), waits
    with sqlite3.connect(db) as con:
        stored = con.execute("SELECT COUNT(*), COUNT(DISTINCT mn) FROM frames WHERE verdict = 'ok'").fetchone()
    assert stored[0] > 100 and stored[1] == 1, stored
    items = {i["id"]: i for i in result["items"]}
    # A surface-water station discharges nothing: no Cou anywhere.
    assert items["stats.hour"]["figures"]["values_compared"] == 14, items["stats.hour"]  # 7 Min + 7 Max


# ---------------------------------------------------------------- one fault each


def doctored_case(rig, item, before, after, history=False, changes=None, variables=None):
    script = doctored_script(rig, "wastewater", before, after)
    rc, result, _, _ = acceptance(rig, "wastewater", profile_for(rig, "wastewater", history, changes), script,
                                  variables)
    expect_only(result, rc, item)
    return {i["id"]: i for i in result["items"]}[item]


def case_doctored_other_qn(rig):
    item = doctored_case(rig, "dialogue.requests", 'answer(qn or "", "9011", "QnRtn=" .. qn_rtn)',
                         'answer(qn_rtn == 1 and "20200101000000000" or (qn or ""), "9011", "QnRtn=" .. qn_rtn)')
    assert "no 9011 with QN" in item["detail"], item


def case_doctored_no_9012(rig):
    item = doctored_case(rig, "dialogue.requests", 'answer(qn, "9012", "ExeRtn=" .. exe_rtn)',
                         'if cn ~= "1011" then answer(qn, "9012", "ExeRtn=" .. exe_rtn) end')
    assert item["detail"].startswith("1011: no 9012"), item


def case_doctored_avg(rig):
    item = doctored_case(rig, "stats.avg", '"-Avg=" .. fixed(avg, f.decimals)',
                         '"-Avg=" .. fixed(a.max + 1, f.decimals)')
    assert "outside" in item["evidence"][0]["note"], item


def case_doctored_hour_cou(rig):
    item = doctored_case(rig, "stats.hour", "into.factors[f.code].cou + tonumber(cou)",
                         "into.factors[f.code].cou + tonumber(cou) * 1.5", history=True)
    assert "Cou" in item["detail"] and "Min" not in item["detail"], item


def case_doctored_no_resend(rig):
    item = doctored_case(rig, "resend.retry", '        p.due = now + get("CfgOverTime") * 1000\n        send(p.segment)',
                         '        p.due = now + get("CfgOverTime") * 1000')
    assert item["figures"]["resends"] == 0, item


def case_doctored_new_qn(rig):
    item = doctored_case(rig, "resend.retry", '        p.due = now + get("CfgOverTime") * 1000\n        send(p.segment)',
                         '        p.due = now + get("CfgOverTime") * 1000\n'
                         '        send((p.segment:gsub("QN=%d+", "QN=" .. next_qn())))')
    assert any(e["note"] == "the same data under a new QN" for e in item["evidence"]), item


def case_doctored_short_mn(rig):
    mn = "01000A89000016"
    item = doctored_case(rig, "frame.mn", "local S = {}", "local S = {}", changes={"station": {"mn": mn}},
                         variables={"Mn": mn})
    assert "has 14 characters" in item["evidence"][0]["note"], item


def case_doctored_late_rtd(rig):
    item = doctored_case(
        rig, "schedule.rtd",
        '      next_rtd = ms + math.max(1, get("CfgRtdInterval")) * 1000 / scale()',
        '      if get("CfgRtdInterval") == 30 then late_n = (late_n or 0) + 1 end\n'
        '      next_rtd = ms + math.max(1, get("CfgRtdInterval")) * 1000 / scale() + (late_n == 6 and 1500 or 0)')
    assert item["detail"].split(",")[1].strip().startswith("1 gaps"), item


def case_doctored_no_day_kept(rig):
    # A required item that cannot run (the station keeps no day record)
    # fails the run: the verdict, the exit code and JUnit say so.
    script = doctored_script(rig, "wastewater", "keep(p.cn, data_time, cp)",
                             'if p.cn ~= "2031" then keep(p.cn, data_time, cp) end')
    rc, result, report, _ = acceptance(rig, "wastewater", profile_for(rig, "wastewater", changes={
        "items": {"history.day": "required"}}), script)
    assert verdicts(result)["history.day"] == "not run" and failing(result) == [], verdicts(result)
    assert rc == 1 and not result["accepted"] and result["decided_by"] == ["history.day"], (rc, result["decided_by"])
    suite = ET.parse(os.path.join(report, "junit.xml")).getroot().find("testsuite")
    failures = suite.findall("testcase/failure")
    assert int(suite.get("failures")) == len(failures) == 1 and failures[0].get("type") == "not run", \
        ET.tostring(suite)[:600]
    assert int(suite.get("skipped")) == len(suite.findall("testcase/skipped")), ET.tostring(suite)[:600]


def case_doctored_pw_accepted(rig):
    item = doctored_case(rig, "dialogue.pw", '  if pw ~= get("Pw") then return 3 end\n', "")
    assert "QnRtn=1" in item["detail"], item


# Faults of the numbers, the exchanges and the outage, one each.


def case_doctored_decimals(rig):
    # One decimal more than the data format's in every real-time value.
    item = doctored_case(rig, "values.format", 'f.code .. "-Rtd=" .. fixed(get(f.var), f.decimals)',
                         'f.code .. "-Rtd=" .. fixed(get(f.var), f.decimals + 1)')
    assert "w01018-Rtd=" in item["evidence"][0]["note"] and "N5.1 has 1" in item["evidence"][0]["note"], item


# The line of the station library that makes a period's Avg.
AVG_LINE = ("    local avg = p.seconds > 0 and mean_within(a.timed, p.seconds, a.min, a.max) or "
            "mean_within(a.sum, p.count, a.min, a.max)")


def case_doctored_flow_unit(rig):
    # The flow in m3/h (3.6 times its L/s), its volume still right.
    item = doctored_case(
        rig, "stats.amount",
        [AVG_LINE,
         'f.code .. "-Rtd=" .. fixed(get(f.var), f.decimals)'],
        ['    if f.flow then\n'
         '      a = {sum = a.sum * 3.6, timed = a.timed * 3.6, min = a.min * 3.6, max = a.max * 3.6, cou = a.cou,\n'
         '           zs_count = 0, zs_seconds = 0}\n'
         '    end\n' + AVG_LINE,
         'f.code .. "-Rtd=" .. fixed(get(f.var) * (f.flow and 3.6 or 1), f.decimals)'])
    assert "w00000-Cou" in item["evidence"][0]["note"] and "w01018-Cou" not in item["evidence"][0]["note"], item


def case_doctored_cou_in_grams(rig):
    item = doctored_case(rig, "stats.amount", "  S.cou_scale = S.cou_scale or 0.001\n",
                         "  S.cou_scale = (S.cou_scale or 0.001) * 1000\n")
    note = item["evidence"][0]["note"]
    assert "w01018-Cou=" in note and "w00000-Cou=" not in note, item


def case_doctored_rtd_outside(rig):
    item = doctored_case(rig, "stats.rtd", 'f.code .. "-Rtd=" .. fixed(get(f.var), f.decimals)',
                         'f.code .. "-Rtd=" .. fixed(get(f.var) + (f.flow and 5 or 0), f.decimals)')
    assert "w00000-Rtd" in item["evidence"][0]["note"] and "w01018" not in item["evidence"][0]["note"], item


def case_doctored_datatime_ahead(rig):
    # The running state stamped a minute ahead of the station's clock.
    item = doctored_case(rig, "frame.datatime", 'local items = {"DataTime=" .. station_time_text()}',
                         'local items = {"DataTime=" .. time_text(station_ms() // 1000 + 60)}')
    assert "ahead of the QN" in item["evidence"][0]["note"], item


def case_doctored_qn_again(rig):
    # The restart upload under the QN of the station's 1013.
    item = doctored_case(rig, "uploads.qn", '    upload("2081", "RestartTime=" .. started_at)',
                         '    send_awaiting(qn, header(qn, S.st, "2081", V.flag.upload) .. ";CP=&&RestartTime=" .. '
                         'started_at .. "&&")')
    assert item["evidence"][1]["fields"]["CN"] == "2081", item


def case_doctored_notify_answered(rig):
    # 2012 and 2022 answered as requests.
    item = doctored_case(rig, "dialogue.notify", '    notifications[cn]()\n    answer(qn or "", "9013", "")',
                         '    notifications[cn]()\n    answer(qn or "", "9011", "QnRtn=1")\n'
                         '    answer(qn or "", "9012", "ExeRtn=1")')
    assert "9011 to a notification" in item["detail"] and "0 9013" in item["detail"], item


def case_doctored_rtd_not_stopped(rig):
    item = doctored_case(rig, "dialogue.pause", '  ["2012"] = function() rtd_on = false end,',
                         '  ["2012"] = function() end,')
    assert "2011 uploads after the stop" in item["detail"] and "2021" not in item["detail"], item


def case_doctored_range_accepted(rig):
    # RtdInterval outside 30..3600 said to be carried out (and left alone).
    item = doctored_case(rig, "dialogue.ranges", '    if not n then return 3 end\n    set("CfgRtdInterval", n)',
                         '    if not n then return 1 end\n    set("CfgRtdInterval", n)')
    assert "RtdInterval=10: ExeRtn 1" in item["detail"] and "MinInterval" not in item["detail"], item


def case_doctored_min_interval_ignored(rig):
    item = doctored_case(rig, "schedule.intervals", '    set("CfgMinInterval", n)\n', "")
    assert "MinInterval read back as 1" in item["detail"], item


def case_doctored_late_9011(rig):
    # The 9011 after the data, just before the 9012.
    item = doctored_case(
        rig, "dialogue.order",
        ['  answer(qn or "", "9011", "QnRtn=" .. qn_rtn)\n', "  local exe_rtn, after = requests[cn](qn)\n"],
        ['  if qn_rtn ~= 1 then answer(qn or "", "9011", "QnRtn=" .. qn_rtn) end\n',
         '  local exe_rtn, after = requests[cn](qn)\n  answer(qn, "9011", "QnRtn=1")\n'])
    assert "1061 before the 9011" in item["detail"], item


def case_doctored_other_info(rig):
    item = doctored_case(rig, "dialogue.subject", '";" .. id .. "-Info=" .. value)',
                         '";" .. (id == "i13001" and "i13003" or id) .. "-Info=" .. value)')
    assert "i13003-Info, i13001 asked" in item["detail"], item


def case_doctored_history_outside(rig):
    # The record before the range given with it.
    item = doctored_case(
        rig, "history.range", "  if #found == 0 then return 100 end\n",
        "  for i, r in ipairs(history[cn]) do\n"
        "    local n = history[cn][i + 1]\n"
        "    if r.time < first and n and n.time >= first and #found > 0 then table.insert(found, 1, r) end\n"
        "  end\n"
        "  if #found == 0 then return 100 end\n")
    assert "outside" in item["detail"], item


def case_doctored_packets(rig):
    item = doctored_case(rig, "history.packets", '";PNUM=" .. #found .. ";PNO=" .. i ..',
                         '";PNUM=" .. (#found - 1) .. ";PNO=" .. (i - 1) ..')
    assert "PNO=0 outside" in item["detail"] and "packets" in item["detail"], item


def case_doctored_silent_after_outage(rig):
    # Silent for good once the platform has not answered for two seconds,
    # which only the outage (five seconds here) makes happen: what it made
    # before is older than the reconnection by more than clock_s.
    item = doctored_case(
        rig, "robust.reconnect",
        ["local function answered(qn)\n", "local function upload(cn, cp)\n"],
        ["local function answered(qn)\n  S.heard = now_ms()\n",
         "local function upload(cn, cp)\n  if S.heard and now_ms() - S.heard > 2000 then S.silent = true end\n"
         "  if S.silent then return end\n"],
        changes={"steps": {"outage_s": 5}})
    assert "no new upload followed" in item["detail"] or "did not connect again" in item["detail"], item
    assert item["figures"]["outage_s"] >= 5.0, item


# ---------------------------------------------------------------- the command


def case_report_pdf(rig):
    rc, result, report, _ = acceptance(rig, "surfacewater", profile_for(rig, "surfacewater"), pdf=True)
    assert rc in (0, 1) and os.path.getsize(os.path.join(report, "report.pdf")) > 1000
    text = subprocess.run(["pdftotext", "-layout", os.path.join(report, "report.pdf"), "-"], check=True,
                          capture_output=True, text=True).stdout
    assert "HJ 212-2017 acceptance report" in text, text[:500]
    # The summary table: every item with its verdict on its line.
    for item in result["items"]:
        lines = [line for line in text.splitlines() if item["id"] in line]
        assert lines and item["verdict"].split()[0] in lines[0], (item["id"], lines)
    # On A4, and in Chinese with --lang zh: labels, verdicts and details.
    pages = subprocess.run(["pdfinfo", os.path.join(report, "report.pdf")], check=True, capture_output=True,
                           text=True).stdout
    assert "(A4)" in pages, pages
    rc, result, report, _ = acceptance(rig, "surfacewater", profile_for(rig, "surfacewater"), pdf=True,
                                       extra=("--lang", "zh"))
    text = subprocess.run(["pdftotext", "-layout", os.path.join(report, "report.pdf"), "-"], check=True,
                          capture_output=True, text=True).stdout
    assert "验收报告" in text and "汇总" in text and "acceptance report" not in text, text[:500]
    assert "帧已检查" in text and "通过" in text, text[:2000]


def case_command_line(rig):
    platform = rig.args.platform
    good = profile_for(rig, "wastewater")
    report = os.path.join(rig.tmp, "r")
    bad_profiles = {
        "not json": "{",
        "no uploads": json.dumps({"version": 1, "station": {"st": "32", "mn": "A" * 24, "pw": "123456"}}),
        "interval out of range": json.dumps(dict(json.load(open(good)), intervals={"RtdInterval": 20})),
        "unknown item": json.dumps(dict(json.load(open(good)), items={"frame.nothing": "required"})),
        "hostile pw": json.dumps(dict(json.load(open(good)), station={"st": "32", "mn": "A" * 24, "pw": "1;CN=1"})),
    }
    for name, text in bad_profiles.items():
        path = os.path.join(rig.tmp, "bad.json")
        with open(path, "w") as f:
            f.write(text)
        p = subprocess.run(rig.emulator + [platform, "acceptance", "--profile", path, "--report", report, "--port",
                                           "0"], capture_output=True, text=True, timeout=60)
        assert p.returncode == 2 and "acceptance" in p.stderr, (name, p.returncode, p.stderr)
        assert not os.path.exists(report), name
    for argv in (["--report", report], ["--profile", good], ["--profile", good, "--report", report, "--port", "x"]):
        p = subprocess.run(rig.emulator + [platform, "acceptance"] + argv, capture_output=True, timeout=60)
        assert p.returncode == 2, (argv, p.returncode)
    # No station within --duration: 1, and a report that says so.
    start = time.monotonic()
    p = subprocess.run(rig.emulator + [platform, "acceptance", "--profile", good, "--report", report, "--port", "0",
                                       "--duration", "1", "--no-pdf", "--json"], capture_output=True, text=True,
                       timeout=60)
    assert p.returncode == 1 and time.monotonic() - start < 30, (p.returncode, p.stderr)
    assert json.loads(p.stdout.splitlines()[0])["event"] == "listening"
    result = json.load(open(os.path.join(report, "report.json")))
    assert not result["connected"] and not result["accepted"]
    assert set(verdicts(result).values()) == {"not run"}, verdicts(result)


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "acceptance", required=("--examples", "--chromium"))

#!/usr/bin/env python3
"""Station and platform over real loopback TCP.

The built plug-in, loaded by the stand-in host (vantrel-host), talks to the
platform simulator (hj212-platform). Both tools report what they see as JSON
lines; the cases below check the bytes on the wire, the receive queue and the
frame count on channel 0 against frames built here with an independent CRC.

Every wait is a bounded poll that ends as soon as its condition holds; every
process started here is stopped before the case ends.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from testkit import TIME, Rig, escape, frame, of, run_case, station_frame, unescape  # noqa: E402


def channel0(events):
    values = [e["value"] for e in events if e.get("event") == "channel" and e.get("channel") == 0]
    return values[-1] if values else None


def var_writes(events, name):
    return [e["value"] for e in events if e.get("event") == "var" and e.get("name") == name]


# ---------------------------------------------------------------- cases


def case_upload(rig):
    """Two stations upload; the platform gets their exact bytes, per station."""
    platform, port = rig.platform()
    segments = {}
    hosts = []
    for i, name in enumerate(("StationA", "StationB")):
        segments[name] = "QN=20260902083000%03d;ST=32;CN=2011;PW=123456;MN=%s;Flag=4;CP=&&DataTime=20260902083000;w01018-Rtd=1%d.5,w01018-Flag=N&&" % (i, name, i)
        hosts.append(rig.host(port, [
            {"name": "Seg", "type": "string", "value": segments[name]},
            {"name": "SendOk", "type": "int", "value": 9},
        ], timers=[{"every_ms": 200, "at_start": True, "commands": ["Send(Seg,SendOk)"]}], name=name))

    for name, host in zip(("StationA", "StationB"), hosts):
        expected = frame(segments[name])
        ok = platform.wait_for(lambda e, n=name: e.get("event") == "frame" and e.get("fields", {}).get("MN") == n,
                               rig.timeout, "frame from " + name)
        assert ok["verdict"] == "ok", ok
        assert unescape(ok["raw"]) == expected, (ok["raw"], expected)
        assert ok["cp"] == {"DataTime": "20260902083000", "w01018-Rtd": ok["cp"]["w01018-Rtd"], "w01018-Flag": "N"}, ok
        write = host.wait_for(of("write", ok=True), rig.timeout, "accepted write")
        assert unescape(write["bytes"]) == expected, write
        host.wait_for(of("var", name="SendOk", value=0), rig.timeout, "SendOk = 0")

    events = platform.snapshot()
    stations = {e["station"] for e in events if e.get("event") == "connect"}
    assert len(stations) == 2, events
    frames = [e for e in events if e.get("event") == "frame"]
    assert all(f["verdict"] == "ok" for f in frames), frames
    # Each station's frames come under its own number.
    pairs = {(f["station"], f["fields"]["MN"]) for f in frames}
    assert len(pairs) == 2 and len({s for s, _ in pairs}) == 2, pairs
    assert not [e for e in events if e.get("event") == "garbage"], events


RECEIVE_VARS = [
    {"name": "Frame", "type": "string", "value": ""},
    {"name": "Left", "type": "int", "value": -9},
    {"name": "N", "type": "int", "value": -9},
]


def receive_lines():
    """Lines for the platform, and the frames the driver must keep from them.

    Raw lines ("##...") go out as written whatever the run's faults; the one
    data-segment line is framed by the platform and carries the run's fault.
    """
    good = [station_frame(i) for i in range(1, 6)]
    good[3] = good[3][:-6] + good[3][-6:-2].lower() + b"\r\n"              # lower-case CRC digits
    lines = [
        escape(good[0]),
        escape(frame("QN=9;ST=32;CN=2011;CP=&&x=1&&", "0000")),            # wrong CRC
        escape(b"##0031" + frame("QN=9;ST=32;CN=2011;CP=&&x=1&&")[6:]),    # wrong length field
        escape(b"##ab" + good[1]),                                         # stray header before a frame
        escape(b"xyz" + good[2]),                                          # garbage before a frame
        escape(good[3]),
        escape(b"##0000FFFF\r\n"),                                         # empty data segment
        "QN=20260902083009999;ST=32;CN=2011;PW=123456;MN=SEG;CP=&&k=v&&",  # framed by the platform
    ]
    segment_frame = frame("QN=20260902083009999;ST=32;CN=2011;PW=123456;MN=SEG;CP=&&k=v&&")
    sentinel = good[4]
    lines.append(escape(sentinel))
    return lines, good[:4], segment_frame, sentinel


def take_all(rig, host, count):
    """GetQueueSize, then GetData count times and once more on the empty queue."""
    host.send("GetQueueSize(N)")
    host.wait_for(of("var", name="N"), rig.timeout, "GetQueueSize result")
    for _ in range(count + 1):
        host.send("GetData(Frame,Left)")
    host.wait_until(lambda ev: len([e for e in ev if e.get("event") == "command"
                                    and e.get("text") == "GetData(Frame,Left)"]) == count + 1,
                    rig.timeout, "%d GetData commands" % (count + 1))
    events = host.snapshot()
    frames, lefts = var_writes(events, "Frame"), var_writes(events, "Left")
    # The call on the empty queue writes the empty text and -1.
    assert frames[-1] == "" and lefts[-1] == -1, (frames[-1:], lefts[-1:])
    assert lefts[-(count + 1):] == list(range(count - 1, -1, -1)) + [-1], lefts
    return var_writes(events, "N")[-1], frames[-(count + 1):-1]


def run_receive(rig, options, segment_accepted, garbage=None):
    lines, before, segment_frame, sentinel = receive_lines()
    if "--lower-crc" in options:
        segment_frame = segment_frame[:-6] + segment_frame[-6:-2].lower() + b"\r\n"
    path = os.path.join(rig.tmp, "send.txt")
    with open(path, "w", encoding="ascii") as f:
        f.write("# frames for one station\n" + "\n".join(lines) + "\n")
    platform_options = ["--send-file", path] + list(options)
    if garbage is not None:
        platform_options += ["--garbage", garbage]
    platform, port = rig.platform(*platform_options)
    host = rig.host(port, RECEIVE_VARS)

    expected = before + ([segment_frame] if segment_accepted else []) + [sentinel]
    # The sentinel is last on the wire: once it is counted, everything before
    # it has been through the driver.
    platform.wait_until(lambda ev: len([e for e in ev if e.get("event") == "sent"]) == len(lines),
                        rig.timeout, "all lines sent")
    host.wait_until(lambda ev: channel0(ev) == len(expected), rig.timeout, "count %d on channel 0" % len(expected))
    size, frames = take_all(rig, host, len(expected))
    assert size == len(expected), (size, len(expected))
    assert frames == [f.decode("ascii") for f in expected], frames
    assert channel0(host.snapshot()) == len(expected)

    # The host reports each frame the driver dropped, with the reason, in
    # the order of the lines: the wrong CRC, the wrong length, the empty
    # segment, and the framed segment when the run's fault spoils it.
    events = host.snapshot()
    rejected = [e for e in events if e.get("event") == "rejected"]
    verdicts = ["bad-crc", "bad-length", "too-short"]
    if not segment_accepted:
        verdicts.append("bad-crc" if "--bad-crc" in options else "bad-length")
    assert [e["verdict"] for e in rejected] == verdicts, rejected
    assert unescape(rejected[0]["raw"]) == frame("QN=9;ST=32;CN=2011;CP=&&x=1&&", "0000"), rejected[0]
    assert rejected[0]["reason"].startswith("CRC field 0000, CRC of data segment "), rejected[0]
    assert rejected[1]["reason"] == "length field 31, data segment is 29 bytes", rejected[1]
    if not segment_accepted:
        assert "MN=SEG" in rejected[3]["raw"], rejected[3]
    skipped = [unescape(e["raw"]) for e in events if e.get("event") == "skipped"]
    assert any(b"xyz" in piece for piece in skipped), skipped
    assert not [e for e in events if e.get("event") == "received"], "valid frames shown without --decode"


def case_receive_plain(rig):
    run_receive(rig, [], segment_accepted=True)


def case_receive_split(rig):
    """Frames in pieces of 3 bytes, 1 ms apart: reassembled across reads."""
    run_receive(rig, ["--chunk", "3", "--chunk-delay", "1"], segment_accepted=True)


def case_receive_bytewise(rig):
    run_receive(rig, ["--chunk", "1"], segment_accepted=True)


def case_receive_garbage(rig):
    """'x#' before every frame: with the frame's '##' it makes a stray header."""
    run_receive(rig, [], segment_accepted=True, garbage="x#")


def case_receive_bad_crc(rig):
    run_receive(rig, ["--bad-crc"], segment_accepted=False)


def case_receive_bad_length(rig):
    run_receive(rig, ["--bad-length"], segment_accepted=False)


def case_receive_lower_crc(rig):
    run_receive(rig, ["--lower-crc"], segment_accepted=True)


def case_flood(rig):
    """80 valid frames back to back: the count says 80, the queue keeps the last 64."""
    first, last = station_frame(1), station_frame(2)
    platform, port = rig.platform("--send", escape(first), "--send", escape(last), "--flood", "40")
    host = rig.host(port, RECEIVE_VARS)
    platform.wait_until(lambda ev: len([e for e in ev if e.get("event") == "sent"]) == 80, rig.timeout, "80 frames sent")
    host.wait_until(lambda ev: channel0(ev) == 80, rig.timeout, "count 80 on channel 0")
    size, frames = take_all(rig, host, 64)
    assert size == 64, size
    assert frames == [first.decode()] * 24 + [last.decode()] * 40, frames


def case_reconnect(rig):
    """The platform goes away and comes back on the same port: the host
    reconnects, uploads resume and the frame count carries on."""
    seg = "QN=20260902083000001;ST=32;CN=2011;PW=123456;MN=RECON;Flag=4;CP=&&w01018-Rtd=1.5&&"
    variables = RECEIVE_VARS + [{"name": "Seg", "type": "string", "value": seg},
                                {"name": "SendOk", "type": "int", "value": 9}]
    timers = [{"every_ms": 200, "at_start": True, "commands": ["Send(Seg,SendOk)"]}]

    first, port = rig.platform("--send", escape(station_frame(1)))
    host = rig.host(port, variables, timers=timers)
    first.wait_for(lambda e: e.get("event") == "frame" and e.get("verdict") == "ok", rig.timeout, "upload")
    host.wait_until(lambda ev: channel0(ev) == 1, rig.timeout, "count 1")
    assert first.stop() == 0
    tail = first.snapshot()[-2:]
    assert tail == [{"event": "stop", "reason": "signal"}, {"event": "_eof"}], tail
    host.wait_for(of("link", state="disconnected"), rig.timeout, "link down")

    second, same = rig.platform("--send", escape(station_frame(2)), port=port)
    assert same == port
    second.wait_for(of("connect"), rig.timeout * 2, "station reconnecting")
    ok = second.wait_for(lambda e: e.get("event") == "frame", rig.timeout, "upload after reconnect")
    assert ok["verdict"] == "ok" and unescape(ok["raw"]) == frame(seg), ok
    host.wait_until(lambda ev: channel0(ev) == 2, rig.timeout, "count 2 after reconnect")
    links = [e["state"] for e in host.snapshot() if e.get("event") == "link"]
    assert links[:3] == ["connected", "disconnected", "connected"], links
    size, frames = take_all(rig, host, 2)
    assert size == 2 and frames == [station_frame(1).decode(), station_frame(2).decode()], (size, frames)


def case_names_text_log(rig):
    """Names, decoded Chinese text, field warnings and log files on both sides:
    the station uploads GB18030 (the driver converts), the platform shows it
    as UTF-8 with the code names, answers only what it can address, and the
    host decodes what it receives."""
    platform_log = os.path.join(rig.tmp, "platform.jsonl")
    host_log = os.path.join(rig.tmp, "host.jsonl")
    mn = "010000A8900016F000169DC0"
    down = "QN=20260902083000001;ST=32;CN=1012;PW=123456;MN=%s;Flag=4;CP=&&SystemTime=20260902083000;Info=\\xB1\\xC3\\xB7\\xBF&&" % mn
    platform, port = rig.platform("--ack", "--log", platform_log, "--send", down)
    up = "QN=20260902083000002;ST=32;CN=2011;PW=123456;MN=%s;Flag=5;CP=&&DataTime=20260902083000;w01018-Rtd=22.1,w01018-Flag=N;Info=泵房&&" % mn
    anonymous = "ST=32;CN=2011;PW=123456;MN=%s;Flag=5;CP=&&&&" % mn
    variables = [{"name": "Up", "type": "string", "value": up},
                 {"name": "Anon", "type": "string", "value": anonymous},
                 {"name": "SendOk", "type": "int", "value": 9}]
    timers = [{"every_ms": 100000, "at_start": True, "commands": ["Send(Up,SendOk)", "Send(Anon,SendOk)"]}]
    host = rig.host(port, variables, timers=timers, options=["--decode", "--log", host_log])

    got = platform.wait_for(lambda e: e.get("event") == "frame" and e.get("fields", {}).get("QN") == "20260902083000002",
                            rig.timeout, "the upload")
    assert got["verdict"] == "ok" and got["encoding"] == "gb18030", got
    assert got["cp"]["Info"] == "泵房" and "\\xB1\\xC3\\xB7\\xBF" in got["raw"], got
    assert got["st_name"] == "地表水体环境污染源" and got["cn_name"] == "上传污染物实时数据", got
    rtd = [i for i in got["items"] if i["key"] == "w01018-Rtd"][0]
    assert rtd["name"] == "化学需氧量" and rtd["unit"] == "mg/L" and rtd["suffix_name"] == "污染物实时采样数据", rtd
    assert got["warnings"] == [], got["warnings"]
    platform.wait_for(lambda e: e.get("event") == "sent" and "CN=9014" in e["raw"] and "QN=20260902083000002" in e["raw"],
                      rig.timeout, "the answer to the upload")
    warned = platform.wait_for(of("warning"), rig.timeout, "a warning for the frame without QN")
    assert "no QN" in warned["message"], warned
    anon = [e for e in platform.snapshot() if e.get("event") == "frame" and "QN" not in e.get("fields", {"QN": 1})]
    assert anon and "QN missing: the frame cannot be answered" in anon[0]["warnings"], anon
    assert not [e for e in platform.snapshot() if e.get("event") == "sent" and "QN=;" in e["raw"]]

    received = host.wait_for(lambda e: e.get("event") == "received" and e.get("fields", {}).get("CN") == "1012",
                             rig.timeout, "the platform's frame, decoded")
    assert received["cp"]["Info"] == "泵房" and received["cn_name"] == "设置现场机时间", received
    assert host.stop() == 0 and platform.stop() == 0
    for path, proc in ((platform_log, platform), (host_log, host)):
        with open(path, encoding="utf-8") as f:
            logged = [json.loads(line) for line in f]
        assert logged and all(TIME.fullmatch(e["time"]) for e in logged), path
        shown = [e for e in proc.snapshot() if not e["event"].startswith("_")]
        assert [e["event"] for e in logged] == [e["event"] for e in shown], path


def every_event_timed(rig):
    for p in rig.procs:
        assert not p.untimed, "%s: events without a time: %s" % (p.name, p.untimed[:3])


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig, "integration", after=every_event_timed)

#!/usr/bin/env python3
"""The example stations in HJ 212-2025 mode over real loopback TCP.

A station (examples/*.lua with protocol = "2025", run by vantrel-host with
the built plug-in) against a small 2025 platform written here: it cuts
frames by their length field, checks the CRC over the plaintext (decrypting
the CP content with SM4 from the system's libcrypto when a key is set),
answers heartbeats, notifications and uploads, and sends requests, some
encrypted. Activation of a station without MN, requests and refusals of the
2025 command set, re-fills with RF=1, long segments in packets, and the keys.

The processes and the bounded waits are those of tests/testkit.
"""

import ctypes
import ctypes.util
import os
import re
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from hj212_dialogue_test import lua_project, start_host  # noqa: E402
from testkit import Rig, crc16, run_case  # noqa: E402

# ---------------------------------------------------------------- SM4

_crypto = ctypes.CDLL(ctypes.util.find_library("crypto") or "libcrypto.so.3")
for name in ("EVP_CIPHER_CTX_new", "EVP_sm4_ecb"):
    getattr(_crypto, name).restype = ctypes.c_void_p
_crypto.EVP_CIPHER_CTX_free.argtypes = [ctypes.c_void_p]
_crypto.EVP_CipherInit_ex.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p,
                                      ctypes.c_char_p, ctypes.c_int]
_crypto.EVP_CIPHER_CTX_set_padding.argtypes = [ctypes.c_void_p, ctypes.c_int]
_crypto.EVP_CipherUpdate.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int),
                                     ctypes.c_char_p, ctypes.c_int]


def sm4_ecb(key: bytes, data: bytes, encrypt: bool) -> bytes:
    """Whole 16-byte blocks of data, SM4-ECB, no padding."""
    assert len(key) == 16 and len(data) % 16 == 0
    ctx = _crypto.EVP_CIPHER_CTX_new()
    try:
        assert _crypto.EVP_CipherInit_ex(ctx, _crypto.EVP_sm4_ecb(), None, key, None, 1 if encrypt else 0) == 1
        _crypto.EVP_CIPHER_CTX_set_padding(ctx, 0)
        out = ctypes.create_string_buffer(len(data) + 16)
        n = ctypes.c_int(0)
        assert _crypto.EVP_CipherUpdate(ctx, out, ctypes.byref(n), data, len(data)) == 1
        return out.raw[:n.value]
    finally:
        _crypto.EVP_CIPHER_CTX_free(ctx)


# GB/T 32907's own example: the cipher here is SM4.
assert sm4_ecb(bytes.fromhex("0123456789ABCDEFFEDCBA9876543210"), bytes.fromhex("0123456789ABCDEFFEDCBA9876543210"),
               True).hex().upper() == "681EDF34D206965E86B3E94F536E4246"


def cp_span(segment: bytes):
    """Start and end of the CP content (between "CP=&&" and the last "&&")."""
    start = segment.find(b"CP=&&")
    end = segment.rfind(b"&&")
    if start < 0 or end < start + 5:
        return None
    return start + 5, end


def crypt_cp(segment: bytes, key: bytes, encrypt: bool) -> bytes:
    span = cp_span(segment)
    if not span:
        return segment
    a, b = span
    whole = (b - a) // 16 * 16
    return segment[:a] + sm4_ecb(key, segment[a:a + whole], encrypt) + segment[a + whole:]


def readable(segment: bytes) -> bool:
    """Text, as every plaintext segment here is: HJ 212's CRC keeps only
    eight bits of state from byte to byte, so a CRC alone matches one
    segment of garbage in 256."""
    try:
        text = segment.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return all(ord(c) >= 0x20 for c in text)


ENCRYPTED = lambda cn: cn.isdigit() and (2000 <= int(cn) <= 2999 or cn in ("1014", "3020"))

# ---------------------------------------------------------------- the platform


def fields_of(segment: str):
    head, _, rest = segment.partition(";CP=&&")
    fields = dict(item.split("=", 1) for item in head.split(";") if "=" in item)
    body = rest[:rest.rfind("&&")] if "&&" in rest else rest
    cp = {}
    for item in re.split(r"[;,]", body):
        if "=" in item:
            k, v = item.split("=", 1)
            cp[k] = v
    return fields, cp, body


class Platform:
    """A 2025 platform for one station: every frame it reads is kept with
    its fields; answers go out as the options say."""

    def __init__(self, key=None, answer_uploads=True, answer_1001=True, mn_to_give=None):
        self.key = key.encode() if key else None
        self.answer_uploads = answer_uploads
        self.answer_1001 = answer_1001
        self.mn_to_give = mn_to_give
        self.mn = ""
        self.silent = False  # an outage: nothing answered
        self.new_key = None  # (QN of the 1014 that gives it, the key)
        self.frames = []
        self.sent = []
        self.problems = []
        self.cond = threading.Condition()
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.port = self.server.getsockname()[1]
        self.conn = None
        self.stopping = False
        self.qn_ms = int(time.time() * 1000)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def next_qn(self):
        self.qn_ms += 1
        t = self.qn_ms
        return time.strftime("%Y%m%d%H%M%S", time.localtime(t // 1000)) + "%03d" % (t % 1000)

    def _run(self):
        self.server.settimeout(0.2)
        while not self.stopping and self.conn is None:
            try:
                self.conn, _ = self.server.accept()
            except socket.timeout:
                continue
            except OSError:
                return
        if self.conn is None:
            return
        self.conn.settimeout(0.2)
        buf = b""
        while not self.stopping:
            try:
                data = self.conn.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if not data:
                return
            buf += data
            while True:
                start = buf.find(b"##")
                if start < 0 or len(buf) < start + 6:
                    break
                n = int(buf[start + 2:start + 6])
                end = start + 6 + n + 6
                if len(buf) < end:
                    break
                raw = buf[start:end]
                buf = buf[end:]
                self._take(raw)

    def _take(self, raw):
        segment, crc = raw[6:-6], raw[-6:-2].decode("ascii")
        encrypted = False
        plain_ok = "%04X" % crc16(segment) == crc.upper() and readable(segment)
        if not plain_ok and self.key:
            plain = crypt_cp(segment, self.key, False)
            if "%04X" % crc16(plain) == crc.upper() and readable(plain):
                segment, encrypted = plain, True
        ok = "%04X" % crc16(segment) == crc.upper() and readable(segment) and raw.endswith(b"\r\n")
        text = segment.decode("utf-8", "replace")
        fields, cp, body = fields_of(text)
        frame = {"raw": raw, "segment": text, "fields": fields, "cp": cp, "body": body, "ok": ok,
                 "encrypted": encrypted, "at": time.monotonic()}
        # The key the platform gave takes over once the station's 9012 says it took it.
        if self.new_key and fields.get("CN") == "9012" and fields.get("QN") == self.new_key[0] and ok:
            self.key = self.new_key[1].encode() if cp.get("ExeRtn") == "1" else self.key
            self.new_key = None
        with self.cond:
            self.frames.append(frame)
            self.cond.notify_all()
        if not ok:
            self.problems.append("bad CRC: %r" % raw[:80])
            return
        self._answer(frame)

    def _answer(self, f):
        fields, cn = f["fields"], f["fields"].get("CN", "")
        if self.silent:
            return
        flag = int(fields.get("Flag", "0"))
        if cn == "9015" or (cn in ("1013", "1014") and flag & 1):
            self.reply(fields, "9013")
        elif cn == "1001":
            if self.answer_1001:
                self.reply(fields, "9013")
                if self.mn_to_give:
                    mn = self.mn_to_give
                    threading.Timer(1.5, lambda: self.request(fields["ST"], "1002", "MN=" + mn, mn="")).start()
        elif flag & 1 and not cn.startswith("90") and self.answer_uploads:
            self.reply(fields, "9014")

    def send_segment(self, segment: str, encrypt=None):
        data = segment.encode("utf-8")
        crc = "%04X" % crc16(data)
        cn = re.search(r"CN=(\d+)", segment).group(1)
        if (encrypt if encrypt is not None else (self.key and ENCRYPTED(cn))):
            data = crypt_cp(data, self.key, True)
        raw = b"##%04d" % len(segment.encode("utf-8")) + data + crc.encode() + b"\r\n"
        with self.cond:
            self.sent.append(segment)
        try:
            self.conn.sendall(raw)
        except OSError:
            if not self.stopping:
                raise

    def reply(self, fields, cn):
        self.send_segment("QN=%s;ST=91;CN=%s;PW=%s;MN=%s;Flag=8;CP=&&&&" %
                          (fields.get("QN", ""), cn, fields.get("PW", ""), fields.get("MN", "")))

    def request(self, st, cn, cp="", mn=None, pw="123456", flag=9, qn=None):
        qn = qn or self.next_qn()
        self.send_segment("QN=%s;ST=%s;CN=%s;PW=%s;MN=%s;Flag=%d;CP=&&%s&&" %
                          (qn, st, cn, pw, self.mn if mn is None else mn, flag, cp))
        return qn

    def wait(self, check, timeout, what):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                got = check(self.frames)
                if got:
                    return got
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("platform: no %s within %.0f s; last frames: %s" %
                                         (what, timeout, [f["segment"][:160] for f in self.frames[-6:]]))
                self.cond.wait(left)

    def first(self, timeout, what, **want):
        return self.wait(lambda fs: next((f for f in fs if matches(f, want)), None), timeout, what)

    def of(self, **want):
        with self.cond:
            return [f for f in self.frames if matches(f, want)]

    def close(self):
        self.stopping = True
        for s in (self.conn, self.server):
            if s:
                s.close()
        self.thread.join(5)


def matches(f, want):
    return f["ok"] and all(f["fields"].get(k) == v for k, v in want.items())


def exchange(platform, rig, st, cn, cp="", **options):
    """A request; the station's 9011 and, when taken, its 9012 and the
    frames between (data under the request's QN)."""
    qn = platform.request(st, cn, cp, **options)
    answer = platform.first(rig.timeout, "9011 to %s %s" % (cn, cp), QN=qn, CN="9011")
    if answer["cp"]["QnRtn"] != "1":
        return answer["cp"]["QnRtn"], None, []
    done = platform.first(rig.timeout * 2, "9012 to %s %s" % (cn, cp), QN=qn, CN="9012")
    data = [f for f in platform.of(QN=qn) if f["fields"]["CN"] not in ("9011", "9012")]
    return "1", done["cp"]["ExeRtn"], data


# ---------------------------------------------------------------- stations

FAST = {"MinuteSeconds": 1, "CfgOverTime": 2, "CfgHeartbeat": 1}
MN = "010000A8900016F000169DC0"


def variables_2025(rig, project, changes):
    """The 2025 variables (hj212_station_2025.vars.json) added to a 2017
    example's project, with changes."""
    import json
    with open(os.path.join(rig.args.examples, "hj212_station_2025.vars.json"),
              encoding="utf-8") as f:
        extra = json.load(f)["variables"]
    names = {v["name"] for v in project["variables"]}
    project["variables"] += [v for v in extra if v["name"] not in names]
    for v in project["variables"]:
        if v["name"] in changes:
            v["value"] = changes[v["name"]]
    return project


def wastewater_2025(rig, platform, changes=None, options="", factors=None, extra_vars=()):
    """The wastewater outlet switched to 2025 (its script with the 2025
    include and protocol option), on the platform's port."""
    folder = os.path.join(rig.tmp, "ww2025-%d" % len(rig.procs))
    os.makedirs(folder)
    with open(os.path.join(rig.args.examples, "wastewater.lua"), encoding="utf-8") as f:
        script = f.read()
    assert 'include("hj212_station.lua")' in script and 'st = "32",' in script
    script = script.replace('include("hj212_station.lua")', 'include("hj212_station_2025.lua")')
    script = script.replace('st = "32",', 'st = "32",\n  protocol = "2025",' + options)
    if factors:
        script = re.sub(r"factors = \{.*?\n  \},", "factors = {\n%s\n  }," % factors, script, flags=re.S)
    path = os.path.join(folder, "wastewater.lua")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    project = lua_project(rig, platform.port, "wastewater", script=path)
    project["script"] = path
    project = variables_2025(rig, project, dict(FAST, **(changes or {})))
    project["variables"] += list(extra_vars)
    # The libraries of the examples under test, before the built-in folder.
    project["script_path"] = [rig.args.examples]
    return start_host(rig, project, "ww2025")


def slack(rig):
    """How much later the station's timers may run under an emulator or a sanitizer."""
    return 3 if rig.emulator or os.environ.get("VANTREL_SANITIZED") else 1


# ---------------------------------------------------------------- cases


def case_activation(rig):
    """A station without MN: 1001 with its fingerprint (sent again, same
    bytes, while no 9013 comes), no data before the platform's 1002, then
    uploads under the MN; heartbeats every CfgHeartbeat s, answered."""
    platform = Platform(answer_1001=False, mn_to_give=MN)
    rig.closers.append(platform)
    project = lua_project(rig, platform.port, "facility", dict(FAST, Mn=""))
    start_host(rig, project, "facility")
    first = platform.first(rig.timeout, "1001", CN="1001")
    f, cp = first["fields"], first["cp"]
    assert f["MN"] == "" and f["ST"] == "44" and f["Flag"] == "9" and "RF" not in f, f
    assert re.fullmatch(r"[0-9A-F]{24}", cp["i23005-Info"]), cp
    for code in ("i23006", "i23007", "i23008"):
        assert re.fullmatch(r"[0-9A-F]{12}", cp[code + "-Info"]), cp
    again = platform.wait(lambda fs: [g for g in fs if g["fields"].get("CN") == "1001"][1:2], rig.timeout,
                          "the 1001 sent again")[0]
    assert again["raw"] == first["raw"], (again["raw"], first["raw"])
    platform.answer_1001 = True
    answering = time.monotonic()
    platform.first(rig.timeout, "the 1002's 9012", CN="9012")
    # An answered 1001 is not asked again before a heartbeat period passes
    # (the 1002 comes 1.5 s after the 9013, the period is 1 s).
    asked = [g for g in platform.of(CN="1001") if g["at"] >= answering]
    assert len(asked) <= 3, [round(g["at"] - answering, 2) for g in asked]
    given = [s for s in platform.sent if ";CN=1002;" in s][0]
    x = platform.of(CN="9012")[0]
    assert x["fields"]["QN"] in given and x["cp"]["ExeRtn"] == "1", (x, given)
    for answer in platform.of(CN="9011") + platform.of(CN="9012"):
        assert answer["fields"]["ST"] == "91" and answer["fields"]["Flag"] == "8", answer["fields"]
    at = x["at"]
    platform.first(rig.timeout, "electricity data", CN="2011", ST="44")
    cond = platform.first(rig.timeout, "production conditions", CN="2011", ST="45")
    assert cond["cp"]["p99101-Rtd"] == "N" and re.fullmatch(r"\d+\.\d", cond["cp"]["p11a01-Rtd"]), cond["cp"]
    platform.first(rig.timeout * 2, "minute data", CN="2051", ST="44")
    with platform.cond:
        frames = list(platform.frames)
    data = [g for g in frames if g["fields"].get("CN", "").startswith("2")]
    assert data and all(g["at"] > at and g["fields"]["MN"] == MN for g in data), [
        (g["segment"][:100], g["at"] - at) for g in data if g["at"] <= at or g["fields"]["MN"] != MN]
    assert [g["fields"]["CN"] for g in frames if g["fields"].get("MN") == MN][:2] == ["1013", "2081"], frames
    # Heartbeats: Flag=9, no CP, about a second apart, each answered (no QN twice).
    beats = [g for g in frames if g["fields"].get("CN") == "9015"]
    assert len(beats) >= 3 and all(b["body"] == "" and b["fields"]["Flag"] == "9" for b in beats), beats
    gaps = [b["at"] - a["at"] for a, b in zip(beats, beats[1:])]
    assert all(0.7 < g < 1.6 * slack(rig) for g in gaps), gaps
    assert len({b["fields"]["QN"] for b in beats}) == len(beats)
    replies = [s for s in platform.sent if ";CN=9013;" in s]
    assert all(any("QN=%s;" % b["fields"]["QN"] in s for s in replies) for b in beats)
    assert not platform.problems, platform.problems


# (request, CP, QnRtn, ExeRtn, CN of the data under the request's QN, a check of them)
REQUESTS = [
    ("1011", "", "1", "1", ["1011"], lambda d: re.fullmatch(r"\d{14}", d[0]["cp"]["SystemTime"])),
    ("3018", "PolId=w01018", "1", "1", ["3018"], lambda d: d[0]["cp"]["Stime"].isdigit()),
    ("3024", "PolId=w01018", "1", "1", [], None),
    ("3024", "PolId=x99999", "1", "3", [], None),
    ("3022", "PolId=w01018", "1", "1", [], None),
    ("1002", "MN=12345", "1", "3", [], None),
    ("1014", "SKCreateTime=2026,NewSK=short", "1", "3", [], None),
    ("3014", "PolId=w01018", "8", None, [], None),
    ("3015", "", "8", None, [], None),
    ("3016", "PolId=w01018;CstartTime=013000;CTime=4", "8", None, [], None),
    ("3017", "PolId=w01018", "8", None, [], None),
    ("1099", "", "8", None, [], None),
]


def case_requests(rig):
    """The 2025 command set: taken, answered under ST=91 with Flag=8, the
    removed commands refused with QnRtn 8, a 2017 Flag with 6; a history
    answer carries RF=1 and the uploads it re-fills do not; 1002 then moves
    the station to a new MN."""
    platform = Platform()
    rig.closers.append(platform)
    platform.mn = MN
    wastewater_2025(rig, platform)
    platform.wait(lambda fs: len([f for f in fs if f["fields"].get("CN") == "2051"]) >= 3, rig.timeout * 2,
                  "three minute uploads")
    for cn, cp, qn_rtn, exe_rtn, data_cns, check in REQUESTS:
        got = exchange(platform, rig, "32", cn, cp)
        assert got[:2] == (qn_rtn, exe_rtn), (cn, cp, got[:2])
        assert [d["fields"]["CN"] for d in got[2]] == data_cns, (cn, cp, got[2])
        assert not check or check(got[2]), (cn, cp, got[2])
        for d in got[2]:
            assert d["fields"]["Flag"] == "8" and d["fields"]["ST"] == "32", d["fields"]
    for flag in (4, 5, 10, 11):
        assert exchange(platform, rig, "32", "1011", flag=flag)[0] == "6", flag
    for answer in platform.of(CN="9011") + platform.of(CN="9012"):
        assert answer["fields"]["ST"] == "91" and answer["fields"]["Flag"] == "8", answer["fields"]
    # The 3022 task's retained sample: a 3015 upload, answered 9014.
    kept = platform.first(rig.timeout, "the retained sample", CN="3015")
    assert kept["fields"]["Flag"] == "9" and kept["cp"]["VaseNo"] == "1", kept
    assert all("i4300%d-Info" % i in kept["cp"] for i in range(1, 8)), kept["cp"]

    # Minute history: packets of the request's QN, Flag=10, RF=1 right after Flag.
    uploaded = {f["cp"]["DataTime"]: f for f in platform.of(CN="2051", Flag="9")}
    qn_rtn, exe_rtn, packets = exchange(platform, rig, "32", "2051", "BeginTime=20200101000000;EndTime=20991231000000")
    assert (qn_rtn, exe_rtn) == ("1", "1") and len(packets) >= 3, (qn_rtn, exe_rtn, packets)
    for i, p in enumerate(packets):
        assert re.search(r";Flag=10;RF=1;PNUM=%d;PNO=%d;CP=&&" % (len(packets), i + 1), p["segment"]), p["segment"]
    refilled = [p for p in packets if p["cp"]["DataTime"] in uploaded]
    assert refilled, (uploaded.keys(), [p["cp"]["DataTime"] for p in packets])
    for p in refilled:
        first = uploaded[p["cp"]["DataTime"]]
        assert first["body"] == p["body"] and "RF" not in first["fields"], (first["segment"], p["segment"])
    for f in platform.of():
        if f["fields"].get("CN") not in ("2051", "2031", "2061", "2041") or f["fields"]["Flag"] != "10":
            assert "RF" not in f["fields"], f["segment"]

    # A new MN: answered under the old one, the next uploads under it.
    new_mn = "0123456789ABCDEF01234567"
    assert exchange(platform, rig, "32", "1002", "MN=" + new_mn)[:2] == ("1", "1")
    platform.first(rig.timeout, "an upload under the new MN", CN="2011", MN=new_mn)
    assert not platform.problems, platform.problems


def case_packets(rig):
    """A segment over 1024 bytes goes in packets: each at most 1024 bytes
    with a CP of at most 950 characters, its own QN and DataTime, Flag=11,
    PNUM/PNO, each answered by its own 9014 (so none is sent again); the
    packets together carry every factor once."""
    codes = ["w%05d" % (90000 + i) for i in range(40)]
    factors = "\n".join('    {code = "%s", var = "X%d", format = "N5.2", no_cou = true},' % (c, i)
                        for i, c in enumerate(codes))
    platform = Platform()
    rig.closers.append(platform)
    platform.mn = MN
    wastewater_2025(rig, platform, factors=factors,
                    extra_vars=[{"name": "X%d" % i, "type": "double", "value": 10.0 + i} for i in range(40)])
    minute = platform.wait(lambda fs: [f for f in fs if f["fields"].get("CN") == "2051" and "PNUM" in f["fields"]],
                           rig.timeout * 2, "minute data in packets")
    first = minute[0]
    total = int(first["fields"]["PNUM"])
    group = platform.wait(lambda fs: (lambda g: g if len(g) == total else None)(
        [f for f in fs if f["fields"].get("CN") == "2051" and f["fields"].get("PNUM") == str(total)
         and f["cp"].get("DataTime") == first["cp"]["DataTime"]]), rig.timeout, "all packets")
    assert total >= 3, total
    assert [p["fields"]["PNO"] for p in group] == [str(i) for i in range(1, total + 1)], group
    assert len({p["fields"]["QN"] for p in group}) == total
    seen = []
    for p in group:
        assert len(p["raw"]) - 12 <= 1024 and len("CP=&&" + p["body"] + "&&") <= 950, len(p["raw"])
        assert re.search(r";Flag=11;PNUM=%d;PNO=\d+;CP=&&DataTime=\d{14};" % total, p["segment"]), p["segment"]
        seen += sorted({k.split("-")[0] for k in p["cp"] if k != "DataTime"})
    assert sorted(seen) == sorted(codes), seen
    time.sleep((2.0 * 2 + 1) * slack(rig))  # two time-outs: an unanswered packet would be sent again by now
    for p in group:
        assert len(platform.of(QN=p["fields"]["QN"], CN="2051")) == 1, p["fields"]
        assert [s for s in platform.sent if "QN=%s;" % p["fields"]["QN"] in s and ";CN=9014;" in s], p["fields"]
    assert not platform.problems, platform.problems


def case_outage(rig):
    """Uploads that found no answer during an outage: first sent without RF,
    sent again under their QN as the same bytes, given up, and once the
    platform answers again sent again under a new QN with RF=1, each
    answered."""
    platform = Platform()
    rig.closers.append(platform)
    platform.mn = MN
    wastewater_2025(rig, platform, {"CfgOverTime": 1, "CfgReCount": 1, "CfgRtdInterval": 30})
    platform.first(rig.timeout, "a real-time upload", CN="2011")
    platform.silent = True
    lost = platform.wait(lambda fs: (lambda g: g if len(g) >= 2 else None)(
        [f for f in fs if f["fields"].get("CN") == "2011" and len([h for h in fs if h["fields"].get("QN") ==
                                                                   f["fields"]["QN"]]) == 2]),
        rig.timeout * 2, "uploads sent twice without an answer")
    time.sleep(1.5 * slack(rig))  # past the last time-out: given up
    platform.silent = False
    for f in list({f["fields"]["QN"]: f for f in reversed(lost)}.values())[:3]:
        copies = platform.of(QN=f["fields"]["QN"])
        assert len(copies) == 2 and copies[0]["raw"] == copies[1]["raw"] and "RF" not in f["fields"], copies
        again = platform.wait(lambda fs: [g for g in fs if g["body"] == f["body"] and g["fields"].get("RF") == "1"],
                              rig.timeout * 2, "the upload sent again after the outage")
        assert len(again) == 1 and again[0]["fields"]["QN"] != f["fields"]["QN"], again
        assert re.search(r";Flag=9;RF=1;CP=&&", again[0]["segment"]), again[0]["segment"]
        platform.wait(lambda fs: [s for s in platform.sent if "QN=%s;" % again[0]["fields"]["QN"] in s
                                  and ";CN=9014;" in s], rig.timeout, "its 9014")
    assert not platform.problems, platform.problems


KEY, NEW_KEY = "Wq3r8Zk1Pm6Tx2Ld", "Hy7Cu0Ve4Bn9Rs5J"


def case_keys(rig):
    """The key from Sm4Key encrypts the uploads (the CRC is over the
    plaintext); a key older than key_max_age_days makes the station ask for
    a new one (1014, encrypted); the platform's 1014, encrypted under the
    old key, sets the new one, and the next upload goes under it. No key is
    printed."""
    platform = Platform(key=KEY)
    rig.closers.append(platform)
    platform.mn = MN
    host = wastewater_2025(rig, platform, {"Sm4Key": KEY, "Sm4KeyTime": "20200101000000000"},
                           options='\n  key_max_age_days = 30,')
    up = platform.first(rig.timeout, "a real-time upload", CN="2011")
    assert up["encrypted"], up["raw"][:120]
    assert re.fullmatch(r"\d+\.\d", up["cp"]["w01018-Rtd"]), up["cp"]
    beat = platform.first(rig.timeout, "a heartbeat", CN="9015")
    assert not beat["encrypted"]
    ask = platform.first(rig.timeout, "the key request", CN="1014")
    assert ask["encrypted"] and ask["cp"] == {"SKCreateTime": "20200101000000000"} and ask["fields"]["Flag"] == "9", ask
    qn = platform.next_qn()
    platform.new_key = (qn, NEW_KEY)
    platform.request("32", "1014", "SKCreateTime=20260101000000000,NewSK=" + NEW_KEY, qn=qn)
    assert platform.first(rig.timeout, "9011", QN=qn, CN="9011")["cp"]["QnRtn"] == "1"
    done = platform.first(rig.timeout, "9012", QN=qn, CN="9012")
    assert done["cp"]["ExeRtn"] == "1" and not done["encrypted"], done
    assert platform.key == NEW_KEY.encode()
    after = platform.wait(lambda fs: [f for f in fs if f["at"] > done["at"] and f["fields"].get("CN") == "2011"],
                          rig.timeout, "an upload after the new key")[0]
    assert after["ok"] and after["encrypted"], after["raw"][:120]
    # Not readable under the old key.
    assert not readable(crypt_cp(after["raw"][6:-6], KEY.encode(), False)), "the old key still decrypts it"
    for e in host.snapshot():
        if e.get("event") not in ("var", "command", "received", "write"):
            assert KEY not in str(e) and NEW_KEY not in str(e), e
    assert not platform.problems, platform.problems


class Rig2025(Rig):
    def __init__(self, args):
        super().__init__(args)
        self.closers = []

    def close(self):
        for c in self.closers:
            c.close()
        super().close()


if __name__ == "__main__":
    run_case(__doc__, globals(), Rig2025, "integration", required=["--examples"])

#!/usr/bin/env python3
"""The platform's web view in a real browser.

hj212-platform with --web 0, a store and a limits file, a scripted station
over loopback, and headless chromium driven over the DevTools protocol: the
station shows up, a value uploaded after the page loaded appears without a
reload, a rejected frame is in the log, a request button leads to its
exchange outcome, station text holding markup is shown as text, the
overview shows the last upload of each kind, each factor has a table row
with its values by field and units and a chart at DataTime on a 24-hour
clock, a value past its limit is marked, a request form takes its
parameters and refuses a wrong one before sending, the API refuses a wrong
request with its reason, the decode pane shows a frame's verdict and the
frame it should be, a composed frame reaches the station, Chinese text is
drawn with real glyphs, and the page logs no errors. A screenshot is kept
in the work folder.

With --figures N it prints the page load time and the time from an upload
to its value on the page instead (N uploads).
"""

import argparse
import json
import os
import socket
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from cdp_client import Browser  # noqa: E402
from testkit import Proc, frame  # noqa: E402

MN = '<script>alert("mn")</script>'
MARKUP_VALUE = "<b>bold</b><script>alert(2)</script>"
TIMEOUT = 30


def segment_fields(segment):
    """The header fields and the CP text of a data segment."""
    head, _, cp = segment.partition("CP=&&")
    fields = dict(item.split("=", 1) for item in head.split(";") if "=" in item)
    return fields, cp.rstrip("&")


class Station:
    """A station over TCP that uploads on demand and answers get-time."""

    def __init__(self, port, mn=MN):
        self.mn = mn
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.sock.settimeout(None)
        self.requests = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def upload(self, cp, n=0, crc=None, cn="2011", flag=4):
        seg = "QN=20260101120000%03d;ST=32;CN=%s;PW=123456;MN=%s;Flag=%d;CP=&&%s&&" % (n, cn, self.mn, flag, cp)
        self.sock.sendall(frame(seg, crc))

    def _reply(self, qn, cn, cp, flag=4):
        seg = "QN=%s;ST=32;CN=%s;PW=123456;MN=%s;Flag=%d;CP=&&%s&&" % (qn, cn, self.mn, flag, cp)
        self.sock.sendall(frame(seg))

    def _read(self):
        buffer = b""
        try:
            while True:
                chunk = self.sock.recv(4096)
                if not chunk:
                    return
                buffer += chunk
                while b"\r\n" in buffer:
                    line, _, buffer = buffer.partition(b"\r\n")
                    if not line.startswith(b"##") or len(line) < 10:
                        continue
                    fields, cp = segment_fields(line[6:-4].decode("utf-8", "replace"))
                    fields["cp"] = cp
                    self.requests.append(fields)
                    if fields.get("CN") == "1011":
                        qn = fields.get("QN", "")
                        self._reply(qn, "9011", "QnRtn=1")
                        self._reply(qn, "1011", "SystemTime=20260101120000")
                        self._reply(qn, "9012", "ExeRtn=1")
        except OSError:
            return

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.reader.join(5)


def http_status(url, method, body, headers):
    request = urllib.request.Request(url, data=body, method=method, headers=headers)
    try:
        with urllib.request.urlopen(request, timeout=TIMEOUT) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def js(text):
    return json.dumps(text)


def latest_value(key):
    return "(document.querySelector(%s) || {}).textContent" % js('#latest-1 tr[data-key="%s"] .value' % key)


def start(args, tmp):
    limits = os.path.join(tmp, "limits.json")
    with open(limits, "w") as f:
        json.dump({"*": {"w01018": {"upper": 50}}}, f)
    platform = Proc("platform", [args.platform, "--json", "--port", "0", "--web", "0", "--db",
                                 os.path.join(tmp, "run.db"), "--duration", str(TIMEOUT * 8), "--timeout", "5",
                                 "--limits", limits])
    port = platform.listening(TIMEOUT)
    web = platform.wait_for(lambda e: e.get("event") in ("web", "_eof"), TIMEOUT, "web event")
    assert web.get("event") == "web", platform.snapshot()
    assert web["url"].startswith("http://127.0.0.1:"), web
    return platform, port, web["url"]


def check_page(args, tmp):
    platform, port, url = start(args, tmp)
    browser = station = None
    try:
        station = Station(port)
        station.upload("DataTime=20260101120000;a21026-Rtd=12.5,a21026-Flag=N;a01012-Info=%s" % MARKUP_VALUE, 1)
        platform.wait_for(lambda e: e.get("event") == "frame" and e.get("verdict") == "ok", TIMEOUT, "first frame")
        browser = Browser(args.chromium)
        browser.open(url)
        browser.evaluate("window.__loadedOnce = true")

        # The station, with its MN as text.
        assert browser.wait_for("(document.querySelector('#stations tr[data-station=\"1\"] .mn') || {}).textContent",
                                TIMEOUT, "station row") == MN
        assert browser.wait_for(latest_value("a21026-Rtd"), TIMEOUT, "first value") == "12.5"
        assert browser.evaluate(latest_value("a01012-Info")) == MARKUP_VALUE
        assert browser.evaluate("document.querySelectorAll('main script, main b').length") == 0, "markup ran"

        # A value uploaded now shows up without a reload.
        station.upload("DataTime=20260101120100;a21026-Rtd=77.25,a21026-Flag=N", 2)
        browser.wait_for(latest_value("a21026-Rtd") + " === '77.25'", TIMEOUT, "value uploaded after load")
        assert browser.evaluate("window.__loadedOnce === true"), "the page was reloaded"
        assert browser.evaluate("document.querySelector('#stations tr[data-station=\"1\"] .ok').textContent") == "2"
        browser.wait_for("document.querySelectorAll('.chart canvas').length > 0", TIMEOUT, "a chart")

        # A frame with a wrong CRC is in the log as rejected.
        station.upload("a21026-Rtd=99", 3, crc="0000")
        browser.wait_for("document.querySelectorAll('#frames tr.verdict-bad-crc').length === 1", TIMEOUT,
                         "rejected frame in the log")
        assert browser.evaluate("document.querySelector('#stations tr[data-station=\"1\"] .rejected').textContent") \
            == "1"
        assert browser.evaluate(latest_value("a21026-Rtd")) == "77.25", "a rejected frame's value was shown"

        # The request button: the station answers, the exchange shows its outcome.
        browser.evaluate("(() => { const s = document.querySelector('#request-1 select'); s.value = 'get-time';"
                         " document.querySelector('#request-1 button').click(); })()")
        outcome = browser.wait_for("(document.querySelector('#exchanges tr[data-request=\"get-time\"] .outcome')"
                                   " || {}).textContent", TIMEOUT, "exchange outcome")
        assert outcome.startswith("answered"), outcome
        assert any(r.get("CN") == "1011" for r in station.requests), station.requests

        # The log holds what was sent too, with its QN; a filter narrows it
        # and a row decodes its frame on click.
        sent_qn = browser.wait_for("(document.querySelector('#frames tr.sent .qn') || {}).textContent", TIMEOUT,
                                   "a sent frame in the log")
        assert len(sent_qn) == 17, sent_qn
        browser.evaluate("(() => { const f = document.getElementById('frames-filter'); f.value = 'bad-crc';"
                         " f.dispatchEvent(new Event('input')); })()")
        shown = browser.evaluate("Array.from(document.querySelectorAll('#frames tbody tr')).filter(tr => !tr.hidden)"
                                 ".length")
        assert shown == 1, shown
        browser.evaluate("(() => { const f = document.getElementById('frames-filter'); f.value = '';"
                         " f.dispatchEvent(new Event('input')); document.querySelector('#frames tr.sent').click(); })()")
        head = browser.wait_for("(document.querySelector('#decode-out .head') || {}).textContent", TIMEOUT,
                                "the clicked frame decoded")
        assert head.startswith("ok"), head

        # The API answers what the page shows; other methods are refused.
        state = json.loads(browser.evaluate("fetch('/api/state').then(r => r.text())"))
        assert state["stations"][0]["mn"] == MN and state["stored"] is True, state
        refusals = [
            ("PUT", "api/state", None, {}, 405),
            ("DELETE", "", None, {}, 405),
            ("POST", "api/stations/1/request", b"request=get-time",
             {"Content-Type": "application/x-www-form-urlencoded"}, 415),
            ("POST", "api/stations/1/request", b'{"request": "get-time"}' + b" " * 5000,
             {"Content-Type": "application/json"}, 413),
            ("POST", "api/stations/9/request", b'{"request": "get-time"}', {"Content-Type": "application/json"}, 404),
            ("GET", "api/state", None, {"Host": "attacker.example:80"}, 421),
        ]
        for method, path, body, headers, want in refusals:
            assert http_status(url + path, method, body, headers) == want, (method, path, want)
        series = json.loads(browser.evaluate("fetch('/api/stations/1/series?key=a21026-Rtd').then(r => r.text())"))
        assert series["source"] == "store" and [p["value"] for p in series["points"]] == [12.5, 77.25], series

        check_data_view(browser, station, url)
        check_history(browser, port, url)

        shot = os.path.join(args.work, "platform-web.png")
        browser.screenshot(shot)
        assert os.path.getsize(shot) > 1000
        errors = browser.console_errors()
        assert not errors, errors
        print("page checks passed; screenshot in", shot)
    finally:
        if browser:
            browser.close()
        if station:
            station.close()
        platform.stop()


def post(url, body):
    """Status and JSON answer of a POST with a JSON body."""
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=TIMEOUT) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read())


def factor_cell(code, field):
    return "(document.querySelector(%s) || {}).textContent" % js(
        '#factors-1 tr[data-code="%s"] .%s' % (code, field))


def check_history(browser, port, url):
    """A factor's history from the store over a range chosen on the page, and a daily report."""
    mn = "HIST00000000000000000001"
    hourly = Station(port, mn)
    try:
        hourly.upload("DataTime=20260102010000;w01018-Avg=40,w01018-Min=30,w01018-Max=45,w01018-Flag=N", 1, cn="2061")
        hourly.upload("DataTime=20260102020000;w01018-Avg=60,w01018-Min=55,w01018-Max=90,w01018-Flag=N", 2, cn="2061")
        browser.evaluate("""(() => {
            document.getElementById('history-mn').value = %s;
            document.getElementById('history-code').value = 'w01018';
            document.getElementById('history-cn').value = '2061';
            document.getElementById('history-range').value = '0';
            document.getElementById('history-from').value = '2026-01-02';
            document.getElementById('history-to').value = '2026-01-02';
            document.querySelector('#history-form button[type="submit"]').click(); })()""" % js(mn))
        rows = browser.wait_for("(() => { const n = document.querySelectorAll('#history-table tbody tr').length;"
                                " return n >= 2 ? n : (document.querySelector('#history-form button').click(), 0); })()",
                                TIMEOUT, "the history table")
        assert rows == 2, rows
        cells = json.loads(browser.evaluate("JSON.stringify(Array.from(document.querySelectorAll("
                                            "'#history-table tbody tr:last-child td')).map(td => td.textContent))"))
        assert cells[1:4] == ["60", "55", "90"], cells
        assert browser.evaluate("document.getElementById('history-chart').dataset.points") == "2"
        assert not browser.evaluate("document.getElementById('history-csv').disabled")
        with urllib.request.urlopen(url + "api/report?mn=%s&day=2026-01-02&lang=en" % mn, timeout=TIMEOUT) as r:
            page = r.read().decode()
            assert r.headers["Content-Security-Policy"] == "default-src 'none'; style-src 'unsafe-inline'"
        assert "Daily report" in page and "<td>50.0</td>" in page, page

        # The hour at 60 is past the limit of 50: an open alarm, acknowledged by name.
        browser.evaluate("loadAlarms()")
        row = "document.querySelector('#alarms-table tr.alarm-open')"
        opened = browser.wait_for("(%s || {}).textContent" % row, TIMEOUT, "the open alarm")
        assert mn in opened and "w01018" in opened, opened
        alarm = int(browser.evaluate("%s.dataset.alarm" % row))
        status, answer = post(url + "api/alarms/ack", {"id": alarm, "by": "王工"})
        assert status == 200, answer
        status, answer = post(url + "api/alarms/ack", {"id": alarm + 1000, "by": "王工"})
        assert status == 404, answer
        browser.evaluate("loadAlarms()")
        acked = browser.wait_for("(document.querySelector('#alarms-table tr[data-alarm=\"%d\"] .ack') || {})"
                                 ".textContent" % alarm, TIMEOUT, "the acknowledgement")
        assert acked.startswith("王工 "), acked
    finally:
        hourly.close()


def check_data_view(browser, station, url):
    """Units, data kinds, charts at DataTime, limits, request forms, decode and compose, CJK glyphs."""
    # An afternoon real-time upload and its minute record, as the station's own uploads (answer bit set).
    station.upload("DataTime=20260101130000;w01018-Rtd=48.5,w01018-Flag=N;w00000-Rtd=1.5,w00000-Flag=N", 10,
                   flag=5)
    station.upload("DataTime=20260101130000;w01018-Avg=47,w01018-Min=40,w01018-Max=55.5,w01018-Cou=0.32,"
                   "w01018-Flag=N;w00000-Avg=1.4,w00000-Cou=84", 11, cn="2051", flag=5)
    browser.wait_for(factor_cell("w01018", "Cou") + " === '0.32 kg'", TIMEOUT, "the minute record in the table")
    # One row per factor, each field in its unit; the real-time value beside the minute's.
    assert browser.evaluate(factor_cell("w01018", "Rtd")) == "48.5"
    assert browser.evaluate(factor_cell("w01018", "Avg")) == "47"
    assert browser.evaluate(factor_cell("w01018", "unit")) == "mg/L"
    assert browser.evaluate(factor_cell("w01018", "name")) == "化学需氧量"
    assert browser.evaluate(factor_cell("w00000", "unit")) == "L/s"
    assert browser.evaluate(factor_cell("w00000", "Cou")) == "84 m³"
    assert browser.evaluate(factor_cell("w01018", "kind")) == "分钟"
    # Max 55.5 is past the upper limit 50: marked in the table and listed.
    assert browser.evaluate("document.querySelector('#factors-1 tr[data-code=\"w01018\"] .Max')"
                            ".classList.contains('exceed')")
    assert not browser.evaluate("document.querySelector('#factors-1 tr[data-code=\"w01018\"] .Avg')"
                                ".classList.contains('exceed')")
    browser.wait_for("Array.from(document.querySelectorAll('#exceedances td')).some(td => td.textContent === '55.5')",
                     TIMEOUT, "the exceedance listed")
    # The overview: the last upload of each kind with its age.
    browser.wait_for("!!document.querySelector('#stations tr[data-station=\"1\"] .uploads span[data-cn=\"2051\"]')",
                     TIMEOUT, "the minute upload in the overview")

    # A chart for every factor, its points at DataTime, the axis on a 24-hour clock.
    codes = browser.evaluate("JSON.stringify(Array.from(document.querySelectorAll('#factors-1 tbody tr'))"
                             ".map(tr => tr.dataset.code))")
    charts = browser.evaluate("JSON.stringify(Array.from(document.querySelectorAll('#station-1 .chart'))"
                              ".map(c => c.dataset.key))")
    assert sorted(json.loads(codes)) == sorted(json.loads(charts)) and len(json.loads(codes)) == 4, (codes, charts)
    browser.evaluate("document.querySelector('#station-1 .chart[data-key=\"w01018\"]').scrollIntoView()")
    at_one = browser.evaluate("new Date(2026, 0, 1, 13, 0, 0).getTime()")
    browser.wait_for("(document.querySelector('#station-1 .chart[data-key=\"w01018\"]') || {dataset: {}})"
                     ".dataset.xmin === '%d'" % at_one, TIMEOUT, "the COD chart at DataTime")
    labels = json.loads(browser.evaluate(
        "JSON.stringify(view.charts.get('1/w01018').chart.data.datasets.map(d => d.label))"))
    assert "实时 Rtd" in labels and "分钟 Avg" in labels and "分钟 Max" in labels, labels
    assert "limit upper" in labels, labels
    tick = browser.evaluate("view.charts.get('1/w01018').chart.options.scales.x.ticks.callback(%d)" % at_one)
    assert tick == "13:00:00", tick
    band = json.loads(browser.evaluate(
        "JSON.stringify(view.charts.get('1/w01018').chart.data.datasets.filter(d => d.label === '分钟 Max')"
        ".map(d => [d.fill, d.data]))"))
    assert band == [["-1", [{"x": at_one, "y": 55.5}]]], band

    # Converted values (a flue-gas stack's, at its reference O2) in columns
    # of their own, shown once a factor has one; a treatment device's running
    # state in its row and as a band in its chart.
    zs_header = "getComputedStyle(document.querySelector('#factors-1 th.zs')).display"
    assert browser.evaluate(zs_header) == "none"
    station.upload("DataTime=20260101130100;a21026-Rtd=35.00,a21026-ZsRtd=45.65,a21026-Flag=N;"
                   "a19001-Rtd=9.5,a19001-Flag=N", 12, flag=5)
    station.upload("DataTime=20260101130100;a21026-Avg=34.00,a21026-Min=30.00,a21026-Max=38.00,a21026-ZsAvg=44.35,"
                   "a21026-ZsMin=39.13,a21026-ZsMax=49.57,a21026-Cou=0.0856,a21026-Flag=N", 13, cn="2051", flag=5)
    browser.wait_for(factor_cell("a21026", "ZsMax") + " === '49.57'", TIMEOUT, "the converted values in the table")
    shown = {field: browser.evaluate(factor_cell("a21026", field)) for field in ("Rtd", "ZsRtd", "Avg", "ZsAvg", "ZsMin")}
    assert shown == {"Rtd": "35.00", "ZsRtd": "45.65", "Avg": "34.00", "ZsAvg": "44.35", "ZsMin": "39.13"}, shown
    assert browser.evaluate(zs_header) != "none"
    assert browser.evaluate(factor_cell("a19001", "ZsRtd")) == ""
    station.upload("DataTime=20260101130000;SB1-RS=1", 14, cn="2021", flag=5)
    station.upload("DataTime=20260101130200;SB1-RS=3", 15, cn="2021", flag=5)
    browser.wait_for(factor_cell("SB1", "RS") + " === '3 维护'", TIMEOUT, "the running state in the table")
    assert browser.evaluate(factor_cell("SB1", "time")) == "2026-01-01 13:02:00"
    browser.evaluate("document.querySelector('#station-1 .chart[data-key=\"SB1\"]').scrollIntoView()")
    state_band = "JSON.stringify(((view.charts.get('1/SB1') || {}).chart || {data: {datasets: []}}).data.datasets" \
                 ".filter(d => d.label === '状态 RS').map(d => [d.stepped, d.fill, d.data]))"
    browser.wait_for(state_band + " !== '[]'", TIMEOUT, "the running state's band")
    two = browser.evaluate("new Date(2026, 0, 1, 13, 2, 0).getTime()")
    assert json.loads(browser.evaluate(state_band)) == [["before", "origin", [{"x": at_one, "y": 1},
                                                                              {"x": two, "y": 3}]]]

    # Names in English on request.
    browser.evaluate("(() => { const s = document.getElementById('lang'); s.value = 'en';"
                     " s.dispatchEvent(new Event('change')); })()")
    assert browser.evaluate(factor_cell("w01018", "name")) == "chemical oxygen demand (COD)"
    # The page's own labels follow the switch too, headings, column heads and buttons alike.
    labels = "JSON.stringify([document.querySelector('#history h2').textContent," \
             " document.querySelector('#stations th:nth-child(2)').textContent," \
             " document.getElementById('decode-button').textContent])"
    assert json.loads(browser.evaluate(labels)) == ["History", "MN", "decode"]
    browser.evaluate("(() => { const s = document.getElementById('lang'); s.value = 'zh';"
                     " s.dispatchEvent(new Event('change')); })()")
    assert json.loads(browser.evaluate(labels)) == ["历史数据", "设备编码", "解码"]

    # Chinese text drawn with glyphs: four full-width characters are four
    # em wide, and not as wide as four missing-glyph boxes.
    widths = json.loads(browser.evaluate("""(() => {
        const td = document.querySelector('#factors-1 tr[data-code="w01018"] .name');
        const probe = (text) => { const s = document.createElement('span'); s.textContent = text;
            td.appendChild(s); const w = s.getBoundingClientRect().width; s.remove(); return w; };
        return JSON.stringify({cjk: probe('化学需氧'), missing: probe(String.fromCodePoint(0x10FFFD).repeat(4)),
            em: parseFloat(getComputedStyle(td).fontSize)}); })()"""))
    print("glyph widths (px):", widths)
    assert abs(widths["cjk"] - 4 * widths["em"]) < 0.15 * widths["em"] * 4, widths
    assert abs(widths["cjk"] - widths["missing"]) > 0.5 * widths["em"], widths

    # A request form with its parameters, checked before anything is sent.
    before = len(station.requests)
    form = "document.querySelector('#request-1')"
    browser.evaluate("(() => { const s = %s.querySelector('select'); s.value = 'set-rtd-interval';"
                     " s.dispatchEvent(new Event('change')); })()" % form)
    browser.evaluate("(() => { %s.querySelector('input[data-param=\"RtdInterval\"]').value = '5';"
                     " %s.querySelector('button').click(); })()" % (form, form))
    error = browser.evaluate("%s.querySelector('.form-error').textContent" % form)
    assert error == "RtdInterval: a whole number from 30 to 3600", error
    browser.evaluate("(() => { %s.querySelector('input[data-param=\"RtdInterval\"]').value = '60';"
                     " %s.querySelector('button').click(); })()" % (form, form))
    sent = browser_wait(lambda: [r for r in station.requests[before:] if r.get("CN") == "1062"], "the 1062 request")
    assert sent[0]["cp"] == "RtdInterval=60", sent
    assert not [r for r in station.requests[before:] if r.get("cp") == "RtdInterval=5"]

    # A wrong request is answered 400 with the reason.
    refused = [
        ({"request": "bogus"}, 'unknown request "bogus"'),
        ({"request": "set-rtd-interval", "params": {"RtdInterval": "5"}},
         "RtdInterval=5: RtdInterval must be a whole number from 30 to 3600"),
        ({"request": "set-timeout", "params": {"OverTime": "10"}}, "set-timeout needs ReCount"),
        ({"request": "get-time", "params": {"Extra": "1"}}, "get-time takes no parameter Extra"),
    ]
    for body, reason in refused:
        status, answer = post(url + "api/stations/1/request", body)
        assert status == 400 and answer["error"] == reason, (body, status, answer)

    # Decode: a frame with a wrong CRC, its fields, units and the frame it should be.
    segment = "QN=20260101130100000;ST=32;CN=2051;PW=123456;MN=%s;Flag=5;CP=&&DataTime=20260101130000;" \
              "w01018-Cou=0.5&&" % ("A" * 24)
    good = frame(segment).decode()
    bad = good[:-6] + "0000"
    browser.evaluate("document.getElementById('decode-text').value = %s" % js(bad))
    browser.evaluate("document.getElementById('decode-button').click()")
    should = browser.wait_for("(document.querySelector('#decode-out .should-be') || {}).textContent", TIMEOUT,
                              "the decoded frame")
    assert should == "should be: " + good.replace("\r\n", "\\r\\n"), should
    items = browser.evaluate("document.querySelector('#decode-out .items').textContent")
    assert "w01018-Cou = 0.5 kg" in items, items
    assert browser.evaluate("document.querySelector('#decode-out .head').textContent").startswith("bad-crc")

    # Compose: a data segment framed and sent to the station.
    before = len(station.requests)
    browser.evaluate("document.getElementById('decode-text').value = %s" % js(
        "QN=20260101130200000;ST=91;CN=9013;PW=123456;MN=X;Flag=4;CP=&&&&"))
    browser.evaluate("document.getElementById('compose-button').click()")
    browser_wait(lambda: [r for r in station.requests[before:] if r.get("CN") == "9013" and r.get("MN") == "X"],
                 "the composed frame at the station")


def browser_wait(probe, what):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        got = probe()
        if got:
            return got
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def figures(args, tmp, count):
    platform, port, url = start(args, tmp)
    browser = station = None
    try:
        station = Station(port)
        station.upload("a21026-Rtd=0", 0)
        browser = Browser(args.chromium)
        browser.open(url)
        load = browser.evaluate("(() => { const t = performance.getEntriesByType('navigation')[0];"
                                " return t.loadEventEnd - t.startTime; })()")
        browser.wait_for(latest_value("a21026-Rtd") + " === '0'", TIMEOUT, "first value")
        # The page stamps each value's arrival itself, so polling adds no delay.
        browser.evaluate("window.__seen = {}; new MutationObserver(() => {"
                         " const v = document.querySelector('#latest-1 tr[data-key=\"a21026-Rtd\"] .value');"
                         " if (v && !(v.textContent in window.__seen)) window.__seen[v.textContent] ="
                         " performance.timeOrigin + performance.now(); })"
                         ".observe(document.body, {subtree: true, childList: true, characterData: true})")
        latencies = []
        for n in range(1, count + 1):
            sent = time.time() * 1000.0
            station.upload("a21026-Rtd=%d" % n, n % 1000)
            seen = browser.wait_for("window.__seen[%s]" % js(str(n)), TIMEOUT, "value %d" % n)
            latencies.append(seen - sent)
            time.sleep(0.05)
        latencies.sort()
        print("page load: %.1f ms (navigation start to load event)" % load)
        print("upload to page: %d uploads, median %.1f ms, 90th percentile %.1f ms, max %.1f ms" % (
            count, latencies[len(latencies) // 2], latencies[int(len(latencies) * 0.9)], latencies[-1]))
    finally:
        if browser:
            browser.close()
        if station:
            station.close()
        platform.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--figures", type=int, default=0)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="vantrel-web-") as tmp:
        if args.figures:
            figures(args, tmp, args.figures)
        else:
            check_page(args, tmp)


if __name__ == "__main__":
    main()

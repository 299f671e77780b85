#!/usr/bin/env python3
"""The platform's web view in a real browser.

hj212-platform with --web 0 and a store, a scripted station over loopback,
and headless chromium driven over the DevTools protocol: the station shows
up, a value uploaded after the page loaded appears without a reload, a
rejected frame is in the log, a request button leads to its exchange
outcome, station text holding markup is shown as text, and the page logs
no errors. A screenshot is kept in the work folder.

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp_client import Browser  # noqa: E402
from hj212_link_test import Proc, frame  # noqa: E402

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

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.sock.settimeout(None)
        self.requests = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def upload(self, cp, n=0, crc=None):
        seg = "QN=20260101120000%03d;ST=32;CN=2011;PW=123456;MN=%s;Flag=4;CP=&&%s&&" % (n, MN, cp)
        self.sock.sendall(frame(seg, crc))

    def _reply(self, qn, cn, cp, flag=4):
        seg = "QN=%s;ST=32;CN=%s;PW=123456;MN=%s;Flag=%d;CP=&&%s&&" % (qn, cn, MN, flag, cp)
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
                    fields, _ = segment_fields(line[6:-4].decode("utf-8", "replace"))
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
    platform = Proc("platform", [args.platform, "--json", "--port", "0", "--web", "0", "--db",
                                 os.path.join(tmp, "run.db"), "--duration", str(TIMEOUT * 8), "--timeout", "5"])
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

"""Which pages the app listens to, whatever their addresses look like: alarms from the server's
page are heard when its address holds characters the web view leaves raw, when the server URL
was typed in a form the web view rewrites, and while a navigation away is still on its way; a
foreign page is not heard, not even while it is on its way to the server.

Alarms are read from the fake notification server's record.
"""

import http.server
import threading
import time
import unittest
import urllib.parse
from pathlib import Path

import test_overlay_window
from harness import SandboxTestCase, WaitTimeout, page_reports
from test_overlay_page import install_recording_browser, opened_addresses, page_requests
from test_status_item import Panel

PAGES = Path(__file__).resolve().parent / "pages"
# Time for the app to start, load a page and pass on what the page posts.
REACTION_TIMEOUT = 30.0
# How long the desktop is watched for an address the app must not hand over.
QUIET_PERIOD = 2.0
# The menu's browser entries: dashboard, chart and settings.
BROWSER_ENTRIES = (6, 7, 8)


def notified(sandbox):
    """The summaries and bodies of the notifications the app asked for, oldest first."""
    return [(call["args"]["summary"], call["args"]["body"])
            for call in sandbox.notification_calls("Notify") if call["sender_pid"] == sandbox.app.pid]


def summaries(sandbox):
    return [summary for summary, _ in notified(sandbox)]


class RawCharactersAndTypedAddresses(SandboxTestCase):
    """pages/urls moves itself to ".../overlay?mode=...&pairs=BTC|ETH#/a|b^{}" and raises an alarm
    there, with the page server reached through the server URL as a user may have typed it."""

    SERVERS = [
        ("as the web view writes it", "http://127.0.0.1:{port}/urls"),
        ("an IPv4 address in upper-case hexadecimal", "http://0X7F.1:{port}/urls"),
        ("an IPv4 address as one number", "http://2130706433:{port}/urls"),
    ]

    def test_the_alarm_from_the_page_is_heard(self):
        for name, server in self.SERVERS:
            with self.subTest(name):
                sandbox = self.open_sandbox()
                base = sandbox.start_page_server(PAGES)
                port = urllib.parse.urlsplit(base).port
                sandbox.start_app({"CV_SERVER": server.format(port=port)})
                try:
                    arrived = sandbox.wait_for(lambda: page_reports(sandbox, "arrived"), REACTION_TIMEOUT)[0]
                    sandbox.wait_for(lambda: notified(sandbox), REACTION_TIMEOUT)
                except WaitTimeout:
                    self.fail("no alarm was heard; the page reported %s and the app said:\n%s"
                              % (page_reports(sandbox), sandbox.app.stderr_text()))
                self.assertIn("pairs=BTC|ETH#/a|b^{}", arrived["href"])
                [(summary, body)] = notified(sandbox)
                self.assertEqual(summary, "Pairs")
                self.assertIn("BTC|ETH", body)
                sandbox.close()


# The pages of the two-origin site below. __SERVER__ and __FOREIGN__ stand for the two origins.
_SCRIPT = """<!doctype html><meta charset="utf-8"><script>
function alarm(title) {
    window.webkit.messageHandlers.cv.postMessage({ type: "alert", sound: false, title: title });
}
addEventListener("load", () => { %s });
</script>"""

# The server's page raises an alarm, starts for an address of its own that redirects to a
# foreign page that does not answer yet and, while that navigation is on its way, raises another.
# From the redirect on, the web view already names the foreign page as its address.
SERVER_PAGE = _SCRIPT % """
    alarm("server-first");
    location.href = "/redirect?to=" + encodeURIComponent("__FOREIGN__/hang/away");
    setTimeout(() => alarm("server-pending"), 1000);"""
# The foreign page raises an alarm, starts for an address of its own that redirects to the
# server, which does not answer yet, and keeps raising alarms while that navigation is on its
# way. Its page can fetch nothing while it waits, so it cannot say when it has posted; posting
# often makes sure it has.
FOREIGN_PAGE = _SCRIPT % """
    alarm("foreign-committed");
    location.href = "/redirect?to=" + encodeURIComponent("__SERVER__/hang/back");
    setInterval(() => alarm("foreign-pending"), 200);"""
# What the server finally answers: its own page again.
SERVER_AGAIN = _SCRIPT % """alarm("server-after");"""
# How long the foreign page keeps posting while its navigation to the server is held.
HOLD = 3.0


class TwoOriginSite:
    """One handler on two loopback origins, 127.0.0.1 (the server) and 127.0.0.2 (a foreign
    site). "/overlay" is the server page; "/redirect?to=<address>" redirects there; "/hang/<name>"
    is held open until release(name, page). Held requests let a navigation stay on its way for as
    long as a test needs."""

    def __init__(self):
        self.arrived = set()
        self._answers = {}
        self._released = {}
        self._lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802  (the standard library's name)
                path, _, query = self.path.partition("?")
                if path == "/redirect":
                    self.send_response(302)
                    self.send_header("Location", dict(urllib.parse.parse_qsl(query))["to"])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif path.startswith("/overlay"):
                    self._answer(200, site.page(SERVER_PAGE))
                elif path.startswith("/hang/"):
                    name = path[len("/hang/"):]
                    with site._lock:
                        site.arrived.add(name)
                        released = site._released.setdefault(name, threading.Event())
                    if released.wait(REACTION_TIMEOUT * 2) and name in site._answers:
                        self._answer(200, site.page(site._answers[name]))
                else:
                    self._answer(404, "")

            def _answer(self, status, body):
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self._servers = []
        for address in ("127.0.0.1", "127.0.0.2"):
            server = http.server.ThreadingHTTPServer((address, 0), Handler)
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self._servers.append(server)
        self.server = "http://127.0.0.1:%d" % self._servers[0].server_address[1]
        self.foreign = "http://127.0.0.2:%d" % self._servers[1].server_address[1]

    def page(self, template):
        return template.replace("__SERVER__", self.server).replace("__FOREIGN__", self.foreign)

    def release(self, name, page):
        with self._lock:
            self._answers[name] = page
            self._released.setdefault(name, threading.Event()).set()

    def close(self):
        with self._lock:
            for event in self._released.values():
                event.set()
        for server in self._servers:
            server.shutdown()
            server.server_close()


class TrustFollowsTheCommittedPage(SandboxTestCase):

    def test_navigations_on_their_way_change_nothing_until_they_commit(self):
        sandbox = self.open_sandbox()
        site = TwoOriginSite()
        self.addCleanup(site.close)
        sandbox.start_app({"CV_SERVER": site.server})

        def wait(what, predicate):
            try:
                sandbox.wait_for(predicate, REACTION_TIMEOUT)
            except WaitTimeout:
                self.fail("%s (held: %s, heard: %s)" % (what, sorted(site.arrived), summaries(sandbox)))

        # The server's page is heard while its navigation away is still unanswered.
        wait("the server page's alarms were not all heard",
             lambda: "away" in site.arrived and len(notified(sandbox)) >= 2)
        self.assertEqual(summaries(sandbox), ["server-first", "server-pending"])

        # The foreign page is not heard, neither once committed nor while it is on its way to the
        # server; the server's page is heard again once it has committed.
        site.release("away", FOREIGN_PAGE)
        wait("the foreign page never started for the server", lambda: "back" in site.arrived)
        time.sleep(HOLD)
        site.release("back", SERVER_AGAIN)
        wait("the server page was not heard after it came back",
             lambda: "server-after" in summaries(sandbox))
        self.assertEqual(summaries(sandbox), ["server-first", "server-pending", "server-after"])


class ServerURLsOfOtherSchemes(SandboxTestCase):
    """A server URL whose scheme is not http or https as written, with a page server at its
    address and a program on the desktop for its scheme: the app asks the server for nothing,
    says once in its log that it cannot read the URL, and its menu's browser entries hand nothing
    to the desktop."""

    SERVERS = ["httpx-evil://127.0.0.1:{port}", "HTTP://127.0.0.1:{port}"]

    def test_nothing_is_loaded_from_it_or_handed_to_the_desktop(self):
        for server in self.SERVERS:
            with self.subTest(server):
                sandbox = self.open_sandbox()
                record = install_recording_browser(sandbox, more_schemes=["httpx-evil"])
                port = urllib.parse.urlsplit(sandbox.start_page_server(PAGES)).port
                server = server.format(port=port)
                sandbox.start_watcher()
                sandbox.start_app({"CV_SERVER": server})
                calls = sandbox.wait_for(
                    lambda: [call for call in sandbox.watcher_calls("RegisterStatusNotifierItem")
                             if call["sender_pid"] == sandbox.app.pid],
                    REACTION_TIMEOUT, message="the app did not register with the watcher")
                panel = Panel(sandbox, calls[0]["args"]["service"])
                desk = test_overlay_window.Desk(sandbox)
                desk.wait_until_open(desk.overlay())
                for entry in BROWSER_ENTRIES:
                    panel.click(entry)
                self.assertStaysRunning(sandbox, lambda: not opened_addresses(record), QUIET_PERIOD,
                                        lambda: "the desktop was given %s" % opened_addresses(record))
                self.assertEqual(page_requests(sandbox), [])
                logged = [line for line in sandbox.app.stderr_text().splitlines() if "server-URL" in line]
                self.assertEqual(logged, ["lumaro: Lumaro: server-URL onleesbaar (%s), de overlay laadt "
                                          "geen pagina" % server])
                self.assertNoCriticals(sandbox.app)
                sandbox.close()


if __name__ == "__main__":
    unittest.main()

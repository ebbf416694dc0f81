"""The demo server as its clients see it: the real binary on a free loopback port.

Run by CTest as demo_server; by hand, from this directory:

    LUMARO_DEMO_SERVER=../../build/lumaro-demo-server /usr/bin/python3 -B -m unittest -v test_demo_server
"""

import http.client
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
START_TIMEOUT = 10.0


def server_binary():
    return Path(os.environ.get("LUMARO_DEMO_SERVER") or REPOSITORY / "build" / "lumaro-demo-server")


class Server:
    """One running server; its first output line says where it listens."""

    def __init__(self, *args):
        self.process = subprocess.Popen([str(server_binary()), "--port", "0", *map(str, args)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        self.first_line = self._read_first_line()
        match = re.fullmatch(r"listening on http://127\.0\.0\.1:(\d+)", self.first_line)
        if not match:
            self.stop()
            raise AssertionError("unexpected first line %r" % self.first_line)
        self.port = int(match.group(1))

    def _read_first_line(self):
        deadline = time.monotonic() + START_TIMEOUT
        line = b""
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([self.process.stdout], [], [], 0.1)[0]:
                byte = self.process.stdout.read(1)
                if not byte:
                    break
                line += byte
        return line.decode().strip()

    def get(self, path, method="GET"):
        """(status, content type, body) for a request target sent exactly as given."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            connection.request(method, path)
            response = connection.getresponse()
            return response.status, response.getheader("Content-Type", ""), response.read()
        finally:
            connection.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if not self.process.stdout.closed:
            self.rest_of_output = self.process.stdout.read().decode()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode


class ServerTestCase(unittest.TestCase):
    def start_server(self, *args):
        server = Server(*args)
        self.addCleanup(server.stop)
        return server


class BuiltInPagesTest(ServerTestCase):
    def setUp(self):
        self.server = self.start_server()

    def test_routes_answer_with_their_pages(self):
        html = "text/html; charset=utf-8"
        cases = [
            ("/overlay?mode=compact", 200, html, b'data-mode="compact"'),
            ("/overlay?mode=expanded", 200, html, b'data-mode="expanded"'),
            ("/login", 200, html, b'id="login"'),
            ("/", 200, html, b"data-live-chart"),
            ("/dashboard", 200, html, b"<h1>Dashboard</h1>"),
            ("/settings", 200, html, b"<h1>Instellingen</h1>"),
            ("/static/overlay.js", 200, "text/javascript; charset=utf-8", b"window.cvNative"),
            ("/static/overlay.css", 200, "text/css; charset=utf-8", b".panel"),
            ("/static/missing.js", 404, None, None),
            ("/overlay.html", 404, None, None),
            ("/nowhere", 404, None, None),
            ("/dashboard/", 404, None, None),
        ]
        for path, status, content_type, marker in cases:
            with self.subTest(path):
                got_status, got_type, body = self.server.get(path)
                self.assertEqual(got_status, status)
                if content_type:
                    self.assertEqual(got_type, content_type)
                if marker:
                    self.assertIn(marker, body)

    def test_overlay_starts_in_compact_mode_unless_the_query_asks_for_expanded(self):
        # Only the two mode texts ever reach the markup; anything else is compact.
        for query in ["", "?mode=", "?mode=Expanded", "?mode=expanded2", "?mode=%22%3E%3Cscript%3E",
                      "?other=expanded"]:
            with self.subTest(query):
                _, _, body = self.server.get("/overlay" + query)
                self.assertEqual(re.findall(rb'data-mode="([^"]*)"', body), [b"compact"])
                self.assertNotIn(b"<script>", body)
        _, _, body = self.server.get("/overlay?x=1&mode=expanded")
        self.assertEqual(re.findall(rb'data-mode="([^"]*)"', body), [b"expanded"])

    def test_every_asset_a_page_refers_to_is_served(self):
        # Follows src and href attributes and module imports from each page, so a renamed file
        # cannot leave a page loading a script or style sheet that is not there.
        pending = ["/overlay?mode=compact", "/login", "/", "/dashboard", "/settings"]
        seen = set()
        while pending:
            path = pending.pop()
            if path in seen:
                continue
            seen.add(path)
            status, _, body = self.server.get(path)
            self.assertEqual(status, 200, "%s (referred to by a page)" % path)
            text = body.decode()
            references = re.findall(r'(?:src|href)="(/static/[^"]+)"', text)
            references += ["/static/" + name for name in re.findall(r'from "\./([^"]+)"', text)]
            pending.extend(references)
        self.assertIn("/static/bridge.js", seen)

    def test_only_get_and_head_are_answered(self):
        cases = [("GET", 200), ("HEAD", 200), ("POST", 405), ("PUT", 405), ("DELETE", 405)]
        for method, status in cases:
            with self.subTest(method):
                got_status, _, body = self.server.get("/login", method)
                self.assertEqual(got_status, status)
                if method == "HEAD":
                    self.assertEqual(body, b"")


class FixtureRootTest(ServerTestCase):
    def setUp(self):
        scratch = Path(tempfile.mkdtemp(prefix="lumaro-demo-test-"))
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        self.root = scratch / "site"
        (self.root / "cases" / "late").mkdir(parents=True)
        (self.root / "cases" / "late" / "overlay.html").write_text("<p>late panels</p>")
        (self.root / "overlay.html").write_text("<p>fixture overlay</p>")
        (self.root / "index.html").write_text("<p>fixture index</p>")
        (self.root / "data.json").write_text('{"ok": true}')
        (self.root / "beep.wav").write_bytes(b"RIFF....WAVE")
        (self.root / "page name.html").write_text("<p>spaced</p>")
        (self.root / "alias.html").symlink_to(self.root / "data.json")
        # What must stay out of reach: a file beside the root, one in a directory whose name
        # begins with the root's name, and one reached through a symbolic link.
        (scratch / "secret.txt").write_text("SECRET beside")
        (scratch / "site-private").mkdir()
        (scratch / "site-private" / "key.txt").write_text("SECRET prefix")
        (self.root / "escape.txt").symlink_to(scratch / "secret.txt")
        (self.root / "escape-dir").symlink_to(scratch / "site-private")
        self.scratch = scratch
        self.server = self.start_server("--root", self.root)

    def test_files_under_the_root_are_served_before_the_built_in_pages(self):
        cases = [
            ("/overlay?mode=compact", "text/html; charset=utf-8", b"fixture overlay"),
            ("/", "text/html; charset=utf-8", b"fixture index"),
            ("/cases/late/overlay?mode=expanded", "text/html; charset=utf-8", b"late panels"),
            ("/cases/late/overlay.html", "text/html; charset=utf-8", b"late panels"),
            ("/data.json", "application/json", b'{"ok": true}'),
            ("/beep.wav", "audio/wav", b"RIFF....WAVE"),
            ("/page%20name.html", "text/html; charset=utf-8", b"spaced"),
            ("/%6fverlay.html", "text/html; charset=utf-8", b"fixture overlay"),
            ("/alias.html", "text/html; charset=utf-8", b'{"ok": true}'),
            ("/cases/../data.json", "application/json", b'{"ok": true}'),
            # Paths the root does not have still reach the built-in pages.
            ("/login", "text/html; charset=utf-8", b'id="login"'),
            ("/static/bridge.js", "text/javascript; charset=utf-8", b"watchPanels"),
        ]
        for path, content_type, marker in cases:
            with self.subTest(path):
                status, got_type, body = self.server.get(path)
                self.assertEqual((status, got_type), (200, content_type))
                self.assertIn(marker, body)

    def test_paths_that_resolve_outside_the_root_are_not_found(self):
        paths = [
            "/../secret.txt",
            "/%2e%2e/secret.txt",
            "/%2E%2E%2Fsecret.txt",
            "/cases/../../secret.txt",
            "/cases/%2e%2e/%2e%2e/secret.txt",
            "/..%2f..%2f..%2f..%2f..%2fetc%2fpasswd",
            "/../site-private/key.txt",
            "/escape.txt",
            "/escape-dir/key.txt",
            "//" + str(self.scratch / "secret.txt").lstrip("/"),
            "/" + str(self.scratch / "secret.txt"),
            "/data.json%00.html",
            "/nothing-here",
            "/cases",
        ]
        for path in paths:
            with self.subTest(path):
                status, _, body = self.server.get(path)
                self.assertEqual(status, 404)
                self.assertNotIn(b"SECRET", body)
                self.assertNotIn(b"root:", body)

    def test_requests_are_logged_one_line_each(self):
        # Tests read this log to see what a page fetched.
        self.server.get("/data.json?n=1")
        self.server.get("/../secret.txt")
        self.server.stop()
        self.assertEqual(self.server.rest_of_output.splitlines(),
                         ["GET /data.json?n=1 200", "GET /../secret.txt 404"])


class CommandLineTest(ServerTestCase):
    def run_server(self, *args):
        return subprocess.run([str(server_binary()), *map(str, args)], capture_output=True, timeout=10)

    def test_bad_arguments_are_refused_without_serving(self):
        cases = [
            ("unknown option", ["--verbose"]),
            ("port without value", ["--port"]),
            ("port not a number", ["--port", "http"]),
            ("port too large", ["--port", "65536"]),
            ("negative port", ["--port", "-1"]),
            ("missing root", ["--root", "/nonexistent/lumaro-fixtures"]),
            ("root is a file", ["--root", __file__]),
        ]
        for name, args in cases:
            with self.subTest(name):
                result = self.run_server(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertNotEqual(result.stderr, b"")

    def test_a_taken_port_is_reported(self):
        server = self.start_server()
        result = self.run_server("--port", server.port)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"cannot listen on 127.0.0.1:%d" % server.port, result.stderr)

    def test_termination_ends_the_server_cleanly(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(signum).name):
                server = self.start_server()
                server.process.send_signal(signum)
                self.assertEqual(server.process.wait(5), 0)


if __name__ == "__main__":
    unittest.main()

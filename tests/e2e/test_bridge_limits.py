"""What the app takes from a page, and from whom: only the overlay page's own top frame speaks
for it, within bounds on each message, and one slow part of a page does not stop the rest.

The pages are fixtures under pages/, copied with whatever a test adds into a directory of the
sandbox's own and served there by the demo page server; see pages/bridge.js for how a page
reports to the test.
"""

import contextlib
import ctypes
import ctypes.util
import http.server
import json
import shutil
import threading
import unittest
from pathlib import Path

from harness import START_TIMEOUT, Desk, SandboxTestCase, WaitTimeout, holds_for, page_reports

PAGES = Path(__file__).resolve().parent / "pages"
# Time for anything the app does in answer to a page message.
REACTION_TIMEOUT = 10.0
# The app gives the overlay page's request this long to be answered.
LOAD_TIMEOUT = 60.0


def serve_fixture(sandbox, page, replacements=None):
    """Serves pages/<page> from a directory of the sandbox's own; returns (CV_SERVER, that
    directory), so a test can add files beside the page while it runs."""
    site = sandbox.root / "site"
    (site / page).mkdir(parents=True)
    for shared in ("bridge.js", "fixture.css"):
        shutil.copy(PAGES / shared, site / shared)
    for source in (PAGES / page).iterdir():
        text = source.read_text()
        for placeholder, value in (replacements or {}).items():
            text = text.replace("{{%s}}" % placeholder, value)
        (site / page / source.name).write_text(text)
    return sandbox.start_page_server(root=site) + "/" + page, site / page


def wait_for_report(sandbox, event, timeout=REACTION_TIMEOUT, **fields):
    def matching():
        return [report for report in page_reports(sandbox, event)
                if all(report.get(key) == value for key, value in fields.items())]
    try:
        return sandbox.wait_for(matching, timeout)[0]
    except WaitTimeout:
        raise AssertionError("the page never reported %s %s (reports: %s)"
                             % (event, fields or "", page_reports(sandbox))) from None


def notification_titles(sandbox):
    return [call["args"]["summary"] for call in sandbox.notification_calls("Notify")
            if call["sender_pid"] == sandbox.app.pid]


def audio_peak(sandbox):
    """The loudest sample the app has written so far; 0 when it has played nothing."""
    path = sandbox.audio_file
    data = path.read_bytes() if path.exists() else b""
    samples = memoryview(data[:len(data) // 2 * 2]).cast("h")
    return max((abs(value) for value in samples), default=0)


# ----------------------------------------------------------------------------------------------
# Where the overlay takes presses: its X input shape


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


_xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
_xext.XShapeGetRectangles.restype = ctypes.POINTER(_XRectangle)
_xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_SHAPE_INPUT = 2


def input_shape(display, window):
    """The rectangles of a window that take presses, in the window's own coordinates."""
    x = _xlib.XOpenDisplay(display.encode())
    if not x:
        raise ConnectionError("cannot open X display %s" % display)
    try:
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rectangles = _xext.XShapeGetRectangles(x, window, _SHAPE_INPUT, ctypes.byref(count),
                                               ctypes.byref(ordering))
        try:
            return sorted((r.x, r.y, r.width, r.height) for r in rectangles[:count.value])
        finally:
            if rectangles:
                _xlib.XFree(rectangles)
    finally:
        _xlib.XCloseDisplay(x)


# ----------------------------------------------------------------------------------------------


class OtherFramesTests(SandboxTestCase):
    def test_a_frame_from_another_origin_changes_nothing_and_the_page_still_does(self):
        sandbox = self.open_sandbox()
        server, page = serve_fixture(sandbox, "frames")
        sandbox.start_app({"CV_SERVER": server})
        desk = Desk(sandbox)
        overlay = desk.overlay()
        # Opened on the page's first panels: the window manager makes it the active window.
        sandbox.wait_for(lambda: desk.active_window() == overlay, START_TIMEOUT,
                         message="the overlay never opened")
        frame = wait_for_report(sandbox, "frame-ready")
        self.assertTrue(frame["origin"].startswith("http://localhost:"), frame)
        # The top page's panel, grown by the app's tolerance, once the content has slid in.
        panel = (36, 36, 608, 308)
        shape = sandbox.wait_for(
            lambda: (lambda now: now if panel in now else None)(input_shape(sandbox.display, overlay)),
            REACTION_TIMEOUT, message="the top page's panel never took presses")

        (page / "step.json").write_text(json.dumps({"step": 1}))
        wait_for_report(sandbox, "step-done", step="1")
        sandbox.wait_for(lambda: "from the top page" in notification_titles(sandbox),
                         REACTION_TIMEOUT, message="the top page's own alarm never came")
        # The frame posted all it could, in every way it could, before the top page's alarm.
        posted = {report["how"] for report in page_reports(sandbox, "frame-posted")}
        self.assertEqual(posted, {"own handler", "prototype", "guessed seal"})
        refused = {(report["how"], report["error"]) for report in page_reports(sandbox, "frame-refused")}
        self.assertEqual(refused, {("top handler", "SecurityError")})
        self.assertEqual(notification_titles(sandbox), ["from the top page"])
        self.assertTrue(holds_for(lambda: desk.is_viewable(overlay), 1.0),
                        "the frame's hide closed the overlay")
        self.assertEqual(input_shape(sandbox.display, overlay), shape,
                         "the frame's panels changed where the overlay takes presses")
        self.assertEqual(audio_peak(sandbox), 0, "the frame's sounds played")

        # The top page's own panels and hide still work.
        (page / "step.json").write_text(json.dumps({"step": 2}))
        wait_for_report(sandbox, "step-done", step="2")
        sandbox.wait_for(lambda: input_shape(sandbox.display, overlay) != shape, REACTION_TIMEOUT,
                         message="the top page's new panels did not change the input shape")
        (page / "step.json").write_text(json.dumps({"step": 3}))
        sandbox.wait_for(lambda: desk.is_unmapped(overlay), REACTION_TIMEOUT,
                         message="the top page's hide did not close the overlay")
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(sandbox.app)


class HostileMessageTests(SandboxTestCase):
    def test_messages_over_the_size_or_depth_bound_are_dropped_and_the_page_stays_live(self):
        sandbox = self.open_sandbox()
        server, _ = serve_fixture(sandbox, "hostile")
        sandbox.start_app({"CV_SERVER": server})
        wait_for_report(sandbox, "done", timeout=START_TIMEOUT + 30)
        sandbox.wait_for(lambda: "after the hostile messages" in notification_titles(sandbox),
                         REACTION_TIMEOUT, message="the last alarm never came")
        self.assertEqual(notification_titles(sandbox),
                         ["at the size limit", "at the depth limit", "first of a turn",
                          "last of a turn", "after the hostile messages"])
        # Every "ready" was answered, the hostile answers to the earlier ones notwithstanding.
        sandbox.wait_for(lambda: len(page_reports(sandbox, "setMode")) >= 5, REACTION_TIMEOUT,
                         message="the app stopped answering: %s" % page_reports(sandbox, "setMode"))
        self.assertStaysRunning(sandbox, lambda: True, 1.0, lambda: "the app exited")
        self.assertNoCriticals(sandbox.app)


class _FeedServer(http.server.ThreadingHTTPServer):
    """A price stream on loopback, and an image address that never answers."""

    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), _FeedHandler)
        self.stopping = threading.Event()
        self.connections = {"/prices": 0, "/never.png": 0}
        self.lock = threading.Lock()

    def base(self):
        return "http://127.0.0.1:%d" % self.server_address[1]

    def count(self, path):
        with self.lock:
            self.connections[path] = self.connections.get(path, 0) + 1


class _FeedHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.count(self.path)
        if self.path == "/never.png":
            self.server.stopping.wait()
            return
        if self.path != "/prices":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        price = 67000
        with contextlib.suppress(OSError):
            while not self.server.stopping.wait(0.25):
                price += 1
                self.wfile.write(b"data: %d\n\n" % price)
                self.wfile.flush()


class SlowResourceTests(SandboxTestCase):
    def feed(self):
        server = _FeedServer()
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()

        def stop():
            server.stopping.set()
            server.shutdown()
            server.server_close()
        self.addCleanup(stop)
        return server

    def test_an_image_that_never_comes_leaves_the_live_page_running_past_the_load_time_limit(self):
        feed = self.feed()
        sandbox = self.open_sandbox()
        server, _ = serve_fixture(sandbox, "slow-image",
                                  {"feed": feed.base() + "/prices", "image": feed.base() + "/never.png"})
        sandbox.start_app({"CV_SERVER": server})
        wait_for_report(sandbox, "price", timeout=START_TIMEOUT)
        self.assertEqual(feed.connections["/never.png"], 1, "the image was never asked for")

        def answered_after(seconds):
            return [report for report in page_reports(sandbox, "answered")
                    if float(report["t"]) > seconds]
        # Prices keep coming over the one stream, and the app keeps answering the page, well
        # past the moment the page's request would have timed out had it never been answered.
        try:
            sandbox.wait_for(lambda: answered_after(LOAD_TIMEOUT + 5), LOAD_TIMEOUT + 30,
                             interval=0.5)
        except WaitTimeout:
            self.fail("the page stopped hearing from the app; its last reports: %s"
                      % page_reports(sandbox)[-6:])
        prices = page_reports(sandbox, "price")
        self.assertGreater(float(prices[-1]["t"]), LOAD_TIMEOUT + 5, "the prices stopped")
        self.assertEqual(page_reports(sandbox, "feed-error"), [], "the price stream was cut")
        self.assertEqual(feed.connections["/prices"], 1, "the price stream had to reconnect")
        self.assertEqual(page_reports(sandbox, "loaded"), [], "the image did come")
        self.assertAppRunning(sandbox)


if __name__ == "__main__":
    unittest.main()

"""Faults of the desktop around the app that it must live through: a page server that refuses and
then comes back, one that takes the request and never answers, a notification service that
never answers, and a settings directory the app cannot write to.

The test acts as the user and the panel do (menu entries and clicks on the status item over the
bus) and reads what they would see: the overlay window, the menu's checkmarks, the settings file,
the notifications the desktop was asked for, the app's sound and its log lines.
"""

import base64
import contextlib
import json
import os
import re
import socket
import stat
import subprocess
import threading
import time
import unittest

import dbus

import test_overlay_window
from harness import SandboxTestCase, WaitTimeout, page_reports
from test_alarms import Audio, notifications, ping, run_plan, step
from test_overlay_page import PAGES, page_requests, placement_key
from test_status_item import (AUTO_HIDE, COMPACT, OPEN_TIMEOUT, TOGGLE_OVERLAY,
                              StatusItemTestCase, item_signals)

# The menu's reload entry ("Herladen").
RELOAD = 9
# Launch, a menu choice and its effect each take well under this here, even on a busy machine.
REACTION_TIMEOUT = 20.0
# How long the app is watched for something that must not happen.
QUIET_PERIOD = 2.0
# A page request that has had no answer this long is given up (and reported as failed).
LOAD_TIMEOUT = 60.0
# Room for a busy machine around that timeout.
LOAD_TIMEOUT_MARGIN = 15.0

UNSAVED_LOG_LINE = "instellingen niet bewaard"


def app_log_lines(sandbox):
    """The lines the app wrote to the system log (they also go to its stderr)."""
    return [line for line in sandbox.app.stderr_text().splitlines() if line.startswith("lumaro: ")]


def free_port():
    """A loopback port nobody listens on, for now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class HangingServer:
    """A page server that accepts every connection, reads the request and never answers.

    It keeps track of each connection: when it was accepted and when the other side closed it.
    """

    def __init__(self):
        self.socket = socket.socket()
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(64)
        self.url = "http://127.0.0.1:%d" % self.socket.getsockname()[1]
        self.lock = threading.Lock()
        # [accepted at, closed at or None, first bytes received]
        self.connections = []
        self.closing = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closing:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            entry = [time.monotonic(), None, b""]
            with self.lock:
                self.connections.append(entry)
            threading.Thread(target=self._hold, args=(connection, entry), daemon=True).start()

    def _hold(self, connection, entry):
        with connection:
            while True:
                try:
                    data = connection.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    with self.lock:
                        entry[1] = time.monotonic()
                    return
                with self.lock:
                    entry[2] = (entry[2] + data)[:200]

    def page_connections(self):
        """(accepted, closed) of the connections that asked for the overlay page."""
        with self.lock:
            return [(accepted, closed) for accepted, closed, data in self.connections
                    if b"/overlay?mode=" in data]

    def open_page_connections(self):
        return [accepted for accepted, closed in self.page_connections() if closed is None]

    def close(self):
        self.closing = True
        with contextlib.suppress(OSError):
            self.socket.shutdown(socket.SHUT_RDWR)
        self.socket.close()


# ----------------------------------------------------------------------------------------------


class PageServerFaultsTest(StatusItemTestCase):

    def launch_with_panel(self, sandbox, server):
        sandbox.start_watcher()
        sandbox.start_app({"CV_SERVER": server})
        panel = self.panel(sandbox)
        desk = test_overlay_window.Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        return panel, desk, overlay

    def assertToggles(self, sandbox, panel, desk, overlay):
        """The status item still opens and closes the overlay: the main loop is free."""
        panel.call("Activate", dbus.Int32(10), dbus.Int32(10))
        sandbox.wait_for(lambda: desk.is_unmapped(overlay), REACTION_TIMEOUT,
                         message="Activate did not hide the open overlay")
        panel.call("Activate", dbus.Int32(10), dbus.Int32(10))
        desk.wait_until_open(overlay, REACTION_TIMEOUT)

    def test_a_refused_page_loads_once_its_server_is_back_and_the_menu_reloads_it(self):
        sandbox = self.open_sandbox()
        port = free_port()
        panel, desk, overlay = self.launch_with_panel(sandbox, "http://127.0.0.1:%d/open" % port)
        # A refused page is a failed load: the overlay opens on its glass sheet and the app
        # carries on.
        desk.wait_until_open(overlay)
        self.assertToggles(sandbox, panel, desk, overlay)

        server = sandbox.start_page_server(root=PAGES, port=port)
        self.assertEqual(server, "http://127.0.0.1:%d" % port)
        # Nothing is retried on its own ...
        self.assertStaysRunning(sandbox, lambda: not page_requests(sandbox), QUIET_PERIOD,
                                lambda: "the app asked again by itself: %s" % page_requests(sandbox))
        # ... the menu's reload brings the page, which then talks to the app.
        panel.click(RELOAD)
        sandbox.wait_for(lambda: "/open/overlay?mode=expanded" in page_requests(sandbox),
                         REACTION_TIMEOUT, message="the reload did not ask for the page: %s"
                         % page_requests(sandbox))
        sandbox.wait_for(lambda: page_reports(sandbox, "setMode"), REACTION_TIMEOUT,
                         message="the reloaded page's ready was not answered: %s"
                         % page_reports(sandbox))
        self.assertEqual(page_reports(sandbox, "setMode")[0]["mode"], "expanded")
        self.assertEqual(page_requests(sandbox).count("/open/overlay?mode=expanded"), 1)
        self.assertEqual(app_log_lines(sandbox), [], "a failed load is reported to no one")
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(sandbox.app)

    def test_a_server_that_never_answers_holds_one_request_until_its_time_is_up(self):
        hanging = HangingServer()
        self.addCleanup(hanging.close)
        sandbox = self.open_sandbox()
        panel, desk, overlay = self.launch_with_panel(sandbox, hanging.url)
        # With no page, the overlay opens after its delay and answers the status item.
        desk.wait_until_open(overlay)
        self.assertToggles(sandbox, panel, desk, overlay)
        self.assertEqual(len(hanging.open_page_connections()), 1, hanging.page_connections())

        # Reloads while the page hangs: each replaces the request before it, so the requests do
        # not pile up at the server.
        reloads = 4
        for _ in range(reloads):
            panel.click(RELOAD)
            time.sleep(0.5)
        sandbox.wait_for(lambda: len(hanging.page_connections()) >= 1 + reloads, REACTION_TIMEOUT,
                         message="not every reload reached the server: %s" % hanging.page_connections())
        last_reload = hanging.page_connections()[-1][0]
        # The request a reload replaces is closed as the new one goes out; the server may see
        # the new connection a moment before it sees the old one close.
        try:
            sandbox.wait_for(lambda: len(hanging.open_page_connections()) <= 1, REACTION_TIMEOUT)
        except WaitTimeout:
            self.fail("%d page requests held open: %s"
                      % (len(hanging.open_page_connections()), hanging.page_connections()))
        self.assertStaysRunning(sandbox, lambda: len(hanging.open_page_connections()) <= 1, QUIET_PERIOD,
                                lambda: "%d page requests held open: %s"
                                % (len(hanging.open_page_connections()), hanging.page_connections()))
        self.assertToggles(sandbox, panel, desk, overlay)

        # The last request is given up once its time is up, and nothing asks again.
        try:
            sandbox.wait_for(lambda: not hanging.open_page_connections(),
                             last_reload + LOAD_TIMEOUT + LOAD_TIMEOUT_MARGIN - time.monotonic(),
                             interval=0.5)
        except WaitTimeout:
            self.fail("the page request made %.0f s ago is still held open: %s"
                      % (time.monotonic() - last_reload, hanging.page_connections()))
        given_up = hanging.page_connections()[-1][1] - last_reload
        print("\nthe last page request was given up after %.1f s" % given_up)
        self.assertGreater(given_up, LOAD_TIMEOUT - 5, "given up early: %s" % hanging.page_connections())
        self.assertEqual(len(hanging.page_connections()), 1 + reloads, "a request was retried")
        self.assertToggles(sandbox, panel, desk, overlay)
        self.assertEqual(app_log_lines(sandbox), [], "a failed load is reported to no one")
        self.assertNoCriticals(sandbox.app)


# ----------------------------------------------------------------------------------------------


def silent_alert(index):
    return {"type": "alert", "sound": False, "symbol": "BTC-USDT", "title": "Alarm %d" % index}


class SilentNotificationServiceTest(SandboxTestCase):
    # More alerts than a bus lets one connection await replies for (128 without a session
    # configuration that raises it), posted after the capability question has gone unanswered
    # long enough that none of them waits for it.
    COUNT = 300

    def test_alerts_keep_reaching_a_service_that_never_answers_and_still_sound(self):
        sandbox = self.open_sandbox(notifications=False)
        sandbox.start_notifications(answer=False)
        plan = [ping(after=1.0), step(silent_alert(0)), ping()]
        # A batch of ten every quarter second, a sounding alarm in the middle.
        index = 1
        for batch in range(self.COUNT // 10):
            plan.append({"after": 6.0 if batch == 0 else 0.25,
                         "messages": [silent_alert(index + n) for n in range(10)]})
            index += 10
            if batch == self.COUNT // 20:
                plan.append(step({"type": "alert", "symbol": "ETH-USDT"}))
                plan.append(ping())
        plan.append(ping(after=0.5))
        done = run_plan(sandbox, plan)
        waits = json.loads(done["waits"])
        self.assertEqual(int(done["answered"]), int(done["pings"]), "waits (ms): %s" % waits)

        expected = 1 + self.COUNT + 1
        try:
            sandbox.wait_for(lambda: len(notifications(sandbox)) >= expected, REACTION_TIMEOUT)
        except WaitTimeout:
            self.fail("%d of %d notifications reached the service" % (len(notifications(sandbox)), expected))
        summaries = [shown["summary"] for shown in notifications(sandbox)]
        self.assertEqual([summary for summary in summaries if summary != "Alarm ETH"],
                         ["Alarm %d" % n for n in range(self.COUNT + 1)])
        self.assertEqual(summaries.count("Alarm ETH"), 1)
        # The sounding alarm rang out all the same.
        onsets = Audio(sandbox.audio_file).onsets()
        self.assertGreaterEqual(len(onsets), 1, "the alarm made no sound")
        self.assertNotIn("meldingen overgeslagen", sandbox.app.stderr_text())
        self.assertEqual(len(sandbox.notification_calls("GetCapabilities")), 1)
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(sandbox.app)
        print("\nping answers (ms) %s; %d onsets" % (waits, len(onsets)))


# ----------------------------------------------------------------------------------------------

# Runs the command after DIR in a private mount namespace in which DIR is read-only; exec keeps
# the process the harness started, so its pid is the app's.
READ_ONLY_LAUNCHER = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'


def read_only_launcher(directory):
    return ["unshare", "--mount", "sh", "-c", READ_ONLY_LAUNCHER, "sh", str(directory)]


def placement_data(record):
    return {"$data": base64.b64encode(json.dumps(record).encode()).decode()}


class ReadOnlySettingsTest(StatusItemTestCase):
    COMPACT_SIZE, EXPANDED_SIZE = (420, 300), (1500, 821)

    def frame(self, size):
        # Resting centred at the top of the 1920x1080 screen.
        return (960 - size[0] // 2, 0, *size)

    def test_changes_hold_for_the_session_when_the_settings_cannot_be_written(self):
        sandbox = self.open_sandbox()
        directory = sandbox.settings_path().parent
        key = placement_key(sandbox)
        sandbox.write_settings({
            "autoHide": True,
            key: placement_data({"compactSize": list(self.COMPACT_SIZE),
                                 "expandedSize": list(self.EXPANDED_SIZE),
                                 "origin": [0, 0], "mode": "expanded"}),
        })
        probe = subprocess.run(read_only_launcher(directory) + ["touch", str(directory / "probe")],
                               capture_output=True, text=True, timeout=30)
        if "Read-only file system" not in probe.stderr:
            self.skipTest("no private read-only mount here: %s" % probe.stderr.strip())
        before = sandbox.settings_path().read_bytes()

        sandbox.start_bus_monitor()
        sandbox.start_watcher()
        sandbox.start_app({"CV_SERVER": self.silent_server.url}, launcher=read_only_launcher(directory))
        panel = self.panel(sandbox)
        desk = test_overlay_window.Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        self.assertEqual(desk.geometry(overlay), self.frame(self.EXPANDED_SIZE))

        def unsaved_lines():
            return [line for line in app_log_lines(sandbox) if UNSAVED_LOG_LINE in line]

        def choose(item, state, lines):
            """Chooses a menu entry; its checkmark follows and exactly `lines` writes have failed."""
            updates = len(item_signals(sandbox, "ItemsPropertiesUpdated"))
            panel.click(item)
            sandbox.wait_for(lambda: len(item_signals(sandbox, "ItemsPropertiesUpdated")) > updates
                             and panel.toggle_state(item) == state, REACTION_TIMEOUT,
                             message="entry %d did not become %d" % (item, state))
            sandbox.wait_for(lambda: len(unsaved_lines()) >= lines, REACTION_TIMEOUT,
                             message="%d failed writes logged, not %d" % (len(unsaved_lines()), lines))
            self.assertStaysRunning(sandbox, lambda: len(unsaved_lines()) == lines, QUIET_PERIOD,
                                    lambda: "failed writes logged: %s" % unsaved_lines())

        # Auto-hide off, on, off: one write, and one log line, each.
        for count, state in enumerate((0, 1, 0), start=1):
            with self.subTest("auto-hide", count=count):
                choose(AUTO_HIDE, state, count)
        # Off holds: a press on the desktop leaves the overlay open.
        test_overlay_window.press_desktop(1)(desk, None)
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), test_overlay_window.SETTLE,
                                lambda: "a press outside hid the overlay with auto-hide off")

        # Compact: the placement is written as the switch starts and once more when it is done.
        choose(COMPACT, 1, 5)
        sandbox.wait_for(lambda: desk.geometry(overlay) == self.frame(self.COMPACT_SIZE), REACTION_TIMEOUT,
                         message="the overlay did not become compact: %s" % (desk.geometry(overlay),))
        # Reopened, the overlay takes its place from the placement it could not write.
        panel.click(TOGGLE_OVERLAY)
        sandbox.wait_for(lambda: desk.is_unmapped(overlay), REACTION_TIMEOUT,
                         message="the overlay stayed open")
        panel.click(TOGGLE_OVERLAY)
        desk.wait_until_open(overlay, REACTION_TIMEOUT)
        # Where nothing shows above its frame the window itself slides down to it.
        sandbox.wait_for(lambda: desk.geometry(overlay) == self.frame(self.COMPACT_SIZE), REACTION_TIMEOUT,
                         message="the reopened overlay forgot the compact mode: %s"
                         % (desk.geometry(overlay),))
        self.assertEqual(panel.toggle_state(COMPACT), 1)
        self.assertEqual(panel.toggle_state(AUTO_HIDE), 0)

        self.assertEqual(len(unsaved_lines()), 5, unsaved_lines())
        self.assertEqual(app_log_lines(sandbox), unsaved_lines())
        self.assertIn("Read-only file system", unsaved_lines()[0])
        self.assertEqual(sandbox.settings_path().read_bytes(), before)
        self.assertEqual(sorted(path.name for path in directory.iterdir()), ["defaults.json"])
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(sandbox.app)


# ----------------------------------------------------------------------------------------------

UNREADABLE_LOG_LINE = "instellingen onleesbaar"
MOVED_ASIDE_LOG_LINE = "beschadigde instellingen bewaard als"
# Far above what a launch reading a settings file of a few kilobytes takes at its peak, and far
# below what reading the 200 MB file below takes.
PEAK_RSS_LIMIT_KIB = 600 * 1024
HUGE_FILE_SIZE = 200 * 1000 * 1000


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", status.read(), re.MULTILINE).group(1))


def make_pipe(path):
    os.mkfifo(path, 0o600)
    return lambda aside: stat.S_ISFIFO(aside.lstat().st_mode)


def make_link_to_device(path):
    path.symlink_to("/dev/zero")
    return lambda aside: aside.is_symlink() and os.readlink(aside) == "/dev/zero"


def make_huge_file(path):
    """A settings file that reads as one, but of 200 MB."""
    start, end, chunk = b'{"autoHide": false, "pad": "', b'"}', b"x" * (1 << 20)
    with open(path, "wb") as huge:
        huge.write(start)
        left = HUGE_FILE_SIZE - len(start) - len(end)
        while left > 0:
            left -= huge.write(chunk[:left])
        huge.write(end)
    return lambda aside: not aside.is_symlink() and aside.stat().st_size == HUGE_FILE_SIZE


def written_settings(path):
    """The settings file's contents once the app has written one of its own, else None.

    Between moving the old thing aside and renaming its new file into place there is a moment
    with nothing at the name; a poll that lands there sees no file yet.
    """
    try:
        if path.is_symlink() or not path.is_file() or path.stat().st_size >= HUGE_FILE_SIZE:
            return None
        return json.loads(path.read_text())
    except FileNotFoundError:
        return None


class UnreadableSettingsFileTest(StatusItemTestCase):
    """At the settings file's name lies what no version of the app wrote: a pipe nobody writes
    to, a link to a device that never runs dry, a file of 200 MB. The app starts as usual on its
    defaults, without waiting for the pipe or taking the memory the others offer, says so once in
    its log, and moves the thing aside (a link itself, not its target) before it writes."""

    CASES = [
        ("a pipe", make_pipe),
        ("a link to /dev/zero", make_link_to_device),
        ("a file of 200 MB", make_huge_file),
    ]

    def test_the_app_starts_on_its_defaults_and_moves_it_aside_before_writing(self):
        for name, make in self.CASES:
            with self.subTest(name):
                sandbox = self.open_sandbox()
                path = sandbox.settings_path()
                path.parent.mkdir(parents=True)
                same_thing = make(path)
                sandbox.start_watcher()
                self.launch(sandbox)
                panel = self.panel(sandbox)
                peak = peak_rss_kib(sandbox.app.pid)
                print("\n%s: peak RSS %d MiB at the item's registration" % (name, peak // 1024))
                self.assertLess(peak, PEAK_RSS_LIMIT_KIB)
                self.assertEqual(panel.toggle_state(AUTO_HIDE), 1, "the defaults are not in use")

                def logged(text):
                    return [line for line in app_log_lines(sandbox) if text in line]

                self.assertEqual(len(logged(UNREADABLE_LOG_LINE)), 1, app_log_lines(sandbox))
                # The first write moves it aside first.
                panel.click(AUTO_HIDE)
                sandbox.wait_for(lambda: written_settings(path) == {"autoHide": False},
                                 REACTION_TIMEOUT, message="the change was not written")
                aside = path.with_name("defaults.json.corrupt")
                self.assertTrue(same_thing(aside), "not moved aside as it was: %s" % aside)
                self.assertEqual(sorted(entry.name for entry in path.parent.iterdir()),
                                 ["defaults.json", "defaults.json.corrupt"])
                self.assertEqual(len(logged(MOVED_ASIDE_LOG_LINE)), 1, app_log_lines(sandbox))
                self.assertEqual(len(logged(UNREADABLE_LOG_LINE)), 1, app_log_lines(sandbox))
                self.assertLess(peak_rss_kib(sandbox.app.pid), PEAK_RSS_LIMIT_KIB)
                self.assertAppRunning(sandbox)
                self.assertNoCriticals(sandbox.app)
                sandbox.close()


if __name__ == "__main__":
    unittest.main()

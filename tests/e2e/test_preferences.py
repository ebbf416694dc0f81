"""The preferences window as a user meets it: chosen from the panel's menu, seen on the screen,
driven with the pointer and the keyboard, and judged by the settings file, the menu the panel
reads and the pages the overlay asks its server for.
"""

import ctypes
import ctypes.util
import json
import unittest

import harness
import test_overlay_window
from harness import SandboxTestCase
from test_overlay_page import load_png
from test_status_item import Panel

PREFERENCES = 11
TITLE = "Lumaro \u00b7 Voorkeuren"
SIZE = (440, 170)
SCREEN = (1920, 1080)
ARRIVAL_TIMEOUT = 20.0
OPEN_TIMEOUT = harness.START_TIMEOUT + 6.0
# Long enough for the window manager's activation to reach the overlay, were it to close on it.
QUIET_PERIOD = 2.0

# Where the controls sit in the window, from its top left corner: the grid is centred, with the
# labels in the first column and the 300 px wide second column starting just after them.
FIELD = (290, 38)
KEY_BUTTON = (130, 85)
SAVE_BUTTON = (147, 130)
# The theme's window background, which the window shows between its controls.
BACKGROUND = (0xF6, 0xF5, 0xF4)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_Event)]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_CLIENT_MESSAGE = 33
_SUBSTRUCTURE_NOTIFY_AND_REDIRECT = (1 << 19) | (1 << 20)


def ask_window_manager_to_close(display, window):
    """Asks the window manager to close a window, as a task bar's close entry does; the window
    manager then sends the window its WM_DELETE_WINDOW message."""
    with harness._x_connection(display) as x:
        event = _Event()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = _xlib.XInternAtom(x, b"_NET_CLOSE_WINDOW", 0)
        event.xclient.format = 32
        # No timestamp; the request comes from a pager or task bar (source 2).
        event.xclient.data[0] = 0
        event.xclient.data[1] = 2
        _xlib.XSendEvent(x, _xlib.XDefaultRootWindow(x), 0, _SUBSTRUCTURE_NOTIFY_AND_REDIRECT,
                         ctypes.byref(event))
        _xlib.XFlush(x)


def settings(sandbox):
    try:
        return json.loads(sandbox.settings_path().read_text())
    except (FileNotFoundError, ValueError):
        return {}


def page_requests(sandbox, prefix):
    return [line for line in sandbox.page_server.stdout_text().splitlines()[1:]
            if line.startswith("GET " + prefix)]


class PreferencesTestCase(SandboxTestCase):

    def launch(self, extra_env=None):
        """A session with the app, its page from a real page server named in the settings file
        (so that a saved URL takes effect), and a panel that reads the app's menu."""
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        self.server = sandbox.start_page_server()
        sandbox.write_settings({"serverURL": self.server})
        self.app = sandbox.start_app(extra_env)
        calls = sandbox.wait_for(
            lambda: [call for call in sandbox.watcher_calls("RegisterStatusNotifierItem")
                     if call["sender_pid"] == self.app.pid],
            ARRIVAL_TIMEOUT, message="the app did not register with the watcher")
        self.sandbox = sandbox
        self.panel = Panel(sandbox, calls[0]["args"]["service"])
        self.desk = test_overlay_window.Desk(sandbox)
        return sandbox

    def windows(self, visible=True):
        criteria = ["--pid", self.app.pid, "--name", "^%s$" % TITLE]
        if visible:
            return self.desk.visible_windows(*criteria)
        output = self.desk.tool("xdotool", "search", "--all", *criteria, check=False)
        return [int(token) for token in output.split()]

    def open_preferences(self):
        self.panel.click(PREFERENCES)
        windows = self.sandbox.wait_for(self.windows, ARRIVAL_TIMEOUT,
                                        message="no preferences window was shown")
        self.assertEqual(len(windows), 1)
        window = windows[0]
        # Typed keys go to the window the window manager made active.
        self.sandbox.wait_for(lambda: self.desk.active_window() == window, ARRIVAL_TIMEOUT,
                              message="the preferences window was not made active")
        return window

    def click(self, window, offset):
        x, y, _, _ = self.desk.geometry(window)
        self.desk.press((x + offset[0], y + offset[1]))

    def keys(self, *names):
        self.desk.tool("xdotool", "key", "--delay", "50", *names)

    def type_text(self, text):
        self.desk.tool("xdotool", "type", "--delay", "20", text)

    def close(self, window):
        ask_window_manager_to_close(self.sandbox.display, window)
        self.sandbox.wait_for(lambda: not self.windows(), ARRIVAL_TIMEOUT,
                              message="the window manager could not close the window")

    def first_menu_label(self):
        return self.panel.layout()[1][1]["label"]


class WindowTest(PreferencesTestCase):

    def test_one_centred_window_in_front_of_the_open_overlay_which_stays_open(self):
        sandbox = self.launch()
        overlay = self.desk.overlay(OPEN_TIMEOUT)
        self.desk.wait_until_open(overlay)

        window = self.open_preferences()
        x, y, width, height = self.desk.geometry(window)
        self.assertEqual((width, height), SIZE)
        self.assertLessEqual(abs(x + width / 2 - SCREEN[0] / 2), 1, "not centred across")
        self.assertLessEqual(abs(y + height / 2 - SCREEN[1] / 2), 1, "not centred down")
        self.assertEqual(self.desk.property_text(window, "_NET_WM_WINDOW_TYPE"),
                         "_NET_WM_WINDOW_TYPE_DIALOG")
        self.assertEqual(self.desk.property_text(window, "_NET_WM_PID"), str(self.app.pid))

        # Our own window becoming active is no reason for the overlay to close.
        self.assertStaysRunning(sandbox, lambda: self.desk.is_viewable(overlay), QUIET_PERIOD,
                                lambda: "the overlay closed when the preferences came")

        # The expanded overlay covers the middle of the display; the window is in front of it.
        shot = sandbox.screenshot(sandbox.root / "preferences.png")
        pixel = load_png(shot)
        for offset in ((10, 10), (width - 10, height - 10), (10, height - 10)):
            with self.subTest(offset=offset):
                self.assertEqual(pixel(x + offset[0], y + offset[1])[:3], BACKGROUND)

        # A second choice brings the same window forward, centred again after the user moved it;
        # closing hides it for the next one.
        self.desk.tool("xdotool", "windowmove", "--sync", window, 100, 100)
        sandbox.wait_for(lambda: self.desk.geometry(window)[:2] != (x, y), ARRIVAL_TIMEOUT,
                         message="the window could not be moved")
        self.panel.click(PREFERENCES)
        sandbox.wait_for(lambda: self.desk.geometry(window) == (x, y, width, height),
                         ARRIVAL_TIMEOUT, message="the window was not centred again")
        self.assertStaysRunning(sandbox, lambda: self.windows(visible=False) == [window],
                                QUIET_PERIOD, lambda: "windows: %r" % self.windows(visible=False))
        self.close(window)
        self.assertEqual(self.windows(visible=False), [window])
        self.assertEqual(self.open_preferences(), window)
        self.assertEqual(self.desk.geometry(window), (x, y, width, height))
        self.assertNoCriticals(self.app)


    def test_with_larger_fonts_the_larger_window_is_centred(self):
        self.launch({"GDK_DPI_SCALE": "3"})
        window = self.open_preferences()
        x, y, width, height = self.desk.geometry(window)
        self.assertGreater(width * height, SIZE[0] * SIZE[1], "the fonts did not grow the window")
        self.assertLessEqual(abs(x + width / 2 - SCREEN[0] / 2), 1, "not centred across")
        self.assertLessEqual(abs(y + height / 2 - SCREEN[1] / 2), 1, "not centred down")
        self.assertNoCriticals(self.app)

    def test_presses_on_the_windows_frame_are_ours_and_leave_the_overlay_open(self):
        sandbox = self.launch()
        overlay = self.desk.overlay(OPEN_TIMEOUT)
        self.desk.wait_until_open(overlay)
        window = self.open_preferences()
        # Away from the overlay, whose page panels take presses as their own anyway.
        self.desk.tool("xdotool", "windowmove", "--sync", window, 40, SCREEN[1] - SIZE[1] - 40)
        sandbox.wait_for(lambda: self.desk.geometry(window)[1] > SCREEN[1] / 2, ARRIVAL_TIMEOUT,
                         message="the window could not be moved")
        # The title bar the window manager draws above the window: a press there moves or
        # focuses our own window, as on any other application's.
        self.click(window, (SIZE[0] // 3, -8))
        self.assertStaysRunning(sandbox, lambda: self.desk.is_viewable(overlay), QUIET_PERIOD,
                                lambda: "a press on the preferences title bar hid the overlay")
        self.assertNoCriticals(self.app)


class RecordingTest(PreferencesTestCase):

    def test_shift_f_becomes_the_hot_key_after_plain_keys_are_swallowed(self):
        sandbox = self.launch()
        overlay = self.desk.overlay(OPEN_TIMEOUT)
        self.desk.wait_until_open(overlay)
        window = self.open_preferences()
        self.click(window, KEY_BUTTON)
        # Neither plain keys nor Return end the recording or save the window.
        self.keys("f", "Escape", "Tab", "Return")
        self.assertStaysRunning(sandbox, lambda: self.windows() == [window], QUIET_PERIOD,
                                lambda: "the window went away during a recording")
        self.assertNotIn("hotKeyCode", settings(sandbox))

        loads = len(page_requests(sandbox, "/overlay?mode="))
        self.keys("shift+f")
        sandbox.wait_for(lambda: settings(sandbox).get("hotKeyCode") == 3, ARRIVAL_TIMEOUT,
                         message="Shift+F was not stored: %r" % settings(sandbox))
        self.assertEqual(settings(sandbox)["hotKeyModifiers"], 0x0200)
        sandbox.wait_for(lambda: self.first_menu_label().endswith("\u21e7F)"), ARRIVAL_TIMEOUT,
                         message="the menu does not name the new combination")
        sandbox.wait_for(lambda: len(page_requests(sandbox, "/overlay?mode=")) > loads,
                         ARRIVAL_TIMEOUT, message="the overlay page was not reloaded")

        # The recording is over: the field takes typing again, and Shift+F is now the hot key
        # that closes the overlay, not a second recording.
        self.click(window, FIELD)
        self.keys("ctrl+a", "BackSpace")
        self.type_text("typed")
        self.assertTrue(self.desk.is_viewable(overlay))
        self.keys("shift+f")
        sandbox.wait_for(lambda: self.desk.is_unmapped(overlay), ARRIVAL_TIMEOUT,
                         message="the new combination did not close the overlay")
        self.assertEqual((settings(sandbox)["hotKeyCode"], settings(sandbox)["hotKeyModifiers"]),
                         (3, 0x0200))
        self.assertNoCriticals(self.app)

    def test_closing_the_window_ends_a_recording(self):
        sandbox = self.launch()
        window = self.open_preferences()
        self.click(window, KEY_BUTTON)
        self.close(window)

        # A Control chord in the app afterwards is an editing key, not a new hot key.
        self.open_preferences()
        self.click(window, FIELD)
        self.keys("ctrl+a", "ctrl+c")
        self.assertStaysRunning(sandbox, lambda: "hotKeyCode" not in settings(sandbox),
                                QUIET_PERIOD, lambda: "stored: %r" % settings(sandbox))
        self.assertNoCriticals(self.app)


class SavingTest(PreferencesTestCase):

    def replace_field(self, window, text):
        self.click(window, FIELD)
        self.keys("ctrl+a", "BackSpace")
        self.type_text(text)

    def test_a_url_with_blanks_is_stored_trimmed_and_other_schemes_are_not(self):
        sandbox = self.launch()
        overlay = self.desk.overlay(OPEN_TIMEOUT)
        self.desk.wait_until_open(overlay)

        window = self.open_preferences()
        self.replace_field(window, "  %s/again  " % self.server)
        self.click(window, SAVE_BUTTON)
        sandbox.wait_for(lambda: not self.windows(), ARRIVAL_TIMEOUT,
                         message="saving did not close the window")
        sandbox.wait_for(lambda: settings(sandbox).get("serverURL") == self.server + "/again",
                         ARRIVAL_TIMEOUT, message="stored: %r" % settings(sandbox))
        sandbox.wait_for(lambda: page_requests(sandbox, "/again/overlay?mode="), ARRIVAL_TIMEOUT,
                         message="the overlay page was not loaded from the new URL")

        # Return saves too; a URL of another scheme is dropped, yet the window closes and the
        # page reloads. A scheme that only begins with "http" belongs to another program.
        for refused in ("ftp://127.0.0.1/other", "httpx-evil://127.0.0.1/"):
            with self.subTest(refused):
                loads = len(page_requests(sandbox, "/again/overlay?mode="))
                window = self.open_preferences()
                self.replace_field(window, refused)
                self.keys("Return")
                sandbox.wait_for(lambda: not self.windows(), ARRIVAL_TIMEOUT,
                                 message="saving %s did not close the window" % refused)
                sandbox.wait_for(lambda: len(page_requests(sandbox, "/again/overlay?mode=")) > loads,
                                 ARRIVAL_TIMEOUT, message="the page was not reloaded after the save")
                self.assertEqual(settings(sandbox).get("serverURL"), self.server + "/again")
        self.assertNoCriticals(self.app)


if __name__ == "__main__":
    unittest.main()

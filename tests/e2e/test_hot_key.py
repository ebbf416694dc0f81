"""The global hot key as a user meets it: Alt+Super+T opens and closes the overlay from whatever
application is in front, a held key counts once, and a combination another program already holds
leaves the app running without it.

Keys are typed with xdotool (XTest), so they reach the X server as a keyboard's would; the
overlay's state is read from the X server (xwininfo), and the app's log from its stderr.
"""

import json
import time
import unittest

import dbus

import test_status_item
from harness import HERE, PYTHON, START_TIMEOUT, Sandbox, wait_for
from test_overlay_window import Desk, OverlayTestCase

HOT_KEY = "super+alt+t"
REFUSED_LINE = "Lumaro: sneltoets kon niet worden geregistreerd"
# A hide or show slides for a quarter of a second; well within this it has finished.
TOGGLE_TIMEOUT = 10.0
# How long a state is watched for something that must not happen (a second toggle).
SETTLE = 1.0
# How long a key is held down. The server is told to repeat a held key after 300 ms and then
# every 500 ms, so a hold brings repeats far enough apart that each one, were it taken as a
# press, would have finished its slide before the next: the flicker cannot hide inside one slide.
HOLD = 1.5
REPEAT_DELAY_MS = 300
REPEAT_INTERVAL_MS = 500

# Xlib through ctypes, for what the X tools cannot do: another program's key grab and the
# keyboard's repeat rate. Debian's python3 has no Xlib binding, and a compiled helper would need
# building; libX11 is there anyway.
XLIB_PRELUDE = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
"""

# Holds Alt+Super+T (with no lock on) the way another program's global shortcut would, and says
# "pressed" for each press it receives. An X error on the grab ends it before "grabbed".
GRABBER = XLIB_PRELUDE + r"""
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                       ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
MOD1, MOD4, GRAB_MODE_ASYNC, KEY_PRESS = 1 << 3, 1 << 6, 1, 2
keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(b"t"))
x.XGrabKey(display, keycode, MOD1 | MOD4, x.XDefaultRootWindow(display), 0,
           GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
x.XSync(display, 0)
print("grabbed", keycode, flush=True)
event = ctypes.create_string_buffer(192)
while True:
    x.XNextEvent(display, event)
    if ctypes.c_int.from_buffer(event).value == KEY_PRESS:
        print("pressed", flush=True)
"""

REPEAT_RATE = XLIB_PRELUDE + r"""
x.XkbSetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
USE_CORE_KEYBOARD = 0x100
if not x.XkbSetAutoRepeatRate(display, USE_CORE_KEYBOARD, int(sys.argv[1]), int(sys.argv[2])):
    sys.exit("the server kept its repeat rate")
x.XSync(display, 0)
"""


class HotKeyTestCase(OverlayTestCase):

    def launch_open(self, sandbox, desk):
        """Launches the app beside another application's window, waits for the overlay to open
        on its own, and gives the other application the keyboard back."""
        # Auto-hide would close the overlay as soon as the other application is activated; the
        # hot key alone should move it here.
        sandbox.write_settings({"autoHide": False})
        other = desk.open_other_app("Other", "300x60+100+940")
        app = self.launch(sandbox)
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        desk.activate(other)
        return app, overlay, other

    def registration(self, sandbox):
        calls = sandbox.wait_for(
            lambda: [call for call in sandbox.watcher_calls("RegisterStatusNotifierItem")
                     if call["sender_pid"] == sandbox.app.pid],
            test_status_item.ARRIVAL_TIMEOUT, message="the app did not register with the watcher")
        return calls[0]["args"]["service"]

    def assertHidden(self, sandbox, desk, overlay, what):
        self.waitOrFail(sandbox, lambda: desk.is_unmapped(overlay),
                        lambda: "%s: the overlay was not hidden" % what, TOGGLE_TIMEOUT)

    def assertShown(self, sandbox, desk, overlay, what):
        self.waitOrFail(sandbox, lambda: desk.is_viewable(overlay),
                        lambda: "%s: the overlay was not shown" % what, TOGGLE_TIMEOUT)


class HotKeyToggleTest(HotKeyTestCase):

    # name, lock keys switched on around the presses
    LOCKS = [
        ("no lock on", []),
        ("Num Lock on", ["Num_Lock"]),
        ("Caps Lock on", ["Caps_Lock"]),
        ("Num Lock and Caps Lock on", ["Num_Lock", "Caps_Lock"]),
    ]

    def test_opens_and_closes_the_overlay_while_another_application_is_focused(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        app, overlay, other = self.launch_open(sandbox, desk)
        for name, locks in self.LOCKS:
            with self.subTest(name):
                if locks:
                    desk.tool("xdotool", "key", *locks)
                try:
                    self.assertEqual(desk.active_window(), other)
                    desk.tool("xdotool", "key", HOT_KEY)
                    self.assertHidden(sandbox, desk, overlay, name)
                    self.assertEqual(desk.active_window(), other,
                                     "hiding moved the keyboard away from the other application")
                    desk.tool("xdotool", "key", HOT_KEY)
                    self.assertShown(sandbox, desk, overlay, name)
                    # Opened by the user, the overlay takes the keyboard, as a click on the item
                    # would give it.
                    desk.wait_until_open(overlay)
                    desk.activate(other)
                finally:
                    if locks:
                        desk.tool("xdotool", "key", *locks)
        self.assertNoCriticals(app)

    def test_a_held_key_toggles_once(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        desk.tool(PYTHON, "-c", REPEAT_RATE, REPEAT_DELAY_MS, REPEAT_INTERVAL_MS)
        app, overlay, _ = self.launch_open(sandbox, desk)
        steps = [
            ("held while open", desk.is_unmapped, self.assertHidden),
            ("held while hidden", desk.is_viewable, self.assertShown),
        ]
        for name, state, reach in steps:
            with self.subTest(name):
                desk.tool("xdotool", "keydown", HOT_KEY)
                try:
                    reach(sandbox, desk, overlay, name)
                    self.assertStaysRunning(
                        sandbox, lambda: state(overlay), HOLD,
                        lambda: "%s: a repeat of the held key toggled the overlay again" % name)
                finally:
                    desk.tool("xdotool", "keyup", HOT_KEY)
                self.assertStaysRunning(
                    sandbox, lambda: state(overlay), SETTLE,
                    lambda: "%s: letting go of the key toggled the overlay again" % name)
        self.assertNoCriticals(app)


class HotKeyReopenTest(HotKeyTestCase):
    """Opened again after a hide, the overlay slides in from the top and comes to rest where it
    opened first, taking presses where its content is; the slide never passes over a panel above
    it."""

    # name, reserved top edge (a panel), the overlay's frame
    LAYOUTS = [
        ("nothing above the overlay", 0, (210, 0, 1500, 821)),
        ("panel along the top", 40, (210, 40, 1500, 790)),
    ]

    def test_a_reopened_overlay_rests_at_its_frame_and_takes_presses_where_it_shows(self):
        for name, top, frame in self.LAYOUTS:
            with self.subTest(name), Sandbox() as sandbox:
                desk = Desk(sandbox)
                if top:
                    panel = desk.open_other_app("Panel", "100x30+900+500")
                    desk.reserve_edges(panel, top=top)
                    wait_for(lambda: desk.work_area()[1] == top, START_TIMEOUT,
                             message="the window manager ignored the panel's reserved edges")
                # With auto-hide on, activating the other application closes the overlay.
                other = desk.open_other_app("Other", "300x60+100+940")
                self.launch(sandbox)
                overlay = desk.overlay()
                desk.wait_until_open(overlay)
                self.assertEqual(desk.geometry(overlay), frame)
                desk.activate(other)
                self.assertHidden(sandbox, desk, overlay, name)

                desk.tool("xdotool", "key", HOT_KEY)
                tops = []
                deadline = time.monotonic() + SETTLE
                while time.monotonic() < deadline:
                    if desk.is_viewable(overlay):
                        tops.append(desk.geometry(overlay)[1])
                self.assertTrue(tops, "%s: the overlay was not shown" % name)
                if top:
                    self.assertGreaterEqual(min(tops), top,
                                            "%s: the overlay passed over the panel" % name)
                self.assertEqual(desk.geometry(overlay), frame,
                                 "%s: the overlay did not come to rest at its frame" % name)
                # The content takes presses where it shows: one on it leaves the overlay open.
                desk.press(desk.centre(overlay))
                self.assertStaysRunning(
                    sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                    lambda: "%s: a press on the overlay went through to the desktop" % name)
                desk.press((1600, 1000))
                self.assertHidden(sandbox, desk, overlay, name + ", press on the desktop")
                self.assertNoCriticals(sandbox.app)


class HotKeyTakenTest(HotKeyTestCase):

    def test_a_combination_another_program_holds_is_logged_once_and_the_app_runs_on(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        grabber = sandbox.spawn("grabber", [PYTHON, "-c", GRABBER])
        sandbox.wait_for_service(grabber, lambda: "grabbed" in grabber.stdout_text(),
                                 "holding Alt+Super+T")
        desk = Desk(sandbox)
        app = self.launch(sandbox)
        sandbox.wait_for(lambda: REFUSED_LINE in app.stderr_text(), START_TIMEOUT,
                         message="the refusal was not logged:\n" + app.describe())

        # The rest of the launch went on: the overlay opens and the panel item answers.
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        panel = test_status_item.Panel(sandbox, self.registration(sandbox))
        panel.call("Activate", dbus.Int32(10), dbus.Int32(10))
        self.assertHidden(sandbox, desk, overlay, "Activate")
        panel.call("Activate", dbus.Int32(10), dbus.Int32(10))
        self.assertShown(sandbox, desk, overlay, "Activate")

        # The combination stays the other program's.
        desk.tool("xdotool", "key", HOT_KEY)
        sandbox.wait_for_service(grabber, lambda: "pressed" in grabber.stdout_text(),
                                 "given the press")
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "the other program's combination moved the overlay")
        self.assertEqual(app.stderr_text().count(REFUSED_LINE), 1, app.stderr_text())
        self.assertNoCriticals(app)


class PlainKeyTest(HotKeyTestCase):
    # Stored modifier bits with none of Control, Alt, Shift and Super: none at all, and bit 0.
    STORED_MODIFIERS = [0, 1]
    TEXT = "test Test"

    def test_a_stored_combination_without_a_modifier_takes_no_key_from_other_applications(self):
        for modifiers in self.STORED_MODIFIERS:
            with self.subTest(modifiers=modifiers):
                sandbox = self.open_sandbox()
                sandbox.start_watcher()
                sandbox.write_settings({"autoHide": False, "hotKeyModifiers": modifiers})
                typing = sandbox.spawn("typing", [PYTHON, HERE / "typing_window.py", "--title", "Typing"])
                desk = Desk(sandbox)
                field = wait_for(lambda: desk.visible_windows("--name", "^Typing$"), START_TIMEOUT,
                                 message="the typing window did not appear")[0]
                app = self.launch(sandbox)
                overlay = desk.overlay()
                desk.wait_until_open(overlay)

                def typed():
                    lines = [line for line in typing.stdout_text().splitlines() if line.startswith("text ")]
                    return json.loads(lines[-1][len("text "):]) if lines else ""

                desk.activate(field)
                desk.tool("xdotool", "type", "--delay", "50", self.TEXT)
                self.waitOrFail(sandbox, lambda: typed() == self.TEXT,
                                lambda: "the other application received %r" % typed(), TOGGLE_TIMEOUT)
                self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                        lambda: "typing elsewhere moved the overlay")
                # Refused the way a combination another program holds is.
                self.assertEqual(app.stderr_text().count(REFUSED_LINE), 1, app.stderr_text())
                # The menu names the combination as it is stored.
                panel = test_status_item.Panel(sandbox, self.registration(sandbox))
                self.assertEqual(panel.layout()[1][1]["label"], "Toon / verberg overlay (T)")
                self.assertNoCriticals(app)
                sandbox.close()


if __name__ == "__main__":
    unittest.main()

"""The floating overlay as the desktop sees it: where it appears, how it stacks and takes focus,
what hides it once it is open, and how dragging its corner resizes it and is remembered.

Everything is observed from outside, through the X server and the window manager (xwininfo,
xprop, xdotool) and the settings file, the way another program on the desktop would see it.
"""

import base64
import json
import math
import re
import socket
import time
import unittest

import harness
from harness import START_TIMEOUT, Sandbox, SandboxTestCase, WaitTimeout, wait_for

# At launch the overlay waits this long for its page's panels before opening on its own; none
# come yet, so every launch opens after this delay.
OPENING_DELAY = 6.0
# Time for the opening, and for a launch to get that far on a busy machine.
OPEN_TIMEOUT = START_TIMEOUT + OPENING_DELAY
# A hide takes a quarter of a second of animation; anything that would hide the overlay has
# done so well within this.
SETTLE = 1.0
HIDE_TIMEOUT = 10.0
# _NET_WM_DESKTOP's value for a window shown on every desktop.
ALL_DESKTOPS = 0xFFFFFFFF
# The resize grips are 22x22 squares in the overlay's bottom corners; presses land mid-square.
GRIP_INSET = 11


class SilentServer:
    """A page server that takes connections and never answers.

    The overlay's page then neither loads nor fails, so the overlay opens by itself after its
    delay, as it does when its page is slow, and nothing reaches the network.
    """

    def __init__(self):
        # The kernel completes connections into the backlog; nobody ever accepts or reads them.
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(64)
        self.url = "http://127.0.0.1:%d" % self.socket.getsockname()[1]

    def close(self):
        self.socket.close()


class Desk(harness.Desk):
    """The screen with what the window tests need: window properties, other applications, the
    window manager's state."""

    # -- reading -----------------------------------------------------------------------------

    def property_text(self, window, name):
        """The value part of xprop's line for a property, or None when the window lacks it."""
        target = ["-root"] if window is None else ["-id", window]
        line = self.tool("xprop", "-notype", *target, name).strip()
        if line.endswith("not found."):
            return None
        return re.split(r"[:=]", line, maxsplit=1)[1].strip()

    def property_numbers(self, window, name):
        text = self.property_text(window, name)
        return [int(token, 0) for token in re.findall(r"0x[0-9a-fA-F]+|\d+", text or "")]

    def stacking(self):
        """Managed windows, bottom first."""
        return self.property_numbers(None, "_NET_CLIENT_LIST_STACKING")

    def work_area(self):
        return tuple(self.property_numbers(None, "_NET_WORKAREA")[:4])

    def current_desktop(self):
        return self.property_numbers(None, "_NET_CURRENT_DESKTOP")[0]

    def wait_until_open(self, overlay, timeout=OPEN_TIMEOUT):
        """Once the overlay opens it is made key: the window manager makes it the active window."""
        try:
            self.sandbox.wait_for(lambda: self.active_window() == overlay, timeout)
        except WaitTimeout:
            raise WaitTimeout("the overlay 0x%x was never made the active window (active: %s)"
                              % (overlay, self.describe_window(self.active_window()))) from None

    def describe_window(self, window):
        if not window:
            return "none"
        # The window may be gone by now; xprop then prints nothing useful, which is fine here.
        name = self.tool("xprop", "-notype", "-id", window, "WM_NAME", check=False).strip()
        return "0x%x %s" % (window, name)

    # -- other applications --------------------------------------------------------------------

    def open_other_app(self, title, geometry):
        """Another application's window: a message box without buttons, so a click cannot close
        it, that carries its own process id as a real application's window would."""
        process = self.sandbox.spawn("xmessage-" + title, [
            "xmessage", "-buttons", "", "-title", title, "-geometry", geometry,
            "another application"])
        window = wait_for(lambda: self.visible_windows("--name", "^%s$" % re.escape(title)), START_TIMEOUT,
                          message="the window %r did not appear" % title)[0]
        self.set_process_id(window, process.pid)
        return window

    def set_process_id(self, window, pid):
        self.tool("xprop", "-id", window, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", pid)

    def reserve_edges(self, window, left=0, right=0, top=0, bottom=0):
        """Makes a window a panel along screen edges; the window manager shrinks the work area."""
        # The partial form's spans cover each edge's whole length.
        values = [left, right, top, bottom, 0, 65535, 0, 65535, 0, 65535, 0, 65535]
        self.tool("xprop", "-id", window, "-f", "_NET_WM_STRUT_PARTIAL", "32c",
                  "-set", "_NET_WM_STRUT_PARTIAL", ",".join(map(str, values)))

    def activate(self, window):
        self.tool("xdotool", "windowactivate", "--sync", window)

    # -- the pointer ---------------------------------------------------------------------------

    def centre(self, window):
        x, y, width, height = self.geometry(window)
        return (x + width // 2, y + height // 2)


# ----------------------------------------------------------------------------------------------


class OverlayTestCase(SandboxTestCase):

    def setUp(self):
        self.silent_server = SilentServer()
        self.addCleanup(self.silent_server.close)

    def launch(self, sandbox):
        """Starts the app with its page held back (see SilentServer)."""
        return sandbox.start_app({"CV_SERVER": self.silent_server.url})

    def waitOrFail(self, sandbox, predicate, describe, timeout=HIDE_TIMEOUT):
        """Waits for predicate; failing, says what the state was at the deadline."""
        try:
            sandbox.wait_for(predicate, timeout)
        except WaitTimeout:
            self.fail(describe())


class OverlayLaunchTest(OverlayTestCase):

    def test_launch_places_overlay_on_top_without_taking_focus(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        # Auto-hide would let the overlay close once it opens and another window is activated;
        # here only its stacking matters, whenever the check runs.
        sandbox.write_settings({"autoHide": False})
        focused = desk.open_other_app("Focused", "300x60+100+940")
        desk.activate(focused)
        launched = time.monotonic()
        app = self.launch(sandbox)
        overlay = desk.overlay()

        # Openbox without panels: the work area is the whole 1920x1080 screen.
        self.assertEqual(desk.work_area(), (0, 0, 1920, 1080))
        info = desk.window_info(overlay)
        self.assertEqual(info["geometry"], (210, 0, 1500, 821),
                         "expected 1500x821 centred at the top of the screen")
        self.assertEqual(info["depth"], 32, "the overlay has no alpha channel")

        properties = {
            "_NET_WM_STATE": desk.property_text(overlay, "_NET_WM_STATE") or "",
            "_NET_WM_WINDOW_TYPE": desk.property_text(overlay, "_NET_WM_WINDOW_TYPE"),
            "WM_CLASS": desk.property_text(overlay, "WM_CLASS"),
        }
        states = {state.strip() for state in properties["_NET_WM_STATE"].split(",")}
        for state in ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            self.assertIn(state, states, properties)
        self.assertEqual(properties["_NET_WM_WINDOW_TYPE"], "_NET_WM_WINDOW_TYPE_UTILITY")
        self.assertEqual(properties["WM_CLASS"], '"lumaro", "Lumaro"')
        # Openbox has no sticky state; it shows a window that asked to stick on every desktop.
        self.assertEqual(desk.property_numbers(overlay, "_NET_WM_DESKTOP"), [ALL_DESKTOPS],
                         "the overlay is not on every desktop")
        # No decorations: the window manager adds no frame around it.
        self.assertEqual(desk.property_numbers(overlay, "_NET_FRAME_EXTENTS"), [0, 0, 0, 0])

        # Appearing must not take the keyboard from whoever has it. The app opens (and takes
        # focus on purpose) only once the opening delay has run from some moment after launch,
        # so until shortly before that any change of focus came from the appearance.
        quiet = launched + OPENING_DELAY - 0.5 - time.monotonic()
        self.assertGreater(quiet, 0, "the overlay appeared too late to tell whether it takes focus")
        self.assertStaysRunning(
            sandbox, lambda: desk.active_window() == focused, quiet,
            lambda: "the overlay's appearance moved focus to %s" % desk.describe_window(desk.active_window()))

        # A window activated after the overlay appeared still stays under it.
        newer = desk.open_other_app("Newer", "300x60+1500+940")
        desk.activate(newer)
        stacking = desk.stacking()
        self.assertIn(overlay, stacking)
        self.assertGreater(stacking.index(overlay), stacking.index(newer),
                           "the overlay is below the newly activated window: %s"
                           % [desk.describe_window(window) for window in stacking])
        self.assertNoCriticals(app)

    # Work areas other than the plain 1920x1080 screen: the size follows the work area up to
    # 1500x900, and the window sits centred along the work area's top edge.
    PLACEMENTS = [
        # name, screen, reserved edges (a panel), expected (x, y, width, height)
        ("small screen: 80 px side margin and 76% height", "1280x720x24", {}, (40, 0, 1200, 547)),
        ("large screen: capped at 1500x900", "2560x1440x24", {}, (530, 0, 1500, 900)),
        ("odd width: half pixel rounds right", "1921x1080x24", {}, (211, 0, 1500, 821)),
        ("panel along the top", "1920x1080x24", {"top": 40}, (210, 40, 1500, 790)),
        ("panel along the left", "1920x1080x24", {"left": 200}, (310, 0, 1500, 821)),
    ]

    def test_launch_size_and_place_follow_the_work_area(self):
        for name, screen, edges, expected in self.PLACEMENTS:
            with self.subTest(name), Sandbox(screen=screen) as sandbox:
                desk = Desk(sandbox)
                if edges:
                    before = desk.work_area()
                    panel = desk.open_other_app("Panel", "100x30+900+500")
                    desk.reserve_edges(panel, **edges)
                    wait_for(lambda: desk.work_area() != before, START_TIMEOUT,
                             message="the window manager ignored the panel's reserved edges")
                self.launch(sandbox)
                overlay = desk.overlay()
                self.assertEqual(desk.geometry(overlay), expected,
                                 "work area %s" % (desk.work_area(),))


# ----------------------------------------------------------------------------------------------


def press_other_app(desk, case):
    desk.press(desk.centre(case.other))


def press_desktop(button):
    def action(desk, case):
        # Bare desktop: below the overlay, right of the other application's window.
        desk.press((1600, 1000), button)
    return action


def press_overlay_centre(desk, case):
    desk.press(desk.centre(case.overlay))


def activate_other_app(desk, case):
    desk.activate(case.other)


def activate_window_of_the_app_itself(desk, case):
    # A window of the app's own process (its menus, dialogs) becoming active is no reason to
    # close; the other window here only claims to be one.
    desk.set_process_id(case.other, desk.sandbox.app.pid)
    desk.activate(case.other)


def switch_desktop(desk, case):
    target = 1 - desk.current_desktop()
    desk.tool("xdotool", "set_desktop", target)
    wait_for(lambda: desk.current_desktop() == target, START_TIMEOUT,
             message="the window manager did not switch desktops")


class AutoHideCase:
    """One launch, opened, then one thing the user does."""

    def __init__(self, name, settings, action, hides):
        self.name, self.settings, self.action, self.hides = name, settings, action, hides
        self.sandbox = self.desk = self.other = self.overlay = None

    def start(self, test):
        self.sandbox = test.open_sandbox()
        self.desk = Desk(self.sandbox)
        if self.settings is not None:
            self.sandbox.write_settings(self.settings)
        # Another application, on screen but clear of the overlay.
        self.other = self.desk.open_other_app("Other", "300x60+100+940")
        test.launch(self.sandbox)


class AutoHideTest(OverlayTestCase):
    OFF = {"autoHide": False}

    CASES = [
        # name, settings file (None: none, the default applies), action, whether it hides
        ("click on another application", None, press_other_app, True),
        ("left click on the desktop", None, press_desktop(1), True),
        ("middle click on the desktop", None, press_desktop(2), True),
        ("right click on the desktop", None, press_desktop(3), True),
        ("scroll on the desktop", None, press_desktop(4), False),
        ("click inside the overlay", None, press_overlay_centre, False),
        ("another application activated", None, activate_other_app, True),
        ("a window of the app's own process activated", None, activate_window_of_the_app_itself, False),
        ("desktop switched", None, switch_desktop, True),
        ("autoHide off: click on another application", OFF, press_other_app, False),
        ("autoHide off: left click on the desktop", OFF, press_desktop(1), False),
        ("autoHide off: another application activated", OFF, activate_other_app, False),
        ("autoHide off: desktop switched", OFF, switch_desktop, False),
    ]

    def test_what_hides_the_open_overlay(self):
        # Every case needs its own launch that has sat through the opening delay; launching them
        # all first lets those delays run side by side. (From this thread: the sandbox's
        # processes end with the thread that started them.)
        cases = [AutoHideCase(*row) for row in self.CASES]
        for case in cases:
            case.start(self)
        for case in cases:
            with self.subTest(case.name):
                self.check(case)
            # Done with it: free the machine for the cases still to check.
            case.sandbox.close()

    def check(self, case):
        desk, sandbox = case.desk, case.sandbox
        case.overlay = desk.overlay()
        desk.wait_until_open(case.overlay)
        case.action(desk, case)

        def map_state():
            return desk.window_info(case.overlay)["map_state"]

        if case.hides:
            self.waitOrFail(sandbox, lambda: desk.is_unmapped(case.overlay),
                            lambda: "the overlay was not hidden (map state %s)" % map_state())
            # Hidden, not gone: the app carries on in the tray, and the overlay stays hidden.
            self.assertStaysRunning(sandbox, lambda: desk.is_unmapped(case.overlay), SETTLE,
                                    lambda: "the overlay came back (map state %s)" % map_state())
        else:
            self.assertStaysRunning(sandbox, lambda: desk.is_viewable(case.overlay), SETTLE,
                                    lambda: "the overlay was hidden (map state %s)" % map_state())
        self.assertNoCriticals(sandbox.app)


# ----------------------------------------------------------------------------------------------


def placement_records(sandbox):
    """{key: decoded record} for every stored placement in the settings file."""
    path = sandbox.settings_path()
    if not path.exists():
        return {}
    settings = json.loads(path.read_text())
    return {key: json.loads(base64.b64decode(value["$data"], validate=True))
            for key, value in settings.items() if key.startswith("placement.")}


class ResizeTest(OverlayTestCase):
    # Drags of the bottom-right grip, one after another on one overlay, each from where the
    # previous one left the window. Both sides move, so the width changes by twice the pointer's
    # travel; the top edge stays at the top of the 1920x1080 screen.
    DRAGS = [
        # name, frame before (x, y, width, height), pointer travel (dx, dy), frame after
        ("grow", (210, 0, 1500, 821), (100, 60), (110, 0, 1700, 881)),
        ("shrink", (110, 0, 1700, 881), (-200, -150), (310, 0, 1300, 731)),
        ("shrink past the minimum", (310, 0, 1300, 731), (-400, -400), (650, 0, 620, 380)),
        # To near the screen's bottom-right corner, from the grip at (1259, 369).
        ("grow past the work area", (650, 0, 620, 380), (656, 706), (0, 0, 1920, 1080)),
        ("shrink from the whole screen", (0, 0, 1920, 1080), (-300, -200), (300, 0, 1320, 880)),
    ]
    SCREEN_HEIGHT = 1080
    # The grips ride on the content, which slides into view for about a third of a second once
    # the overlay opens; a press before it is in place misses them.
    CONTENT_SLIDE = 1.0

    def expected_record(self, frame, compact_size):
        x, y, width, height = frame
        return {
            "compactSize": compact_size,
            "expandedSize": [width, height],
            # Points from the bottom-left of the screen, y up.
            "origin": [x, self.SCREEN_HEIGHT - y - height],
            "mode": "expanded",
        }

    def press_and_drag(self, desk, overlay, travel, steps=8):
        """Presses in the bottom-right grip and moves by travel, in steps, keeping the button down."""
        x, y, width, height = desk.geometry(overlay)
        start = (x + width - GRIP_INSET, y + height - GRIP_INSET)
        moves = []
        for step in range(1, steps + 1):
            moves += ["mousemove", start[0] + travel[0] * step // steps,
                      start[1] + travel[1] * step // steps, "sleep", "0.03"]
        desk.tool("xdotool", "mousemove", *start, "mousedown", 1, "sleep", "0.05", *moves)

    def test_dragging_the_corner_resizes_about_the_centre_and_is_remembered(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        self.launch(sandbox)
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), self.CONTENT_SLIDE,
                                lambda: "the overlay closed after opening")

        compact_size = None
        for name, before, travel, expected in self.DRAGS:
            with self.subTest(name):
                frame = desk.geometry(overlay)
                if frame != before:
                    self.skipTest("an earlier drag left the frame at %s, not %s" % (frame, before))
                stored_before = placement_records(sandbox)
                self.press_and_drag(desk, overlay, travel)
                try:
                    # The window follows the pointer while the button is still down ...
                    self.waitOrFail(sandbox, lambda: desk.geometry(overlay) == expected,
                                    lambda: "with the button still down after the drag the frame is %s, "
                                    "expected %s" % (desk.geometry(overlay), expected))
                    # ... and the placement is stored only once it is let go.
                    self.assertEqual(placement_records(sandbox), stored_before,
                                     "the placement changed before the grip was released")
                finally:
                    desk.tool("xdotool", "mouseup", 1)

                records = sandbox.wait_for(lambda: placement_records(sandbox) != stored_before and
                                           placement_records(sandbox), HIDE_TIMEOUT,
                                           message="releasing the grip stored no new placement")
                self.assertEqual(len(records), 1, "expected one display's record: %s" % records)
                key, record = next(iter(records.items()))
                if compact_size is None:
                    # Resizing the expanded overlay leaves the compact size as it was; whatever
                    # it is, it must be a size.
                    compact_size = record.get("compactSize")
                    self.assertTrue(isinstance(compact_size, list) and len(compact_size) == 2
                                    and all(value > 0 for value in compact_size), record)
                self.assertEqual(record, self.expected_record(expected, compact_size))
                self.assertEqual(desk.geometry(overlay), expected, "the frame moved after the release")
                # The press was on the overlay's own window: it stays open.
                self.assertTrue(desk.is_viewable(overlay), "the drag hid the overlay")

        # A new launch with the same settings comes back at the stored size, centred at the top.
        stored = list(placement_records(sandbox).values())
        self.assertEqual(len(stored), 1, "expected one display's record: %s" % stored)
        width, height = stored[0]["expandedSize"]
        relaunched = (math.floor(960 - width / 2 + 0.5), 0, width, height)
        sandbox.stop()
        self.launch(sandbox)
        overlay = desk.overlay()
        self.assertEqual(desk.geometry(overlay), relaunched, "the relaunched overlay ignored its stored size")
        desk.wait_until_open(overlay)
        self.assertEqual(desk.geometry(overlay), relaunched, "the overlay moved when it opened")
        self.assertNoCriticals(sandbox.app)


if __name__ == "__main__":
    unittest.main()

"""The app in a Wayland session: sway (headless) with XWayland, a native Wayland client (foot)
beside it, the demo page server and a private bus (see sway_session.py).

What an X11 client cannot see there is what these tests are about: a click into a Wayland
window shows only as the X root's active window becoming none, and the X pointer is not where
the user's pointer is.
"""

import re
import unittest

import harness
from harness import PYTHON, START_TIMEOUT, Desk, SandboxTestCase, WaitTimeout
from sway_session import SwaySandbox, sway_available
from test_bridge_limits import input_shape
from test_hot_key import GRABBER, REFUSED_LINE
from test_portal_hot_key import FALLBACK_LINE, SHORTCUT

# The demo page's panels arrive within seconds; the overlay opens on them, or after its own
# delay when they are slow on a busy machine.
OPEN_TIMEOUT = START_TIMEOUT + 10
HIDE_TIMEOUT = 10.0
SETTLE = 1.0
OFF = {"autoHide": False}

_UNAVAILABLE = sway_available()


@unittest.skipIf(_UNAVAILABLE, _UNAVAILABLE or "")
class WaylandSessionTestCase(SandboxTestCase):

    def open_sway(self, **options):
        sandbox = SwaySandbox(**options)
        self.addCleanup(sandbox.close)
        return sandbox.start()

    def launch(self, sandbox, settings=None):
        if settings is not None:
            sandbox.write_settings(settings)
        server = sandbox.start_page_server()
        return sandbox.start_app({"CV_SERVER": server})

    def open_overlay(self, sandbox):
        """The overlay's X11 window and its sway window, once it is open and has the focus.

        sway focuses every new window as it maps, so the focus does not tell that the overlay
        opened; its input shape does: empty while the content waits out of view for the page's
        first panels, the panels once they have arrived and slid in.
        """
        desk = Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        try:
            sandbox.wait_for(lambda: input_shape(sandbox.display, overlay), OPEN_TIMEOUT)
        except WaitTimeout:
            self.fail("the overlay 0x%x never opened: its content takes no presses" % overlay)
        self.assertEqual(desk.active_window(), overlay, "the open overlay does not have the focus")
        managed = next((w for w in sandbox.tree_windows() if w["window"] == overlay), None)
        self.assertIsNotNone(managed, "sway does not manage the overlay")
        return desk, overlay, managed

    def assertWithin(self, rect, area, message):
        x, y, width, height = rect
        ax, ay, awidth, aheight = area
        self.assertTrue(ax <= x and ay <= y and x + width <= ax + awidth and y + height <= ay + aheight,
                        "%s: %s is not within %s" % (message, rect, area))


class PointerDesk(Desk):
    def pointer_window(self):
        """The window XWayland has the pointer in: an X11 window, or its root."""
        return int(re.search(r"window:(\d+)", self.tool("xdotool", "getmouselocation")).group(1))

    def root_window(self):
        return int(re.search(r"Window id: (0x[0-9a-f]+)", self.tool("xwininfo", "-root")).group(1), 16)


class AutoHideTest(WaylandSessionTestCase):

    CASES = [
        # name, settings file (None: none, the defaults apply), whether the click hides it
        ("auto-hide on: click into the Wayland window", None, True),
        ("auto-hide off: click into the Wayland window", OFF, False),
    ]

    def test_a_click_into_a_wayland_window_is_another_application(self):
        for name, settings, hides in self.CASES:
            with self.subTest(name):
                sandbox = self.open_sway()
                foot = sandbox.start_foot()
                self.launch(sandbox, settings)
                desk, overlay, managed = self.open_overlay(sandbox)
                # Into foot, clear of the floating overlay: foot fills the output behind it.
                fx, fy, fwidth, fheight = (foot["rect"][key] for key in ("x", "y", "width", "height"))
                ox, oy, owidth, oheight = (managed["rect"][key] for key in ("x", "y", "width", "height"))
                point = (fx + 20, fy + fheight - 20)
                self.assertFalse(ox <= point[0] < ox + owidth and oy <= point[1] < oy + oheight,
                                 "the overlay covers all of foot")
                sandbox.click(*point)
                harness.wait_for(lambda: next(w for w in sandbox.tree_windows() if w["id"] == foot["id"])["focused"],
                                 HIDE_TIMEOUT, message="sway did not focus foot on the click")
                self.assertEqual(desk.active_window(), 0, "XWayland names an active window for foot")

                def state():
                    return desk.window_info(overlay)["map_state"]

                if hides:
                    try:
                        sandbox.wait_for(lambda: desk.is_unmapped(overlay), HIDE_TIMEOUT)
                    except WaitTimeout:
                        self.fail("the overlay was not hidden (map state %s)" % state())
                    self.assertStaysRunning(sandbox, lambda: desk.is_unmapped(overlay), SETTLE,
                                            lambda: "the overlay came back (map state %s)" % state())
                else:
                    self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                            lambda: "the overlay was hidden (map state %s)" % state())
                self.assertNoCriticals(sandbox.app)
                sandbox.close()


class PlacementTest(WaylandSessionTestCase):

    def normal_hints(self, desk, window):
        return desk.tool("xprop", "-id", window, "WM_NORMAL_HINTS")

    def test_the_overlay_sits_at_the_top_centre_where_the_app_asks(self):
        sandbox = self.open_sway()
        sandbox.start_foot()
        self.launch(sandbox)
        desk, overlay, managed = self.open_overlay(sandbox)
        hints = self.normal_hints(desk, overlay)
        self.assertIn("user specified location", hints)
        self.assertIn("program specified location", hints)
        self.assertTrue(managed["floating"], "sway tiles the overlay")
        output = sandbox.outputs()["HEADLESS-1"]
        # sway centres every floating X11 window whatever its hints say; the app moves the
        # overlay back to the top centre it asks for (no panel here: the work area is the output).
        sandbox.wait_for(lambda: desk.geometry(overlay)[1] == output[1], HIDE_TIMEOUT,
                         message="the overlay stays at %s on %s" % (desk.geometry(overlay), output))
        x, y, width, height = desk.geometry(overlay)
        self.assertWithin((x, y, width, height), output, "the overlay")
        self.assertLessEqual(abs(x - (output[0] + (output[2] - width) / 2)), 0.5)
        self.assertNoCriticals(sandbox.app)

    # Where the pointer is on the first output, as the steps that put it there; the first output
    # holds foot beside an X11 window, the second output another X11 window, which has the focus.
    POINTER_CASES = [
        # name, the windows the pointer moves over in turn, output the overlay opens on
        ("pointer over the X11 window on the first output", ["Left"], "first"),
        ("pointer moved on from the X11 window to the Wayland window", ["Left", "Wayland"], "second"),
    ]

    def test_with_two_outputs_the_overlay_opens_under_a_known_pointer_else_with_the_focus(self):
        for name, moves, expected in self.POINTER_CASES:
            with self.subTest(name):
                sandbox = self.open_sway()
                outputs = {"first": "HEADLESS-1", "second": sandbox.add_output(1280, 720, 1920, 0)}
                sandbox.swaymsg("focus", "output", outputs["first"])
                sandbox.start_foot()
                sandbox.start_x_window("Left")
                sandbox.swaymsg("focus", "output", outputs["second"])
                other = sandbox.start_x_window("Right")
                self.assertEqual(other["output"], outputs["second"])
                pointer = sandbox.start_pointer()
                desk = PointerDesk(sandbox)
                # Where the windows are now, side by side on the first output.
                tree = {w["name"]: w for w in sandbox.tree_windows()}
                for title in moves:
                    rect = tree[title]["rect"]
                    point = (rect["x"] + rect["width"] // 2, rect["y"] + rect["height"] // 2)
                    # XWayland follows the pointer over an X11 window and leaves it on its root
                    # over a Wayland one. sway may still warp the cursor after a focus change
                    # across outputs, so the move is made until XWayland agrees.
                    expected_window = tree[title]["window"] or desk.root_window()

                    def arrived():
                        pointer.move(*point)
                        return desk.pointer_window() == expected_window

                    sandbox.wait_for(arrived, HIDE_TIMEOUT, interval=0.2,
                                     message="XWayland did not follow the pointer to %s" % title)
                self.assertTrue(next(w for w in sandbox.tree_windows() if w["name"] == "Right")["focused"],
                                "the pointer took the focus")
                self.launch(sandbox, OFF)
                desk, overlay, managed = self.open_overlay(sandbox)
                target = outputs[expected]
                sandbox.wait_for(lambda: next(w for w in sandbox.tree_windows() if w["window"] == overlay)["output"]
                                 == target, HIDE_TIMEOUT,
                                 message="the overlay is on %s, not %s" % (managed["output"], target))
                self.assertWithin(desk.geometry(overlay), sandbox.outputs()[target],
                                  "the overlay, sized for its output")
                self.assertNoCriticals(sandbox.app)
                sandbox.close()


class PortalHotKeyTest(WaylandSessionTestCase):

    # The desktop's presses and releases of the shortcut, each made while foot has the focus:
    # the overlay's state after it, and what went wrong when it is not (None: it must not move).
    STEPS = [
        ("Activate", "closed", "the first press did not close the overlay"),
        ("Deactivate", "closed", None),
        ("Activate", "open", "the second press did not open the overlay"),
        ("Deactivate", "open", None),
        ("Activate", "closed", "the third press did not close the overlay"),
        ("Deactivate", "closed", None),
    ]

    def focus(self, sandbox, desk, window):
        sandbox.swaymsg("[con_id=%d]" % window["id"], "focus")
        sandbox.wait_for(lambda: next(w for w in sandbox.tree_windows() if w["id"] == window["id"])["focused"]
                         and desk.active_window() == 0, HIDE_TIMEOUT,
                         message="sway did not focus foot")

    def test_the_desktop_shortcut_toggles_the_overlay_over_a_wayland_window(self):
        # The desktop's portal is on the session bus before the app, as it is in a session.
        sandbox = self.open_sway()
        sandbox.start_shortcuts_portal()
        foot = sandbox.start_foot()
        app = self.launch(sandbox, OFF)
        desk, overlay, _ = self.open_overlay(sandbox)
        binds = sandbox.wait_for(lambda: sandbox.shortcuts_portal_calls("BindShortcuts"), START_TIMEOUT,
                                 message="the app bound no shortcut through the portal")
        self.assertEqual([sandbox.name_owner_pid(call["sender"]) for call in binds], [app.pid])
        states = {"open": desk.is_viewable, "closed": desk.is_unmapped}
        for number, (method, expected, failure) in enumerate(self.STEPS, 1):
            with self.subTest("%d: %s" % (number, method)):
                self.focus(sandbox, desk, foot)
                self.assertEqual(sandbox.shortcuts_portal_control(method, SHORTCUT), 1)
                state = states[expected]
                if failure:
                    try:
                        sandbox.wait_for(lambda: state(overlay), HIDE_TIMEOUT)
                    except WaitTimeout:
                        self.fail("%s (map state %s)" % (failure, desk.window_info(overlay)["map_state"]))
                    if expected == "open":
                        # Opened by the user, it takes the keyboard, as on X11; foot gets it
                        # back for the next press.
                        sandbox.wait_for(lambda: desk.active_window() == overlay, HIDE_TIMEOUT,
                                         message="the opened overlay did not get the focus")
                else:
                    self.assertStaysRunning(sandbox, lambda: state(overlay), SETTLE,
                                            lambda: "the release moved the overlay")

        # The session is Wayland, so the app left the key to the portal: the combination is
        # still free on XWayland for another X11 program to grab.
        grabber = sandbox.spawn("grabber", [PYTHON, "-c", GRABBER])
        try:
            sandbox.wait_for_service(grabber, lambda: "grabbed" in grabber.stdout_text(), "holding Alt+Super+T")
        except RuntimeError as error:
            self.fail("the app holds an X11 grab of the combination: %s" % error)
        self.assertNotIn(FALLBACK_LINE, app.stderr_text())
        self.assertNotIn(REFUSED_LINE, app.stderr_text())
        self.assertNoCriticals(app)


if __name__ == "__main__":
    unittest.main()

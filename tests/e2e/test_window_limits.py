"""The overlay window against what it must bear: a page that declares absurd panels, presses on
the overlay while it waits unseen for its page, and a stored size nobody could see.

The hostile pages are the limits page (pages/limits/overlay.html) running a plan the test writes
beside it; everything else is read from outside, as in the other window tests: the X server's view
of the window, its properties, the windows below it and the settings file.
"""

import base64
import json
import subprocess
import time
import unittest

from harness import SandboxTestCase, WaitTimeout, page_reports, serve_plan_page
from test_bridge_limits import input_shape
from test_overlay_page import Desk, placement_key
from test_overlay_window import SilentServer

OPENING_DELAY = 6.0
SETTLE = 1.0
REACTION_TIMEOUT = 10.0
# A huge message takes the page a while to build and the app a while to read.
HUGE_MESSAGE_TIMEOUT = 120.0
BLUR_PROPERTY = "_KDE_NET_WM_BLUR_BEHIND_REGION"
# The launch frame on the default 1920x1080 screen with no stored size.
EXPANDED_FRAME = (210, 0, 1500, 821)


def start_plan(sandbox, plan):
    """Serves the limits page with the given plan; returns the value for CV_SERVER."""
    return serve_plan_page(sandbox, "limits", plan)


def answers(sandbox):
    return [int(report["answer"]) for report in page_reports(sandbox, "setMode")]


class WindowDesk(Desk):

    def blur_region(self, window):
        """The blur-behind region the window asks for, as (x, y, width, height) tuples."""
        line = self.tool("xprop", "-notype", "-id", window, BLUR_PROPERTY).strip()
        if line.endswith("not found."):
            return []
        numbers = [int(token) for token in line.split("=", 1)[1].replace(",", " ").split()]
        return [tuple(numbers[i:i + 4]) for i in range(0, len(numbers), 4)]

    def wait_for_answer(self, number, timeout=REACTION_TIMEOUT):
        try:
            self.sandbox.wait_for(lambda: number in answers(self.sandbox), timeout)
        except WaitTimeout:
            raise AssertionError("the page's ready number %d was never answered (answers: %s, "
                                 "reports: %s)" % (number, answers(self.sandbox),
                                                   page_reports(self.sandbox))) from None


class HostilePanelsTest(SandboxTestCase):

    def test_a_million_panels_leave_the_app_running_and_answering(self):
        sandbox = self.open_sandbox()
        desk = WindowDesk(sandbox)
        # The first message is larger than the bridge takes from a page at all; the second one
        # stays within that bound and still holds far more panels than glass is made for.
        plan = [{"ping": True}, {"after": 0.5, "panels": 1_100_000}, {"after": 0.5, "ping": True},
                {"after": 0.5, "panels": 25_000}, {"after": 0.5, "ping": True}]
        sandbox.start_app({"CV_SERVER": start_plan(sandbox, plan)})
        overlay = desk.overlay()
        desk.wait_for_answer(1)
        try:
            sandbox.wait_for(lambda: page_reports(sandbox, "posted")[4:], HUGE_MESSAGE_TIMEOUT)
        except WaitTimeout:
            self.fail("the page did not get past its huge messages: %s" % page_reports(sandbox))
        # The readies after the huge messages are answered: the app read them and lives on.
        desk.wait_for_answer(2, HUGE_MESSAGE_TIMEOUT)
        desk.wait_for_answer(3, HUGE_MESSAGE_TIMEOUT)
        # The panels ended the wait: the overlay is open, its glass limited to the first 64
        # squares of the page's grid (the first row, all within the window).
        desk.wait_until_open(overlay)
        expected = [(i * 12, 0, 10, 10) for i in range(64)]
        try:
            sandbox.wait_for(lambda: desk.blur_region(overlay) == expected, REACTION_TIMEOUT)
        except WaitTimeout:
            region = desk.blur_region(overlay)
            self.fail("the blur region has %d rectangles, starting %s" % (len(region), region[:3]))
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "the overlay closed after the huge message")
        self.assertNoCriticals(sandbox.app)

    def test_panels_of_huge_size_cover_the_window_and_no_more(self):
        sandbox = self.open_sandbox()
        desk = WindowDesk(sandbox)
        # A message box with a button under the overlay's middle: a press that went through the
        # overlay would end it with status 7.
        below, box = desk.open_message_box("Below", "120x60+900+300", buttons="hit:7")
        panels = [
            # Covers the whole content, and beyond by far.
            {"x": -1e308, "y": -1e308, "w": 1.7e308, "h": 1.7e308},
            # Start past every window; they cover nothing.
            {"x": 1e308, "y": 0, "w": 1e308, "h": 10},
            {"x": 0, "y": 1e308, "w": 10, "h": 1e308},
        ]
        plan = [{"message": {"type": "panels", "rects": panels}}, {"after": 0.5, "ping": True}]
        sandbox.start_app({"CV_SERVER": start_plan(sandbox, plan)})
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        desk.wait_for_answer(1)
        self.assertEqual(desk.geometry(overlay), EXPANDED_FRAME)
        self.assertEqual(desk.blur_region(overlay), [(0, 0, 1500, 821)])

        desk.press(desk.message_box_button_centre(box))
        self.assertStaysRunning(
            sandbox, lambda: desk.is_viewable(overlay) and below.is_running(), SETTLE,
            lambda: "the press on the page's panel went through the overlay (overlay %s, box %s)"
            % (desk.window_info(overlay)["map_state"],
               "still there" if below.is_running() else "pressed"))
        self.assertNoCriticals(sandbox.app)


class WaitingOverlayTest(SandboxTestCase):

    def test_presses_reach_the_window_below_while_the_overlay_waits_unseen(self):
        sandbox = self.open_sandbox()
        desk = WindowDesk(sandbox)
        server = SilentServer()
        self.addCleanup(server.close)
        # Under the top centre of the screen, where the waiting overlay lies: one box to press
        # while it waits, one to press once it is open. Opened before the app, so neither is
        # something activated while the overlay is open.
        below, box = desk.open_message_box("Below", "120x60+900+300", buttons="hit:7")
        later, later_box = desk.open_message_box("Later", "120x60+500+500", buttons="hit:8")
        sandbox.start_app({"CV_SERVER": server.url})
        overlay = desk.overlay()
        mapped = time.monotonic()
        self.assertEqual(desk.geometry(overlay), EXPANDED_FRAME)

        desk.press(desk.message_box_button_centre(box))
        pressed = time.monotonic()
        try:
            below.popen.wait(REACTION_TIMEOUT)
        except subprocess.TimeoutExpired:
            if pressed - mapped > OPENING_DELAY - 1:
                self.skipTest("the press came %.1f s after the overlay appeared, too late to be "
                              "sure it was still waiting" % (pressed - mapped))
            self.fail("the press on the waiting overlay did not reach the button below it")
        self.assertEqual(below.returncode, 7, below.describe())
        self.assertNotEqual(desk.active_window(), overlay, "the overlay had opened before the press")

        # Once open, the overlay takes presses on its content again.
        desk.wait_until_open(overlay)
        desk.press(desk.message_box_button_centre(later_box))
        self.assertStaysRunning(
            sandbox, lambda: desk.is_viewable(overlay) and later.is_running(), SETTLE,
            lambda: "a press on the open overlay went through it (overlay %s, box %s)"
            % (desk.window_info(overlay)["map_state"], "still there" if later.is_running() else "pressed"))
        self.assertNoCriticals(sandbox.app)


class StoredSizeTest(SandboxTestCase):
    CASES = [
        # name, stored record, frame at launch (x, y, width, height; y down)
        ("expanded, zero and negative", {"compactSize": [420, 300], "expandedSize": [0, -90],
                                         "origin": [0, 0], "mode": "expanded"}, (650, 0, 620, 380)),
        ("compact, negative", {"compactSize": [-420, -300], "expandedSize": [1500, 821],
                               "origin": [10, 10], "mode": "compact"}, (810, 0, 300, 180)),
    ]

    def test_a_stored_size_below_the_minimum_opens_at_the_minimum_and_stays_stored(self):
        server = SilentServer()
        self.addCleanup(server.close)
        for name, record, frame in self.CASES:
            with self.subTest(name):
                sandbox = self.open_sandbox()
                desk = WindowDesk(sandbox)
                key = placement_key(sandbox)
                stored = {"$data": base64.b64encode(json.dumps(record).encode()).decode()}
                sandbox.write_settings({key: stored})
                sandbox.start_app({"CV_SERVER": server.url})
                overlay = desk.overlay()
                self.assertEqual(desk.geometry(overlay), frame)
                desk.wait_until_open(overlay)
                self.assertEqual(desk.geometry(overlay), frame, "the overlay moved when it opened")
                settings = json.loads(sandbox.settings_path().read_text())
                self.assertEqual(settings.get(key), stored, "the stored record was changed")
                self.assertNoCriticals(sandbox.app)
                sandbox.close()


class ScaledWindowTest(SandboxTestCase):

    def test_at_twice_the_scale_glass_and_presses_cover_the_same_pixels(self):
        sandbox = self.open_sandbox()
        desk = WindowDesk(sandbox)
        panel = {"x": 10, "y": 20, "w": 100, "h": 50}
        plan = [{"message": {"type": "panels", "rects": [panel]}}, {"after": 0.5, "ping": True}]
        sandbox.start_app({"CV_SERVER": start_plan(sandbox, plan), "GDK_SCALE": "2"})
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        desk.wait_for_answer(1)
        # Both in the X server's pixels, twice the page's points; presses take the panel grown
        # by 4 points on every side.
        scaled = tuple(2 * value for value in (panel["x"], panel["y"], panel["w"], panel["h"]))
        grown = (scaled[0] - 8, scaled[1] - 8, scaled[2] + 16, scaled[3] + 16)
        try:
            sandbox.wait_for(lambda: grown in input_shape(sandbox.display, overlay),
                             REACTION_TIMEOUT)
        except WaitTimeout:
            self.fail("the input shape is %s" % input_shape(sandbox.display, overlay))
        self.assertEqual(desk.blur_region(overlay), [scaled])
        self.assertNoCriticals(sandbox.app)


if __name__ == "__main__":
    unittest.main()

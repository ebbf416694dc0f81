"""Desktops with less than a full session: no compositor, no window manager, neither."""

import time
import unittest

from harness import SandboxTestCase
from test_overlay_window import OPEN_TIMEOUT, OPENING_DELAY, Desk

TOGGLE_TIMEOUT = 10.0
SLIDE = 1.0


class BareDesktopTest(SandboxTestCase):
    CASES = [
        ("no compositor", {"compositor": False}),
        ("no window manager", {"window_manager": False}),
        ("neither", {"compositor": False, "window_manager": False}),
    ]

    def test_the_overlay_opens_and_the_hot_key_works_on_every_desktop(self):
        for name, options in self.CASES:
            with self.subTest(name):
                sandbox = self.open_sandbox(**options)
                app = sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
                desk = Desk(sandbox)
                # Without a compositor the window is opaque, but it opens all the same.
                overlay = desk.overlay(OPEN_TIMEOUT)
                sandbox.wait_for(lambda: desk.is_viewable(overlay), OPEN_TIMEOUT,
                                 message="the overlay did not open")
                x, y, width, height = desk.geometry(overlay)
                self.assertGreater(width * height, 0)
                # The window is on screen while it waits for its page, and opens once the page has
                # declared its panels or after OPENING_DELAY; a press before that opens it
                # rather than closing it. Without a window manager there is no active window to
                # tell when that was, so the test waits the longest it can take.
                time.sleep(OPENING_DELAY + SLIDE)
                for viewable in (False, True):
                    desk.tool("xdotool", "key", "super+alt+t")
                    sandbox.wait_for(lambda: desk.is_viewable(overlay) == viewable, TOGGLE_TIMEOUT,
                                     message="the hot key did not %s the overlay"
                                     % ("open" if viewable else "close"))
                    time.sleep(SLIDE)
                self.assertAppRunning(sandbox)
                self.assertNoCriticals(app)


if __name__ == "__main__":
    unittest.main()

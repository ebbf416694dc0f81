"""One app per session: a second start hands over to the running one and leaves."""

import os
import signal
import subprocess
import unittest

import harness
from harness import START_TIMEOUT, SandboxTestCase
from test_overlay_window import OPEN_TIMEOUT, Desk, OverlayTestCase

INSTANCE_NAME = "nl.lumaro.Lumaro"
# A second start only asks over the bus; it has no page to load and no window to build.
SECOND_START_TIMEOUT = 15.0
HIDE_TIMEOUT = 10.0
# Longer than a press on the desktop's panel is held to see whether it was the app's item's.
PANEL_SETTLE = 1.5
PANEL_TITLE = "Lumaro test panel"


def reopen(sandbox, desk, overlay):
    """Waits for a closed overlay to open again. The window manager may still name the closed
    overlay as the active window, so the map comes first: a second start returns before the
    running app has acted on it."""
    sandbox.wait_for(lambda: desk.is_viewable(overlay), HIDE_TIMEOUT,
                     message="the second start did not open the overlay")
    desk.wait_until_open(overlay, HIDE_TIMEOUT)


class SingleInstanceTest(OverlayTestCase):

    def second_start(self, sandbox):
        return subprocess.run([harness.app_binary()], env=sandbox.app_env(), capture_output=True,
                              text=True, timeout=SECOND_START_TIMEOUT)

    def test_a_second_start_toggles_the_running_overlay_and_exits_cleanly(self):
        sandbox = self.open_sandbox()
        first = self.launch(sandbox)
        desk = Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == first.pid, START_TIMEOUT,
                         message="the running app does not own %s" % INSTANCE_NAME)

        for expect_open in (False, True):
            second = self.second_start(sandbox)
            self.assertEqual(second.returncode, 0, second.stderr)
            if expect_open:
                reopen(sandbox, desk, overlay)
            else:
                self.waitOrFail(sandbox, lambda: desk.is_unmapped(overlay),
                                lambda: "the second start did not close the overlay")

        # Still the one app: one owner, one overlay window.
        self.assertAppRunning(sandbox)
        self.assertEqual(sandbox.name_owner_pid(INSTANCE_NAME), first.pid)
        self.assertEqual(len(desk.visible_windows("--name", "^%s$" % harness.OVERLAY_TITLE)), 1)
        self.assertNoCriticals(first)

    def test_a_start_from_a_launcher_in_a_dock_opens_the_overlay_and_it_stays_open(self):
        sandbox = self.open_sandbox()
        # A dock of another program, where the user's launcher for the app sits.
        sandbox.spawn("fake-panel", [harness.PYTHON, harness.HERE / "fake_panel.py"])
        first = self.launch(sandbox)
        desk = Desk(sandbox)
        strip = sandbox.wait_for(lambda: desk.visible_windows("--name", "^%s$" % PANEL_TITLE),
                                 START_TIMEOUT, message="the stand-in panel did not appear")[0]
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == first.pid, START_TIMEOUT,
                         message="the running app does not own %s" % INSTANCE_NAME)
        closing = self.second_start(sandbox)
        self.assertEqual(closing.returncode, 0, closing.stderr)
        self.waitOrFail(sandbox, lambda: desk.is_unmapped(overlay),
                        lambda: "the second start did not close the overlay")

        # The launcher's click: a press on the dock, then the new start it makes.
        x, y, _, height = desk.geometry(strip)
        desk.press((x + 40, y + height // 2))
        opening = self.second_start(sandbox)
        self.assertEqual(opening.returncode, 0, opening.stderr)
        reopen(sandbox, desk, overlay)
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), PANEL_SETTLE,
                                lambda: "the press on the dock closed the overlay again")
        self.assertNoCriticals(first)

    def test_a_start_beside_a_stopped_instance_gives_up_and_never_runs_as_a_second(self):
        sandbox = self.open_sandbox()
        first = self.launch(sandbox)
        sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == first.pid, START_TIMEOUT,
                         message="the running app does not own %s" % INSTANCE_NAME)
        os.kill(first.pid, signal.SIGSTOP)
        self.addCleanup(lambda: first.is_running() and os.kill(first.pid, signal.SIGCONT))
        try:
            # Were it to wait for GApplication's own time limit and go on as a second instance,
            # it would not have ended by now.
            second = self.second_start(sandbox)
        finally:
            os.kill(first.pid, signal.SIGCONT)
        self.assertEqual(second.returncode, 1, second.stderr)
        lines = [line for line in second.stderr.splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, second.stderr)
        self.assertEqual(sandbox.name_owner_pid(INSTANCE_NAME), first.pid)
        # The first carries on as the one instance once it runs again.
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(first)

    def test_after_the_first_quits_a_new_start_runs_as_the_first(self):
        sandbox = self.open_sandbox()
        first = self.launch(sandbox)
        sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == first.pid, START_TIMEOUT,
                         message="the running app does not own %s" % INSTANCE_NAME)
        first.stop()
        again = self.launch(sandbox)
        sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == again.pid, START_TIMEOUT,
                         message="the new start did not take over %s" % INSTANCE_NAME)
        self.assertAppRunning(sandbox)


if __name__ == "__main__":
    unittest.main()

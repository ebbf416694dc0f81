"""One app per session: a second start hands over to the running one and leaves."""

import subprocess
import unittest

import harness
from harness import START_TIMEOUT, SandboxTestCase
from test_overlay_window import OPEN_TIMEOUT, Desk, OverlayTestCase

INSTANCE_NAME = "nl.lumaro.Lumaro"
# A second start only asks over the bus; it has no page to load and no window to build.
SECOND_START_TIMEOUT = 15.0
HIDE_TIMEOUT = 10.0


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
                desk.wait_until_open(overlay, HIDE_TIMEOUT)
            else:
                self.waitOrFail(sandbox, lambda: desk.is_unmapped(overlay),
                                lambda: "the second start did not close the overlay")

        # Still the one app: one owner, one overlay window.
        self.assertAppRunning(sandbox)
        self.assertEqual(sandbox.name_owner_pid(INSTANCE_NAME), first.pid)
        self.assertEqual(len(desk.visible_windows("--name", "^%s$" % harness.OVERLAY_TITLE)), 1)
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

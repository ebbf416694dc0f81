"""The page's own process dying under the app: the app stays, and the page comes back."""

import os
import signal
import time
import unittest

import harness
from harness import START_TIMEOUT, SandboxTestCase
from test_overlay_window import OPEN_TIMEOUT, Desk

LOG_LINE = "Lumaro: het proces van de pagina is beëindigd (vastgelopen); de pagina wordt opnieuw geladen"
# The page is loaded again one second after its process ended; the rest is the new process
# starting, which takes longer on a busy machine.
RELOAD_TIMEOUT = 10.0


def page_process(app_pid):
    """The web process rendering the app's page (there is one: the app has one web view)."""
    found = [pid for pid in harness._descendants(app_pid)
             if "WebKitWebProcess" in harness._command_line(pid)]
    return found[0] if len(found) == 1 else None


def overlay_requests(sandbox):
    return [line for line in sandbox.page_server.stdout_text().splitlines()[1:]
            if line.startswith("GET /overlay?")]


class PageProcessTest(SandboxTestCase):

    def test_a_killed_page_process_is_logged_once_and_the_page_loads_again(self):
        sandbox = self.open_sandbox()
        app = sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
        desk = Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        sandbox.wait_for(lambda: overlay_requests(sandbox), START_TIMEOUT)

        for round in range(2):
            with self.subTest(round=round):
                victim = sandbox.wait_for(lambda: page_process(app.pid), START_TIMEOUT,
                                          message="no web process under the app")
                before = len(overlay_requests(sandbox))
                killed_at = time.monotonic()
                os.kill(victim, signal.SIGKILL)
                sandbox.wait_for(lambda: len(overlay_requests(sandbox)) > before, RELOAD_TIMEOUT,
                                 message="the page was not loaded again")
                print("\npage requested again %.2f s after the kill" % (time.monotonic() - killed_at))
                sandbox.wait_for(lambda: page_process(app.pid) not in (None, victim), START_TIMEOUT,
                                 message="no new web process")
                self.assertTrue(desk.is_viewable(overlay), "the overlay went away")
                self.assertEqual(app.stderr_text().count(LOG_LINE), round + 1, app.stderr_text())
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(app)


if __name__ == "__main__":
    unittest.main()

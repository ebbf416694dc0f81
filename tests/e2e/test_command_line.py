"""The command line as a user types it, or a key binding or launcher action runs it: every option
with the app already running and without it, and the answers that need no desktop at all."""

import re
import subprocess
import tempfile
import unittest

import harness
from harness import START_TIMEOUT, holds_for
from test_overlay_window import OPEN_TIMEOUT, OPENING_DELAY, Desk, OverlayTestCase
from test_single_instance import INSTANCE_NAME

# A new start only asks over the bus, or answers from its arguments alone.
COMMAND_TIMEOUT = 15.0
CHANGE_TIMEOUT = 10.0
# Longer than a slide; an overlay that was to stay as it was has had time to move by then.
SETTLE = 1.5
# Longer than the launch's wait for the page, after which an overlay that was to open has opened.
STAYS_CLOSED = OPENING_DELAY + 2.0
PREFERENCES_TITLE = "Lumaro \u00b7 Voorkeuren"
USAGE_START = "Gebruik: lumaro [OPTIE]\n"


def project_version():
    text = (harness.REPOSITORY / "CMakeLists.txt").read_text()
    return re.search(r"project\(Lumaro VERSION (\S+)", text).group(1)


# Answers from the arguments alone: (arguments, exit status, stdout, what stderr starts with).
ANSWERS = (
    (["--help"], 0, "usage", ""),
    (["-h"], 0, "usage", ""),
    (["--version"], 0, "version", ""),
    (["--toggle", "--version"], 0, "version", ""),
    (["--bogus"], 2, "", "lumaro: onbekende optie: --bogus\n" + USAGE_START),
    (["toggle"], 2, "", "lumaro: onbekende optie: toggle\n" + USAGE_START),
    (["--show", "--hide"], 2, "", "lumaro: geef \u00e9\u00e9n optie tegelijk\n" + USAGE_START),
)


class CommandLineTest(OverlayTestCase):

    def run_lumaro(self, args, env):
        return subprocess.run([str(harness.app_binary()), *args], env=env, capture_output=True,
                              text=True, timeout=COMMAND_TIMEOUT)

    def assertAnswer(self, case, result):
        args, status, stdout, stderr_start = case
        expected_stdout = {"usage": None, "version": "lumaro %s\n" % project_version(), "": ""}[stdout]
        self.assertEqual(result.returncode, status, (args, result.stderr))
        if stdout == "usage":
            self.assertTrue(result.stdout.startswith(USAGE_START), (args, result.stdout))
            for option in ("--toggle", "--show", "--hide", "--preferences", "--quit", "--help",
                           "--version"):
                self.assertIn(option, result.stdout)
        else:
            self.assertEqual(result.stdout, expected_stdout, args)
        if stderr_start:
            self.assertTrue(result.stderr.startswith(stderr_start), (args, result.stderr))
        else:
            self.assertEqual(result.stderr, "", args)

    def test_help_version_and_mistakes_need_no_display_no_bus_and_no_running_app(self):
        with tempfile.TemporaryDirectory(prefix="lumaro-cli-") as empty:
            # Nothing to reach: no display, no session bus, not even a runtime directory with
            # one in it.
            bare = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": empty,
                    "XDG_RUNTIME_DIR": empty, "XDG_CONFIG_HOME": empty}
            for case in ANSWERS:
                with self.subTest(args=case[0], desktop=False):
                    self.assertAnswer(case, self.run_lumaro(case[0], bare))

        # Beside a running app with its overlay open: the same answers, and the app never hears
        # of them (no new connection on its bus at all).
        sandbox = self.open_sandbox()
        sandbox.start_bus_monitor()
        first = self.launch(sandbox)
        desk = Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        hellos = len(sandbox.bus_messages(member="Hello"))
        for case in ANSWERS:
            with self.subTest(args=case[0], desktop=True):
                self.assertAnswer(case, self.run_lumaro(case[0], sandbox.app_env()))
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "an answer from the arguments changed the overlay")
        self.assertEqual(len(sandbox.bus_messages(member="Hello")), hellos,
                         "an answer from the arguments connected to the bus")
        # The monitor does see a start that asks the running app something.
        self.assertEqual(self.run_lumaro(["--show"], sandbox.app_env()).returncode, 0)
        sandbox.wait_for(lambda: len(sandbox.bus_messages(member="Hello")) > hellos, CHANGE_TIMEOUT,
                         message="the bus monitor saw no new connection")
        self.assertNoCriticals(first)

    def test_each_option_acts_on_the_running_app_and_exits(self):
        sandbox = self.open_sandbox()
        first = self.launch(sandbox)
        desk = Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == first.pid, START_TIMEOUT,
                         message="the running app does not own %s" % INSTANCE_NAME)

        # (option, the overlay open afterwards), each step from the state the one before left.
        steps = (
            ("--hide", False),
            ("--hide", False),
            ("--show", True),
            ("--show", True),
            ("--toggle", False),
            ("--toggle", True),
            ("--toggle", False),
            ("--show", True),
        )
        for option, open_after in steps:
            was_open = desk.is_viewable(overlay)
            result = self.run_lumaro([option], sandbox.app_env())
            self.assertEqual((result.returncode, result.stdout), (0, ""), (option, result.stderr))
            wanted = desk.is_viewable if open_after else desk.is_unmapped
            if open_after != was_open:
                self.waitOrFail(sandbox, lambda: wanted(overlay),
                                lambda: "%s did not %s the overlay"
                                % (option, "open" if open_after else "close"),
                                timeout=CHANGE_TIMEOUT)
            else:
                self.assertStaysRunning(sandbox, lambda: wanted(overlay), SETTLE,
                                        lambda: "%s moved an overlay that was where it asked"
                                        % option)

        result = self.run_lumaro(["--preferences"], sandbox.app_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        sandbox.wait_for(lambda: desk.visible_windows("--pid", first.pid, "--name",
                                                      "^%s$" % PREFERENCES_TITLE),
                         CHANGE_TIMEOUT, message="--preferences showed no preferences window")

        # Still the one app all along.
        self.assertEqual(sandbox.name_owner_pid(INSTANCE_NAME), first.pid)
        self.assertNoCriticals(first)

        result = self.run_lumaro(["--quit"], sandbox.app_env())
        self.assertEqual(result.returncode, 0, result.stderr)
        try:
            first.popen.wait(CHANGE_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("--quit did not end the running app")
        self.assertEqual(first.returncode, 0, first.describe())
        self.assertFalse(sandbox.name_has_owner(INSTANCE_NAME))

    def test_each_option_without_a_running_app(self):
        # (option, the overlay opens, the preferences window opens)
        cases = (
            ("--toggle", True, False),
            ("--show", True, False),
            ("--hide", False, False),
            ("--preferences", False, True),
        )
        for option, overlay_opens, preferences_open in cases:
            with self.subTest(option=option):
                sandbox = self.open_sandbox()
                app = sandbox.start_app({"CV_SERVER": self.silent_server.url}, args=[option])
                desk = Desk(sandbox)
                sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == app.pid,
                                 START_TIMEOUT, message="%s did not start the app" % option)

                def overlays():
                    return desk.visible_windows("--pid", app.pid, "--name",
                                                "^%s$" % harness.OVERLAY_TITLE)

                if overlay_opens:
                    desk.wait_until_open(desk.overlay(OPEN_TIMEOUT))
                if preferences_open:
                    sandbox.wait_for(lambda: desk.visible_windows("--pid", app.pid, "--name",
                                                                  "^%s$" % PREFERENCES_TITLE),
                                     OPEN_TIMEOUT, message="no preferences window")
                if not overlay_opens:
                    # Past the launch's wait for the page: an overlay that was to open would
                    # be on the screen by now.
                    self.assertTrue(holds_for(lambda: app.is_running() and not overlays(),
                                              STAYS_CLOSED),
                                    "%s opened the overlay: %s" % (option, app.describe()))
                    # It runs in the panel all the same: asked again, it opens.
                    self.assertEqual(self.run_lumaro(["--show"], sandbox.app_env()).returncode, 0)
                    desk.wait_until_open(desk.overlay(OPEN_TIMEOUT))
                self.assertAppRunning(sandbox)
                self.assertNoCriticals(app)
                sandbox.close()

        # Nothing to quit: the start ends at once and leaves nothing behind.
        sandbox = self.open_sandbox()
        result = self.run_lumaro(["--quit"], sandbox.app_env({"CV_SERVER": self.silent_server.url}))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertFalse(sandbox.name_has_owner(INSTANCE_NAME))
        self.assertEqual(Desk(sandbox).visible_windows("--name", "^Lumaro"), [])

        # Without a session bus no running app could be reached, nor ruled out: no success. (No
        # display either, or GIO would launch a bus of its own for the display.)
        with tempfile.TemporaryDirectory(prefix="lumaro-cli-") as empty:
            result = self.run_lumaro(["--quit"], sandbox.app_env({
                "DBUS_SESSION_BUS_ADDRESS": None, "DISPLAY": None, "XDG_RUNTIME_DIR": empty}))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)


if __name__ == "__main__":
    unittest.main()

"""What the app does on the desktop as it launches, before anyone touches it."""

import functools
import unittest

from harness import NOTIFICATIONS_BUS_NAME, Sandbox, SandboxTestCase

# How long a launch is watched for something that must not happen. The app asks for
# notification permission well within a second here, so silence for this long means "never".
QUIET_PERIOD = 3.0
# How long the first GetCapabilities call may take to arrive.
ARRIVAL_TIMEOUT = 15.0


class NotificationPermissionTest(SandboxTestCase):
    # The request for permission is a single GetCapabilities call; development mode (CV_DEV
    # present, whatever its value) skips it.
    CASES = [
        ("without CV_DEV", {}, 1),
        ("CV_DEV empty", {"CV_DEV": ""}, 0),
        ("CV_DEV=0", {"CV_DEV": "0"}, 0),
    ]

    def test_launch_asks_for_notification_permission_once_unless_in_development_mode(self):
        for name, env, expected in self.CASES:
            with self.subTest(name), Sandbox() as sandbox:
                app = sandbox.start_app(env)
                asked = functools.partial(sandbox.notification_calls, "GetCapabilities")
                if expected:
                    sandbox.wait_for(lambda: len(asked()) >= expected, ARRIVAL_TIMEOUT,
                                     message="no GetCapabilities call arrived")
                self.assertStaysRunning(
                    sandbox, lambda: len(asked()) == expected, QUIET_PERIOD,
                    lambda: "expected %d GetCapabilities call(s), got %r" % (expected, asked()))
                self.assertTrue(all(call["sender_pid"] == app.pid for call in asked()),
                                "a GetCapabilities call came from another process: %r" % asked())
                self.assertEqual([call["method"] for call in sandbox.notification_calls()],
                                 ["GetCapabilities"] * expected,
                                 "launch made other calls to the notification server")
                self.assertNoCriticals(app)

    def test_launch_survives_a_bus_without_notification_server(self):
        sandbox = self.open_sandbox(notifications=False)
        sandbox.start_bus_monitor()
        app = sandbox.start_app()
        # The request must really have been made and refused, or there is nothing to survive.
        requests = functools.partial(sandbox.bus_messages, destination=NOTIFICATIONS_BUS_NAME)
        request = sandbox.wait_for(requests, ARRIVAL_TIMEOUT,
                                   message="no call to the notification server was attempted")[0]
        self.assertEqual(request["member"], "GetCapabilities")
        sandbox.wait_for(
            lambda: sandbox.bus_messages(kind="error", destination=request["sender"],
                                         reply_serial=request["serial"]),
            ARRIVAL_TIMEOUT, message="the request got no error back")
        # Surviving includes not retrying in a loop.
        self.assertStaysRunning(sandbox, lambda: requests() == [request], QUIET_PERIOD,
                                lambda: "after the refusal the app sent %r" % requests()[1:])
        self.assertNoCriticals(app)


class LaunchLeavesSettingsAloneTest(SandboxTestCase):
    # Launching only reads settings; the file is written when a setting changes, and a file the
    # app cannot read is moved aside only then, never rewritten or removed at launch.

    # Everything in the app's config directory that a write, a move or a stray temporary file
    # would change.
    @staticmethod
    def config_state(sandbox):
        directory = sandbox.settings_path().parent
        if not directory.exists():
            return {}
        state = {}
        for path in sorted(directory.rglob("*")):
            info = path.lstat()
            content = path.read_bytes() if path.is_file() else None
            state[str(path.relative_to(directory))] = (content, info.st_mode, info.st_ino, info.st_mtime_ns)
        return state

    def test_launch_creates_no_settings_file(self):
        sandbox = self.open_sandbox()
        sandbox.start_app()
        self.assertStaysRunning(
            sandbox, lambda: self.config_state(sandbox) == {}, QUIET_PERIOD,
            lambda: "launch wrote to the settings directory: %s" % self.config_state(sandbox))

    DAMAGED_FILES = [
        ("syntax error", b'{"hotKeyCode": 17,, "autoHide": true}\n'),
        ("truncated", b'{"hotKeyCode": 17, "serverURL": "https://'),
        ("trailing garbage", b'{"hotKeyCode": 17} }'),
        ("not an object", b'["hotKeyCode", 17]\n'),
        ("empty", b""),
        ("invalid UTF-8", b'{"serverURL": "\xff\xfe"}\n'),
    ]

    def test_launch_leaves_a_damaged_settings_file_untouched(self):
        for name, content in self.DAMAGED_FILES:
            with self.subTest(name), Sandbox() as sandbox:
                sandbox.write_settings_bytes(content)
                before = self.config_state(sandbox)
                sandbox.start_app()
                self.assertStaysRunning(
                    sandbox, lambda: self.config_state(sandbox) == before, QUIET_PERIOD,
                    lambda: "launch changed the settings directory:\nbefore %s\nafter  %s"
                    % (before, self.config_state(sandbox)))


if __name__ == "__main__":
    unittest.main()

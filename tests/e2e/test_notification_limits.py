"""What a page can make of the desktop's notification service: texts of any size, floods, and a
service that is slow or silent about what it can show. Every alert must still reach the desktop
soon after the page posted it, and the app must go on answering the page.

The page (pages/messages/overlay.html) posts the alerts a test lists in its plan and reports
when it posted each; the fake notification server records when each call arrived.
"""

import json
import unittest

from fake_notifications import BUS_NAME as NOTIFICATIONS_BUS_NAME
from harness import PYTHON, HERE, SandboxTestCase, page_reports
from test_alarms import notifications, ping, run_plan, step

# The longest a notification waits for the service to say whether it reads markup.
CAPABILITIES_WAIT = 5.0
# Room for a loaded machine between the page's post, the app, the bus and the fake. A
# notification held for a second answer would be late by a whole further wait.
DELIVERY_MARGIN = 1.0

# What the app sends at most of a title or a body, in bytes.
TEXT_LIMIT = 4096
# Notifications that may wait for the service at once.
WAITING_LIMIT = 128

DROPPED_LOG_LINE = "meldingen overgeslagen"


def alert(title, label="a<b"):
    return {"type": "alert", "sound": False, "symbol": "BTC-USDT", "title": title, "label": label}


def start_notifications(sandbox, *extra_args, capabilities=("body", "body-markup", "sound")):
    argv = [PYTHON, HERE / "fake_notifications.py", "--log", sandbox.notification_log,
            "--capabilities", ",".join(capabilities), *extra_args]
    return sandbox.start_bus_service("fake-notifications", argv, NOTIFICATIONS_BUS_NAME)


def app_calls(sandbox, method):
    return [call for call in sandbox.notification_calls(method) if call["sender_pid"] == sandbox.app.pid]


class TextSizeTests(SandboxTestCase):
    def test_texts_too_large_to_show_go_out_cut_and_the_app_lives_on(self):
        sandbox = self.open_sandbox()
        plan = [
            ping(after=1.0),
            # Escaped, 36 MiB of "<" is more than a bus carries in one message, and a bus drops
            # the connection that sends one. The page bridge may refuse a message this large
            # before it becomes a notification; either way nothing too large reaches the bus.
            {"after": 0.5, "message": alert("huge"),
             "fill": {"title": ["\u20ac", 3 * 1024 * 1024], "label": ["<", 36 * 1024 * 1024]}},
            # Well past what a server shows, yet a message any page may send.
            {"after": 0.5, "message": alert("long"),
             "fill": {"title": ["\u20ac", 20000], "label": ["<", 200000]}},
            step(alert("next", "5 & 6"), after=0.5),
            # The largest message takes the app a few seconds to read on a loaded machine; the
            # pings after it must be answered all the same.
            ping(after=8.0),
            ping(after=0.5),
        ]
        done = run_plan(sandbox, plan)
        waits = json.loads(done["waits"])
        self.assertEqual(int(done["answered"]), int(done["pings"]), "ping answers (ms): %s" % waits)
        self.assertStaysRunning(sandbox, lambda: True, 1.0, lambda: "the app exited")

        sandbox.wait_for(lambda: [shown["summary"] for shown in notifications(sandbox)][-1:] == ["next"], 10.0)
        shown = notifications(sandbox)
        for notification in shown:
            self.assertLessEqual(len(notification["summary"].encode()), TEXT_LIMIT)
            self.assertLessEqual(len(notification["body"].encode()), TEXT_LIMIT)
        # Cut between whole characters: 1365 three-byte characters fit, and 1024 whole escapes.
        cut = {"summary": "\u20ac" * (TEXT_LIMIT // 3), "body": "&lt;" * (TEXT_LIMIT // 4)}
        self.assertIn(len(shown), (2, 3))
        for notification in shown[:-1]:
            self.assertEqual({key: notification[key] for key in cut}, cut)
        self.assertEqual((shown[-1]["summary"], shown[-1]["body"]), ("next", "5 &amp; 6"))
        self.assertNoCriticals(sandbox.app)


class CapabilitiesWaitTests(SandboxTestCase):
    def test_every_alert_arrives_within_the_wait_of_its_posting(self):
        count = 16
        plan = [step(alert("Alarm %d" % index), after=1.0 if index == 0 else 0.5) for index in range(count)]
        cases = [
            ("a service that never answers", ("--never-answer",), ("body", "body-markup", "sound")),
            # Its answer comes when no alert waits for it any more, but is kept for those after it.
            ("a service that answers after 7 s", ("--answer-capabilities-after", "7"), ("body", "sound")),
        ]
        for name, args, capabilities in cases:
            with self.subTest(name):
                sandbox = self.open_sandbox(notifications=False)
                start_notifications(sandbox, *args, capabilities=capabilities)
                run_plan(sandbox, plan)
                sandbox.wait_for(lambda: len(app_calls(sandbox, "Notify")) >= count,
                                 CAPABILITIES_WAIT + DELIVERY_MARGIN + 2.0,
                                 message="not all %d alerts arrived" % count)
                calls = app_calls(sandbox, "Notify")
                posted = {int(report["index"]): int(report["at"]) / 1000.0
                          for report in page_reports(sandbox, "posted")}

                self.assertEqual([call["args"]["summary"] for call in calls],
                                 ["Alarm %d" % index for index in range(count)])
                delays = [round(call["time"] - posted[index], 3) for index, call in enumerate(calls)]
                print("\n%s: posted to received (s) %s" % (name, delays))
                self.assertLessEqual(max(delays), CAPABILITIES_WAIT + DELIVERY_MARGIN, delays)
                self.assertEqual(len(app_calls(sandbox, "GetCapabilities")), 1,
                                 "the question is asked once while it is open")
                bodies = [call["args"]["body"] for call in calls]
                if "--never-answer" in args:
                    self.assertEqual(bodies, ["a&lt;b"] * count)
                else:
                    self.assertTrue(set(bodies) <= {"a&lt;b", "a<b"}, bodies)
                    self.assertEqual(bodies[-1], "a<b", "the late answer is used")
                self.assertAppRunning(sandbox)
                self.assertNoCriticals(sandbox.app)

    def test_a_flood_keeps_the_newest_alerts_and_is_logged_once(self):
        sandbox = self.open_sandbox(notifications=False)
        # Nothing is ever answered: a bus holds only so many calls awaiting a reply from one
        # connection, and the notifications must not be among them.
        start_notifications(sandbox, "--never-answer")
        count = WAITING_LIMIT + 172
        plan = [{"after": 1.0, "messages": [alert("Alarm %d" % index) for index in range(count)]},
                ping(after=0.5)]
        # Development mode asks nothing at launch, so the question goes with the first alert and
        # the whole flood waits behind it.
        done = run_plan(sandbox, plan, {"CV_DEV": "1"})
        self.assertEqual(int(done["answered"]), int(done["pings"]))
        sandbox.wait_for(lambda: len(app_calls(sandbox, "Notify")) >= WAITING_LIMIT,
                         CAPABILITIES_WAIT + DELIVERY_MARGIN + 2.0)
        self.assertStaysRunning(sandbox, lambda: len(app_calls(sandbox, "Notify")) == WAITING_LIMIT, 1.0,
                                lambda: "%d alerts arrived" % len(app_calls(sandbox, "Notify")))
        self.assertEqual([call["args"]["summary"] for call in app_calls(sandbox, "Notify")],
                         ["Alarm %d" % index for index in range(count - WAITING_LIMIT, count)])
        logged = [line for line in sandbox.app.stderr_text().splitlines() if DROPPED_LOG_LINE in line]
        self.assertEqual(len(logged), 1, logged)
        self.assertNoCriticals(sandbox.app)


if __name__ == "__main__":
    unittest.main()

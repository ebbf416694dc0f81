"""The settings file survives the app being killed outright at any moment while it writes.

The app is started again and again in one session. Each time the test chooses menu entries over
the bus as fast as the app takes them (auto-hide on and off, which writes the auto-hide setting;
compact and expanded, which write the display's placement record) and kills the app with SIGKILL
at a random moment. After every kill the file must read as JSON and hold, for every key, the
value it had before or one the app writes, and the keys the app never writes must be exactly as
they were. Writes are counted as they complete, from the directory's inotify events.

The random moments come from a seed printed with the figures; LUMARO_CRASH_SEED replays a run.
"""

import base64
import ctypes
import json
import math
import os
import random
import signal
import struct
import threading
import time
import unittest

import dbus

from harness import STOP_TIMEOUT, SandboxTestCase
from test_desktop_faults import placement_data
from test_overlay_page import placement_key
from test_overlay_window import SilentServer
from test_status_item import ARRIVAL_TIMEOUT, AUTO_HIDE, COMPACT, EXPANDED, Panel

DEFAULT_SEED = 1312
# Completed writes to reach across all runs, and the fewest kills to spread them over.
WRITES = 1000
MINIMUM_RUNS = 20
# A machine too busy to get there in this many runs says so instead of running on.
MAXIMUM_RUNS = 60
# A run is killed this long after its first menu choice, at most.
LONGEST_RUN = 1.5
# How long after a failed call the timer may still be marking its kill.
KILL_MARK_TIMEOUT = 1.0

# What the test seeds and the app never writes: each must come through every kill unchanged.
UNTOUCHED = {
    "hotKeyModifiers": 2304,
    "serverURL": "https://quotes.example",
    "futureKey": {"nested": [1, 2.5, {"x": None}], "text": "kept"},
}

_IN_NONBLOCK = 0o4000
_IN_CREATE = 0x100
_IN_MOVED_TO = 0x80
_EVENT_HEADER = struct.Struct("iIII")

_libc = ctypes.CDLL(None, use_errno=True)


class DirectoryEvents:
    """Counts, from inotify, the files the app creates in a directory and the renames onto a name."""

    def __init__(self, directory, name):
        self.name = name.encode()
        self.fd = _libc.inotify_init1(_IN_NONBLOCK)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, str(directory).encode(),
                                                  _IN_CREATE | _IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify on %s" % directory)
        self.started = 0
        self.completed = 0

    def read(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            offset = 0
            while offset < len(data):
                _, mask, _, length = _EVENT_HEADER.unpack_from(data, offset)
                name = data[offset + _EVENT_HEADER.size:offset + _EVENT_HEADER.size + length].rstrip(b"\0")
                offset += _EVENT_HEADER.size + length
                if mask & _IN_CREATE and name.startswith(self.name + b"."):
                    self.started += 1
                elif mask & _IN_MOVED_TO and name == self.name:
                    self.completed += 1

    def close(self):
        os.close(self.fd)


def decoded_record(value):
    """The placement record a stored value holds, or a reason it is none the app would write."""
    if not (isinstance(value, dict) and list(value) == ["$data"]):
        return "not byte data: %r" % (value,)
    try:
        record = json.loads(base64.b64decode(value["$data"], validate=True))
    except ValueError as error:
        return "not a JSON record: %s" % error
    if not isinstance(record, dict) or sorted(record) != ["compactSize", "expandedSize", "mode", "origin"]:
        return "members: %r" % (record,)
    for member in ("compactSize", "expandedSize", "origin"):
        pair = record[member]
        if not (isinstance(pair, list) and len(pair) == 2
                and all(isinstance(v, (int, float)) and math.isfinite(v) for v in pair)):
            return "%s: %r" % (member, pair)
    if record["mode"] not in ("compact", "expanded"):
        return "mode: %r" % (record["mode"],)
    if min(record["compactSize"] + record["expandedSize"]) <= 0:
        return "sizes: %r" % (record,)
    return record


class SettingsCrashTest(SandboxTestCase):

    def test_the_settings_file_stays_whole_through_kills_during_writes(self):
        seed = int(os.environ.get("LUMARO_CRASH_SEED", DEFAULT_SEED))
        print("\nLUMARO_CRASH_SEED=%d" % seed)
        # Kill moments and menu choices draw from separate streams: how many choices a run gets
        # through depends on the machine, and must not shift the moments of the runs after it.
        moments, choices = random.Random(seed), random.Random(seed + 1)
        silent_server = SilentServer()
        self.addCleanup(silent_server.close)
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        key = placement_key(sandbox)
        sandbox.write_settings(dict(UNTOUCHED, autoHide=True, **{key: placement_data({
            "compactSize": [420, 300], "expandedSize": [1500, 821], "origin": [210, 259],
            "mode": "expanded"})}))
        path = sandbox.settings_path()
        events = DirectoryEvents(path.parent, path.name)
        self.addCleanup(events.close)

        runs = []
        while events.completed < WRITES or len(runs) < MINIMUM_RUNS:
            self.assertLess(len(runs), MAXIMUM_RUNS, "only %d writes in %d runs: %s"
                            % (events.completed, len(runs), runs))
            runs.append(self.run_until_killed(sandbox, silent_server.url, moments, choices, events))
            self.check_file(path, key, runs[-1])

        interrupted = events.started - events.completed
        leftovers = [entry.name for entry in path.parent.iterdir() if entry.name != path.name]
        print("%d runs, %d writes completed, %d interrupted by the kill; choices per run %s; "
              "files left beside the settings: %d"
              % (len(runs), events.completed, interrupted, [run["choices"] for run in runs], len(leftovers)))
        self.assertGreaterEqual(events.completed, WRITES)
        self.assertFalse([name for name in leftovers if ".corrupt" in name],
                         "the app found a damaged file and moved it aside: %s" % leftovers)

    def run_until_killed(self, sandbox, server, moments, choices, events):
        before = events.completed
        app = sandbox.start_app({"CV_SERVER": server})
        # The panel's view of the item, once the item has registered.
        call = sandbox.wait_for(
            lambda: [c for c in sandbox.watcher_calls("RegisterStatusNotifierItem")
                     if c["sender_pid"] == app.pid], ARRIVAL_TIMEOUT,
            message="the app did not register its status item")[0]
        panel = Panel(sandbox, call["args"]["service"])
        killed = threading.Event()
        delay = moments.uniform(0.0, LONGEST_RUN)

        def kill():
            os.kill(app.pid, signal.SIGKILL)
            killed.set()

        timer = threading.Timer(delay, kill)
        chosen = 0
        timer.start()
        try:
            while not killed.is_set():
                try:
                    panel.click(choices.choice((AUTO_HIDE, AUTO_HIDE, COMPACT, EXPANDED)))
                except dbus.DBusException:
                    # The kill can land during the call, a moment before the timer marks it:
                    # the call fails then, and the app must have died of that kill alone.
                    if killed.wait(KILL_MARK_TIMEOUT) and app.popen.wait(STOP_TIMEOUT) == -signal.SIGKILL:
                        break
                    raise
                chosen += 1
        finally:
            timer.join()
            # The rest of its process group (the page's processes) goes too.
            app.stop()
        # The last renames may still be on their way to the watch.
        time.sleep(0.1)
        events.read()
        return {"after": round(delay, 3), "choices": chosen, "writes": events.completed - before}

    def check_file(self, path, key, run):
        text = path.read_text()
        try:
            settings = json.loads(text)
        except ValueError as error:
            self.fail("the settings file does not parse after %s: %s\n%s" % (run, error, text[:2000]))
        self.assertIsInstance(settings, dict, run)
        self.assertEqual(sorted(settings), sorted(list(UNTOUCHED) + ["autoHide", key]), run)
        for name, value in UNTOUCHED.items():
            self.assertEqual(settings[name], value, "%s after %s" % (name, run))
        self.assertIsInstance(settings["autoHide"], bool, run)
        record = decoded_record(settings[key])
        self.assertIsInstance(record, dict, "the placement after %s: %s" % (run, record))


if __name__ == "__main__":
    unittest.main()

"""The "Start bij inloggen" entry against what the user's autostart directory really holds:
things at the entry's name that are no plain file, and a directory that cannot be written, where
every click fails.

The test acts as the panel does (menu clicks over the bus) and reads what a user would see: the
entry's checkmark, the autostart entry on disk, the dialogs on the screen, and the app's answers
and memory.
"""

import os
import unittest

import dbus

import test_overlay_window
from harness import WaitTimeout, holds_for
from test_status_item import (AUTO_HIDE, ITEM_INTERFACE, MENU_INTERFACE, PROPERTIES,
                              StatusItemTestCase)
from test_preferences import ask_window_manager_to_close

# The menu's "Start bij inloggen".
LOGIN_ITEM = 12
DIALOG = "_NET_WM_WINDOW_TYPE_DIALOG"
# Launch, registration and a menu choice each take well under this here, even on a busy machine.
REACTION_TIMEOUT = 20.0
# How long the app is watched for something that must not happen.
QUIET_PERIOD = 2.0

# A sparse file of zeros: a single line as long as the file, costing no disk.
HUGE_ENTRY_SIZE = 512 * 1024 * 1024
# The app's peak resident memory stays far below this here (about 100 MiB); reading the huge entry
# whole would take it well past it.
PEAK_MEMORY_LIMIT = HUGE_ENTRY_SIZE


def autostart_entry(sandbox):
    return sandbox.config_home / "autostart" / "lumaro.desktop"


def peak_memory(pid):
    """The process's peak resident set in bytes (VmHWM)."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmHWM for process %d" % pid)


def click(panel, item_id, count):
    """Clicks an entry `count` times in one EventGroup, as a panel may batch them."""
    event = dbus.Struct((dbus.Int32(item_id), "clicked", dbus.Int32(0, variant_level=1),
                         dbus.UInt32(0)), signature="isvu")
    panel.menu.EventGroup(dbus.Array([event] * count, signature="(isvu)"),
                          dbus_interface=MENU_INTERFACE, timeout=REACTION_TIMEOUT)


class HostileEntryTest(StatusItemTestCase):

    def make_fifo(self, path):
        os.mkfifo(path)

    def make_device_link(self, path):
        os.symlink("/dev/zero", path)

    def make_huge_file(self, path):
        with open(path, "wb") as entry:
            entry.truncate(HUGE_ENTRY_SIZE)

    def test_entries_that_are_no_plain_file_read_as_off_and_are_replaced_by_a_click(self):
        for what, make in (("a FIFO", self.make_fifo),
                           ("a link to /dev/zero", self.make_device_link),
                           ("a huge file", self.make_huge_file)):
            with self.subTest(what):
                self.check_entry(make)

    def check_entry(self, make):
        sandbox = self.open_sandbox()
        entry = autostart_entry(sandbox)
        entry.parent.mkdir()
        make(entry)
        sandbox.start_watcher()
        app = self.launch(sandbox)

        def calls_for_the_item():
            # The item registers once launch is through: a read that blocked or ran away would
            # hold it back. Memory is watched meanwhile, so a runaway read fails here and not
            # with the machine.
            self.assertLess(peak_memory(app.pid), PEAK_MEMORY_LIMIT, "reading the entry ran away")
            return [call for call in sandbox.watcher_calls("RegisterStatusNotifierItem")
                    if call["sender_pid"] == app.pid]

        try:
            sandbox.wait_for(calls_for_the_item, REACTION_TIMEOUT)
        except WaitTimeout:
            self.fail("the item did not appear (peak memory %d MiB)"
                      % (peak_memory(app.pid) >> 20))
        panel = self.panel(sandbox)
        self.assertEqual(panel.toggle_state(LOGIN_ITEM), 0)

        # Every rebuild of the menu reads the entry again.
        panel.click(AUTO_HIDE)
        sandbox.wait_for(lambda: panel.toggle_state(AUTO_HIDE) == 0, REACTION_TIMEOUT,
                         message="the menu was not rebuilt")
        self.assertEqual(panel.toggle_state(LOGIN_ITEM), 0)
        peak = peak_memory(app.pid)
        self.assertLess(peak, PEAK_MEMORY_LIMIT)

        # Turned on, the entry is a plain file of ours in place of what was there.
        panel.click(LOGIN_ITEM)
        sandbox.wait_for(lambda: panel.toggle_state(LOGIN_ITEM) == 1, REACTION_TIMEOUT,
                         message="the click did not turn the entry on")
        self.assertFalse(entry.is_symlink())
        self.assertTrue(entry.is_file())
        self.assertIn("\nExec=", entry.read_text())
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(app)
        print("\npeak resident memory %d MiB" % (peak >> 20))


class FailingClickTest(StatusItemTestCase):

    def alerts(self, desk, pid):
        """The app's dialog windows on the screen."""
        windows = desk.visible_windows("--pid", pid, "--name", "^Lumaro$")
        return [window for window in windows
                if desk.property_text(window, "_NET_WM_WINDOW_TYPE") == DIALOG]

    def test_clicks_that_keep_failing_show_one_alert_and_the_app_keeps_answering(self):
        sandbox = self.open_sandbox()
        # A file where the autostart directory should be: no entry can be written.
        (sandbox.config_home / "autostart").write_text("not a directory")
        sandbox.start_watcher()
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        desk = test_overlay_window.Desk(sandbox)

        def one_alert():
            shown = sandbox.wait_for(lambda: self.alerts(desk, app.pid), REACTION_TIMEOUT,
                                     message="no alert appeared")
            self.assertStaysRunning(
                sandbox, lambda: len(self.alerts(desk, app.pid)) == 1, QUIET_PERIOD,
                lambda: "%d alerts on the screen" % len(self.alerts(desk, app.pid)))
            return shown[0]

        for _ in range(30):
            panel.click(LOGIN_ITEM)
        one_alert()
        click(panel, LOGIN_ITEM, 2000)
        alert = one_alert()
        # The app answers the panel meanwhile: nothing waits for the alert.
        properties = panel.item.GetAll(ITEM_INTERFACE, dbus_interface=PROPERTIES,
                                       timeout=REACTION_TIMEOUT)
        self.assertEqual(str(properties["Id"]), "lumaro")
        self.assertEqual(panel.toggle_state(LOGIN_ITEM), 0)

        # Once dismissed, the next click tries again and shows the next alert.
        ask_window_manager_to_close(sandbox.display, alert)
        sandbox.wait_for(lambda: not self.alerts(desk, app.pid), REACTION_TIMEOUT,
                         message="the alert stayed")
        self.assertTrue(holds_for(lambda: not self.alerts(desk, app.pid), QUIET_PERIOD),
                        "an alert came back by itself")
        panel.click(LOGIN_ITEM)
        self.assertNotEqual(one_alert(), alert)
        self.assertEqual(panel.toggle_state(LOGIN_ITEM), 0)
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(app)


if __name__ == "__main__":
    unittest.main()

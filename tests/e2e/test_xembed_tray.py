"""The app's item in a tray that speaks only the XEmbed tray protocol, used as a person uses it.

trayer is the tray: it knows no StatusNotifierItems, so without a watcher on the bus the app docks
an icon window in it. The tests find the glyph on the screen by its colours, click it with the
pointer, and check what a person would see: the overlay coming and going, the app's own pop-up
menu, the icon moving to a panel's watcher when one starts and back when it ends.
"""

import re
import unittest

import harness
from harness import START_TIMEOUT, SandboxTestCase, WaitTimeout, holds_for
from real_panel import RealPanel
from xembed_tray import SELECTION, Trayer

OPEN_TIMEOUT = START_TIMEOUT + 6.0
# A hide or show takes a quarter of a second of animation; anything that would change the
# overlay has done so well within this.
SETTLE = 1.5
HIDE_TIMEOUT = 10.0
MENU_TIMEOUT = 10.0
MOVE_TIMEOUT = 10.0
PREFERENCES_TITLE = "Lumaro \u00b7 Voorkeuren"


class TrayDesk(harness.Desk):

    def wait_until_open(self, overlay, timeout=OPEN_TIMEOUT):
        """Once the overlay opens it is made key: the window manager makes it the active window."""
        self.sandbox.wait_for(lambda: self.is_viewable(overlay) and self.active_window() == overlay,
                              timeout, message="the overlay did not open")

    def app_windows(self):
        return set(self.visible_windows("--pid", self.sandbox.app.pid))

    def new_window_on_screen(self, before):
        # GTK maps small helper windows of a menu out of sight, above and left of the screen.
        for window in self.app_windows() - before:
            x, y, _, _ = self.geometry(window)
            if x >= 0 and y >= 0:
                return window
        return None

    def window_type(self, window):
        return self.tool("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", check=False)

    def window_at(self, point, among):
        """The first of the windows whose area holds the point."""
        for window in among:
            x, y, width, height = self.geometry(window)
            if x <= point[0] < x + width and y <= point[1] < y + height:
                return window
        return None

    def depth(self, window):
        return int(re.search(r"Depth:\s*(\d+)", self.tool("xwininfo", "-id", window)).group(1))


class XembedTrayTest(SandboxTestCase):

    def launch(self, tray_first=True):
        """A desktop with trayer (unless tray_first is False), no watcher on the bus, the demo
        page server and the app, its overlay open as it is after launch; returns (sandbox, desk,
        tray, overlay)."""
        sandbox = self.open_sandbox()
        tray = Trayer(sandbox)
        if tray_first:
            tray.start()
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
        desk = TrayDesk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        return sandbox, desk, tray, overlay

    def assertStaysHidden(self, sandbox, desk, overlay):
        self.waitOrFail(sandbox, lambda: desk.is_unmapped(overlay), "the overlay was not hidden")
        self.assertStaysRunning(sandbox, lambda: desk.is_unmapped(overlay), SETTLE,
                                lambda: "the overlay came back by itself")

    def waitOrFail(self, sandbox, predicate, message, timeout=HIDE_TIMEOUT):
        try:
            sandbox.wait_for(predicate, timeout)
        except WaitTimeout:
            self.fail(message)

    def assertOnlyTheOverlayIsMapped(self, desk, overlay, what):
        """No window of the app on the screen besides the overlay: an icon window a tray handed
        back would sit on the root window as a stray square."""
        self.assertTrue(holds_for(lambda: desk.app_windows() <= {overlay}, SETTLE),
                        "%s: the app shows other windows: %s" % (what, desk.app_windows()))

    def test_left_clicks_on_the_icon_close_and_open_the_overlay(self):
        sandbox, desk, tray, overlay = self.launch()
        glyph = tray.wait_for_glyph()
        # The press on the icon is no press outside the app: it must not hide the overlay only
        # for the click to show it again.
        desk.press(glyph)
        self.assertStaysHidden(sandbox, desk, overlay)
        desk.press(glyph)
        desk.wait_until_open(overlay)
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "the overlay closed again after the click that opened it")
        desk.press(glyph)
        self.assertStaysHidden(sandbox, desk, overlay)
        self.assertNoCriticals(sandbox.app)

    def test_a_right_click_pops_up_the_menu_whose_entries_work(self):
        sandbox, desk, tray, overlay = self.launch()
        glyph = tray.wait_for_glyph()
        before = desk.app_windows()
        desk.press(glyph, 3)
        menu = sandbox.wait_for(lambda: desk.new_window_on_screen(before), MENU_TIMEOUT,
                                message="no menu popped up")
        self.assertIn("_NET_WM_WINDOW_TYPE_POPUP_MENU", desk.window_type(menu))
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "the right click hid the overlay")
        # With nothing selected yet, Up selects the last entry ("Stop Lumaro"); two more are
        # "Start bij inloggen" and "Voorkeuren…".
        desk.tool("xdotool", "key", "Up", "Up", "Up", "Return")
        sandbox.wait_for(
            lambda: desk.visible_windows("--pid", sandbox.app.pid, "--name",
                                         "^%s$" % PREFERENCES_TITLE),
            MENU_TIMEOUT, message="choosing Voorkeuren… opened no preferences window")
        self.assertNoCriticals(sandbox.app)

    def test_stop_from_the_menu_ends_the_app_cleanly(self):
        sandbox, desk, tray, _ = self.launch()
        glyph = tray.wait_for_glyph()
        before = desk.app_windows()
        desk.press(glyph, 3)
        sandbox.wait_for(lambda: desk.new_window_on_screen(before), MENU_TIMEOUT,
                         message="no menu popped up")
        desk.tool("xdotool", "key", "Up", "Return")
        try:
            status = sandbox.app.popen.wait(HIDE_TIMEOUT)
        except Exception:  # noqa: BLE001  (reported as the failure below)
            status = None
        self.assertEqual(status, 0, "the app did not end cleanly: " + sandbox.app.describe())
        self.assertNoCriticals(sandbox.app)

    def test_hovering_the_icon_shows_its_tool_tip(self):
        sandbox, desk, tray, _ = self.launch()
        glyph = tray.wait_for_glyph()
        before = desk.app_windows()
        desk.tool("xdotool", "mousemove", *glyph)
        tip = sandbox.wait_for(lambda: desk.new_window_on_screen(before), MENU_TIMEOUT,
                               message="no tool tip appeared over the icon")
        self.assertIn("_NET_WM_WINDOW_TYPE_TOOLTIP", desk.window_type(tip))

    def test_a_watcher_takes_the_item_and_gives_it_back(self):
        sandbox, desk, tray, overlay = self.launch()
        glyph = tray.wait_for_glyph()
        watcher = sandbox.start_watcher()
        sandbox.wait_for(lambda: sandbox.watcher_calls("RegisterStatusNotifierItem"),
                         MOVE_TIMEOUT, message="the item did not register with the new watcher")
        tray.wait_until_gone(MOVE_TIMEOUT)
        self.assertOnlyTheOverlayIsMapped(desk, overlay, "with a watcher")

        watcher.stop()
        back = tray.wait_for_glyph(MOVE_TIMEOUT)
        self.assertEqual(back, glyph, "the icon came back in another place")
        # And the icon works again.
        desk.press(back)
        self.assertStaysHidden(sandbox, desk, overlay)
        self.assertNoCriticals(sandbox.app)

    def test_a_session_with_both_shows_only_the_status_notifier_item(self):
        sandbox = self.open_sandbox()
        tray = Trayer(sandbox).start()
        sandbox.start_watcher()
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
        desk = TrayDesk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        sandbox.wait_for(lambda: sandbox.watcher_calls("RegisterStatusNotifierItem"),
                         MOVE_TIMEOUT, message="the item did not register with the watcher")
        self.assertTrue(holds_for(lambda: tray.find_glyph() is None, SETTLE),
                        "the icon showed in the tray beside the status notifier item")
        self.assertOnlyTheOverlayIsMapped(desk, overlay, "with a watcher and a tray")

    # xfce4-panel's systray is an XEmbed tray too, one that names a 32-bit visual. With another
    # program holding the watcher's name and refusing the item, the icon docks there, drawn with
    # that visual, so the panel shows through around the glyph.
    def test_a_refusing_watcher_leaves_the_icon_in_a_tray_with_an_alpha_channel(self):
        sandbox = self.open_sandbox()
        sandbox.start_bus_service(
            "fake-watcher", [harness.PYTHON, harness.HERE / "fake_watcher.py", "--log",
                             sandbox.watcher_log, "--refuse"], harness.WATCHER_BUS_NAME)
        panel = RealPanel(sandbox).start()
        sandbox.wait_for(lambda: harness.x_selection_owned(sandbox.display, SELECTION),
                         START_TIMEOUT, message="the panel's systray took no tray selection")
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
        desk = TrayDesk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        sandbox.wait_for(lambda: sandbox.watcher_calls("RegisterStatusNotifierItem"),
                         MOVE_TIMEOUT, message="the item never asked the watcher")
        glyph = panel.wait_for_glyph(MOVE_TIMEOUT)
        icon = desk.window_at(glyph, desk.app_windows() - {overlay})
        self.assertIsNotNone(icon, "the glyph in the panel is not the app's icon window")
        self.assertEqual(desk.depth(icon), 32)
        desk.press(glyph)
        self.assertStaysHidden(sandbox, desk, overlay)
        self.assertNoCriticals(sandbox.app)

    def test_the_icon_follows_a_tray_that_starts_later_and_restarts(self):
        sandbox, desk, tray, overlay = self.launch(tray_first=False)
        tray.start()
        glyph = tray.wait_for_glyph(MOVE_TIMEOUT)
        tray.stop()
        self.assertOnlyTheOverlayIsMapped(desk, overlay, "after the tray ended")
        self.assertTrue(sandbox.is_running(), sandbox.app.describe())
        tray.start()
        self.assertEqual(tray.wait_for_glyph(MOVE_TIMEOUT), glyph,
                         "the icon came back in another place")
        self.assertNoCriticals(sandbox.app)


if __name__ == "__main__":
    unittest.main()

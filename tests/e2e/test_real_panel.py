"""The app's item in a real desktop panel, used the way a person uses it.

xfce4-panel's systray hosts the item: it is the watcher the app registers with, draws the glyph,
turns a left click into Activate and draws the app's menu itself on a right click. The tests find
the glyph on the screen by its colours and click it with the pointer; what they check is what a
person would see: the overlay window coming and going, the panel's menu window, the app's exit.
"""

import unittest

import harness
from harness import START_TIMEOUT, SandboxTestCase, WaitTimeout
from real_panel import RealPanel

# At launch the overlay opens by itself once the demo page shows its panels; on a busy machine
# the page may take a while to load.
OPEN_TIMEOUT = START_TIMEOUT + 6.0
# A hide or show takes a quarter of a second of animation; anything that would change the
# overlay has done so well within this.
SETTLE = 1.5
HIDE_TIMEOUT = 10.0
MENU_TIMEOUT = 10.0
# The panel gets a new watcher on every start and announces it at once; the item is back in it
# well within this.
RETURN_TIMEOUT = 3.0


class PanelDesk(harness.Desk):
    """The screen with a real panel on it."""

    def __init__(self, sandbox, panel):
        super().__init__(sandbox)
        self.panel = panel

    def wait_until_open(self, overlay, timeout=OPEN_TIMEOUT):
        """Once the overlay opens it is made key: the window manager makes it the active window."""
        self.sandbox.wait_for(lambda: self.is_viewable(overlay) and self.active_window() == overlay,
                              timeout, message="the overlay did not open")

    def panel_windows(self):
        """The panel's mapped windows: the panel itself, and its menus while open. The systray
        plugin runs in a wrapper process of its own, which draws the item's menu."""
        pid = self.panel.panel.pid
        return {window for process in [pid, *harness._descendants(pid)]
                for window in self.visible_windows("--pid", process)}

    def open_menu(self, glyph):
        """Right-clicks the glyph and returns the menu window the panel maps for it."""
        before = self.panel_windows()
        self.press(glyph, 3)
        return self.sandbox.wait_for(lambda: self.menu_window(before), MENU_TIMEOUT,
                                     message="no menu window appeared")

    def menu_window(self, before):
        # GTK also maps small helper windows of the menu out of sight, above and left of the
        # screen; the menu is the one on it.
        for window in self.panel_windows() - before:
            x, y, width, height = self.geometry(window)
            if x >= 0 and y >= 0:
                return window
        return None


class RealPanelTest(SandboxTestCase):

    def launch(self):
        """A desktop with the panel, the demo page server and the app, its overlay open as it is
        after launch; returns (sandbox, desk, glyph centre, overlay window)."""
        sandbox = self.open_sandbox()
        panel = RealPanel(sandbox).start()
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
        desk = PanelDesk(sandbox, panel)
        glyph = panel.wait_for_glyph()
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        return sandbox, desk, glyph, overlay

    def assertStaysHidden(self, sandbox, desk, overlay):
        self.waitOrFail(sandbox, lambda: desk.is_unmapped(overlay), "the overlay was not hidden")
        self.assertStaysRunning(sandbox, lambda: desk.is_unmapped(overlay), SETTLE,
                                lambda: "the overlay came back by itself")

    def waitOrFail(self, sandbox, predicate, message, timeout=HIDE_TIMEOUT):
        try:
            sandbox.wait_for(predicate, timeout)
        except WaitTimeout:
            self.fail(message)

    def test_left_clicks_on_the_glyph_close_and_open_the_overlay(self):
        sandbox, desk, glyph, overlay = self.launch()
        # The press that reaches the panel is also a click outside the open overlay; it must
        # not hide the overlay only for the item's activation to show it again.
        desk.press(glyph)
        self.assertStaysHidden(sandbox, desk, overlay)
        desk.press(glyph)
        desk.wait_until_open(overlay)
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "the overlay closed again after the click that opened it")
        desk.press(glyph)
        self.assertStaysHidden(sandbox, desk, overlay)
        self.assertNoCriticals(sandbox.app)

    def test_a_right_click_shows_the_menu_over_the_open_overlay(self):
        sandbox, desk, glyph, overlay = self.launch()
        menu = desk.open_menu(glyph)
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "the right click hid the overlay")
        self.assertTrue(desk.is_viewable(menu), "the menu closed by itself")
        desk.tool("xdotool", "key", "Escape")
        self.assertNoCriticals(sandbox.app)

    def test_stop_from_the_panels_menu_ends_the_app_cleanly(self):
        sandbox, desk, glyph, _ = self.launch()
        desk.open_menu(glyph)
        # With nothing selected yet, Up selects the menu's last entry.
        desk.tool("xdotool", "key", "Up", "Return")
        try:
            status = sandbox.app.popen.wait(HIDE_TIMEOUT)
        except Exception:  # noqa: BLE001  (reported as the failure below)
            status = None
        self.assertEqual(status, 0, "the app did not end cleanly: " + sandbox.app.describe())
        self.assertNoCriticals(sandbox.app)

    def test_the_glyph_comes_back_when_the_panel_restarts(self):
        sandbox, desk, glyph, overlay = self.launch()
        desk.panel.restart()
        back = desk.panel.wait_for_glyph(RETURN_TIMEOUT)
        self.assertEqual(back, glyph, "the glyph came back in another place")
        # And it still works: the restarted panel's clicks reach the app.
        desk.press(back)
        self.assertStaysHidden(sandbox, desk, overlay)
        self.assertNoCriticals(sandbox.app)


if __name__ == "__main__":
    unittest.main()

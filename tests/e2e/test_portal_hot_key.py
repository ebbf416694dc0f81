"""The hot key on a Wayland session, where the desktop's shortcut portal takes the key: the
shortcut is bound through org.freedesktop.portal.GlobalShortcuts, the portal's Activated opens and
closes the overlay, the menu names the combination as the desktop does, a new combination is
bound anew, and a portal that is missing or refuses leaves the key to the X11 grab.

The session runs under Xvfb as the other tests do; WAYLAND_DISPLAY or XDG_SESSION_TYPE tells the
app it is on a Wayland session. Debian's portal has no GlobalShortcuts, so the stand-in
fake_shortcuts_portal.py owns the portal's name on the sandbox bus; the tests press and release
the shortcut through it as the desktop's user.
"""

import unittest

import test_status_item
from harness import START_TIMEOUT
from test_hot_key import HOT_KEY, REFUSED_LINE, SETTLE, TOGGLE_TIMEOUT, HotKeyTestCase
from test_overlay_window import OPEN_TIMEOUT, Desk
from test_preferences import KEY_BUTTON, PreferencesTestCase

SHORTCUT = "toggle-overlay"
FALLBACK_LINE = "Lumaro: sneltoets niet via de desktop ("
WAYLAND = {"WAYLAND_DISPLAY": "wayland-0"}
# The stand-in names a trigger the way desktops show it.
DEFAULT_NAME = "Super+Alt+T"
MENU_TITLE = "Toon / verberg overlay (%s)"


def first_menu_label(panel):
    return panel.layout()[1][1]["label"]


class PortalTestCase(HotKeyTestCase):

    def start(self, env, portal_options=None, settings=None):
        """A session with a panel, the stand-in portal unless portal_options is None, and the
        app beside another application, with the overlay open."""
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        if portal_options is not None:
            sandbox.start_shortcuts_portal(*portal_options)
        desk = Desk(sandbox)
        sandbox.write_settings(dict({"autoHide": False}, **(settings or {})))
        other = desk.open_other_app("Other", "300x60+100+940")
        app = sandbox.start_app(dict({"CV_SERVER": self.silent_server.url}, **env))
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        desk.activate(other)
        panel = test_status_item.Panel(sandbox, self.registration(sandbox))
        return sandbox, desk, app, overlay, panel

    def wait_for_menu(self, sandbox, panel, name):
        sandbox.wait_for(lambda: first_menu_label(panel) == MENU_TITLE % name, START_TIMEOUT,
                         message="menu item 1 is %r, not %r" % (first_menu_label(panel),
                                                                MENU_TITLE % name))


class PortalToggleTest(PortalTestCase):

    def test_activated_toggles_the_overlay_and_deactivated_does_nothing(self):
        sandbox, desk, app, overlay, panel = self.start(WAYLAND, [])
        # Bound once, with the stored combination as the trigger it would like.
        self.wait_for_menu(sandbox, panel, DEFAULT_NAME)
        binds = sandbox.shortcuts_portal_calls("BindShortcuts")
        self.assertEqual(len(binds), 1)
        self.assertEqual(binds[0]["args"]["shortcuts"],
                         [[SHORTCUT, {"description": "Toon / verberg overlay",
                                      "preferred_trigger": "LOGO+ALT+t"}]])
        self.assertEqual(sandbox.name_owner_pid(binds[0]["sender"]), app.pid)

        steps = [
            ("Activate", desk.is_unmapped, "the first press did not close the overlay"),
            ("Deactivate", desk.is_unmapped, None),
            ("Activate", desk.is_viewable, "the second press did not open the overlay"),
            ("Deactivate", desk.is_viewable, None),
        ]
        for method, state, failure in steps:
            with self.subTest(method):
                self.assertEqual(sandbox.shortcuts_portal_control(method, SHORTCUT), 1)
                if failure:
                    self.waitOrFail(sandbox, lambda: state(overlay), lambda: failure, TOGGLE_TIMEOUT)
                else:
                    self.assertStaysRunning(sandbox, lambda: state(overlay), SETTLE,
                                            lambda: "the release toggled the overlay")
        desk.wait_until_open(overlay)

        # The desktop holds the key: no X11 grab of ours doubles it.
        desk.tool("xdotool", "key", HOT_KEY)
        self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), SETTLE,
                                lambda: "the X11 key press toggled the overlay too")
        self.assertNotIn(FALLBACK_LINE, app.stderr_text())
        self.assertNotIn(REFUSED_LINE, app.stderr_text())
        self.assertNoCriticals(app)

    def test_a_name_the_user_gives_the_shortcut_on_the_desktop_reaches_the_menu(self):
        sandbox, _, app, _, panel = self.start({"XDG_SESSION_TYPE": "wayland"}, [])
        self.wait_for_menu(sandbox, panel, DEFAULT_NAME)
        self.assertEqual(sandbox.shortcuts_portal_control("Rename", SHORTCUT, "Meta+F12"), 1)
        self.wait_for_menu(sandbox, panel, "Meta+F12")
        self.assertNoCriticals(app)


class PortalFallbackTest(PortalTestCase):
    # name, session environment, the stand-in's options (None: no portal at all), reason logged
    CASES = [
        ("no portal", WAYLAND, None, "geen GlobalShortcuts-portal"),
        ("the user cancels the binding", {"XDG_SESSION_TYPE": "wayland"}, ["--bind-response", "1"],
         "sneltoets geweigerd (antwoord 1)"),
        ("the binding fails", WAYLAND, ["--bind-response", "2"], "sneltoets mislukt (antwoord 2)"),
    ]

    def test_a_missing_or_refusing_portal_leaves_the_key_to_the_x11_grab(self):
        for name, env, options, reason in self.CASES:
            with self.subTest(name):
                sandbox, desk, app, overlay, panel = self.start(env, options)
                sandbox.wait_for(lambda: FALLBACK_LINE in app.stderr_text(), START_TIMEOUT,
                                 message="no fallback was logged:\n" + app.describe())
                desk.tool("xdotool", "key", HOT_KEY)
                self.assertHidden(sandbox, desk, overlay, name)
                desk.tool("xdotool", "key", HOT_KEY)
                self.assertShown(sandbox, desk, overlay, name)
                lines = [line for line in app.stderr_text().splitlines() if "Lumaro: sneltoets" in line]
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(reason, lines[0])
                self.assertTrue(lines[0].endswith("X11-toetsgreep gebruikt"), lines[0])
                # The menu names the stored combination itself.
                self.assertEqual(first_menu_label(panel), MENU_TITLE % "\u2325\u2318T")
                # A refused binding leaves no session behind.
                if options:
                    sessions = len(sandbox.shortcuts_portal_calls("CreateSession"))
                    sandbox.wait_for(
                        lambda: len(sandbox.shortcuts_portal_calls("Session.Close")) == sessions,
                        START_TIMEOUT, message="the session was not closed")
                self.assertNoCriticals(app)
                sandbox.close()

    def test_an_x11_session_grabs_the_key_and_leaves_the_portal_alone(self):
        sandbox, desk, app, overlay, panel = self.start({"XDG_SESSION_TYPE": "x11"}, [])
        desk.tool("xdotool", "key", HOT_KEY)
        self.assertHidden(sandbox, desk, overlay, "X11 session")
        self.assertEqual(sandbox.shortcuts_portal_calls(), [])
        self.assertEqual(first_menu_label(panel), MENU_TITLE % "\u2325\u2318T")
        self.assertNotIn(FALLBACK_LINE, app.stderr_text())
        self.assertNoCriticals(app)


class PortalRebindTest(PreferencesTestCase):

    def test_a_recorded_combination_is_bound_in_a_new_session(self):
        # The stand-in is there before the app, as a desktop's portal is.
        original = self.open_sandbox

        def open_with_portal(**options):
            sandbox = original(**options)
            sandbox.start_shortcuts_portal()
            return sandbox

        self.open_sandbox = open_with_portal
        sandbox = self.launch(WAYLAND)
        overlay = self.desk.overlay(OPEN_TIMEOUT)
        self.desk.wait_until_open(overlay)
        sandbox.wait_for(lambda: self.first_menu_label() == MENU_TITLE % DEFAULT_NAME, START_TIMEOUT,
                         message="menu item 1 is %r" % self.first_menu_label())
        first_session = sandbox.shortcuts_portal_calls("BindShortcuts")[0]["args"]["session_handle"]

        window = self.open_preferences()
        self.click(window, KEY_BUTTON)
        self.keys("ctrl+alt+k")
        sandbox.wait_for(lambda: len(sandbox.shortcuts_portal_calls("BindShortcuts")) == 2, START_TIMEOUT,
                         message="the new combination was not bound: %r" % sandbox.shortcuts_portal_calls())
        bind = sandbox.shortcuts_portal_calls("BindShortcuts")[1]["args"]
        self.assertEqual(bind["shortcuts"][0][1]["preferred_trigger"], "CTRL+ALT+k")
        self.assertNotEqual(bind["session_handle"], first_session)
        self.assertEqual(len(sandbox.shortcuts_portal_calls("CreateSession")), 2)
        sandbox.wait_for(lambda: [call["args"]["path"] for call in sandbox.shortcuts_portal_calls("Session.Close")]
                         == [first_session], START_TIMEOUT, message="the old session was not closed")
        sandbox.wait_for(lambda: self.first_menu_label() == MENU_TITLE % "Ctrl+Alt+K", START_TIMEOUT,
                         message="menu item 1 is %r" % self.first_menu_label())

        # One session left, and its press toggles the overlay once.
        was_open = self.desk.is_viewable(overlay)
        self.assertEqual(sandbox.shortcuts_portal_control("Activate", SHORTCUT), 1)
        sandbox.wait_for(lambda: self.desk.is_viewable(overlay) != was_open, START_TIMEOUT,
                         message="the new session's press did not toggle the overlay")
        self.assertNoCriticals(self.app)


if __name__ == "__main__":
    unittest.main()

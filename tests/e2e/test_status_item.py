"""The status item as a panel sees it: its properties and icon, its menu over the bus, and what the
panel's calls do to the app.

How the item registers with the panel's watcher, again when the watcher restarts, and once one
comes to a desktop without one, is the item's own work, tested on a private bus in
tests/backend/SniStatusItemTest.cpp; every test here goes through the app's registration first.

The test acts as the panel: it reads and calls the item over the sandbox bus, as a desktop
panel would, and reads the effects where a user would see them (the overlay window, the
settings file, the app's exit status, a pop-up menu on the screen).
"""

import contextlib
import json
import os
import re
import shutil
import threading
import time
import unittest

import dbus
import dbus.lowlevel

import harness
import test_overlay_window
from caching_menu_host import SHOWN, CachingMenuHost
from harness import (START_TIMEOUT, SandboxTestCase, WaitTimeout, page_reports, resident_bytes,
                     serve_plan_page, wait_for, x_lock_keyboard_group)
from real_panel import XFCONFD, RealPanel

ITEM_PATH = "/StatusNotifierItem"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"

# Launch, registration and a menu rebuild each take well under this here, even on a busy machine.
ARRIVAL_TIMEOUT = 20.0
# At launch the overlay waits this long for its page's panels before opening on its own.
OPENING_DELAY = 6.0
OPEN_TIMEOUT = START_TIMEOUT + OPENING_DELAY
# How long the app is watched for something that must not happen (a late label).
QUIET_PERIOD = 2.0
# A press on the panel waits 0.6 s for the item's call before it counts as a press outside; an
# overlay still open well after that was left alone.
PANEL_SETTLE = 1.5

TOOL_TIP = "Klik: openen of verbergen \u00b7 rechtsklik: menu"

CHECKMARK = "checkmark"
# id: (label, toggle state or None for no toggle, shortcut or None); None for a separator.
# Expanded is the mode a fresh launch starts in, auto-hide is on, and there is no login item.
MENU = {
    1: ("Toon / verberg overlay (\u2325\u2318T)", None, None),
    2: ("Compact", 0, None),
    3: ("Uitgevouwen (chart)", 1, None),
    4: ("Sluit bij klik ernaast of wisselen van scherm/app", 1, None),
    5: None,
    6: ("Dashboard openen in browser", None, None),
    7: ("Chart openen in browser", None, None),
    8: ("Instellingen openen", None, None),
    9: ("Herladen", None, [["Control", "r"]]),
    10: None,
    11: ("Voorkeuren\u2026", None, [["Control", "comma"]]),
    12: ("Start bij inloggen", 0, None),
    13: None,
    14: ("Stop Lumaro", None, [["Control", "q"]]),
}
TOGGLE_OVERLAY, COMPACT, EXPANDED, AUTO_HIDE, LOGIN_ITEM, STOP = 1, 2, 3, 4, 12, 14

# The glyph's sizes for panels at 1x and 2x, each once.
ICON_SIZES = [16, 22, 24, 32, 44, 48, 64, 96]
# The candle's green in the middle of the glyph. At 16 px the candle is two pixels wide and its
# edges fall between pixels, so its middle is drawn 225/255 opaque; less would mean the candle
# went missing or moved.
CENTRE_RGB = (0x10, 0xB9, 0x81)
CENTRE_MIN_ALPHA = 0xE0


def plain(value):
    """A received D-Bus value as plain Python data (bytes for byte arrays)."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Array, list)) and getattr(value, "signature", None) == "y":
        return bytes(int(b) for b in value)
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, str):
        return str(value)
    if isinstance(value, dict):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    return value


class Panel:
    """What a desktop panel does with the item, over the sandbox bus."""

    def __init__(self, sandbox, service):
        self.sandbox = sandbox
        self.service = service
        bus = sandbox.bus
        self.item = bus.get_object(service, ITEM_PATH, introspect=False)
        self.menu_path = str(self.properties()["Menu"])
        self.menu = bus.get_object(service, self.menu_path, introspect=False)

    def properties(self):
        return self.item.GetAll(ITEM_INTERFACE, dbus_interface=PROPERTIES, byte_arrays=True)

    def call(self, method, *args):
        return self.item.get_dbus_method(method, ITEM_INTERFACE)(*args)

    def layout(self):
        """(revision, {id: properties}, [ids in order]) of the menu's top level."""
        revision, (_, _, children) = self.menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                                         dbus_interface=MENU_INTERFACE)
        items = {int(child[0]): plain(child[1]) for child in children}
        return int(revision), items, [int(child[0]) for child in children]

    def click(self, item_id):
        # As a panel does when the user chooses an entry in the menu it drew.
        self.menu.Event(item_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                        dbus_interface=MENU_INTERFACE)

    def toggle_state(self, item_id):
        return self.layout()[1][item_id].get("toggle-state")


def item_signals(sandbox, member):
    return sandbox.bus_messages(kind="signal", member=member)


class StatusItemTestCase(SandboxTestCase):

    def setUp(self):
        self.silent_server = test_overlay_window.SilentServer()
        self.addCleanup(self.silent_server.close)

    def launch(self, sandbox, server=None):
        """Starts the app; its page is held back unless a page server is given."""
        return sandbox.start_app({"CV_SERVER": server or self.silent_server.url})

    def registration(self, sandbox, count=1):
        """The app's count-th registration with the watcher, once it has come."""
        calls = sandbox.wait_for(
            lambda: [call for call in sandbox.watcher_calls("RegisterStatusNotifierItem")
                     if call["sender_pid"] == sandbox.app.pid][count - 1:],
            ARRIVAL_TIMEOUT, message="the app did not register with the watcher (%d)" % count)
        return calls[0]

    def panel(self, sandbox):
        return Panel(sandbox, self.registration(sandbox)["args"]["service"])


class PropertiesTest(StatusItemTestCase):

    EXPECTED = {
        "Category": "ApplicationStatus",
        "Id": "lumaro",
        "Title": "Lumaro",
        "Status": "Active",
        "WindowId": 0,
        "IconName": "",
        "OverlayIconName": "",
        "AttentionIconName": "",
        "OverlayIconPixmap": [],
        "AttentionIconPixmap": [],
        "ItemIsMenu": False,
        "Menu": "/MenuBar",
        "XAyatanaLabel": " \u2026",
        "XAyatanaLabelGuide": " \u20bf 000.000  \u039e 00.000,0",
        "XAyatanaOrderingIndex": 0,
        "ToolTip": ["", [], " \u2026", TOOL_TIP],
    }

    def test_properties_and_icon_as_a_panel_reads_them(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        properties = plain(self.panel(sandbox).properties())
        for name, expected in self.EXPECTED.items():
            with self.subTest(name):
                self.assertEqual(properties.get(name), expected)

        pixmaps = properties["IconPixmap"]
        self.assertEqual(sorted(width for width, _, _ in pixmaps), ICON_SIZES)
        for width, height, data in pixmaps:
            with self.subTest(size=width):
                self.assertEqual(height, width)
                self.assertEqual(len(data), width * height * 4)
                # Transparent around the glyph, drawn where it is.
                self.assertEqual(data[3], 0, "the corner pixel is not transparent")
                self.assertGreater(sum(1 for i in range(0, len(data), 4) if data[i] == 0xFF),
                                   width * height // 4, "little of the glyph is opaque")
        width, _, data = next(p for p in pixmaps if p[0] == 16)
        centre = (8 * width + 8) * 4
        alpha, *rgb = data[centre:centre + 4]
        self.assertGreaterEqual(alpha, CENTRE_MIN_ALPHA, "the 16 px centre pixel is not opaque")
        for channel, expected in zip(rgb, CENTRE_RGB):
            self.assertLessEqual(abs(channel - expected), 1,
                                 "the 16 px centre pixel is %r, not the candle's green (straight ARGB)"
                                 % (tuple(data[centre:centre + 4]),))
        self.assertNoCriticals(app)


class MenuTest(StatusItemTestCase):

    def test_menu_layout_as_a_panel_reads_it(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        _, items, order = self.panel(sandbox).layout()
        self.assertEqual(order, list(MENU))
        for item_id, expected in MENU.items():
            with self.subTest(id=item_id):
                properties = items[item_id]
                if expected is None:
                    self.assertEqual(properties.get("type"), "separator")
                    self.assertNotIn("label", properties)
                    continue
                label, state, shortcut = expected
                self.assertEqual(properties.get("label"), label)
                self.assertNotEqual(properties.get("type"), "separator")
                self.assertEqual(properties.get("toggle-type"), CHECKMARK if state is not None else None)
                self.assertEqual(properties.get("toggle-state"), state)
                self.assertEqual(properties.get("shortcut"), shortcut)
        self.assertNoCriticals(app)

    def test_choosing_entries_in_the_panel_menu(self):
        sandbox = self.open_sandbox()
        sandbox.start_bus_monitor()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        desk = test_overlay_window.Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)

        with self.subTest("show / hide the overlay"):
            desk.wait_until_open(overlay)
            panel.click(TOGGLE_OVERLAY)
            sandbox.wait_for(lambda: desk.is_unmapped(overlay), ARRIVAL_TIMEOUT,
                             message="the overlay stayed open")
            panel.click(TOGGLE_OVERLAY)
            sandbox.wait_for(lambda: desk.is_viewable(overlay), ARRIVAL_TIMEOUT,
                             message="the overlay stayed hidden")

        # Each mode entry moves the checkmark on the items the panel already knows, and the
        # panel is sent the changed properties.
        for chosen, other in ((COMPACT, EXPANDED), (EXPANDED, COMPACT)):
            with self.subTest("mode", chosen=chosen):
                _, _, order = panel.layout()
                updates = len(item_signals(sandbox, "ItemsPropertiesUpdated"))
                panel.click(chosen)
                sandbox.wait_for(lambda: len(item_signals(sandbox, "ItemsPropertiesUpdated")) > updates,
                                 ARRIVAL_TIMEOUT, message="no ItemsPropertiesUpdated after the choice")
                self.assertEqual(panel.layout()[2], order)
                self.assertEqual((panel.toggle_state(chosen), panel.toggle_state(other)), (1, 0))

        with self.subTest("auto-hide"):
            panel.click(AUTO_HIDE)
            sandbox.wait_for(lambda: settings(sandbox).get("autoHide") is False, ARRIVAL_TIMEOUT,
                             message="autoHide was not turned off in the settings file")
            sandbox.wait_for(lambda: panel.toggle_state(AUTO_HIDE) == 0, ARRIVAL_TIMEOUT,
                             message="the auto-hide checkmark stayed")
            panel.click(AUTO_HIDE)
            sandbox.wait_for(lambda: settings(sandbox).get("autoHide") is True, ARRIVAL_TIMEOUT,
                             message="autoHide was not turned on again")

        self.assertNoCriticals(app)
        with self.subTest("stop"):
            panel.click(STOP)
            wait_for(lambda: not app.is_running(), ARRIVAL_TIMEOUT, message="the app did not stop")
            self.assertEqual(app.returncode, 0)


class CachingPanelTest(StatusItemTestCase):
    # GNOME Shell's indicator extension keeps menu items by id: on a new layout it re-reads only
    # their type and children-display, so it shows what the menu has sent about each id since.

    def test_a_panel_that_keeps_items_by_id_shows_every_change(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        host = CachingMenuHost(sandbox.bus_address, panel.service, panel.menu_path)
        self.addCleanup(host.close)

        def menu_now():
            _, items, order = panel.layout()
            return {item_id: {name: items[item_id].get(name) for name in SHOWN} for item_id in order}

        self.assertEqual(host.shown(), menu_now())
        steps = [
            ("Compact", COMPACT, {COMPACT: 1, EXPANDED: 0}),
            ("Uitgevouwen (chart)", EXPANDED, {COMPACT: 0, EXPANDED: 1}),
            ("auto-hide off", AUTO_HIDE, {AUTO_HIDE: 0}),
            ("login item on", LOGIN_ITEM, {LOGIN_ITEM: 1}),
            ("login item off", LOGIN_ITEM, {LOGIN_ITEM: 0}),
        ]
        for name, item_id, states in steps:
            with self.subTest(name):
                panel.click(item_id)
                sandbox.wait_for(
                    lambda: all(panel.toggle_state(i) == state for i, state in states.items()),
                    ARRIVAL_TIMEOUT, message="the menu did not change")
                expected = menu_now()
                host.wait_for(lambda: host.shown() == expected, ARRIVAL_TIMEOUT)
                self.assertEqual(host.shown(), expected, "the panel shows stale entries")
        self.assertNoCriticals(app)


class KeyboardLayoutTest(StatusItemTestCase):
    # The first entry names the hot key's key as the layout of the moment types it. The key
    # here is the one a U.S. layout types 8 with; a French one types an underscore with it,
    # which panels would read as the mark of an access key.

    EIGHT_KEY = 28
    OPTION_COMMAND = 0x0900

    def test_the_first_entry_follows_the_layout_and_shows_an_underscore_as_itself(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        desk = harness.Desk(sandbox)

        def set_layouts(layouts):
            desk.tool("setxkbmap", "-layout", layouts)

        set_layouts("fr")
        sandbox.write_settings({"hotKeyCode": self.EIGHT_KEY, "hotKeyModifiers": self.OPTION_COMMAND})
        app = self.launch(sandbox)
        panel = self.panel(sandbox)

        def first_label():
            return panel.layout()[1][TOGGLE_OVERLAY]["label"]

        # Each step starts from the layout the one before left.
        steps = [
            ("French at launch", None, "__"),
            ("another keymap", lambda: set_layouts("us"), "8"),
            ("two layouts, the first in use", lambda: set_layouts("us,fr"), "8"),
            ("switched to the second", lambda: x_lock_keyboard_group(sandbox.display, 1), "__"),
            ("back to the first", lambda: x_lock_keyboard_group(sandbox.display, 0), "8"),
        ]
        for name, switch, key in steps:
            with self.subTest(name):
                if switch is not None:
                    switch()
                expected = "Toon / verberg overlay (\u2325\u2318%s)" % key
                with contextlib.suppress(WaitTimeout):
                    sandbox.wait_for(lambda: first_label() == expected, ARRIVAL_TIMEOUT)
                self.assertEqual(first_label(), expected)
        self.assertNoCriticals(app)


class HostileMenuCallsTest(StatusItemTestCase):
    # Any program on the bus can call the menu, with lists as long as a message holds.

    # What the app may grow by over two rounds of the calls below. Reading the largest request
    # leaves the bus library's allocator about 100 MiB that later ones reuse; unbounded answers
    # added 100–530 MiB a call or ended the app.
    GROWTH_LIMIT = 160 * 1024 * 1024
    CALL_TIMEOUT = 120

    def test_oversized_menu_calls_are_answered_within_bounds_and_the_app_goes_on(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        menu = dbus.Interface(panel.menu, MENU_INTERFACE)
        layout = panel.layout()
        before = resident_bytes(app.pid)

        def strings(values):
            return dbus.Array(values, signature="s")

        def ids(values):
            return dbus.Array(values, signature="i")

        def events(item_ids):
            return dbus.Array([(dbus.Int32(i), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
                               for i in item_ids], signature="(isvu)")

        def call(method, *args):
            try:
                return getattr(menu, method)(*args, timeout=self.CALL_TIMEOUT)
            except dbus.DBusException as error:
                return (error.get_dbus_name(), error.get_dbus_message())

        # Each hostile call is answered as the same call with each name and id once would be.
        cases = [
            ("one name 300,000 times", "GetLayout", (0, -1, strings(["label"] * 300000)),
             (0, -1, strings(["label"]))),
            ("300,000 names no item has", "GetLayout",
             (0, -1, strings(["x-%d" % n for n in range(300000)])), (0, -1, strings(["x-0"]))),
            ("one item 500,000 times", "GetGroupProperties",
             (ids([1] * 500000), strings([])), (ids([1]), strings([]))),
            ("the root opening 500,000 times", "AboutToShowGroup", (ids([0] * 500000),), (ids([0]),)),
        ]
        for (name, method, hostile, modest), round in ((case, round) for round in (1, 2)
                                                        for case in cases):
            with self.subTest(name, round=round):
                answer = call(method, *hostile)
                self.assertAppRunning(sandbox)
                self.assertEqual(answer, call(method, *modest))

        with self.subTest("100,000 events for items that do not exist"):
            answer = call("EventGroup", events(range(1000, 101000)))
            self.assertAppRunning(sandbox)
            self.assertIsInstance(answer, tuple, "no item answered, yet no error came")
            self.assertLess(len(answer[1]), 4096, "the error names every unknown id")

        self.assertEqual(panel.layout(), layout, "the menu changed")
        growth = resident_bytes(app.pid) - before
        print("\nresident growth over the hostile calls: %.1f MiB" % (growth / 2 ** 20))
        self.assertLess(growth, self.GROWTH_LIMIT)
        self.assertNoCriticals(app)


def settings(sandbox):
    path = sandbox.settings_path()
    try:
        return json.loads(path.read_text())
    except (FileNotFoundError, ValueError):
        return {}


class PanelCallsTest(StatusItemTestCase):

    def test_activate_toggles_the_overlay_and_other_calls_are_answered(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        desk = test_overlay_window.Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)

        # Left click on the icon: Activate, with where it was clicked.
        panel.call("Activate", dbus.Int32(10), dbus.Int32(10))
        sandbox.wait_for(lambda: desk.is_unmapped(overlay), ARRIVAL_TIMEOUT,
                         message="Activate did not hide the open overlay")
        panel.call("Activate", dbus.Int32(10), dbus.Int32(10))
        sandbox.wait_for(lambda: desk.is_viewable(overlay), ARRIVAL_TIMEOUT,
                         message="Activate did not show the hidden overlay")

        # A missing method would be an error reply to the panel.
        for method, args in (("Scroll", (dbus.Int32(120), "vertical")),
                             ("Scroll", (dbus.Int32(-120), "horizontal")),
                             ("ProvideXdgActivationToken", ("token",))):
            with self.subTest(method, args=args):
                panel.call(method, *args)
        self.assertTrue(desk.is_viewable(overlay), "a scroll changed the overlay")
        self.assertNoCriticals(app)

    def test_context_menu_pops_up_the_menu_at_the_pointer(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        desk = harness.Desk(sandbox)

        def pop_up():
            # Pop-ups come at most one per 0.3 s, however fast a client asks; a user's second
            # right click comes later than that.
            time.sleep(0.4)
            desk.tool("xdotool", "mousemove", 300, 200)
            before = set(popups(desk))
            panel.call("ContextMenu", dbus.Int32(300), dbus.Int32(200))
            shown = sandbox.wait_for(lambda: set(popups(desk)) - before, ARRIVAL_TIMEOUT,
                                     message="no pop-up menu appeared")
            self.assertEqual(len(shown), 1, "more than one pop-up appeared")
            return shown.pop()

        window = pop_up()
        x, y, width, height = desk.geometry(window)
        self.assertTrue(abs(x - 300) <= 2 and abs(y - 200) <= 2,
                        "the menu opened at %d,%d, not at the pointer" % (x, y))
        self.assertGreater(height, 14 * 8, "the menu is too short for its entries")
        desk.tool("xdotool", "key", "Escape")
        sandbox.wait_for(lambda: window not in popups(desk), ARRIVAL_TIMEOUT,
                         message="Escape did not close the menu")

        # Its entries do what the panel's do: the fourth turns auto-hide off.
        window = pop_up()
        desk.tool("xdotool", "key", *["Down"] * AUTO_HIDE, "Return")
        sandbox.wait_for(lambda: settings(sandbox).get("autoHide") is False, ARRIVAL_TIMEOUT,
                         message="choosing auto-hide in the pop-up did not turn it off")
        sandbox.wait_for(lambda: window not in popups(desk), ARRIVAL_TIMEOUT,
                         message="the menu stayed after the choice")
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(app)


class ContextMenuFloodTest(StatusItemTestCase):
    # Any program on the bus can ask for the pop-up menu, which takes the pointer and the
    # keyboard while it is open.

    CALLS = 200
    # A ping is a property read of the item, answered on the app's main loop like the pop-up
    # requests. Each pop-up held that loop for 27-51 ms, so a flood held the answers for seconds.
    PING_LIMIT = 2.0
    VICTIM = "Lumaro test victim"

    def test_a_flood_of_pop_up_requests_opens_one_menu_and_leaves_other_clients_their_input(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        desk = harness.Desk(sandbox)
        victim = sandbox.spawn("xev", ["xev", "-geometry", "300x200+100+600", "-name", self.VICTIM,
                                       "-event", "button", "-event", "keyboard"])
        window = sandbox.wait_for(lambda: desk.visible_windows("--name", "^%s$" % self.VICTIM),
                                  START_TIMEOUT, message="the other client's window did not appear")[0]
        x, y, width, height = desk.geometry(window)
        inside = (x + width // 2, y + height // 2)
        desk.tool("xdotool", "mousemove", 300, 200)

        # Pings from a connection of their own, all through the flood and what follows it.
        waits = []
        stop = threading.Event()

        def ping():
            connection = dbus.bus.BusConnection(sandbox.bus_address)
            item = connection.get_object(panel.service, ITEM_PATH, introspect=False)
            while not stop.is_set():
                started = time.monotonic()
                item.Get(ITEM_INTERFACE, "Status", dbus_interface=PROPERTIES, timeout=60)
                waits.append(time.monotonic() - started)
                time.sleep(0.1)
            connection.close()

        pinger = threading.Thread(target=ping)
        pinger.start()
        self.addCleanup(pinger.join)
        self.addCleanup(stop.set)

        flood = dbus.bus.BusConnection(sandbox.bus_address)
        self.addCleanup(flood.close)
        for _ in range(self.CALLS):
            message = dbus.lowlevel.MethodCallMessage(panel.service, ITEM_PATH, ITEM_INTERFACE,
                                                      "ContextMenu")
            message.append(dbus.Int32(300), dbus.Int32(200))
            flood.send_message(message)
        flood.flush()

        # The user closes the menu the flood opened, then works in the other client's window.
        shown = sandbox.wait_for(lambda: popups(desk), ARRIVAL_TIMEOUT, message="no pop-up menu appeared")
        self.assertEqual(len(shown), 1, "more than one pop-up is open")
        desk.tool("xdotool", "key", "Escape")
        sandbox.wait_for(lambda: not popups(desk), ARRIVAL_TIMEOUT, message="Escape did not close the menu")
        presses = 10
        for _ in range(presses):
            desk.press(inside)
            time.sleep(0.1)
        for _ in range(presses):
            desk.tool("xdotool", "key", "a")
            time.sleep(0.1)

        def received(kind):
            return victim.stdout_text().count(kind + " event")

        with contextlib.suppress(WaitTimeout):
            sandbox.wait_for(lambda: received("ButtonPress") >= presses and received("KeyPress") >= presses,
                             ARRIVAL_TIMEOUT)
        self.assertEqual((received("ButtonPress"), received("KeyPress")), (presses, presses),
                         "the other client missed clicks or keys; pop-ups open now: %d" % len(popups(desk)))
        stop.set()
        pinger.join()
        print("\nping waits during the flood (s): max %.3f over %d" % (max(waits), len(waits)))
        self.assertLess(max(waits), self.PING_LIMIT)
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(app)


class PanelPressTest(StatusItemTestCase):
    # A press on the panel comes from another process, like a press outside the app; what the
    # panel then asks of the item decides whether it was the item's.

    def press_panel(self, desk, strip):
        # Near its left end, clear of the overlay, which hangs from the top centre.
        x, y, _, height = desk.geometry(strip)
        desk.press((x + 40, y + height // 2))

    def test_presses_on_the_panel_that_use_the_item_leave_the_overlay_alone(self):
        sandbox = self.open_sandbox()
        sandbox.start_watcher()
        sandbox.spawn("fake-panel", [harness.PYTHON, harness.HERE / "fake_panel.py"])
        app = self.launch(sandbox)
        panel = self.panel(sandbox)
        desk = test_overlay_window.Desk(sandbox)
        strip = sandbox.wait_for(lambda: desk.visible_windows("--name", "^Lumaro test panel$"),
                                 START_TIMEOUT, message="the stand-in panel did not appear")[0]
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)

        def map_state():
            return desk.window_info(overlay)["map_state"]

        # Each step starts from where the one before left the overlay.
        steps = [
            # name, what the panel calls after the press (None: nothing), open afterwards
            ("the panel's menu opened", lambda: panel.menu.AboutToShow(
                0, dbus_interface=MENU_INTERFACE), True),
            ("the rest of the panel pressed", None, False),
            ("the icon clicked to open the overlay", lambda: panel.call(
                "Activate", dbus.Int32(5), dbus.Int32(5)), True),
        ]
        for name, call, stays_open in steps:
            with self.subTest(name):
                self.press_panel(desk, strip)
                if call is not None:
                    call()
                if stays_open:
                    sandbox.wait_for(lambda: desk.is_viewable(overlay), ARRIVAL_TIMEOUT,
                                     message="the overlay did not open")
                    self.assertStaysRunning(sandbox, lambda: desk.is_viewable(overlay), PANEL_SETTLE,
                                            lambda: "the overlay was hidden (%s)" % map_state())
                else:
                    sandbox.wait_for(lambda: desk.is_unmapped(overlay), ARRIVAL_TIMEOUT,
                                     message="the press on the panel did not hide the overlay")
        self.assertNoCriticals(app)


@unittest.skipUnless(shutil.which("xfce4-panel") and os.access(XFCONFD, os.X_OK),
                     "xfce4-panel is not installed")
class RealPanelTest(StatusItemTestCase):
    # A real panel, as a user's desktop has it: it provides the watcher itself, draws the icon
    # from the pixmap and the menu from the published layout, and calls the item on clicks.

    def test_the_icon_in_a_real_panel_answers_clicks_and_shows_the_menu(self):
        sandbox = self.open_sandbox(notifications=True)
        panel = RealPanel(sandbox).start()
        app = self.launch(sandbox)
        name = "org.kde.StatusNotifierItem-%d-1" % app.pid
        sandbox.wait_for(lambda: any(item.startswith(name) for item in
                                     watcher_property(sandbox, "RegisteredStatusNotifierItems") or []),
                         ARRIVAL_TIMEOUT, message="the item is not in the panel's list")
        desk = test_overlay_window.Desk(sandbox)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        icon = panel.wait_for_glyph(ARRIVAL_TIMEOUT)

        def map_state():
            return desk.window_info(overlay)["map_state"]

        # A left click toggles the overlay, and the press that made it is not taken for a press
        # outside the app afterwards.
        for name, shown in (("left click hides", False), ("left click shows", True)):
            with self.subTest(name):
                desk.press(icon)
                check = desk.is_viewable if shown else desk.is_unmapped
                sandbox.wait_for(lambda: check(overlay), ARRIVAL_TIMEOUT,
                                 message="the click did not toggle the overlay (%s)" % map_state())
                self.assertStaysRunning(sandbox, lambda: check(overlay), PANEL_SETTLE,
                                        lambda: "the overlay changed again (%s)" % map_state())

        with self.subTest("right click opens the panel's menu"):
            before = set(popups(desk))
            desk.press(icon, 3)
            sandbox.wait_for(lambda: set(popups(desk)) - before, ARRIVAL_TIMEOUT,
                             message="no menu appeared on the right click")
            desk.tool("xdotool", "key", *["Down"] * AUTO_HIDE, "Return")
            sandbox.wait_for(lambda: settings(sandbox).get("autoHide") is False, ARRIVAL_TIMEOUT,
                             message="choosing auto-hide in the panel's menu did not turn it off")
        self.assertNoCriticals(app)


def watcher_property(sandbox, name):
    try:
        watcher = sandbox.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                         introspect=False)
        return watcher.Get("org.kde.StatusNotifierWatcher", name, dbus_interface=PROPERTIES)
    except dbus.DBusException:
        return None


def popups(desk):
    """Mapped override-redirect windows on the screen: menus and other pop-ups (GTK's helper
    windows, which it keeps off screen, aside)."""
    windows = []
    for line in desk.tool("xwininfo", "-root", "-children").splitlines():
        match = re.match(r"\s+(0x[0-9a-f]+) ", line)
        if not match:
            continue
        info = desk.tool("xwininfo", "-id", match.group(1), check=False)
        if "Override Redirect State: yes" not in info or "Map State: IsViewable" not in info:
            continue
        x, y, width, height = (int(re.search(r"%s:\s+(-?\d+)" % label, info).group(1)) for label in
                               ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        if x + width > 0 and y + height > 0:
            windows.append(int(match.group(1), 16))
    return windows


class TickerTest(StatusItemTestCase):

    def test_prices_reach_label_and_tool_tip_at_most_once_per_interval(self):
        sandbox = self.open_sandbox()
        sandbox.start_bus_monitor()
        sandbox.start_watcher()

        def price(symbol, value, after=0.0):
            return {"after": after, "message": {"type": "price", "symbol": symbol, "price": value}}

        plan = [
            # A burst well inside one interval: one label, the burst's first price.
            price("BTC-USDT", 67000.4, after=3.0),
            *[price("BTC-USDT", 67000.4 + n, after=0.05) for n in range(1, 6)],
            # A new interval: Ether joins.
            price("ETH-USDT", 3456.78, after=1.5),
            # The same text again: nothing to tell the panel.
            price("ETH-USDT", 3456.78, after=1.5),
        ]
        server = serve_plan_page(sandbox, "messages", plan)
        app = self.launch(sandbox, server)
        panel = self.panel(sandbox)
        sandbox.wait_for(lambda: page_reports(sandbox, "done"), ARRIVAL_TIMEOUT + 10,
                         message="the page did not post its prices")
        time.sleep(QUIET_PERIOD)

        labels = item_signals(sandbox, "XAyatanaNewLabel")
        tool_tips = item_signals(sandbox, "NewToolTip")
        self.assertEqual(len(labels), 2, "label changes: %r" % labels)
        self.assertEqual(len(tool_tips), 2, "tool tip changes: %r" % tool_tips)
        properties = plain(panel.properties())
        # The burst's later prices were kept, and show with the next change.
        ticker = " \u20bf 67.005  \u039e 3.456,8"
        self.assertEqual(properties["XAyatanaLabel"], ticker)
        self.assertEqual(properties["ToolTip"], ["", [], ticker, TOOL_TIP])
        self.assertNoCriticals(app)


if __name__ == "__main__":
    unittest.main()

"""A panel that keeps the status menu's items by id, the way GNOME Shell's indicator extension does.

It reads the layout with only "type" and "children-display", asks for the other properties only
of items whose id it has not seen before, and from then on changes an item only when the menu
sends ItemsPropertiesUpdated. A menu that replaces its items with new ones under the old ids, or
that tells of a change only with LayoutUpdated, leaves it showing the old texts and checkmarks,
as that panel does.

It runs in the test's own process on a connection of its own; signals are handled while the test
waits in wait_for.
"""

import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MENU_INTERFACE = "com.canonical.dbusmenu"
LAYOUT_PROPERTIES = ["type", "children-display"]
# What the panel shows of an entry.
SHOWN = ("type", "label", "toggle-type", "toggle-state")


class CachingMenuHost:

    def __init__(self, address, service, path):
        self.service = service
        self.path = path
        self.items = {}
        self.order = []
        self.context = GLib.MainContext.new()
        self.context.push_thread_default()
        try:
            self.connection = Gio.DBusConnection.new_for_address_sync(
                address,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
            for member in ("LayoutUpdated", "ItemsPropertiesUpdated"):
                self.connection.signal_subscribe(None, MENU_INTERFACE, member, path, None,
                                                 Gio.DBusSignalFlags.NONE, self._on_signal)
        finally:
            self.context.pop_thread_default()
        self._read_layout()

    def close(self):
        self.connection.close_sync(None)

    def _call(self, method, arguments, reply_type):
        return self.connection.call_sync(self.service, self.path, MENU_INTERFACE, method,
                                         arguments, GLib.VariantType(reply_type),
                                         Gio.DBusCallFlags.NONE, 10000, None).unpack()

    def _read_layout(self):
        _, (_, _, children) = self._call(
            "GetLayout", GLib.Variant("(iias)", (0, -1, LAYOUT_PROPERTIES)), "(u(ia{sv}av))")
        self.order = [child[0] for child in children]
        new = [item_id for item_id in self.order if item_id not in self.items]
        for item_id, properties, _ in children:
            self.items.setdefault(item_id, {}).update(properties)
        for item_id in list(self.items):
            if item_id not in self.order:
                del self.items[item_id]
        if new:
            (answer,) = self._call("GetGroupProperties", GLib.Variant("(aias)", (new, [])),
                                   "(a(ia{sv}))")
            for item_id, properties in answer:
                if item_id in self.items:
                    self.items[item_id] = dict(properties)

    def _on_signal(self, _connection, _sender, _path, _interface, member, parameters):
        if member == "LayoutUpdated":
            self._read_layout()
            return
        changed, removed = parameters.unpack()
        for item_id, properties in changed:
            if item_id in self.items:
                self.items[item_id].update(properties)
        for item_id, names in removed:
            for name in names:
                self.items.get(item_id, {}).pop(name, None)

    def shown(self):
        """{id: what the panel shows of it} for the entries in order."""
        return {item_id: {name: self.items[item_id].get(name) for name in SHOWN}
                for item_id in self.order}

    def wait_for(self, predicate, timeout):
        """Handles the menu's signals until predicate holds; False at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            while self.context.iteration(False):
                pass
            if predicate():
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)

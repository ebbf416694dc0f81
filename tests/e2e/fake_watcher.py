#!/usr/bin/python3
"""A panel's status-item watcher for end-to-end tests.

It owns org.kde.StatusNotifierWatcher on the session bus, says a host (a panel that draws items)
is registered, and records every call it receives (one JSON line each, written before the
reply). It draws nothing: tests act as the panel themselves, over the bus. With --refuse it
answers every item's registration with an error, as a watcher with no room for it would.
"""

import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from recording import CallLog

BUS_NAME = "org.kde.StatusNotifierWatcher"
OBJECT_PATH = "/StatusNotifierWatcher"
INTERFACE = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus, log, refuse=False):
        super().__init__(bus, OBJECT_PATH)
        self._bus = bus
        self._log = log
        self._items = []
        self._refuse = refuse

    def _sender_pid(self, sender):
        try:
            daemon = self._bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
            return int(daemon.GetConnectionUnixProcessID(sender, dbus_interface="org.freedesktop.DBus"))
        except dbus.DBusException:
            return None

    def _record(self, method, args, sender):
        self._log.record(method, args, sender=sender, sender_pid=self._sender_pid(sender))

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self._record("RegisterStatusNotifierItem", {"service": service}, sender)
        if self._refuse:
            raise dbus.DBusException("no room for more items",
                                     name="org.freedesktop.DBus.Error.Failed")
        # A watcher lists an item by the name it gave, or by its sender when it gave a path.
        item = str(service) if not service.startswith("/") else sender + service
        if item not in self._items:
            self._items.append(item)
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierHost(self, service, sender=None):
        self._record("RegisterStatusNotifierHost", {"service": service}, sender)

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(INTERFACE, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(INTERFACE, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self._items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != INTERFACE or name not in self._properties():
            raise dbus.exceptions.DBusException("no property %s.%s" % (interface, name),
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return self._properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties() if interface == INTERFACE else {}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--log", required=True, help="file to append one JSON line per call to")
    parser.add_argument("--refuse", action="store_true", help="refuse every item's registration")
    options = parser.parse_args(argv)

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Watcher(bus, CallLog(options.log), options.refuse)
    # Owning the name is the last step, so anyone who sees it owned can call at once.
    reply = bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("fake_watcher: %s is already owned" % BUS_NAME, file=sys.stderr)
        return 1
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

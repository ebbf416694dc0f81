#!/usr/bin/python3
"""A notification server for end-to-end tests.

It owns org.freedesktop.Notifications on the session bus, answers the way a desktop's server
does, and records every call it receives (one JSON line each, written before the reply) so tests
can read what a user would have been shown.
"""

import argparse
import itertools
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from recording import CallLog, dbus_signature

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"

DEFAULT_CAPABILITIES = ("body", "body-markup", "actions", "sound")

# The reason codes NotificationClosed carries.
CLOSED_BY_CALL = 3


class NotificationServer(dbus.service.Object):
    def __init__(self, bus, capabilities, log, answer=True, capabilities_delay=0.0):
        super().__init__(bus, OBJECT_PATH)
        self._bus = bus
        self._capabilities = list(capabilities)
        # A hung server: it takes every call and records it, but never replies.
        self._answer = answer
        # A slow server: it answers the capability question this many seconds late.
        self._capabilities_delay = capabilities_delay
        self._log = log
        self._ids = itertools.count(1)
        self._shown = set()
        self._pids = {}

    def _sender_pid(self, sender):
        # Tests use the pid to tell the app's calls from anyone else's on the bus.
        if sender not in self._pids:
            try:
                bus_object = self._bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                self._pids[sender] = int(
                    bus_object.GetConnectionUnixProcessID(sender, dbus_interface="org.freedesktop.DBus")
                )
            except dbus.DBusException:
                self._pids[sender] = None
        return self._pids[sender]

    def _record(self, method, args, sender, **extra):
        self._log.record(method, args, sender=sender, sender_pid=self._sender_pid(sender), **extra)

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def GetCapabilities(self, sender=None, reply=None, error=None):
        extra = {"answer_after": self._capabilities_delay} if self._capabilities_delay else {}
        reply_value = self._capabilities if self._answer else None
        self._record("GetCapabilities", {}, sender, reply=reply_value, **extra)
        if not self._answer:
            return
        answer = dbus.Array(self._capabilities, signature="s")
        if not self._capabilities_delay:
            reply(answer)
            return

        def answer_late():
            reply(answer)
            return GLib.SOURCE_REMOVE

        GLib.timeout_add(int(self._capabilities_delay * 1000), answer_late)

    @dbus.service.method(
        INTERFACE,
        in_signature="susssasa{sv}i",
        out_signature="u",
        sender_keyword="sender",
        byte_arrays=True,
        async_callbacks=("reply", "error"),
    )
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, sender=None,
               reply=None, error=None):
        # A server replaces a notification it still shows; any other id gets a fresh one.
        notification_id = int(replaces_id) if replaces_id in self._shown else next(self._ids)
        self._shown.add(notification_id)
        self._record(
            "Notify",
            {
                "app_name": app_name,
                "replaces_id": replaces_id,
                "app_icon": app_icon,
                "summary": summary,
                "body": body,
                "actions": actions,
                "hints": hints,
                "expire_timeout": expire_timeout,
            },
            sender,
            # JSON cannot tell a byte from an int32 or a string from an object path, a server can.
            hint_types={str(key): dbus_signature(value) for key, value in hints.items()},
            reply=notification_id if self._answer else None,
        )
        if self._answer:
            reply(dbus.UInt32(notification_id))

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="", sender_keyword="sender")
    def CloseNotification(self, notification_id, sender=None):
        self._record("CloseNotification", {"id": notification_id}, sender)
        if notification_id in self._shown:
            self._shown.discard(notification_id)
            self.NotificationClosed(notification_id, CLOSED_BY_CALL)

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss", sender_keyword="sender")
    def GetServerInformation(self, sender=None):
        information = ("Lumaro test notifications", "Lumaro", "1.0", "1.2")
        self._record("GetServerInformation", {}, sender, reply=list(information))
        return information

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass


def parse_capabilities(text):
    return [item for item in (part.strip() for part in text.split(",")) if item]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--log", required=True, help="file to append one JSON line per call to")
    parser.add_argument(
        "--capabilities",
        type=parse_capabilities,
        default=list(DEFAULT_CAPABILITIES),
        help="comma-separated list GetCapabilities returns (empty for none); default: %(default)s",
    )
    parser.add_argument("--never-answer", action="store_true",
                        help="record calls to GetCapabilities and Notify but never reply to them")
    parser.add_argument("--answer-capabilities-after", type=float, default=0.0, metavar="SECONDS",
                        help="answer GetCapabilities only this many seconds after it was asked")
    options = parser.parse_args(argv)

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    # Exported on the connection, which keeps it alive for as long as the main loop runs.
    NotificationServer(bus, options.capabilities, CallLog(options.log), answer=not options.never_answer,
                       capabilities_delay=options.answer_capabilities_after)
    # Owning the name is the last step, so anyone who sees it owned can call at once.
    reply = bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("fake_notifications: %s is already owned" % BUS_NAME, file=sys.stderr)
        return 1
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

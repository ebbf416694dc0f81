#!/usr/bin/python3
"""A desktop's global-shortcuts portal for tests, where the desktop has none.

It owns org.freedesktop.portal.Desktop on the session bus and speaks
org.freedesktop.portal.GlobalShortcuts (version 1) as its documentation describes it: CreateSession,
BindShortcuts and ListShortcuts answer through Request objects and their Response signal, sessions
are org.freedesktop.portal.Session objects that can be closed, and a press of a bound shortcut is an
Activated signal followed by Deactivated at the release. Each Response is sent before the reply to
the call that asked for it, as a fast portal may: a client that starts listening only after the
reply misses it.

The tests play the user through a control object (/nl/lumaro/test/ShortcutsPortal): Activate and
Deactivate press and release a bound shortcut, Rename changes the trigger the user gave it (a
ShortcutsChanged signal). --bind-response and --session-response make the portal answer with
1 (the user cancelled) or 2 (it failed). Every call is recorded, one JSON line each, before it is
answered.
"""

import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from recording import CallLog

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT_PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.GlobalShortcuts"
REQUEST_INTERFACE = "org.freedesktop.portal.Request"
SESSION_INTERFACE = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL_PATH = "/nl/lumaro/test/ShortcutsPortal"
CONTROL_INTERFACE = "nl.lumaro.test.ShortcutsPortal"

# How the user would read a trigger: modifier names as desktops show them, the key upper-cased.
MODIFIER_NAMES = {"LOGO": "Super", "CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "NUM": "Num"}


def describe_trigger(trigger):
    if not trigger:
        return ""
    *modifiers, key = trigger.split("+")
    return "+".join([MODIFIER_NAMES.get(name, name) for name in modifiers]
                    + [key.upper() if len(key) == 1 else key])


def sender_element(sender):
    return sender.lstrip(":").replace(".", "_")


def token_of(options, key, fallback):
    token = str(options.get(key, fallback))
    if not token or not all(c.isalnum() or c == "_" for c in token):
        raise dbus.exceptions.DBusException("invalid token %r" % token,
                                            name="org.freedesktop.portal.Error.InvalidArgument")
    return token


class Request(dbus.service.Object):
    """One request; it answers once with Response and then leaves the bus."""

    def __init__(self, portal, path, sender):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.sender = sender
        self.closed = False

    @dbus.service.signal(REQUEST_INTERFACE, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST_INTERFACE, in_signature="", out_signature="", sender_keyword="sender")
    def Close(self, sender=None):
        self.portal.log.record("Request.Close", {"path": self.path}, sender=sender)
        if sender == self.sender:
            self.closed = True
            self.remove_from_connection()

    def answer(self, response, results):
        if not self.closed:
            self.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            self.closed = True
            self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, portal, path, sender):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.sender = sender
        # id -> {"description", "preferred_trigger", "trigger_description"}
        self.shortcuts = {}

    @dbus.service.signal(SESSION_INTERFACE, signature="a{sv}")
    def Closed(self, details):
        pass

    @dbus.service.method(SESSION_INTERFACE, in_signature="", out_signature="", sender_keyword="sender")
    def Close(self, sender=None):
        self.portal.log.record("Session.Close", {"path": self.path}, sender=sender)
        if sender != self.sender:
            raise dbus.exceptions.DBusException("not your session", name="org.freedesktop.DBus.Error.AccessDenied")
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()

    def listed(self):
        return dbus.Array(
            [dbus.Struct((shortcut_id, dbus.Dictionary(
                {"description": dbus.String(info["description"]),
                 "trigger_description": dbus.String(info["trigger_description"])}, signature="sv")))
             for shortcut_id, info in self.shortcuts.items()],
            signature="(sa{sv})")


class Portal(dbus.service.Object):
    def __init__(self, bus, log, options):
        super().__init__(bus, OBJECT_PATH)
        self.bus = bus
        self.log = log
        self.options = options
        self.sessions = {}
        self.control = Control(self)

    def _request(self, sender, options):
        token = token_of(options, "handle_token", "t%d" % id(options))
        path = "%s/request/%s/%s" % (OBJECT_PATH, sender_element(sender), token)
        return Request(self, path, sender)

    def _session_of(self, path, sender):
        session = self.sessions.get(str(path))
        if session is None or session.sender != sender:
            raise dbus.exceptions.DBusException("no session %s of yours" % path,
                                                name="org.freedesktop.portal.Error.NotFound")
        return session

    @dbus.service.method(INTERFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.log.record("CreateSession", {"options": options}, sender=sender)
        request = self._request(sender, options)
        response = self.options.session_response
        results = {}
        if response == 0:
            token = token_of(options, "session_handle_token", "s%d" % len(self.sessions))
            path = "%s/session/%s/%s" % (OBJECT_PATH, sender_element(sender), token)
            self.sessions[path] = Session(self, path, sender)
            # The documentation gives the session handle as a string.
            results["session_handle"] = dbus.String(path)
        request.answer(response, results)
        return dbus.ObjectPath(request.path)

    @dbus.service.method(INTERFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender=None):
        self.log.record("BindShortcuts", {"session_handle": session_handle, "shortcuts": shortcuts,
                                          "parent_window": parent_window, "options": options},
                        sender=sender)
        session = self._session_of(session_handle, sender)
        request = self._request(sender, options)
        response = self.options.bind_response
        results = {}
        if response == 0:
            for shortcut_id, info in shortcuts:
                trigger = str(info.get("preferred_trigger", ""))
                description = (self.options.trigger_description
                               if self.options.trigger_description is not None else describe_trigger(trigger))
                session.shortcuts[str(shortcut_id)] = {
                    "description": str(info.get("description", "")),
                    "preferred_trigger": trigger,
                    "trigger_description": description,
                }
            results["shortcuts"] = session.listed()
        request.answer(response, results)
        return dbus.ObjectPath(request.path)

    @dbus.service.method(INTERFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session_handle, options, sender=None):
        self.log.record("ListShortcuts", {"session_handle": session_handle, "options": options}, sender=sender)
        session = self._session_of(session_handle, sender)
        request = self._request(sender, options)
        request.answer(0, {"shortcuts": session.listed()})
        return dbus.ObjectPath(request.path)

    @dbus.service.signal(INTERFACE, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(INTERFACE, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(INTERFACE, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session_handle, shortcuts):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != INTERFACE or name != "version":
            raise dbus.exceptions.DBusException("no property %s.%s" % (interface, name),
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.UInt32(self.options.version)

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(self.options.version)} if interface == INTERFACE else {}


class Control(dbus.service.Object):
    """What the test does as the user of the desktop."""

    def __init__(self, portal):
        super().__init__(portal.bus, CONTROL_PATH)
        self.portal = portal

    def _bound(self, shortcut_id):
        return [session for session in list(self.portal.sessions.values()) if shortcut_id in session.shortcuts]

    def _press_signal(self, signal, shortcut_id):
        sessions = self._bound(shortcut_id)
        stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
        for session in sessions:
            signal(dbus.ObjectPath(session.path), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
        return dbus.UInt32(len(sessions))

    @dbus.service.method(CONTROL_INTERFACE, in_signature="s", out_signature="u")
    def Activate(self, shortcut_id):
        """Presses the shortcut in every session that bound it; says in how many."""
        self.portal.log.record("control.Activate", {"id": shortcut_id})
        return self._press_signal(self.portal.Activated, shortcut_id)

    @dbus.service.method(CONTROL_INTERFACE, in_signature="s", out_signature="u")
    def Deactivate(self, shortcut_id):
        self.portal.log.record("control.Deactivate", {"id": shortcut_id})
        return self._press_signal(self.portal.Deactivated, shortcut_id)

    @dbus.service.method(CONTROL_INTERFACE, in_signature="ss", out_signature="u")
    def Rename(self, shortcut_id, trigger_description):
        """The user gives the shortcut another trigger in the desktop's settings."""
        self.portal.log.record("control.Rename", {"id": shortcut_id, "trigger_description": trigger_description})
        sessions = self._bound(shortcut_id)
        for session in sessions:
            session.shortcuts[str(shortcut_id)]["trigger_description"] = str(trigger_description)
            self.portal.ShortcutsChanged(dbus.ObjectPath(session.path), session.listed())
        return dbus.UInt32(len(sessions))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--log", required=True, help="file to append one JSON line per call to")
    parser.add_argument("--version", type=int, default=1, help="the interface version it reports")
    parser.add_argument("--session-response", type=int, default=0, choices=(0, 1, 2),
                        help="the Response code CreateSession gets")
    parser.add_argument("--bind-response", type=int, default=0, choices=(0, 1, 2),
                        help="the Response code BindShortcuts gets")
    parser.add_argument("--trigger-description", default=None,
                        help="the trigger_description of every bound shortcut "
                             "(default: the preferred trigger as a desktop writes it)")
    options = parser.parse_args(argv)

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Portal(bus, CallLog(options.log), options)
    # Owning the name is the last step, so anyone who sees it owned can call at once.
    reply = bus.request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("fake_shortcuts_portal: %s is already owned" % BUS_NAME, file=sys.stderr)
        return 1
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

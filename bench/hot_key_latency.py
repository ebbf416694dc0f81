#!/usr/bin/python3
"""How quickly the global hot key opens the overlay.

Each round presses Alt+Super+T while another application's window is active, with the overlay
closed, and times from the moment the key events leave for the server to:

  mapped   the overlay window mapped: the first frame of the slide-in
  drawn    the first damage to the mapped window: the slide's first frame reaching the screen

then closes the overlay with the same key and waits for it to be gone, so only openings are
timed. The figures are the median and 95th percentile over the rounds.

With --portal the session says it is a Wayland one and the stand-in shortcut portal of the
end-to-end tests binds the key: each press is then the portal's Activated signal, timed from the
moment this script asks the stand-in to send it.

The keys are synthesised with XTest on this script's own X connection, which also watches the
overlay for its map and damage events, so both ends of each interval are read on one clock
without a subprocess in between. Everything runs in a private sandbox session, as the
end-to-end tests do, with the demo page server.

Run from the repository, after building lumaro and lumaro-demo-server:

    /usr/bin/python3 -B bench/hot_key_latency.py [--rounds 50] [--binary build/lumaro] [--portal]
"""

import argparse
import ctypes
import ctypes.util
import os
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from test_overlay_window import OPEN_TIMEOUT, Desk  # noqa: E402
from xclient import (MAP_NOTIFY, STRUCTURE_NOTIFY_MASK, UNMAP_NOTIFY, WAIT,  # noqa: E402
                     XClient, summary, x, xtst)

XK_SUPER_L = 0xFFEB
XK_ALT_L = 0xFFE9
XK_T = 0x74
# One damage event each time the damaged area goes from empty to not empty.
X_DAMAGE_REPORT_NON_EMPTY = 3

_xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
_xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_int)]
_xdamage.XDamageCreate.restype = ctypes.c_ulong
_xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_ulong]


class Keyboard(XClient):
    """An X connection of our own that types with XTest and reads the overlay's events."""

    def __init__(self, display):
        super().__init__(display)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not _xdamage.XDamageQueryExtension(self.handle, ctypes.byref(event_base),
                                              ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage_notify = event_base.value
        self.damage = 0
        self.hot_key = [x.XKeysymToKeycode(self.handle, keysym)
                        for keysym in (XK_SUPER_L, XK_ALT_L, XK_T)]

    def watch(self, window):
        self.damage = _xdamage.XDamageCreate(self.handle, window, X_DAMAGE_REPORT_NON_EMPTY)
        self.select(window, STRUCTURE_NOTIFY_MASK)

    def drain(self):
        self.discard_events()
        # The damage so far is forgotten, so the next drawing reports again.
        _xdamage.XDamageSubtract(self.handle, self.damage, 0, 0)
        x.XSync(self.handle, 0)
        self.discard_events()

    def press_hot_key(self):
        """Presses and releases Alt+Super+T; returns the time the requests left for the server."""
        for code in self.hot_key:
            xtst.XTestFakeKeyEvent(self.handle, code, 1, 0)
        for code in reversed(self.hot_key):
            xtst.XTestFakeKeyEvent(self.handle, code, 0, 0)
        x.XFlush(self.handle)
        return time.monotonic()


def press_portal_shortcut(sandbox):
    """Has the stand-in portal send Activated; returns the time the request left for it."""
    pressed = time.monotonic()
    sandbox.shortcuts_portal_control("Activate", "toggle-overlay")
    return pressed


def measure(desk, keyboard, overlay, other, rounds, press):
    mapped_samples, drawn_samples = [], []
    keyboard.watch(overlay)
    for _ in range(rounds):
        # The overlay is closed here and the other application active; let the close settle.
        time.sleep(0.5)
        keyboard.drain()
        pressed = press()
        # Either may come first: the window can be drawn before the map reaches us.
        seen = {}

        def note(event):
            if event.type in (MAP_NOTIFY, keyboard.damage_notify):
                seen.setdefault(event.type, time.monotonic())
            return len(seen) == 2

        keyboard.next_event(note)
        mapped, drawn = seen[MAP_NOTIFY], seen[keyboard.damage_notify]
        mapped_samples.append(mapped - pressed)
        drawn_samples.append(drawn - pressed)
        desk.wait_until_open(overlay)
        time.sleep(0.3)
        press()
        keyboard.next_event(lambda e: e.type == UNMAP_NOTIFY)
        desk.activate(other)
    return mapped_samples, drawn_samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("--binary", help="the app (default: build/lumaro)")
    parser.add_argument("--portal", action="store_true",
                        help="a Wayland session whose (stand-in) shortcut portal sends the presses")
    options = parser.parse_args()
    if options.binary:
        os.environ["LUMARO_BINARY"] = str(Path(options.binary).resolve())

    with harness.Sandbox() as sandbox:
        # Clicks and activations elsewhere must not close the overlay behind the key's back.
        sandbox.write_settings({"autoHide": False})
        desk = Desk(sandbox)
        other = desk.open_other_app("Other", "300x60+100+940")
        env = {"CV_SERVER": sandbox.start_page_server()}
        if options.portal:
            sandbox.start_shortcuts_portal()
            env["WAYLAND_DISPLAY"] = "wayland-0"
        sandbox.start_app(env)
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        keyboard = Keyboard(sandbox.display)
        press = keyboard.press_hot_key
        name = "hot key"
        if options.portal:
            sandbox.wait_for(lambda: sandbox.shortcuts_portal_calls("BindShortcuts"), WAIT)
            # The binding's Response goes out with the call; give the app a moment to read it.
            time.sleep(0.5)
            press = lambda: press_portal_shortcut(sandbox)  # noqa: E731
            name = "portal Activated"
        try:
            # The launch left the overlay open: close it, then time each opening.
            press()
            sandbox.wait_for(lambda: desk.is_unmapped(overlay), WAIT)
            desk.activate(other)
            mapped, drawn = measure(desk, keyboard, overlay, other, options.rounds, press)
        finally:
            keyboard.close()
    print(summary(name + " -> mapped", mapped))
    print(summary(name + " -> first damage", drawn))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""How quickly the global hot key opens the overlay.

Each round presses Alt+Super+T while another application's window is active, with the overlay
closed, and times from the moment the key events leave for the server to:

  mapped   the overlay window mapped: the first frame of the slide-in
  drawn    the first damage to the mapped window: the slide's first frame reaching the screen

then closes the overlay with the same key and waits for it to be gone, so only openings are
timed. The figures are the median and 95th percentile over the rounds.

The keys are synthesised with XTest on this script's own X connection, which also watches the
overlay for its map and damage events, so both ends of each interval are read on one clock
without a subprocess in between. Everything runs in a private sandbox session, as the
end-to-end tests do, with the demo page server.

Run from the repository, after building lumaro and lumaro-demo-server:

    /usr/bin/python3 -B bench/hot_key_latency.py [--rounds 50] [--binary build/lumaro]
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import statistics
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

import harness  # noqa: E402
from test_overlay_window import OPEN_TIMEOUT, Desk  # noqa: E402

MAP_NOTIFY = 19
UNMAP_NOTIFY = 18
STRUCTURE_NOTIFY_MASK = 1 << 17
XK_SUPER_L = 0xFFEB
XK_ALT_L = 0xFFE9
XK_T = 0x74
# One damage event each time the damaged area goes from empty to not empty.
X_DAMAGE_REPORT_NON_EMPTY = 3
WAIT = 10.0

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x.XPending.argtypes = [ctypes.c_void_p]
_x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XKeysymToKeycode.restype = ctypes.c_ubyte
_x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_int)]
_xdamage.XDamageCreate.restype = ctypes.c_ulong
_xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_ulong]


class Event(ctypes.Structure):
    # The leading fields that XMapEvent and XUnmapEvent share, padded to the size of Xlib's
    # XEvent union.
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("pad", ctypes.c_long * 18),
    ]


# A window may be gone by the time it is looked at; Xlib's default handler would end the script.
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)
_x.XSetErrorHandler(_ignore_errors)


class Keyboard:
    """An X connection of our own that types with XTest and reads the overlay's events."""

    def __init__(self, display):
        self.handle = _x.XOpenDisplay(display.encode())
        if not self.handle:
            raise ConnectionError("cannot open %s" % display)
        self.fd = _x.XConnectionNumber(self.handle)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not _xdamage.XDamageQueryExtension(self.handle, ctypes.byref(event_base),
                                              ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage_notify = event_base.value
        self.damage = 0
        self.hot_key = [_x.XKeysymToKeycode(self.handle, keysym)
                        for keysym in (XK_SUPER_L, XK_ALT_L, XK_T)]

    def close(self):
        _x.XCloseDisplay(self.handle)

    def watch(self, window):
        _x.XSelectInput(self.handle, window, STRUCTURE_NOTIFY_MASK)
        self.damage = _xdamage.XDamageCreate(self.handle, window, X_DAMAGE_REPORT_NON_EMPTY)
        _x.XSync(self.handle, 0)
        self.drain()

    def drain(self):
        event = Event()
        while _x.XPending(self.handle):
            _x.XNextEvent(self.handle, ctypes.byref(event))
        # The damage so far is forgotten, so the next drawing reports again.
        _xdamage.XDamageSubtract(self.handle, self.damage, 0, 0)
        _x.XSync(self.handle, 0)
        while _x.XPending(self.handle):
            _x.XNextEvent(self.handle, ctypes.byref(event))

    def press_hot_key(self):
        """Presses and releases Alt+Super+T; returns the time the requests left for the server."""
        for code in self.hot_key:
            _xtst.XTestFakeKeyEvent(self.handle, code, 1, 0)
        for code in reversed(self.hot_key):
            _xtst.XTestFakeKeyEvent(self.handle, code, 0, 0)
        _x.XFlush(self.handle)
        return time.monotonic()

    def next_event(self, accept, timeout=WAIT):
        """The time of the first event accept() takes."""
        deadline = time.monotonic() + timeout
        event = Event()
        while True:
            while _x.XPending(self.handle):
                _x.XNextEvent(self.handle, ctypes.byref(event))
                if accept(event):
                    return time.monotonic()
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no matching X event within %.1f s" % timeout)
            select.select([self.fd], [], [], remaining)


def summary(name, samples):
    ordered = sorted(samples)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * len(ordered))) - 1)]
    return "%-26s n=%d  median %6.1f ms  p95 %6.1f ms  min %6.1f ms  max %6.1f ms" % (
        name, len(ordered), statistics.median(ordered) * 1e3, p95 * 1e3, ordered[0] * 1e3,
        ordered[-1] * 1e3)


def measure(desk, keyboard, overlay, other, rounds):
    mapped_samples, drawn_samples = [], []
    keyboard.watch(overlay)
    for _ in range(rounds):
        # The overlay is closed here and the other application active; let the close settle.
        time.sleep(0.5)
        keyboard.drain()
        pressed = keyboard.press_hot_key()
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
        keyboard.press_hot_key()
        keyboard.next_event(lambda e: e.type == UNMAP_NOTIFY)
        desk.activate(other)
    return mapped_samples, drawn_samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("--binary", help="the app (default: build/lumaro)")
    options = parser.parse_args()
    if options.binary:
        os.environ["LUMARO_BINARY"] = str(Path(options.binary).resolve())

    with harness.Sandbox() as sandbox:
        # Clicks and activations elsewhere must not close the overlay behind the key's back.
        sandbox.write_settings({"autoHide": False})
        desk = Desk(sandbox)
        other = desk.open_other_app("Other", "300x60+100+940")
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        keyboard = Keyboard(sandbox.display)
        try:
            # The launch left the overlay open: close it, then time each opening.
            keyboard.press_hot_key()
            sandbox.wait_for(lambda: desk.is_unmapped(overlay), WAIT)
            desk.activate(other)
            mapped, drawn = measure(desk, keyboard, overlay, other, options.rounds)
        finally:
            keyboard.close()
    print(summary("hot key -> mapped", mapped))
    print(summary("hot key -> first damage", drawn))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""How quickly the app's panel item answers clicks on a real panel (xfce4-panel's systray).

Each figure is the median and 95th percentile of a number of rounds:

  menu     right click on the glyph -> the panel's menu window mapped
  overlay  left click on the glyph (the item's Activate) -> the first change the app makes to the
           overlay window (it is placed before it is shown), and -> the window mapped, the first
           frame of the slide-in; the window does not move while it slides, its content does

The clicks are synthesised with XTest on this script's own X connection, which also watches for
the events on the windows, so both ends of each interval are read on one clock without a
subprocess in between. Everything runs in a private sandbox session, as the end-to-end tests do.

Run from the repository, after building lumaro and lumaro-demo-server:

    /usr/bin/python3 -B bench/tray_latency.py [--rounds 20] [--binary build/lumaro]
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
from real_panel import RealPanel  # noqa: E402

MAP_NOTIFY = 19
UNMAP_NOTIFY = 18
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
XK_ESCAPE = 0xFF1B
# The panel's menu for the item is far taller than a tool tip, which may also map under the
# pointer.
MENU_MIN_HEIGHT = 100
WAIT = 10.0

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XDefaultRootWindow.restype = ctypes.c_ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x.XPending.argtypes = [ctypes.c_void_p]
_x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XKeysymToKeycode.restype = ctypes.c_ubyte
_x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [
    ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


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


class Pointer:
    """An X connection of our own that clicks with XTest and reads map events."""

    def __init__(self, display):
        self.handle = _x.XOpenDisplay(display.encode())
        if not self.handle:
            raise ConnectionError("cannot open %s" % display)
        self.root = _x.XDefaultRootWindow(self.handle)
        self.fd = _x.XConnectionNumber(self.handle)

    def close(self):
        _x.XCloseDisplay(self.handle)

    def watch(self, window, mask):
        _x.XSelectInput(self.handle, window, mask)
        _x.XSync(self.handle, 0)
        self.drain()

    def drain(self):
        event = Event()
        while _x.XPending(self.handle):
            _x.XNextEvent(self.handle, ctypes.byref(event))

    def height(self, window):
        """The window's height, 0 when it is gone."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not _x.XGetGeometry(self.handle, window, ctypes.byref(root), ctypes.byref(x),
                               ctypes.byref(y), ctypes.byref(width), ctypes.byref(height),
                               ctypes.byref(border), ctypes.byref(depth)):
            return 0
        return height.value

    def move(self, point):
        _xtst.XTestFakeMotionEvent(self.handle, -1, point[0], point[1], 0)
        _x.XFlush(self.handle)

    def click(self, button):
        """Sends a press and release; returns the time the request left for the server."""
        _xtst.XTestFakeButtonEvent(self.handle, button, 1, 0)
        _xtst.XTestFakeButtonEvent(self.handle, button, 0, 0)
        _x.XFlush(self.handle)
        return time.monotonic()

    def key(self, keysym):
        code = _x.XKeysymToKeycode(self.handle, keysym)
        _xtst.XTestFakeKeyEvent(self.handle, code, 1, 0)
        _xtst.XTestFakeKeyEvent(self.handle, code, 0, 0)
        _x.XFlush(self.handle)

    def next_event(self, accept, timeout=WAIT):
        """The time of the first event accept() takes, and the event."""
        deadline = time.monotonic() + timeout
        event = Event()
        while True:
            while _x.XPending(self.handle):
                _x.XNextEvent(self.handle, ctypes.byref(event))
                if accept(event):
                    return time.monotonic(), event
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no matching X event within %.1f s" % timeout)
            select.select([self.fd], [], [], remaining)


def summary(name, samples):
    ordered = sorted(samples)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * len(ordered))) - 1)]
    return "%-24s n=%d  median %6.1f ms  p95 %6.1f ms  min %6.1f ms  max %6.1f ms" % (
        name, len(ordered), statistics.median(ordered) * 1e3, p95 * 1e3, ordered[0] * 1e3,
        ordered[-1] * 1e3)


def measure_menu(pointer, glyph, rounds):
    samples = []
    for _ in range(rounds):
        pointer.move(glyph)
        time.sleep(0.05)
        pointer.watch(pointer.root, SUBSTRUCTURE_NOTIFY_MASK)
        clicked = pointer.click(3)
        mapped, _ = pointer.next_event(
            lambda e: e.type == MAP_NOTIFY and pointer.height(e.window) >= MENU_MIN_HEIGHT)
        samples.append(mapped - clicked)
        pointer.key(XK_ESCAPE)
        pointer.next_event(lambda e: e.type == UNMAP_NOTIFY)
        time.sleep(0.3)
    return samples


def measure_overlay(desk, pointer, glyph, overlay, rounds):
    reacted_samples, mapped_samples = [], []
    pointer.watch(overlay, STRUCTURE_NOTIFY_MASK)
    for _ in range(rounds):
        # The overlay is closed here; wait for it to settle before opening it again.
        time.sleep(0.5)
        pointer.move(glyph)
        pointer.drain()
        clicked = pointer.click(1)
        reacted, event = pointer.next_event(lambda e: True)
        reacted_samples.append(reacted - clicked)
        if event.type != MAP_NOTIFY:
            reacted, _ = pointer.next_event(lambda e: e.type == MAP_NOTIFY)
        mapped_samples.append(reacted - clicked)
        desk.wait_until_open(overlay)
        time.sleep(0.3)
        pointer.click(1)
        pointer.next_event(lambda e: e.type == UNMAP_NOTIFY)
    return reacted_samples, mapped_samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--binary", help="the app (default: build/lumaro)")
    options = parser.parse_args()
    if options.binary:
        os.environ["LUMARO_BINARY"] = str(Path(options.binary).resolve())

    from test_real_panel import PanelDesk, OPEN_TIMEOUT  # noqa: E402  (needs the path above)

    with harness.Sandbox() as sandbox:
        panel = RealPanel(sandbox).start()
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
        desk = PanelDesk(sandbox, panel)
        glyph = panel.wait_for_glyph()
        overlay = desk.overlay(OPEN_TIMEOUT)
        desk.wait_until_open(overlay)
        pointer = Pointer(sandbox.display)
        try:
            menu = measure_menu(pointer, glyph, options.rounds)
            # The launch left the overlay open: close it, then time each opening.
            pointer.move(glyph)
            pointer.click(1)
            sandbox.wait_for(lambda: desk.is_unmapped(overlay), WAIT)
            reacted, mapped = measure_overlay(desk, pointer, glyph, overlay, options.rounds)
        finally:
            pointer.close()
    print(summary("right click -> menu", menu))
    print(summary("left click -> placed", reacted))
    print(summary("left click -> mapped", mapped))


if __name__ == "__main__":
    main()

"""An X connection of a benchmark's own, through ctypes: input sent with XTest and events read on
the same connection, so both ends of an interval are taken on one clock without a subprocess in
between. Shared by the latency benchmarks."""

import ctypes
import ctypes.util
import select
import statistics
import time

MAP_NOTIFY = 19
UNMAP_NOTIFY = 18
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
WAIT = 10.0

x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [
    ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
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
x.XSetErrorHandler(_ignore_errors)


class XClient:
    """One X connection: events selected on windows, read with their arrival times."""

    def __init__(self, display):
        self.handle = x.XOpenDisplay(display.encode())
        if not self.handle:
            raise ConnectionError("cannot open %s" % display)
        self.root = x.XDefaultRootWindow(self.handle)
        self.fd = x.XConnectionNumber(self.handle)

    def close(self):
        x.XCloseDisplay(self.handle)

    def select(self, window, mask):
        x.XSelectInput(self.handle, window, mask)
        x.XSync(self.handle, 0)
        self.discard_events()

    def discard_events(self):
        event = Event()
        while x.XPending(self.handle):
            x.XNextEvent(self.handle, ctypes.byref(event))

    def key(self, keysym):
        code = x.XKeysymToKeycode(self.handle, keysym)
        xtst.XTestFakeKeyEvent(self.handle, code, 1, 0)
        xtst.XTestFakeKeyEvent(self.handle, code, 0, 0)
        x.XFlush(self.handle)

    def next_event(self, accept, timeout=WAIT):
        """The time of the first event accept() takes, and the event."""
        deadline = time.monotonic() + timeout
        event = Event()
        while True:
            while x.XPending(self.handle):
                x.XNextEvent(self.handle, ctypes.byref(event))
                if accept(event):
                    return time.monotonic(), event
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no matching X event within %.1f s" % timeout)
            select.select([self.fd], [], [], remaining)


def percentile(samples, fraction):
    """The sample below which the given fraction of them lie (nearest rank)."""
    ordered = sorted(samples)
    return ordered[max(0, min(len(ordered) - 1, int(round(fraction * len(ordered))) - 1))]


def summary(name, samples):
    ordered = sorted(samples)
    p95 = percentile(ordered, 0.95)
    return "%-26s n=%d  median %6.1f ms  p95 %6.1f ms  min %6.1f ms  max %6.1f ms" % (
        name, len(ordered), statistics.median(ordered) * 1e3, p95 * 1e3, ordered[0] * 1e3,
        ordered[-1] * 1e3)

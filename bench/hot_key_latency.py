#!/usr/bin/python3
"""How quickly the global hot key opens the overlay, beside the floor: a bare window showing
the same page on the same key.

Each round presses Alt+Super+T while another application's window is active, with the window
closed, and times from the moment the key events leave for the server to:

  mapped   the window mapped
  drawn    the first damage to the mapped window: its first frame drawn, whatever it holds
  content  the first damage after which the window shows the page: a pixel at least three
           quarters opaque. The overlay is translucent and its content slides in from above the
           window's top edge, so its first frame can be drawn and still show nothing; the glass
           the app draws beneath the page's panels is at most 0.72 opaque, so it does not count,
           while the page's text and lines do.

then closes the window with the same key and waits for it to be gone, so only openings are
timed.

The floor is bench/bare_window --hot-key: one GTK window holding one web view on the page the app
loads (the demo page server's overlay page, at the address the app asked for), at the app's
overlay's size and place, without a frame, grabbing the same key with XGrabKey and showing or
hiding itself straight from the key's X event. It is what any program showing this page on this
key pays; the app's figure above it is what the app adds.

Sessions alternate between the app and the floor, each in a fresh sandbox session of its own
(both cannot hold the same grab in one session), and the order flips every pair (app, floor,
floor, app, ...), so a slow stretch of the machine falls on both sides alike. The figures are the
median and 95th percentile over all rounds of each side, their app/floor ratio and difference.

With --portal the app's session says it is a Wayland one and the stand-in shortcut portal of the
end-to-end tests binds the key: each press is then the portal's Activated signal, timed from the
moment this script asks the stand-in to send it. The floor stays the X11 one: the key grabbed on
the X server, as above.

The keys are synthesised with XTest on this script's own X connection, which also watches the
overlay for its map and damage events, so both ends of each interval are read on one clock
without a subprocess in between. Whether a drawn frame shows the page is read from the top two
bits of the window's alpha (a two-plane image, about 3 ms of the X server's time for the
overlay's size) on a second connection and thread, so damage events are still timed as they
come while a read runs; a read that finds something is put down to the last damage event that
had come by the time it ended. Every frame up to the first that shows the page is read, so a side
whose first frames show nothing pays that much more X server time before its content figure.
Everything runs in a private sandbox session, as the end-to-end tests do, with the demo page
server.

Run from the repository, after building lumaro and lumaro-demo-server:

    /usr/bin/python3 -B bench/hot_key_latency.py [--rounds 50] [--sessions 5]
        [--binary build/lumaro] [--portal] [--engine-compositing-off] [--verbose]

--rounds is the number of openings timed on each side, spread evenly over --sessions sessions
of each side.
The bare window is taken from the app's build directory (bench/bare_window).
"""

import argparse
import ctypes
import ctypes.util
import math
import os
import queue
import select
import statistics
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from test_overlay_window import OPEN_TIMEOUT, Desk  # noqa: E402
from xclient import (MAP_NOTIFY, Event, STRUCTURE_NOTIFY_MASK, UNMAP_NOTIFY, WAIT,  # noqa: E402
                     XClient, percentile, summary, x, xtst)

XK_SUPER_L = 0xFFEB
XK_ALT_L = 0xFFE9
XK_T = 0x74
# One damage event each time the damaged area goes from empty to not empty.
X_DAMAGE_REPORT_NON_EMPTY = 3
XY_PIXMAP = 1
# The top two bits of the alpha byte of a 32-bit ARGB pixel: both set where the pixel is at
# least three quarters opaque.
ALPHA_HIGH_BITS = 0xC0000000
FIGURES = ("-> mapped", "-> first damage", "-> first content")
# The app's key -> first frame may come at most one frame at 120 Hz after the floor's.
GOAL_MARGIN = 1 / 120
# Once open, the page settles (fonts, first data) before the first round.
SETTLE_SECONDS = 2.0

_xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
_xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_int)]
_xdamage.XDamageCreate.restype = ctypes.c_ulong
_xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                     ctypes.c_ulong]


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x.XGetImage.restype = ctypes.POINTER(XImage)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]


class Looker(XClient):
    """Reads whether the window shows anything, on an X connection and a thread of its own, so
    the damage events go on being timed as they arrive while a read runs."""

    def __init__(self, display, window, size):
        super().__init__(display)
        self.window, self.size = window, size
        self.requests, self.results = queue.Queue(), queue.Queue()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def close(self):
        self.requests.put(None)
        self.thread.join()
        super().close()

    def serve(self):
        while self.requests.get() is not None:
            started = time.monotonic()
            shown = self.shows_anything()
            self.results.put((shown, started, time.monotonic()))

    def shows_anything(self):
        """Whether any pixel of the window is at least three quarters opaque."""
        image = x.XGetImage(self.handle, self.window, 0, 0, self.size[0], self.size[1],
                            ALPHA_HIGH_BITS, XY_PIXMAP)
        if not image:
            return False
        try:
            # One bit plane after the other, each a bitmap of the window.
            plane = image.contents.bytes_per_line * image.contents.height
            bits = ctypes.string_at(image.contents.data, 2 * plane)
        finally:
            x.XDestroyImage(image)
        return int.from_bytes(bits[:plane], "little") & int.from_bytes(bits[plane:], "little") != 0


class Keyboard(XClient):
    """An X connection of our own that types with XTest and reads the overlay's events."""

    def __init__(self, display):
        super().__init__(display)
        self.display_name = display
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

    def forget_damage(self):
        """The next drawing reports again."""
        _xdamage.XDamageSubtract(self.handle, self.damage, 0, 0)
        x.XFlush(self.handle)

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


def open_once(keyboard, looker, press, reads):
    """Presses the key with the window closed; the times from the press to its map, its first
    damage, and the first damage after which it shows something."""
    keyboard.drain()
    pressed = press()
    deadline = pressed + WAIT
    mapped, content, damages = None, None, []
    reading, read_upto = False, 0
    event = Event()
    while mapped is None or content is None:
        while x.XPending(keyboard.handle):
            x.XNextEvent(keyboard.handle, ctypes.byref(event))
            now = time.monotonic()
            # Either may come first: the window can be drawn before the map reaches us.
            if event.type == MAP_NOTIFY and mapped is None:
                mapped = now
            elif event.type == keyboard.damage_notify:
                damages.append(now)
                keyboard.forget_damage()
        if reading:
            try:
                shown, started, ended = looker.results.get_nowait()
            except queue.Empty:
                pass
            else:
                reading = False
                reads.append(ended - started)
                if shown:
                    # Whatever frame showed it was drawn before the read ended: the last damage
                    # that had come by then.
                    content = max(t for t in damages if t <= ended)
        if content is None and not reading and len(damages) > read_upto:
            looker.requests.put(True)
            reading, read_upto = True, len(damages)
        if time.monotonic() > deadline:
            raise TimeoutError("the window did not open and show something within %.0f s" % WAIT)
        select.select([keyboard.fd], [], [], 0.001)
    return (mapped - pressed, damages[0] - pressed, content - pressed), [
        t - pressed for t in damages]


def measure(desk, keyboard, window, other, rounds, press, verbose=False):
    """{figure: samples} over the rounds, and the durations of the reads of the window."""
    samples = {figure: [] for figure in FIGURES}
    reads = []
    keyboard.watch(window)
    looker = Looker(keyboard.display_name, window, desk.geometry(window)[2:])
    try:
        for _ in range(rounds):
            # The window is closed here and the other application active; let the close settle.
            time.sleep(0.5)
            got, damages = open_once(keyboard, looker, press, reads)
            if verbose:
                print("  round: %s; damage events at %s ms" % (
                    ", ".join("%s %5.1f ms" % (figure, value * 1e3)
                              for figure, value in zip(FIGURES, got)),
                    " ".join("%.1f" % (t * 1e3) for t in damages)), file=sys.stderr)
            for figure, value in zip(FIGURES, got):
                samples[figure].append(value)
            desk.wait_until_open(window)
            time.sleep(0.3)
            press()
            keyboard.next_event(lambda e: e.type == UNMAP_NOTIFY)
            desk.activate(other)
    finally:
        looker.close()
    return samples, reads


def overlay_target(sandbox):
    """The page address the app asked the page server for: the floor loads the same one."""
    for line in sandbox.page_server.stdout_text().splitlines()[1:]:
        fields = line.split(" ")
        if len(fields) == 3 and fields[1].startswith("/overlay"):
            return fields[1]
    raise RuntimeError("the app never asked the page server for its overlay page")


def session(kind, options, layout):
    """One side's rounds in a sandbox session of its own: measure()'s samples and reads.

    The app's first session fills layout with its overlay's geometry and page, which every floor
    session then uses."""
    with harness.Sandbox() as sandbox:
        # Clicks and activations elsewhere must not close the overlay behind the key's back.
        sandbox.write_settings({"autoHide": False})
        desk = Desk(sandbox)
        other = desk.open_other_app("Other", "300x60+100+940")
        server = sandbox.start_page_server()
        portal = options.portal and kind == "app"
        if kind == "app":
            env = dict(options.env, CV_SERVER=server)
            if portal:
                sandbox.start_shortcuts_portal()
                env["WAYLAND_DISPLAY"] = "wayland-0"
            sandbox.start_app(env)
            window = desk.overlay(OPEN_TIMEOUT)
        else:
            x_, y_, width, height = layout["geometry"]
            floor = sandbox.spawn("bare_window", [
                options.bare, "--hot-key", "--geometry", "%dx%d+%d+%d" % (width, height, x_, y_),
                server + layout["page"]], sandbox.app_env(options.env))
            window = sandbox.wait_for(
                lambda: floor.is_running() and desk.visible_windows("--pid", floor.pid),
                OPEN_TIMEOUT, interval=0.02, message="the bare window did not appear")[0]
            # The bare window shows before its page arrives; the app waits for the page.
            sandbox.wait_for(lambda: "/static/overlay.js" in sandbox.page_server.stdout_text(),
                             OPEN_TIMEOUT, message="the bare window did not load the page")
        desk.wait_until_open(window)
        time.sleep(SETTLE_SECONDS)
        if kind == "app" and "geometry" not in layout:
            layout["geometry"] = desk.geometry(window)
            layout["page"] = overlay_target(sandbox)
        keyboard = Keyboard(sandbox.display)
        press = keyboard.press_hot_key
        if portal:
            sandbox.wait_for(lambda: sandbox.shortcuts_portal_calls("BindShortcuts"), WAIT)
            # The binding's Response goes out with the call; give the app a moment to read it.
            time.sleep(0.5)
            press = lambda: press_portal_shortcut(sandbox)  # noqa: E731
        try:
            # The launch left the window open: close it, then time each opening.
            press()
            sandbox.wait_for(lambda: desk.is_unmapped(window), WAIT)
            desk.activate(other)
            return measure(desk, keyboard, window, other, options.per_session, press,
                           options.verbose)
        finally:
            keyboard.close()


def compare(name, app, floor):
    """The app's figure beside the floor's: medians, 95th percentiles, ratio and difference."""
    lines = [summary("app   key " + name, app), summary("floor key " + name, floor)]
    for label, measure_of in (("median", statistics.median), ("p95", percentile95)):
        a, f = measure_of(app), measure_of(floor)
        lines.append("%-32s app/floor %5.2f   app - floor %+6.1f ms" % (
            "  " + label, a / f if f else float("nan"), (a - f) * 1e3))
    return lines


def percentile95(samples):
    return percentile(samples, 0.95)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=50, help="openings timed on each side")
    parser.add_argument("--sessions", type=int, default=5,
                        help="sessions of each side the rounds are spread over (default 5)")
    parser.add_argument("--binary", help="the app (default: build/lumaro)")
    parser.add_argument("--portal", action="store_true",
                        help="the app in a Wayland session whose (stand-in) shortcut portal sends "
                             "the presses; the floor stays on the X11 key grab")
    parser.add_argument("--engine-compositing-off", action="store_true",
                        help="both sides with the web engine's compositor off "
                             "(WEBKIT_DISABLE_COMPOSITING_MODE=1); by default it runs as shipped")
    parser.add_argument("--verbose", action="store_true", help="print every round's figures")
    options = parser.parse_args()
    options.env = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"} if options.engine_compositing_off else {}
    if options.rounds < 1 or options.sessions < 1:
        parser.error("--rounds and --sessions must be positive")
    if options.binary:
        os.environ["LUMARO_BINARY"] = str(Path(options.binary).resolve())
    options.bare = Path(harness.app_binary()).resolve().parent / "bench" / "bare_window"
    if not os.access(options.bare, os.X_OK):
        parser.error("no executable at %s: build it first" % options.bare)
    options.per_session = math.ceil(options.rounds / options.sessions)
    # The reading thread holds the interpreter only briefly; the timing thread gets it back at
    # once rather than after the default 5 ms.
    sys.setswitchinterval(0.0005)

    samples = {kind: {figure: [] for figure in FIGURES} for kind in ("app", "floor")}
    reads = []
    layout = {}
    for number in range(options.sessions):
        # The app goes first in the first session: the floor takes its geometry and page.
        for kind in ("app", "floor") if number % 2 == 0 else ("floor", "app"):
            got, read = session(kind, options, layout)
            reads.extend(read)
            for figure in FIGURES:
                samples[kind][figure].extend(got[figure])
            print("session %d %-5s key %s" % (number + 1, kind, ", ".join(
                "%s %5.1f ms" % (figure, statistics.median(got[figure]) * 1e3)
                for figure in FIGURES)), file=sys.stderr, flush=True)

    print("%d sessions of each side, alternating, %d rounds each; engine compositing %s; app: %s; "
          "floor: bare window on the X11 key grab, %dx%d at %d,%d, %s; load average %.1f at the "
          "end" % (
              options.sessions, options.per_session,
              "off" if options.engine_compositing_off else "as shipped",
              "portal Activated signal" if options.portal else "X11 key grab",
              layout["geometry"][2], layout["geometry"][3], layout["geometry"][0],
              layout["geometry"][1], layout["page"], os.getloadavg()[0]))
    print("reading the window's alpha after a damage event: median %.1f ms, p95 %.1f ms" % (
        statistics.median(reads) * 1e3, percentile95(reads) * 1e3))
    for figure in FIGURES:
        for line in compare(figure, samples["app"][figure], samples["floor"][figure]):
            print(line)
    for figure in FIGURES[1:]:
        app = statistics.median(samples["app"][figure])
        floor = statistics.median(samples["floor"][figure])
        print("goal: app key %s <= floor's + %.1f ms: %s (median %.1f ms against %.1f + %.1f ms)"
              % (figure, GOAL_MARGIN * 1e3, "holds" if app <= floor + GOAL_MARGIN
                 else "does not hold", app * 1e3, floor * 1e3, GOAL_MARGIN * 1e3))


if __name__ == "__main__":
    main()

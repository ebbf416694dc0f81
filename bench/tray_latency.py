#!/usr/bin/python3
"""How quickly the app's panel item answers clicks on a real panel (xfce4-panel's systray), or
its icon on a real XEmbed tray (trayer) with --tray xembed.

Each figure is the median and 95th percentile of a number of rounds:

  menu     right click on the glyph -> the panel's menu window mapped (on the XEmbed tray: the
           app's own pop-up menu)
  overlay  left click on the glyph (the item's Activate) -> the first change the app makes to the
           overlay window (it is placed before it is shown), and -> the window mapped, the first
           frame of the slide-in; the window does not move while it slides, its content does

The clicks are synthesised with XTest on this script's own X connection, which also watches for
the events on the windows, so both ends of each interval are read on one clock without a
subprocess in between. Everything runs in a private sandbox session, as the end-to-end tests do.

Run from the repository, after building lumaro and lumaro-demo-server:

    /usr/bin/python3 -B bench/tray_latency.py [--rounds 20] [--binary build/lumaro]
                                              [--tray panel|xembed]
"""

import argparse
import ctypes
import os
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from real_panel import RealPanel  # noqa: E402
from xclient import (MAP_NOTIFY, STRUCTURE_NOTIFY_MASK, SUBSTRUCTURE_NOTIFY_MASK,  # noqa: E402
                     UNMAP_NOTIFY, WAIT, XClient, summary, x, xtst)

XK_ESCAPE = 0xFF1B
# The panel's menu for the item is far taller than a tool tip, which may also map under the
# pointer.
MENU_MIN_HEIGHT = 100


class Pointer(XClient):
    """An X connection of our own that clicks with XTest and reads map events."""

    def watch(self, window, mask):
        self.select(window, mask)

    def drain(self):
        self.discard_events()

    def height(self, window):
        """The window's height, 0 when it is gone."""
        root, left, top = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not x.XGetGeometry(self.handle, window, ctypes.byref(root), ctypes.byref(left),
                              ctypes.byref(top), ctypes.byref(width), ctypes.byref(height),
                              ctypes.byref(border), ctypes.byref(depth)):
            return 0
        return height.value

    def move(self, point):
        xtst.XTestFakeMotionEvent(self.handle, -1, point[0], point[1], 0)
        x.XFlush(self.handle)

    def click(self, button):
        """Sends a press and release; returns the time the request left for the server."""
        xtst.XTestFakeButtonEvent(self.handle, button, 1, 0)
        xtst.XTestFakeButtonEvent(self.handle, button, 0, 0)
        x.XFlush(self.handle)
        return time.monotonic()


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
    parser.add_argument("--tray", choices=("panel", "xembed"), default="panel",
                        help="xfce4-panel hosting the status notifier item (default), or trayer "
                             "with the XEmbed icon and no watcher on the bus")
    options = parser.parse_args()
    if options.binary:
        os.environ["LUMARO_BINARY"] = str(Path(options.binary).resolve())

    # These need the path above.
    from test_real_panel import PanelDesk, OPEN_TIMEOUT  # noqa: E402
    from test_xembed_tray import TrayDesk  # noqa: E402
    from xembed_tray import Trayer  # noqa: E402

    with harness.Sandbox() as sandbox:
        if options.tray == "xembed":
            tray = Trayer(sandbox).start()
            sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
            desk = TrayDesk(sandbox)
        else:
            tray = RealPanel(sandbox).start()
            sandbox.start_app({"CV_SERVER": sandbox.start_page_server()})
            desk = PanelDesk(sandbox, tray)
        glyph = tray.wait_for_glyph()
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
    where = "XEmbed icon" if options.tray == "xembed" else "panel item"
    print(summary("%s right click -> menu" % where, menu))
    print(summary("%s left click -> placed" % where, reacted))
    print(summary("%s left click -> mapped" % where, mapped))


if __name__ == "__main__":
    main()

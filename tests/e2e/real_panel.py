"""A real desktop panel (xfce4-panel with its systray plugin) inside a Sandbox.

The panel is the StatusNotifierWatcher and the StatusNotifierHost at once, so a sandbox that runs
it must not start a fake watcher. Its settings come from a channel file written fresh for every
start, which xfconfd serves on the sandbox bus; the panel then reads nothing from the machine's
own desktop configuration.

Tests find the app's item the way a user does: by looking at the screen. The panel draws one of
the item's pixmaps unscaled (the 22 px one in its 26 px row) in a strip along the top edge of the
screen, so the glyph's colours can be searched for in a screenshot of that strip.
"""

import os
import signal
import subprocess
import tempfile
from pathlib import Path

import dbus

from harness import START_TIMEOUT, WaitTimeout, wait_for

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
XFCONF_BUS_NAME = "org.xfce.Xfconf"
WATCHER_BUS_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"

PANEL_SIZE = 26
# The panel's height plus a margin: the item's pixmap lies wholly inside this strip.
PANEL_STRIP = 30

# One panel along the whole top edge holding one systray plugin, sized so the panel draws one of
# the item's pixmaps as it is. "configver" tells the panel the channel is already current, so it
# neither migrates it nor asks which layout to start with.
_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{size}"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

# The glyph's middle column is the candle's green, and the facet above the candle starts in
# cyan. The panel picks the pixmap size it draws (22 px in a 26 px panel) and blends the soft
# edges with its own background, so both colours are matched with some tolerance.
CANDLE = (0x10, 0xB9, 0x81)
CANDLE_TOLERANCE = 12
TOP_FACET = (0x22, 0xD3, 0xEE)
TOP_FACET_TOLERANCE = 40
# Rows from the candle's top up to the top facet, at any size up to the panel's height.
CANDLE_TO_TOP_FACET = 12


class RealPanel:
    """xfce4-panel and the xfconfd it reads its settings from, in one sandbox."""

    def __init__(self, sandbox):
        self.sandbox = sandbox
        self.panel = None
        self.xfconfd = None

    @property
    def channel_path(self):
        return (self.sandbox.config_home / "xfce4" / "xfconf" / "xfce-perchannel-xml"
                / "xfce4-panel.xml")

    def start(self, timeout=START_TIMEOUT):
        """Starts xfconfd (once) and the panel; returns when the panel hosts status items."""
        if self.xfconfd is None:
            self.channel_path.parent.mkdir(parents=True, exist_ok=True)
            self.channel_path.write_text(_CHANNEL.format(size=PANEL_SIZE))
            self.xfconfd = self.sandbox.start_bus_service("xfconfd", [XFCONFD], XFCONF_BUS_NAME,
                                                          timeout)
        self.panel = self.sandbox.spawn(
            "xfce4-panel", ["xfce4-panel", "--disable-wm-check", "--sm-client-disable"])
        self.sandbox.wait_for_service(self.panel, self.hosts_items, "hosting status items", timeout)
        return self

    def kill(self):
        """Ends the panel (and its plugin's wrapper) as a crash would: it says goodbye to no one.
        xfconfd stays for a new start."""
        os.killpg(self.panel.pid, signal.SIGKILL)
        self.panel.stop()
        wait_for(lambda: not self.sandbox.name_has_owner(WATCHER_BUS_NAME), START_TIMEOUT,
                 message="the watcher's name outlived the panel")

    def restart(self, timeout=START_TIMEOUT):
        self.kill()
        return self.start(timeout)

    def hosts_items(self):
        """Whether the panel's watcher is up and a host (the systray plugin) has joined it."""
        if not self.sandbox.name_has_owner(WATCHER_BUS_NAME):
            return False
        watcher = self.sandbox.bus.get_object(WATCHER_BUS_NAME, WATCHER_PATH)
        try:
            return bool(watcher.Get(WATCHER_BUS_NAME, "IsStatusNotifierHostRegistered",
                                    dbus_interface=dbus.PROPERTIES_IFACE))
        except dbus.DBusException:
            return False

    # -- what the screen shows ---------------------------------------------------------------

    def strip_pixels(self):
        """The top strip of the screen as (width, rows of RGB bytes)."""
        with tempfile.TemporaryDirectory(prefix="lumaro-panel-") as scratch:
            shot = Path(scratch) / "root.png"
            self.sandbox.screenshot(shot)
            raw = subprocess.run(
                ["convert", str(shot), "-crop", "x%d+0+0" % PANEL_STRIP, "+repage", "-depth", "8",
                 "rgb:-"], env=self.sandbox.env, check=True, capture_output=True, timeout=30).stdout
        width = len(raw) // (3 * PANEL_STRIP)
        return width, [raw[row * width * 3:(row + 1) * width * 3] for row in range(PANEL_STRIP)]

    def find_glyph(self):
        """The centre (x, y) of the app's glyph in the panel, or None when it is not shown."""
        return find_glyph(*self.strip_pixels())

    def wait_for_glyph(self, timeout=START_TIMEOUT):
        try:
            return wait_for(self.find_glyph, timeout, interval=0.1)
        except WaitTimeout:
            # What the screen showed instead, kept with the sandbox's logs (LUMARO_E2E_KEEP=1).
            shot = self.sandbox.logs / "no-glyph.png"
            self.sandbox.screenshot(shot)
            raise WaitTimeout("the glyph did not show in the panel within %.1f s (screen: %s)"
                              % (timeout, shot)) from None


def _near(pixel, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def find_glyph(width, rows):
    """The centre of the first glyph in rows of RGB bytes: the middle of a run of candle-green
    pixels down one column with the top facet's cyan a little above it."""
    height = len(rows)

    def pixel(x, y):
        row = rows[y]
        return row[x * 3], row[x * 3 + 1], row[x * 3 + 2]

    def runs(x):
        start = None
        for y in range(height + 1):
            green = y < height and _near(pixel(x, y), CANDLE, CANDLE_TOLERANCE)
            if green and start is None:
                start = y
            elif not green and start is not None:
                yield start, y - 1
                start = None

    for x in range(width):
        for top, bottom in runs(x):
            if bottom - top < 2:
                continue
            # The ring's lower facets share the candle's green; only the candle has the top
            # facet right above it.
            above = range(max(0, top - CANDLE_TO_TOP_FACET), top)
            if any(_near(pixel(cx, cy), TOP_FACET, TOP_FACET_TOLERANCE)
                   for cx in range(max(0, x - 2), min(width, x + 3)) for cy in above):
                return x, (top + bottom) // 2
    return None

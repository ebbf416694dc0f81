"""A real system tray that speaks only the XEmbed tray protocol (trayer) inside a Sandbox.

trayer owns the screen's tray selection, _NET_SYSTEM_TRAY_S0, takes in the icon windows that ask
to dock and lays them out in a dock window along the top edge of the screen. It knows nothing of
StatusNotifierItems. Tests find the app's icon in it the way a user does, by its pixels.
"""

import subprocess
import tempfile
from pathlib import Path

import harness
from harness import START_TIMEOUT, WaitTimeout, wait_for
from real_panel import find_glyph

SELECTION = "_NET_SYSTEM_TRAY_S0"
TRAY_HEIGHT = 24
# The tray's height plus a margin: the icon lies wholly inside this strip.
STRIP = 30


class Trayer:

    def __init__(self, sandbox):
        self.sandbox = sandbox
        self.process = None

    def start(self, timeout=START_TIMEOUT):
        """Starts the tray along the whole top edge of the screen, reserving that strip as a
        panel does; returns once it owns the selection."""
        self.process = self.sandbox.spawn("trayer", [
            "trayer", "--edge", "top", "--widthtype", "percent", "--width", "100",
            "--height", str(TRAY_HEIGHT), "--SetDockType", "true", "--SetPartialStrut", "true",
        ])
        self.sandbox.wait_for_service(self.process, self.owns_selection, "owning " + SELECTION,
                                      timeout)
        return self

    def owns_selection(self):
        return harness.x_selection_owned(self.sandbox.display, SELECTION)

    def stop(self):
        """Ends the tray; its icons' windows go back to the root window."""
        self.process.stop()
        wait_for(lambda: not self.owns_selection(), START_TIMEOUT,
                 message="the tray selection outlived the tray")

    def strip_pixels(self):
        """The top strip of the screen as (width, rows of RGB bytes)."""
        with tempfile.TemporaryDirectory(prefix="lumaro-tray-") as scratch:
            shot = Path(scratch) / "root.png"
            self.sandbox.screenshot(shot)
            raw = subprocess.run(
                ["convert", str(shot), "-crop", "x%d+0+0" % STRIP, "+repage", "-depth", "8",
                 "rgb:-"], env=self.sandbox.env, check=True, capture_output=True,
                timeout=30).stdout
        width = len(raw) // (3 * STRIP)
        return width, [raw[row * width * 3:(row + 1) * width * 3] for row in range(STRIP)]

    def find_glyph(self):
        """The centre (x, y) of the app's glyph in the tray, or None when it is not shown."""
        return find_glyph(*self.strip_pixels())

    def wait_for_glyph(self, timeout=START_TIMEOUT):
        try:
            return wait_for(self.find_glyph, timeout, interval=0.1)
        except WaitTimeout:
            shot = self.sandbox.logs / "no-tray-glyph.png"
            self.sandbox.screenshot(shot)
            raise WaitTimeout("the glyph did not show in the tray within %.1f s (screen: %s)"
                              % (timeout, shot)) from None

    def wait_until_gone(self, timeout=START_TIMEOUT):
        try:
            wait_for(lambda: self.find_glyph() is None, timeout, interval=0.1)
        except WaitTimeout:
            shot = self.sandbox.logs / "tray-glyph-stayed.png"
            self.sandbox.screenshot(shot)
            raise WaitTimeout("the glyph stayed in the tray for %.1f s (screen: %s)"
                              % (timeout, shot)) from None

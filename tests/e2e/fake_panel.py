#!/usr/bin/python3
"""A stand-in for the window of a desktop's panel in end-to-end tests.

A dock strip along the top of the screen, as panels map themselves: the window manager gives it
no focus and no frame, and presses on it land in another process than the app's. It draws no
items; tests make the calls a panel would make over the bus themselves.
"""

import argparse
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

TITLE = "Lumaro test panel"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--height", type=int, default=26)
    options = parser.parse_args(argv)

    window = Gtk.Window(title=TITLE)
    window.set_type_hint(Gdk.WindowTypeHint.DOCK)
    window.set_decorated(False)
    window.set_accept_focus(False)
    width = Gdk.Screen.get_default().get_width()
    window.set_default_size(width, options.height)
    window.move(0, 0)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

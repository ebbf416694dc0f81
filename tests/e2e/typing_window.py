#!/usr/bin/python3
"""Another application that takes typing, for end-to-end tests: a window with one text field.

Every change of the field's text is printed on its own line as "text" and the text in JSON, so a
test can read what reached the field, key by key.
"""

import argparse
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--title", default="Typing")
    options = parser.parse_args(argv)

    window = Gtk.Window(title=options.title)
    window.set_default_size(300, 60)
    window.move(100, 940)
    field = Gtk.Entry()
    field.connect("changed", lambda entry: print("text", json.dumps(entry.get_text()), flush=True))
    window.add(field)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

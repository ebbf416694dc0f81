#!/usr/bin/env bash
# Runs Lumaro against the demo server (build/lumaro-demo-server beside the binary), which serves
# the overlay page with a simulated market on a free loopback port.
#
# On a desktop the app uses the session's display and bus. On a machine without a usable display
# the script brings up a virtual one (Xvfb with a window manager, a compositor: transparency is
# only real with one, and a real panel along the top that shows the app's item) and a private
# session bus, saves a screenshot once the overlay is open and the page shows prices, prints its
# path, and keeps running until Ctrl+C. Everything it started ends with it.
#
#   scripts/run.sh [path/to/lumaro]
set -euo pipefail

binary=${1:-build/lumaro}
build_dir=$(cd "$(dirname "$binary")" && pwd)
server=$build_dir/lumaro-demo-server
screenshot=$build_dir/lumaro-screenshot.png
# How long to wait for the panel, and for the overlay to open with prices on its page (a loaded
# machine may take a while to start the page's web process).
panel_timeout=20
prices_timeout=90
xfconfd=/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd

for program in "$binary" "$server"; do
  if [ ! -x "$program" ]; then
    echo "run: $program is missing; build first (make build)" >&2
    exit 1
  fi
done

workdir=$(mktemp -d /tmp/lumaro-run.XXXXXX)
pids=()
cleanup() {
  trap - EXIT INT TERM
  # Newest first: the app goes before its bus, compositor and display.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits until the first line of a file matches a sed expression and prints what it extracts;
# fails when the process writing it has ended first or after about five seconds.
first_line() {
  local file=$1 expression=$2 pid=$3 value=""
  for _ in $(seq 100); do
    value=$(head -n1 "$file" 2>/dev/null | sed -n "$expression")
    if [ -n "$value" ]; then
      echo "$value"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}

start() {
  "$@" &
  pids+=($!)
}

# GIO would otherwise start an accessibility bus that outlives the app.
export NO_AT_BRIDGE=1

start "$server" --port 0 >"$workdir/server.log" 2>&1
if ! url=$(first_line "$workdir/server.log" 's/^listening on //p' "${pids[-1]}"); then
  echo "run: the demo server did not start:" >&2
  cat "$workdir/server.log" >&2
  exit 1
fi
export CV_SERVER=$url
echo "Demo server: $url"

run_app() {
  start "$binary"
  app=${pids[-1]}
}

wait_for_app() {
  local status=0
  wait "$app" || status=$?
  echo "Lumaro ended (status $status)."
  exit "$status"
}

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  run_app
  wait_for_app
fi

for program in Xvfb openbox xcompmgr dbus-daemon xdotool import convert xfce4-panel "$xfconfd"; do
  if ! command -v "$program" >/dev/null; then
    echo "run: no display, and $program for a virtual one is missing (make deps installs it)" >&2
    exit 1
  fi
done

start Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$workdir/display" >"$workdir/xvfb.log" 2>&1
if ! display=$(first_line "$workdir/display" 's/^\([0-9][0-9]*\)$/\1/p' "${pids[-1]}"); then
  echo "run: Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

start dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$workdir/bus" >"$workdir/bus.log" 2>&1
if ! bus=$(first_line "$workdir/bus" 's/^\(unix:.*\)$/\1/p' "${pids[-1]}"); then
  echo "run: the session bus did not start:" >&2
  cat "$workdir/bus.log" >&2
  exit 1
fi
export DBUS_SESSION_BUS_ADDRESS=$bus

start openbox --sm-disable >"$workdir/openbox.log" 2>&1
start xcompmgr >"$workdir/xcompmgr.log" 2>&1
# A desktop to look at through the overlay: a window of the desktop type, which the window
# manager keeps below all others. (xcompmgr paints the root window plain grey, whatever
# wallpaper is set on it.)
cat >"$workdir/desktop.py" <<'PYTHON'
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk

style = Gtk.CssProvider()
style.load_from_data(b"""
window {
  background-color: #22314a;
  background-image:
    repeating-linear-gradient(45deg, rgba(255, 255, 255, 0.035) 0px, rgba(255, 255, 255, 0.035) 2px,
                              transparent 2px, transparent 26px),
    radial-gradient(circle at 18% 78%, rgba(255, 160, 90, 0.55), transparent 38%),
    radial-gradient(circle at 82% 22%, rgba(80, 190, 255, 0.45), transparent 42%),
    linear-gradient(135deg, #1a2c48, #3f2a58 60%, #17434a);
}
""")
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), style,
                                         Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
area = Gdk.Display.get_default().get_monitor(0).get_geometry()
desktop = Gtk.Window(title="Desktop")
desktop.set_type_hint(Gdk.WindowTypeHint.DESKTOP)
desktop.set_decorated(False)
desktop.set_accept_focus(False)
desktop.move(area.x, area.y)
desktop.set_default_size(area.width, area.height)
desktop.show_all()
Gtk.main()
PYTHON
start /usr/bin/python3 "$workdir/desktop.py" >"$workdir/desktop.log" 2>&1

# The panel along the top edge, its tray at the right end hosting status items (the panel is the
# session's StatusNotifierWatcher), with settings of its own: xfconfd serves them on the private
# bus from a channel written here, so nothing of the machine's own desktop configuration is read
# or changed.
panel_config=$workdir/config
mkdir -p "$panel_config/xfce4/xfconf/xfce-perchannel-xml"
cat >"$panel_config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="2"/>
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
    <property name="plugin-2" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
  </property>
</channel>
XML
XDG_CONFIG_HOME=$panel_config start "$xfconfd" >"$workdir/xfconfd.log" 2>&1
XDG_CONFIG_HOME=$panel_config start xfce4-panel --disable-wm-check --sm-client-disable \
  >"$workdir/panel.log" 2>&1

# Asks the session bus about the panel and the app's item: `host` succeeds once the panel hosts
# status items, `prices` once an item's tool tip shows the bitcoin price, which the app writes
# there when the page sends prices.
cat >"$workdir/item.py" <<'PYTHON'
import sys

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
bus = dbus.SessionBus()
try:
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    if sys.argv[1] == "host":
        sys.exit(0 if watcher.Get(WATCHER, "IsStatusNotifierHostRegistered",
                                  dbus_interface=dbus.PROPERTIES_IFACE) else 1)
    for entry in watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                             dbus_interface=dbus.PROPERTIES_IFACE):
        name, slash, path = str(entry).partition("/")
        item = bus.get_object(name, slash + path if slash else "/StatusNotifierItem")
        _, _, title, text = item.Get("org.kde.StatusNotifierItem", "ToolTip",
                                     dbus_interface=dbus.PROPERTIES_IFACE)
        if "\u20bf" in title + text:
            sys.exit(0)
except dbus.DBusException:
    pass
sys.exit(1)
PYTHON

# Polls a command every 0.2 s until it succeeds; fails after the given number of seconds or once
# the process named by the pid has ended.
poll() {
  local seconds=$1 pid=$2
  shift 2
  for _ in $(seq $((seconds * 5))); do
    kill -0 "$pid" 2>/dev/null || return 1
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

if ! poll "$panel_timeout" "${pids[-1]}" /usr/bin/python3 "$workdir/item.py" host; then
  echo "run: the panel did not come up; the app starts without it:" >&2
  cat "$workdir/panel.log" >&2
fi

echo "Lumaro runs on the virtual display $DISPLAY; stop it with Ctrl+C."
run_app

# The overlay is open once the window manager has made the app's window the active one; it slides
# in as soon as the page has declared its panels. Prices have arrived once the item's tool tip
# shows one; the page has drawn them once its chart and price tag, in the demo page's accent
# colour, are on the screen (a loaded machine paints the page well after its first messages).
overlay_open() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$active"
}
page_drawn() {
  local accent
  import -window root "$workdir/probe.png" || return 1
  accent=$(convert "$workdir/probe.png" -alpha off -fuzz 5% -fill black +opaque '#2f6fde' \
    -fill white -opaque '#2f6fde' -format '%[fx:round(mean*w*h)]' info:) || return 1
  [ "$accent" -ge 1000 ]
}
if poll "$prices_timeout" "$app" overlay_open &&
   poll "$prices_timeout" "$app" /usr/bin/python3 "$workdir/item.py" prices &&
   poll "$prices_timeout" "$app" page_drawn; then
  # The end of the overlay's slide, a third of a second long.
  sleep 0.5
else
  kill -0 "$app" 2>/dev/null || wait_for_app
  echo "run: the overlay did not open with prices within $prices_timeout s; taking the screenshot anyway" >&2
fi
if import -window root "$screenshot" 2>"$workdir/import.log"; then
  echo "Screenshot: $screenshot"
else
  echo "run: the screenshot failed:" >&2
  cat "$workdir/import.log" >&2
fi

wait_for_app

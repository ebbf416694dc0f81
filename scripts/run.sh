#!/usr/bin/env bash
# Runs Lumaro against the demo server (build/lumaro-demo-server beside the binary), which serves
# the overlay page with a simulated market on a free loopback port.
#
# On a desktop the app uses the session's display and bus. On a machine without a usable display
# the script brings up a virtual one (Xvfb with a window manager and a compositor: transparency
# is only real with one) and a private session bus, saves a screenshot once the overlay is open,
# prints its path, and keeps running until Ctrl+C. Everything it started ends with it.
#
#   scripts/run.sh [path/to/lumaro]
set -euo pipefail

binary=${1:-build/lumaro}
build_dir=$(cd "$(dirname "$binary")" && pwd)
server=$build_dir/lumaro-demo-server
screenshot=$build_dir/lumaro-screenshot.png
# How long to wait for the overlay window, and how long to let the page fill in after it appears
# (prices arrive within a second, the first signal or alarm within about ten).
open_timeout=30
settle_seconds=8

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

for program in Xvfb openbox xcompmgr dbus-daemon xdotool import; do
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

echo "Lumaro runs on the virtual display $DISPLAY; stop it with Ctrl+C."
run_app

# The overlay is open once one of the app's windows is mapped; it slides in as soon as the page
# has declared its panels.
opened=""
for _ in $(seq $((open_timeout * 10))); do
  kill -0 "$app" 2>/dev/null || wait_for_app
  if xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1; then
    opened=yes
    break
  fi
  sleep 0.1
done
if [ -z "$opened" ]; then
  echo "run: no overlay window appeared within $open_timeout s; taking the screenshot anyway" >&2
fi
sleep "$settle_seconds"
if import -window root "$screenshot" 2>"$workdir/import.log"; then
  echo "Screenshot: $screenshot"
else
  echo "run: the screenshot failed:" >&2
  cat "$workdir/import.log" >&2
fi

wait_for_app

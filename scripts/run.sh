#!/usr/bin/env bash
# Runs Lumaro. On a desktop it uses the session's display and bus; on a machine without a display
# it brings up a virtual one (Xvfb with a window manager and a compositor) and a private session bus.
set -euo pipefail
binary=${1:-build/lumaro}

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$binary"
fi

workdir=$(mktemp -d /tmp/lumaro-run.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

exec 3>"$workdir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$workdir/display")"
openbox >"$workdir/openbox.log" 2>&1 &
pids+=($!)
xcompmgr >"$workdir/xcompmgr.log" 2>&1 &
pids+=($!)
export NO_AT_BRIDGE=1
echo "Lumaro runs on the virtual display $DISPLAY; stop it with Ctrl+C."
dbus-run-session -- "$binary" &
pids+=($!)
wait "${pids[-1]}"

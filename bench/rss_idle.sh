#!/usr/bin/env bash
# Memory of the running app while it sits idle with the demo overlay page loaded: VmRSS (and PSS,
# which shares libraries fairly between processes) of the lumaro UI process and, separately, of
# every process it started (WebKit's web and network processes, their sandbox helpers).
#
#   bench/rss_idle.sh [BUILD_DIR] [SECONDS]      (defaults: build beside bench/, 15 s)
#
# It brings up its own virtual display and session bus, as if run by hand with
#   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- env NO_AT_BRIDGE=1 \
#       CV_SERVER=http://127.0.0.1:PORT build/lumaro
# against build/lumaro-demo-server --port 0. When the demo server is missing, a small page of its
# own is served instead (python3 -m http.server), and the printout says so. HOME and the XDG
# directories point into a temporary directory so the run neither reads nor leaves user state.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# The part that runs inside the virtual display and private bus: start the app, let it settle,
# read /proc, stop it.
if [ "${1:-}" = "--inside" ]; then
  binary=$2
  settle=$3
  # The bus's activated services share this stdout; the figures go to a file of their own.
  exec >"$LUMARO_RSS_WORK/report"
  "$binary" >"$LUMARO_RSS_WORK/lumaro.log" 2>&1 &
  app=$!

  # Every process below $1, depth first, from the ppid fields of /proc/*/stat.
  descendants() {
    local parent=$1 child
    for child in $(awk -v p="$parent" '{ sub(/^.*\) /, ""); split($0, f, " "); if (f[2] == p) print FILENAME }' \
                     /proc/[0-9]*/stat 2>/dev/null | sed 's#^/proc/\([0-9]*\)/stat$#\1#'); do
      echo "$child"
      descendants "$child"
    done
  }
  field_kb() {  # field_kb FILE KEY: the value in kB of "KEY: N kB", or 0
    awk -v k="$2:" '$1 == k { print $2; found = 1 } END { if (!found) print 0 }' "$1" 2>/dev/null || echo 0
  }
  mib() {
    echo "scale=1; $1 / 1024" | bc
  }

  sleep "$settle"
  if ! kill -0 "$app" 2>/dev/null; then
    echo "rss_idle: lumaro ended before the measurement; its output:"
    cat "$LUMARO_RSS_WORK/lumaro.log"
    exit 1
  fi
  # One reading per process, all taken together, so the sums match the lines.
  ui_rss=$(field_kb "/proc/$app/status" VmRSS)
  ui_pss=$(field_kb "/proc/$app/smaps_rollup" Pss)
  echo "after ${settle} s idle:"
  printf '  %-30s pid %-7s VmRSS %7s MiB   PSS %7s MiB\n' "UI process: $(cat /proc/$app/comm)" \
    "$app" "$(mib "$ui_rss")" "$(mib "$ui_pss")"
  children_rss=0
  children_pss=0
  web_rss=0
  web_pss=0
  for child in $(descendants "$app"); do
    [ -r "/proc/$child/status" ] || continue
    name=$(cat "/proc/$child/comm" 2>/dev/null || echo "?")
    rss=$(field_kb "/proc/$child/status" VmRSS)
    pss=$(field_kb "/proc/$child/smaps_rollup" Pss)
    printf '    %-28s pid %-7s VmRSS %7s MiB   PSS %7s MiB\n' "child: $name" "$child" \
      "$(mib "$rss")" "$(mib "$pss")"
    children_rss=$((children_rss + rss))
    children_pss=$((children_pss + pss))
    case $name in
      WebKitWebProces*)
        web_rss=$((web_rss + rss))
        web_pss=$((web_pss + pss))
        ;;
    esac
  done
  echo "summary:"
  printf '  %-32s VmRSS %7s MiB   PSS %7s MiB\n' "lumaro UI process" "$(mib "$ui_rss")" \
    "$(mib "$ui_pss")"
  printf '  %-32s VmRSS %7s MiB   PSS %7s MiB\n' "WebKitWebProcess" "$(mib "$web_rss")" \
    "$(mib "$web_pss")"
  printf '  %-32s VmRSS %7s MiB   PSS %7s MiB\n' "all child processes" "$(mib "$children_rss")" \
    "$(mib "$children_pss")"
  printf '  %-32s VmRSS %7s MiB   PSS %7s MiB  (RSS counts shared pages in each process)\n' \
    "UI process + children" "$(mib $((ui_rss + children_rss)))" \
    "$(mib $((ui_pss + children_pss)))"

  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  exit 0
fi

build=${1:-$here/../build}
build=$(cd "$build" && pwd)
settle=${2:-15}
binary=$build/lumaro
server=$build/lumaro-demo-server

for program in xvfb-run dbus-run-session bc python3; do
  if ! command -v "$program" >/dev/null; then
    echo "rss_idle: $program is missing" >&2
    exit 1
  fi
done
if [ ! -x "$binary" ]; then
  echo "rss_idle: $binary is missing; build first (ninja -C build)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/lumaro-rss.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Waits for the server's first line and prints the URL in it.
server_url() {
  local log=$1 expression=$2 value=""
  for _ in $(seq 100); do
    value=$(head -n1 "$log" 2>/dev/null | sed -n "$expression")
    if [ -n "$value" ]; then
      echo "$value"
      return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}

if [ -x "$server" ]; then
  "$server" --port 0 >"$work/server.log" 2>&1 &
  server_pid=$!
  url=$(server_url "$work/server.log" 's/^listening on //p') || {
    echo "rss_idle: the demo server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  }
  page="demo page from $server"
else
  # The app asks for /overlay?mode=…; a directory answers it through a redirect to /overlay/.
  mkdir -p "$work/site/overlay"
  cat >"$work/site/overlay/index.html" <<'HTML'
<!doctype html><html><head><meta charset="utf-8"><title>idle page</title></head>
<body style="margin:0;background:rgba(20,24,32,.9);color:#eee;font:16px sans-serif">
<div style="padding:24px">BTC-USDT <span id="p">67123.5</span></div>
<script>
window.webkit.messageHandlers.cv.postMessage({type: 'panels', rects: [{x: 0, y: 0, width: 400, height: 80}]});
setInterval(function () {
  const price = 67000 + Math.random() * 300;
  document.getElementById('p').textContent = price.toFixed(1);
  window.webkit.messageHandlers.cv.postMessage({type: 'price', symbol: 'BTC-USDT', price: price});
}, 1000);
</script></body></html>
HTML
  python3 -u -m http.server --bind 127.0.0.1 --directory "$work/site" 0 >"$work/server.log" 2>&1 &
  server_pid=$!
  port=$(server_url "$work/server.log" 's/^Serving HTTP on [0-9.]* port \([0-9]*\).*/\1/p') || {
    echo "rss_idle: the fallback page server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  }
  url=http://127.0.0.1:$port
  page="fallback page (no $server)"
fi

mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache"
echo "rss_idle: lumaro idle with the overlay page loaded"
echo "  $binary, CV_SERVER=$url ($page)"
echo "  under: xvfb-run -a -s \"-screen 0 1920x1080x24\" dbus-run-session -- (NO_AT_BRIDGE=1)"
echo "  machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"

env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1 CV_SERVER="$url" LUMARO_RSS_WORK="$work" \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- "$here/rss_idle.sh" --inside "$binary" "$settle" >"$work/session.log" 2>&1 || {
  status=$?
  echo "rss_idle: the measurement failed (status $status):" >&2
  cat "$work/report" "$work/session.log" >&2 2>/dev/null || true
  exit "$status"
}
cat "$work/report"

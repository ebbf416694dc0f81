#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Lumaro needs.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config clang-format clang-tidy
  # gdbus-codegen, which generates the status item's D-Bus interface
  libglib2.0-dev-bin
  # libraries
  libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libsdl2-mixer-dev
  libicu-dev nlohmann-json3-dev libsodium-dev libx11-dev libxi-dev libxrandr-dev
  libcpp-httplib-dev
  # the GL devices EGL lists: whether the web engine draws with a GPU or in software
  libegl-dev
  # the ticker's bitcoin sign: the default fonts lack it, Noto Sans Mono has it
  fonts-noto-mono
  # unit tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing (`make fuzz`): clang, and libFuzzer with the sanitizer runtimes, which Debian ships
  # apart from the compiler
  clang libclang-rt-14-dev
  # end-to-end tests: virtual display, window manager, compositor, private bus
  xvfb openbox xcompmgr dbus dbus-x11 xdotool x11-utils x11-xkb-utils imagemagick
  python3 python3-gi python3-dbus gir1.2-glib-2.0 gir1.2-gdkpixbuf-2.0 librsvg2-common sox
  # end-to-end tests on a real panel: it hosts status items and reads its settings through xfconf
  xfce4-panel xfconf
  # the installed desktop entry and its launcher actions are checked with desktop-file-validate
  desktop-file-utils
  # end-to-end tests on a tray that speaks only the XEmbed system-tray protocol
  trayer
  # end-to-end tests in a Wayland session: sway's headless backend with XWayland, a native Wayland
  # client, and xhost to let root's tools onto the XWayland display of sway's own user
  sway xwayland foot x11-xserver-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"

"""A private Wayland session for end-to-end tests: sway's headless backend with XWayland.

The app speaks X11 and reaches the session through XWayland, as it does on a Wayland desktop;
native Wayland clients (foot) share the session with it. sway will not run as root, so when the
tests run as root (as CI does) sway and its Wayland clients run as an unprivileged user of their
own, created on first use, with a runtime directory it owns; that user lets root onto the XWayland
display. Everything else (the session bus, the page server, the app) runs as in harness.Sandbox.

The headless backend has no input devices: sway's own IPC (swaymsg) focuses windows, adds
outputs and presses its cursor's buttons, which focus what lies under the cursor as a click
does. With no pointer device in the seat, XWayland never hears of the pointer and keeps it where
it started, mid-way across the first output; start_pointer adds a virtual pointer device
(virtual_pointer.py) for tests that need XWayland to follow it.
"""

import contextlib
import json
import os
import pwd
import signal
import subprocess
from pathlib import Path

import harness
from harness import PYTHON, START_TIMEOUT, Sandbox, wait_for

SWAY_USER = "lumaro-e2e"
FOOT_APP_ID = "lumaro-e2e-foot"

_SWAY_CONFIG = """xwayland enable
focus_follows_mouse no
default_border none
default_floating_border none
output HEADLESS-1 resolution {width}x{height} position 0 0
"""


def _session_user():
    """(uid, gid) sway runs as: an unprivileged user of its own when we are root, else us."""
    if os.getuid() != 0:
        return None
    try:
        entry = pwd.getpwnam(SWAY_USER)
    except KeyError:
        # Another test module may be adding the same user at this moment; either add wins.
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        SWAY_USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        entry = pwd.getpwnam(SWAY_USER)
    return entry.pw_uid, entry.pw_gid


class SwaySandbox(Sandbox):
    """A sandbox whose desktop is sway with XWayland instead of Xvfb, openbox and xcompmgr.

    self.display is the XWayland display; the app also gets WAYLAND_DISPLAY,
    XDG_SESSION_TYPE=wayland and SWAYSOCK, as in a sway session.
    """

    def __init__(self, *, notifications=True, output=(1920, 1080)):
        super().__init__(notifications=notifications, window_manager=False, compositor=False)
        self.output = output
        self.user = None
        self.sway_home = None
        self.sway_runtime = None
        self.swaysock = None
        self.wayland_socket = None

    def start(self):
        try:
            self._make_directories()
            self._start_bus()
            self._start_sway()
            if self.options["notifications"]:
                self.start_notifications(self.options["capabilities"])
        except BaseException:
            self.close()
            raise
        return self

    # -- sway ---------------------------------------------------------------------------------

    def _as_session_user(self, argv):
        if self.user is None:
            return [str(arg) for arg in argv]
        uid, gid = self.user
        return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups", "--",
                *[str(arg) for arg in argv]]

    @property
    def sway_env(self):
        """The environment of sway and of the Wayland clients it starts."""
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": str(self.sway_home),
            "XDG_RUNTIME_DIR": str(self.sway_runtime),
            "SHELL": "/bin/sh",
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
        }

    def _start_sway(self):
        self.user = _session_user()
        # The session user must reach its own directory inside ours, and nothing else of it.
        self.root.chmod(0o711)
        self.sway_home = self.root / "sway"
        self.sway_runtime = self.sway_home / "runtime"
        self.sway_home.mkdir()
        self.sway_runtime.mkdir(mode=0o700)
        config = self.sway_home / "config"
        config.write_text(_SWAY_CONFIG.format(width=self.output[0], height=self.output[1]))
        if self.user is not None:
            for path in (self.sway_home, self.sway_runtime, config):
                os.chown(path, *self.user)
        sway = self.spawn("sway", self._as_session_user(["sway", "-c", config]), env=self.sway_env)

        def socket_ready():
            sockets = sorted(self.sway_runtime.glob("sway-ipc.*.sock"))
            displays = [path for path in self.sway_runtime.glob("wayland-*") if not path.name.endswith(".lock")]
            if not sockets or not displays:
                return False
            self.swaysock, self.wayland_socket = sockets[0], displays[0]
            return self.swaymsg_ok("-t", "get_version")

        self.wait_for_service(sway, socket_ready, "listening on its IPC socket")
        self.display = self._xwayland_display(sway)
        if self.user is not None:
            # XWayland lets only its own user in; root's tools and the app run as root.
            subprocess.run(self._as_session_user(["xhost", "+si:localuser:root"]),
                           env={**self.sway_env, "DISPLAY": self.display}, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=START_TIMEOUT)
        self.wait_for_service(sway, lambda: harness.x_root_has_property(self.display, "_NET_SUPPORTING_WM_CHECK"),
                              "managing XWayland")

    def _xwayland_display(self, sway):
        # sway gives the display it reserved for XWayland to what it starts; XWayland itself
        # starts with its first client.
        answer = self.sway_home / "display"
        self.swaymsg("exec", "printf %%s \"$DISPLAY\" > %s" % answer)
        self.wait_for_service(sway, lambda: answer.exists() and answer.read_text().startswith(":"),
                              "naming its XWayland display")
        return answer.read_text().strip()

    def swaymsg_ok(self, *args):
        result = subprocess.run(["swaymsg", "-s", str(self.swaysock), *args], capture_output=True,
                                text=True, timeout=30)
        return result.returncode == 0

    def swaymsg(self, *args):
        """Runs a sway command (or a query with -t) and returns its JSON answer."""
        result = subprocess.run(["swaymsg", "-r", "-s", str(self.swaysock), *map(str, args)],
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError("swaymsg %s failed (%d): %s %s" % (
                " ".join(map(str, args)), result.returncode, result.stdout.strip(), result.stderr.strip()))
        return json.loads(result.stdout) if result.stdout.strip() else None

    def tree_windows(self):
        """Every window sway manages, as {id, app_id, window (X11 id or None), name, rect,
        focused, floating, output}."""
        found = []

        def walk(node, output, floating):
            if node.get("type") == "output":
                output = node["name"]
            if node.get("type") in ("con", "floating_con") and not node.get("nodes") and node.get("pid"):
                found.append({key: node.get(key) for key in ("id", "app_id", "window", "name", "rect", "focused")}
                             | {"floating": floating, "output": output})
            for child in node.get("nodes", []):
                walk(child, output, floating)
            for child in node.get("floating_nodes", []):
                walk(child, output, True)

        walk(self.swaymsg("-t", "get_tree"), None, False)
        return found

    def outputs(self):
        """{name: (x, y, width, height)} of the active outputs."""
        return {output["name"]: tuple(output["rect"][key] for key in ("x", "y", "width", "height"))
                for output in self.swaymsg("-t", "get_outputs") if output.get("active")}

    def add_output(self, width, height, x, y):
        """A second headless output at (x, y) in the layout; returns its name."""
        before = set(self.outputs())
        self.swaymsg("create_output")
        name = wait_for(lambda: next(iter(set(self.outputs()) - before), None), START_TIMEOUT,
                        message="sway made no new output")
        self.swaymsg("output", name, "resolution", "%dx%d" % (width, height), "position", x, y)
        wait_for(lambda: self.outputs().get(name) == (x, y, width, height), START_TIMEOUT,
                 message="output %s not at %dx%d+%d+%d" % (name, width, height, x, y))
        return name

    def start_foot(self, title="Wayland"):
        """A native Wayland client, foot, on the focused workspace; returns its sway window once
        it is mapped."""
        self.swaymsg("exec", "foot --app-id=%s --title=%s sleep 100000" % (FOOT_APP_ID, title))
        return wait_for(lambda: next((w for w in self.tree_windows() if w["app_id"] == FOOT_APP_ID
                                      and w["name"] == title), None),
                        START_TIMEOUT, message="foot did not map a window")

    def start_x_window(self, title):
        """An X11 application's window (a text field) on the focused workspace; returns its
        sway window once it is mapped."""
        env = {**self.env, "GDK_BACKEND": "x11"}
        self.spawn("x-" + title, [PYTHON, harness.HERE / "typing_window.py", "--title", title], env=env)
        return wait_for(lambda: next((w for w in self.tree_windows() if w["window"] and w["name"] == title), None),
                        START_TIMEOUT, message="the X11 window %r was not mapped" % title)

    def click(self, x, y, button="button1"):
        """Moves sway's cursor to (x, y) in the layout and clicks there: sway focuses the window
        under it, as for a click with a real pointer."""
        self.swaymsg("seat", "seat0", "cursor", "set", x, y)
        self.swaymsg("seat", "seat0", "cursor", "press", button)
        self.swaymsg("seat", "seat0", "cursor", "release", button)

    def start_pointer(self):
        """Gives the seat a pointer device (see virtual_pointer.py), returned as a VirtualPointer."""
        outputs = self.outputs().values()
        width = max(x + w for x, _, w, _ in outputs)
        height = max(y + h for _, y, _, h in outputs)
        _, stderr_path = self._log_paths("virtual-pointer")
        with open(stderr_path, "wb") as stderr:
            popen = subprocess.Popen(
                [str(arg) for arg in (PYTHON, harness.HERE / "virtual_pointer.py", "--socket",
                                      self.wayland_socket, "--width", width, "--height", height)],
                env=self.env, cwd=self.home, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=stderr, start_new_session=True, preexec_fn=harness._die_with_test_process)
        harness._popen_pids.add(popen.pid)
        process = harness.Process("virtual-pointer", popen, stderr_path, stderr_path)
        self._services.append(process)
        return VirtualPointer(process)

    # -- the app ------------------------------------------------------------------------------

    def app_env(self, extra_env=None):
        env = {"WAYLAND_DISPLAY": str(self.wayland_socket), "XDG_SESSION_TYPE": "wayland",
               "SWAYSOCK": str(self.swaysock)}
        env.update(extra_env or {})
        return super().app_env(env)

    # -- teardown -----------------------------------------------------------------------------

    def _end_strays(self):
        super()._end_strays()
        if self.sway_runtime is None:
            return
        # What sway started (XWayland, foot) left sway's process group; it carries sway's
        # runtime directory instead of the sandbox's.
        marker = ("XDG_RUNTIME_DIR=%s" % self.sway_runtime).encode()
        for pid in harness._descendants(os.getpid()):
            if marker in harness._environment(pid):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
                with contextlib.suppress(ChildProcessError):
                    os.waitpid(pid, 0)
        harness._reap_orphans()


class VirtualPointer:
    """The pointer device virtual_pointer.py adds; each call returns once sway has handled it."""

    def __init__(self, process):
        self.process = process
        if self._answer() != "ready":
            raise AssertionError("the virtual pointer did not start: " + process.describe())

    def _answer(self):
        line = self.process.popen.stdout.readline().decode().strip()
        if not line:
            raise AssertionError("the virtual pointer gave up: " + self.process.describe())
        return line

    def _command(self, text):
        self.process.popen.stdin.write(text.encode() + b"\n")
        self.process.popen.stdin.flush()
        if self._answer() != "ok":
            raise AssertionError("the virtual pointer refused %r: %s" % (text, self.process.describe()))

    def move(self, x, y):
        """To (x, y) in sway's layout, which is XWayland's root."""
        self._command("move %d %d" % (x, y))

    def press(self):
        self._command("press")

    def release(self):
        self._command("release")


def sway_available():
    """Why the sway session cannot run here, or None when it can."""
    for tool in ("sway", "swaymsg", "Xwayland", "foot", "xhost", "setpriv"):
        if not any((Path(directory) / tool).exists() for directory in os.environ.get("PATH", "").split(":")):
            return "%s is not installed (scripts/install-deps.sh installs it)" % tool
    return None

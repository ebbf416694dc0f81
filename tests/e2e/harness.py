"""A private desktop session for running the real lumaro binary in end-to-end tests.

Each Sandbox owns everything a user's session would provide and nothing it shares with another
test: a virtual X display (Xvfb), a real window manager (openbox) and compositor (xcompmgr), its
own session bus with no service activation, and fresh XDG and home directories. Fake desktop
services join that bus and record what they are sent; tests read those records, the window
state and the files the app writes.

Services are plain processes started through Sandbox.spawn (or start_bus_service for ones that
own a bus name), so a new fake needs only its own script and a start_* method here.

Running by hand, from this directory (CTest does the same as the e2e_* tests):

    LUMARO_BINARY=../../build/lumaro /usr/bin/python3 -B -m unittest -v test_launch

LUMARO_E2E_KEEP=1 keeps each sandbox's directory (logs/ has every process's output and the
fakes' call records) and prints where it is.
"""

import contextlib
import ctypes
import ctypes.util
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

import dbus

# The tests run from the source tree; keep it free of compiled files even when started by hand.
# Set before the imports of this directory's modules below.
sys.dont_write_bytecode = True

from fake_notifications import BUS_NAME as NOTIFICATIONS_BUS_NAME  # noqa: E402
from fake_notifications import DEFAULT_CAPABILITIES  # noqa: E402
from fake_shortcuts_portal import BUS_NAME as SHORTCUTS_PORTAL_BUS_NAME  # noqa: E402
from fake_shortcuts_portal import CONTROL_INTERFACE as SHORTCUTS_CONTROL_INTERFACE  # noqa: E402
from fake_shortcuts_portal import CONTROL_PATH as SHORTCUTS_CONTROL_PATH  # noqa: E402
from fake_watcher import BUS_NAME as WATCHER_BUS_NAME  # noqa: E402
from recording import read_json_lines  # noqa: E402

HERE = Path(__file__).resolve().parent
REPOSITORY = HERE.parent.parent
PYTHON = "/usr/bin/python3"
DEFAULT_SCREEN = "1920x1080x24"

# GLib's critical warnings (GLib-CRITICAL, GLib-GIO-CRITICAL, Gtk-CRITICAL ...) as they appear
# on stderr: each marks a broken precondition in the calling code.
CRITICAL_LINE = re.compile(r"^.*-CRITICAL \*\*.*$", re.MULTILINE)

START_TIMEOUT = 20.0
STOP_TIMEOUT = 5.0


class WaitTimeout(AssertionError):
    """A condition a test waited for did not come true before its deadline."""


def wait_for(predicate, timeout, interval=0.05, message=None):
    """Polls predicate until it returns something truthy and returns that; fails at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(message or "condition not met within %.1f s" % timeout)
        time.sleep(interval)


def holds_for(predicate, duration, interval=0.05):
    """Whether predicate stays truthy, checked repeatedly, for the whole duration.

    Gives up at the first falsy check, so a state that flickers is caught and a test does not
    sit out the rest of the period once the answer is known.
    """
    deadline = time.monotonic() + duration
    while True:
        if not predicate():
            return False
        if time.monotonic() >= deadline:
            return True
        time.sleep(interval)


def app_binary():
    """The binary under test: LUMARO_BINARY (CTest sets it), else the default build tree."""
    binary = Path(os.environ.get("LUMARO_BINARY") or REPOSITORY / "build" / "lumaro")
    if not os.access(binary, os.X_OK):
        raise FileNotFoundError("no lumaro binary at %s (set LUMARO_BINARY or build it)" % binary)
    return binary


def page_server_binary():
    """The demo page server: LUMARO_DEMO_SERVER, else the one built beside the app binary."""
    server = os.environ.get("LUMARO_DEMO_SERVER")
    binary = Path(server) if server else app_binary().parent / "lumaro-demo-server"
    if not os.access(binary, os.X_OK):
        raise FileNotFoundError("no page server at %s (set LUMARO_DEMO_SERVER or build it)" % binary)
    return binary


# ----------------------------------------------------------------------------------------------
# Processes

_libc = ctypes.CDLL(None, use_errno=True)
# Children that a subprocess.Popen object owns and will reap itself.
_popen_pids = set()
_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36

# Orphans of anything a sandbox starts (daemons that fork away, helpers whose parent died) come
# back to this process instead of init, so teardown can still find and end them.
_libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _die_with_test_process():
    # Runs in the child between fork and exec. If the test process is killed outright (a CTest
    # timeout), its services must not outlive it holding displays and sockets.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def _process_table():
    """{pid: (state, parent pid)} for every process on the machine."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as stat:
                # The command name may hold spaces and parentheses; the fields after it do not.
                fields = stat.read().rsplit(b")", 1)[1].split()
        except (OSError, IndexError):
            continue
        table[int(entry)] = (fields[0].decode(), int(fields[1]))
    return table


def _descendants(pid):
    children = {}
    for child, (_, parent) in _process_table().items():
        children.setdefault(parent, []).append(child)
    found, pending = [], list(children.get(pid, []))
    while pending:
        child = pending.pop()
        found.append(child)
        pending.extend(children.get(child, []))
    return found


def _reap_orphans():
    # Orphans that already exited are zombies parented to us; reap those, but never a process
    # some Popen still waits for, or that Popen would report a wrong exit status.
    for pid, (state, parent) in _process_table().items():
        if state == "Z" and parent == os.getpid() and pid not in _popen_pids:
            with contextlib.suppress(ChildProcessError):
                os.waitpid(pid, 0)


def _command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def _environment(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as environ:
            return environ.read().split(b"\0")
    except OSError:
        return []


def _signal_group(pgid, signum):
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(pgid, signum)


class Process:
    """One process a sandbox started, in its own process group, with its output in files."""

    def __init__(self, name, popen, stdout_path, stderr_path):
        self.name = name
        self.popen = popen
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path

    @property
    def pid(self):
        return self.popen.pid

    def is_running(self):
        return self.popen.poll() is None

    @property
    def returncode(self):
        return self.popen.poll()

    def stdout_text(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr_text(self):
        return self.stderr_path.read_text(errors="replace")

    def stop(self, timeout=STOP_TIMEOUT):
        """SIGTERM to the whole group, SIGKILL for whatever is left; returns the exit status."""
        _signal_group(self.pid, signal.SIGTERM)
        try:
            self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        # Members of the group that outlive its leader are ended too.
        _signal_group(self.pid, signal.SIGKILL)
        self.popen.wait()
        _popen_pids.discard(self.pid)
        return self.popen.returncode

    def describe(self, tail_lines=40):
        """Status and the end of stderr, for failure messages."""
        state = "running" if self.is_running() else "exited with %s" % self.returncode
        lines = self.stderr_text().splitlines()[-tail_lines:]
        return "%s (pid %d) %s; stderr tail:\n%s" % (self.name, self.pid, state, "\n".join(lines))


# ----------------------------------------------------------------------------------------------
# X11 probes. Each opens its own short-lived connection: Xlib ends the whole process when a
# connection it holds breaks, so none is kept open while the server might go away.

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XGetSelectionOwner.restype = ctypes.c_ulong
_xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_void_p),
]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XkbLockGroup.restype = ctypes.c_int
_xlib.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
_XKB_USE_CORE_KEYBOARD = 0x0100


@contextlib.contextmanager
def _x_connection(display):
    handle = _xlib.XOpenDisplay(display.encode())
    if not handle:
        raise ConnectionError("cannot open X display %s" % display)
    try:
        yield handle
    finally:
        _xlib.XCloseDisplay(handle)


def x_selection_owned(display, selection):
    with _x_connection(display) as x:
        return _xlib.XGetSelectionOwner(x, _xlib.XInternAtom(x, selection.encode(), 0)) != 0


def x_root_has_property(display, name):
    with _x_connection(display) as x:
        atom = _xlib.XInternAtom(x, name.encode(), 1)
        if not atom:
            return False
        kind, size = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        _xlib.XGetWindowProperty(
            x, _xlib.XDefaultRootWindow(x), atom, 0, 1, 0, 0,
            ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count), ctypes.byref(remaining),
            ctypes.byref(data),
        )
        if data:
            _xlib.XFree(data)
        return kind.value != 0


def x_root_numbers(display, name):
    """The 32-bit items of a root window property (_NET_ACTIVE_WINDOW ...), [] when unset.

    In-process, so a test can poll the window manager's state every few milliseconds without a
    subprocess per look. Only the root: a property read from a window that has gone away ends
    the whole process under Xlib's default error handler.
    """
    with _x_connection(display) as x:
        atom = _xlib.XInternAtom(x, name.encode(), 1)
        if not atom:
            return []
        kind, size = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        _xlib.XGetWindowProperty(
            x, _xlib.XDefaultRootWindow(x), atom, 0, 1024, 0, 0,
            ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count), ctypes.byref(remaining),
            ctypes.byref(data),
        )
        try:
            if not data or size.value != 32:
                return []
            # Xlib hands 32-bit items back in C longs, whatever their width on this machine.
            return list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
        finally:
            if data:
                _xlib.XFree(data)


def x_lock_keyboard_group(display, group):
    """Switches the keyboard to another of its layouts (XKB groups), as a desktop's layout
    switcher does."""
    with _x_connection(display) as x:
        if not _xlib.XkbLockGroup(x, _XKB_USE_CORE_KEYBOARD, group):
            raise AssertionError("the X server has no keyboard extension")
        _xlib.XSync(x, 0)


def resident_bytes(pid):
    """The resident memory of a process, from /proc."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS for process %d" % pid)


# dbus-monitor's header line for each message, e.g.
#   method call time=1.2 sender=:1.2 -> destination=org.freedesktop.Notifications serial=2
#   path=/org/freedesktop/Notifications; interface=org.freedesktop.Notifications; member=Notify
_MONITOR_HEADER = re.compile(r"^(?P<kind>method call|method return|error|signal) (?P<fields>time=.*)$")
_MONITOR_FIELD = re.compile(r"(\w+)=([^;\s]+)")


# ----------------------------------------------------------------------------------------------
# Configuration files for the sandbox's own services

_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <!-- No servicedir: a name nobody owns stays unowned instead of starting a desktop service. -->
  <!-- Only our own user can connect (the bus's default, and the socket lives in a 0700
       directory), so the default context is that user; it may do anything. -->
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# Focus and raise on click and moving by the title bar, as on a desktop, but no key bindings and
# no root menu: the app's global hot key must not compete with the window manager's own.
_OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name></theme>
  <desktops><number>2</number><firstdesk>1</firstdesk></desktops>
  <keyboard/>
  <mouse>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="A-Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""


# ----------------------------------------------------------------------------------------------
# The sandbox


class Sandbox:
    """One private desktop session. Use as a context manager, or start() and close()."""

    def __init__(
        self,
        *,
        notifications=True,
        capabilities=DEFAULT_CAPABILITIES,
        screen=DEFAULT_SCREEN,
        window_manager=True,
        compositor=True,
    ):
        self.options = {
            "notifications": notifications,
            "capabilities": tuple(capabilities),
            "screen": screen,
            "window_manager": window_manager,
            "compositor": compositor,
        }
        self.root = None
        self.display = None
        self.bus_address = None
        self.app = None
        self.apps = []
        self._services = []
        self._bus = None
        self._closed = False
        self.page_server = None

    # -- life cycle --------------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc_info):
        self.close()

    def start(self):
        try:
            self._make_directories()
            self._start_bus()
            self._start_x()
            if self.options["window_manager"]:
                self._start_window_manager()
            if self.options["compositor"]:
                self._start_compositor()
            if self.options["notifications"]:
                self.start_notifications(self.options["capabilities"])
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        """Ends everything this sandbox started, newest first, and removes its files."""
        if self._closed:
            return
        self._closed = True
        # Each step runs even if one before it failed: a half-torn-down session would hold its
        # display, bus and files until the whole test run ends.
        steps = [app.stop for app in reversed(self.apps)]
        if self._bus is not None:
            steps.append(self._bus.close)
        steps += [service.stop for service in reversed(self._services)]
        steps.append(self._end_strays)
        for step in steps:
            try:
                step()
            except Exception as error:  # noqa: BLE001  (reported, and teardown goes on)
                print("lumaro e2e: teardown step %r failed: %s" % (step, error), file=sys.stderr)
        self._bus = None
        if self.root is None:
            return
        if os.environ.get("LUMARO_E2E_KEEP") == "1":
            print("\nlumaro e2e: kept sandbox %s" % self.root, file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def _end_strays(self):
        # Anything still alive that carries this session's environment was orphaned by
        # something the sandbox started (this process is their subreaper) or left its process
        # group. Say so: it is worth knowing when the app leaves helpers behind.
        if self.root is None:
            return
        marker = ("XDG_RUNTIME_DIR=%s" % self.runtime_dir).encode()
        strays = [pid for pid in _descendants(os.getpid()) if marker in _environment(pid)]
        for pid in strays:
            print("lumaro e2e: ending stray process %d: %s" % (pid, _command_line(pid)), file=sys.stderr)
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        for pid in strays:
            # Only orphans are our children; the rest are reaped by their own parents.
            with contextlib.suppress(ChildProcessError):
                os.waitpid(pid, 0)
        _reap_orphans()

    # -- directories and environment ---------------------------------------------------------

    def _make_directories(self):
        self.root = Path(tempfile.mkdtemp(prefix="lumaro-e2e-"))
        self.home = self.root / "home"
        self.config_home = self.root / "config"
        self.data_home = self.root / "data"
        self.cache_home = self.root / "cache"
        self.state_home = self.root / "state"
        self.runtime_dir = self.root / "runtime"
        self.logs = self.root / "logs"
        for directory in (self.home, self.config_home, self.data_home, self.cache_home,
                          self.state_home, self.logs):
            directory.mkdir()
        # GLib refuses a runtime directory anyone else could read.
        self.runtime_dir.mkdir(mode=0o700)
        self.audio_file = self.root / "audio.raw"

    @property
    def env(self):
        """The environment every process in the session starts with; nothing leaks in from ours."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.cache_home),
            "XDG_STATE_HOME": str(self.state_home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "NO_AT_BRIDGE": "1",
            "PYTHONDONTWRITEBYTECODE": "1",
        }
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    # -- processes ---------------------------------------------------------------------------

    def _log_paths(self, name):
        # A name used twice (an app restarted in one test) gets numbered files, never mixed ones.
        stem, number = name, 1
        while (self.logs / (stem + ".stderr")).exists():
            number += 1
            stem = "%s.%d" % (name, number)
        return self.logs / (stem + ".stdout"), self.logs / (stem + ".stderr")

    def _popen(self, name, argv, env=None, pass_fds=()):
        stdout_path, stderr_path = self._log_paths(name)
        with open(stdout_path, "wb") as stdout, open(stderr_path, "wb") as stderr:
            popen = subprocess.Popen(
                [str(arg) for arg in argv],
                env=self.env if env is None else env,
                cwd=self.home,
                stdin=subprocess.DEVNULL,
                stdout=stdout,
                stderr=stderr,
                pass_fds=pass_fds,
                start_new_session=True,
                preexec_fn=_die_with_test_process,
            )
        _popen_pids.add(popen.pid)
        return Process(name, popen, stdout_path, stderr_path)

    def spawn(self, name, argv, env=None, pass_fds=()):
        """Starts a session service; it is ended with the sandbox."""
        service = self._popen(name, argv, env, pass_fds)
        self._services.append(service)
        return service

    def wait_for_service(self, service, predicate, what, timeout=START_TIMEOUT):
        """Waits until predicate holds, failing early (with the service's stderr) if it exits."""

        def ready_or_dead():
            if not service.is_running():
                raise RuntimeError("%s exited before %s:\n%s" % (service.name, what, service.describe()))
            return predicate()

        wait_for(ready_or_dead, timeout, message="%s: not %s within %.0f s" % (service.name, what, timeout))

    def _read_line_from(self, fd, service, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        data = b""
        while not data.endswith(b"\n"):
            if select.select([fd], [], [], 0.1)[0]:
                chunk = os.read(fd, 4096)
                if not chunk:
                    raise RuntimeError("%s closed its start-up pipe:\n%s" % (service.name, service.describe()))
                data += chunk
            elif not service.is_running() or time.monotonic() >= deadline:
                raise RuntimeError("%s did not report readiness:\n%s" % (service.name, service.describe()))
        return data.decode().strip()

    def _spawn_reporting(self, name, argv_for_fd):
        """Starts a service that writes one line (its address) to a descriptor once it is ready."""
        read_end, write_end = os.pipe()
        try:
            service = self.spawn(name, argv_for_fd(write_end), pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            return service, self._read_line_from(read_end, service)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_bus(self):
        socket = self.runtime_dir / "bus"
        if len(str(socket)) >= 100:
            raise RuntimeError("bus socket path too long for AF_UNIX: %s" % socket)
        config = self.root / "bus.conf"
        config.write_text(_BUS_CONFIG.format(socket=socket))
        _, self.bus_address = self._spawn_reporting(
            "dbus-daemon",
            lambda fd: ["dbus-daemon", "--config-file=%s" % config, "--nofork", "--nopidfile",
                        "--print-address=%d" % fd],
        )
        self._bus = dbus.bus.BusConnection(self.bus_address)

    def _start_x(self):
        _, number = self._spawn_reporting(
            "Xvfb",
            lambda fd: ["Xvfb", "-displayfd", fd, "-screen", "0", self.options["screen"],
                        "-nolisten", "tcp", "-noreset"],
        )
        self.display = ":" + number

    def _start_window_manager(self):
        config = self.root / "openbox-rc.xml"
        config.write_text(_OPENBOX_CONFIG)
        service = self.spawn("openbox", ["openbox", "--config-file", config, "--sm-disable"])
        self.wait_for_service(
            service,
            lambda: x_selection_owned(self.display, "WM_S0")
            and x_root_has_property(self.display, "_NET_SUPPORTING_WM_CHECK"),
            "managing the screen",
        )

    def _start_compositor(self):
        service = self.spawn("xcompmgr", ["xcompmgr"])
        self.wait_for_service(service, lambda: x_selection_owned(self.display, "_NET_WM_CM_S0"),
                              "compositing")

    # -- the session bus ---------------------------------------------------------------------

    @property
    def bus(self):
        """The test's own connection to the sandbox bus (dbus-python, no main loop)."""
        return self._bus

    def name_has_owner(self, name):
        return bool(self._bus_daemon().NameHasOwner(name))

    def name_owner_pid(self, name):
        """The pid of the process owning a bus name (unique or well-known), or None."""
        try:
            return int(self._bus_daemon().GetConnectionUnixProcessID(name))
        except dbus.DBusException:
            return None

    def connections_of(self, pid):
        """The unique bus names a process holds on the sandbox bus."""
        daemon = self._bus_daemon()
        return [str(name) for name in daemon.ListNames() if name.startswith(":")
                and self.name_owner_pid(name) == pid]

    def _bus_daemon(self):
        return dbus.Interface(self._bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                              "org.freedesktop.DBus")

    def start_bus_service(self, name, argv, bus_name, timeout=START_TIMEOUT):
        """Starts a service and returns once it owns bus_name."""
        service = self.spawn(name, argv)
        self.wait_for_service(service, lambda: self.name_has_owner(bus_name), "owning " + bus_name, timeout)
        return service

    # -- watching the bus --------------------------------------------------------------------

    @property
    def bus_monitor_log(self):
        return self.logs / "dbus-monitor.stdout"

    def start_bus_monitor(self):
        """Records every message on the bus from now on; read them with bus_messages().

        For what no fake sees: calls to names nobody owns and the errors they get back.
        """
        service = self.spawn("dbus-monitor", ["dbus-monitor", "--address", self.bus_address])
        # A connection that turns into a monitor loses its own name; from then on it sees all.
        self.wait_for_service(service, lambda: "member=NameLost" in service.stdout_text(), "monitoring")
        return service

    def bus_messages(self, **match):
        """Headers of the messages the monitor saw, as dicts (kind, sender, destination, member,
        interface, path, error_name ...), oldest first; keyword arguments filter on them."""
        messages = []
        for line in self.bus_monitor_log.read_text(errors="replace").splitlines():
            header = _MONITOR_HEADER.match(line)
            if header:
                message = dict(_MONITOR_FIELD.findall(header.group("fields")))
                message["kind"] = header.group("kind")
                if all(message.get(key) == value for key, value in match.items()):
                    messages.append(message)
        return messages

    # -- fake notification server ------------------------------------------------------------

    @property
    def notification_log(self):
        return self.logs / "notifications.jsonl"

    def start_notifications(self, capabilities=DEFAULT_CAPABILITIES, answer=True):
        """The fake notification server; with answer False it records calls but never replies,
        like a hung desktop service."""
        argv = [PYTHON, HERE / "fake_notifications.py", "--log", self.notification_log,
                "--capabilities", ",".join(capabilities)]
        if not answer:
            argv.append("--never-answer")
        return self.start_bus_service("fake-notifications", argv, NOTIFICATIONS_BUS_NAME)

    def notification_calls(self, method=None):
        """Every call the fake notification server received, oldest first, optionally of one method."""
        calls = read_json_lines(self.notification_log)
        return [call for call in calls if method is None or call["method"] == method]

    # -- fake status-item watcher -----------------------------------------------------------

    @property
    def watcher_log(self):
        return self.logs / "watcher.jsonl"

    def start_watcher(self):
        """The fake status-item watcher, as a panel provides it; it records every call in one log
        across restarts. Stop it with its stop() and call this again for a restarted panel."""
        argv = [PYTHON, HERE / "fake_watcher.py", "--log", self.watcher_log]
        return self.start_bus_service("fake-watcher", argv, WATCHER_BUS_NAME)

    def watcher_calls(self, method=None):
        """Every call the fake watcher received, oldest first, optionally of one method."""
        calls = read_json_lines(self.watcher_log)
        return [call for call in calls if method is None or call["method"] == method]

    # -- stand-in global-shortcuts portal ----------------------------------------------------

    @property
    def shortcuts_portal_log(self):
        return self.logs / "shortcuts-portal.jsonl"

    def start_shortcuts_portal(self, *options):
        """The stand-in desktop portal with GlobalShortcuts (fake_shortcuts_portal.py); options
        are its command-line options, e.g. "--bind-response", "1" for a user who cancels."""
        argv = [PYTHON, HERE / "fake_shortcuts_portal.py", "--log", self.shortcuts_portal_log, *options]
        return self.start_bus_service("shortcuts-portal", argv, SHORTCUTS_PORTAL_BUS_NAME)

    def shortcuts_portal_calls(self, method=None):
        """Every call the stand-in portal received, oldest first, optionally of one method."""
        calls = read_json_lines(self.shortcuts_portal_log)
        return [call for call in calls if method is None or call["method"] == method]

    def shortcuts_portal_control(self, method, *args):
        """Acts as the desktop's user through the stand-in: "Activate"/"Deactivate" a shortcut id
        (a press, a release), "Rename" it; returns how many sessions it reached."""
        control = self._bus.get_object(SHORTCUTS_PORTAL_BUS_NAME, SHORTCUTS_CONTROL_PATH,
                                       introspect=False)
        return int(control.get_dbus_method(method, SHORTCUTS_CONTROL_INTERFACE)(*args))

    # -- the page server ---------------------------------------------------------------------

    _PAGE_SERVER_LINE = re.compile(r"^listening on (http://127\.0\.0\.1:\d+)$", re.MULTILINE)

    def start_page_server(self, root=None, port=0):
        """Starts the demo page server on a free loopback port, or on the given one; returns its
        base URL (http://127.0.0.1:PORT, no trailing slash), the value for CV_SERVER.

        It serves the demo overlay page ("/overlay?mode=..."), "/login", "/", "/dashboard" and
        "/settings". With root, files under that directory come first: a directory stands for
        its index.html and a path without extension may name a ".html" file, so root/overlay.html
        replaces the overlay page, and with CV_SERVER set to the base URL plus "/case" the app
        loads root/case/overlay.html. Paths that resolve outside root are not served.

        Every request after the first output line is logged to self.page_server's stdout as
        "METHOD TARGET STATUS", in the order the answers went out: a page can report to the test
        by fetching a URL.
        """
        argv = [page_server_binary(), "--port", str(port)]
        if root is not None:
            argv += ["--root", root]
        server = self.spawn("page-server", argv)
        self.wait_for_service(server, lambda: self._PAGE_SERVER_LINE.search(server.stdout_text()),
                              "listening")
        self.page_server = server
        return self._PAGE_SERVER_LINE.search(server.stdout_text()).group(1)

    # -- the app -----------------------------------------------------------------------------

    def app_env(self, extra_env=None):
        env = self.env
        env.update({
            "GDK_BACKEND": "x11",
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": str(self.audio_file),
        })
        for key, value in (extra_env or {}).items():
            # None removes a variable, so a test can also take one of the defaults away.
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def start_app(self, extra_env=None, args=(), launcher=()):
        """Starts the binary under test; it becomes self.app and is stopped with the sandbox.

        launcher is a command that ends by exec-ing the command line appended to it, so the app
        keeps the process it was started as (a private mount namespace, for instance)."""
        self.app = self._popen("lumaro", [*launcher, app_binary(), *args], self.app_env(extra_env))
        self.apps.append(self.app)
        return self.app

    def is_running(self):
        return self.app is not None and self.app.is_running()

    def stop(self, timeout=STOP_TIMEOUT):
        return self.app.stop(timeout)

    def wait_for(self, predicate, timeout, interval=0.05, message=None):
        """wait_for that also fails at once, with the app's stderr, if the app has exited."""

        def check():
            value = predicate()
            if not value and self.app is not None and not self.app.is_running():
                raise AssertionError("the app exited while waiting: " + self.app.describe())
            return value

        return wait_for(check, timeout, interval, message)

    # -- files a user would look at ----------------------------------------------------------

    def settings_path(self):
        return self.config_home / "lumaro" / "defaults.json"

    def write_settings(self, values):
        """Seeds the settings file before launch with a JSON object."""
        self.write_settings_bytes(json.dumps(values, indent=2).encode())

    def write_settings_bytes(self, data):
        """Seeds the settings file with exact bytes, damaged ones included."""
        path = self.settings_path()
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        path.chmod(0o600)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        return Path(path)



def window_info(tool, window):
    """Absolute geometry (x, y, width, height; y down), depth and map state of an X window.

    `tool` runs a command in the sandbox's display and returns its output."""
    # xwininfo also asks for the window's parent, which the window manager may be destroying at
    # that moment (a frame, as a window is unmapped); the window's own answer comes with the next
    # try.
    for attempt in range(3):
        try:
            text = tool("xwininfo", "-id", window)
            break
        except AssertionError:
            if attempt == 2:
                raise
            time.sleep(0.05)

    def field(label):
        return re.search(r"%s:\s+(\S+)" % re.escape(label), text).group(1)

    return {
        "geometry": tuple(int(field(label)) for label in
                          ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")),
        "depth": int(field("Depth")),
        "map_state": field("Map State"),
    }


class SandboxTestCase(unittest.TestCase):
    """Tests that each get fresh sandboxes, ended when the test ends however it ends."""

    def open_sandbox(self, **options):
        sandbox = Sandbox(**options)
        self.addCleanup(sandbox.close)
        return sandbox.start()

    def assertAppRunning(self, sandbox, message="the app is not running"):
        if not sandbox.is_running():
            self.fail("%s: %s" % (message, sandbox.app.describe()))

    def assertStaysRunning(self, sandbox, condition, duration, describe):
        """The app stays alive and condition keeps holding for the whole duration.

        describe() gives the failure message; it is asked only once the check has failed, so it
        can show the state that made it fail.
        """
        if not holds_for(lambda: sandbox.is_running() and condition(), duration):
            self.assertAppRunning(sandbox, "the app exited")
            self.fail(describe())

    def assertNoCriticals(self, process):
        criticals = CRITICAL_LINE.findall(process.stderr_text())
        self.assertEqual(criticals, [], "%s reported broken preconditions" % process.name)


def serve_plan_page(sandbox, page, plan):
    """Serves pages/<page>/overlay.html with plan.json beside it from a directory of the
    sandbox's own; returns the value for CV_SERVER."""
    site = sandbox.root / "site"
    (site / page).mkdir(parents=True)
    for shared in ("bridge.js", "fixture.css"):
        shutil.copy(HERE / "pages" / shared, site / shared)
    shutil.copy(HERE / "pages" / page / "overlay.html", site / page / "overlay.html")
    (site / page / "plan.json").write_text(json.dumps(plan))
    return sandbox.start_page_server(root=site) + "/" + page


def page_reports(sandbox, event=None):
    """The pages' reports, oldest first, as dicts of their query fields plus "from": the page's
    directory ("/open", or "" for a page at the root)."""
    reports = []
    for line in sandbox.page_server.stdout_text().splitlines()[1:]:
        target = line.split(" ")[1] if line.count(" ") == 2 else ""
        path, _, query = target.partition("?")
        if not path.endswith("/report"):
            continue
        fields = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        fields["from"] = path[:-len("/report")]
        if event is None or fields.get("event") == event:
            reports.append(fields)
    return reports


OVERLAY_TITLE = "Lumaro"


class Desk:
    """A sandbox's screen, read and driven with the standard X tools."""

    def __init__(self, sandbox):
        self.sandbox = sandbox

    def tool(self, *argv, check=True):
        """Runs an X tool in the sandbox's display and returns its output. With check False a
        failing exit is an answer too (xdotool search exits with 1 when nothing matches)."""
        result = subprocess.run([str(arg) for arg in argv], env=self.sandbox.env, capture_output=True,
                                text=True, timeout=30)
        if check and result.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (" ".join(map(str, argv)), result.returncode,
                                                          result.stderr.strip()))
        return result.stdout

    def visible_windows(self, *criteria):
        output = self.tool("xdotool", "search", "--all", "--onlyvisible", *criteria, check=False)
        return [int(token) for token in output.split()]

    def overlay(self, timeout=START_TIMEOUT):
        """The app's overlay window, as soon as it is mapped."""
        pid = self.sandbox.app.pid
        windows = self.sandbox.wait_for(
            lambda: self.visible_windows("--pid", pid, "--name", "^%s$" % OVERLAY_TITLE), timeout,
            interval=0.02,
            message="no mapped window titled %r from the app within %.0f s" % (OVERLAY_TITLE, timeout))
        if len(windows) != 1:
            raise AssertionError("the app mapped %d windows titled %r" % (len(windows), OVERLAY_TITLE))
        return windows[0]

    def active_window(self):
        active = x_root_numbers(self.sandbox.display, "_NET_ACTIVE_WINDOW")
        return active[0] if active else None

    def window_info(self, window):
        return window_info(self.tool, window)

    def geometry(self, window):
        """(x, y, width, height) on the root window, y down."""
        return self.window_info(window)["geometry"]

    def is_viewable(self, window):
        return self.window_info(window)["map_state"] == "IsViewable"

    def is_unmapped(self, window):
        return self.window_info(window)["map_state"] == "IsUnMapped"

    def press(self, point, button=1):
        # No --sync on mousemove: it stalls when the pointer is already there. The server takes
        # the motion before the button, in order, without it.
        self.tool("xdotool", "mousemove", *point, "click", button)

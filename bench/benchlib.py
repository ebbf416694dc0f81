"""What the side-by-side benchmark and the soak share: the bench page, and reading the processes
of one run from /proc.

The web engine's helper processes are children of the UI process; their names in /proc are cut
to 15 characters ("WebKitWebProces", "WebKitNetworkPr").
"""

import argparse
import json
import os
import shutil
import sys
import time
import urllib.parse
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parent.parent
PAGES = Path(__file__).resolve().parent / "pages"
sys.path.insert(0, str(REPOSITORY / "tests" / "e2e"))

import harness  # noqa: E402

OVERLAY_QUERY = "/overlay?mode=expanded"
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


# -- the side-by-side scripts' options --------------------------------------------------------

def side_by_side_parser(description, reps_help):
    """A parser with the options every app-beside-a-bare-window script takes."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--reps", type=int, default=5, help=reps_help)
    parser.add_argument("--seconds", type=float, default=30.0,
                        help="length of each measured stretch (default 30)")
    parser.add_argument("--binary", type=Path, default=REPOSITORY / "build" / "lumaro",
                        help="the app (default build/lumaro)")
    return parser


def parse_side_by_side(parser):
    """Parses and checks the options; the bare window is taken from the app's build directory."""
    options = parser.parse_args()
    if options.reps < 1 or options.seconds <= 0:
        parser.error("--reps and --seconds must be positive")
    # The harness finds the app and, beside it, the page server through this variable.
    options.binary = options.binary.resolve()
    os.environ["LUMARO_BINARY"] = str(options.binary)
    options.bare = options.binary.parent / "bench" / "bare_window"
    for needed in (options.binary, options.bare):
        if not os.access(needed, os.X_OK):
            parser.error("no executable at %s: build it first" % needed)
    return options


# -- the bench page ---------------------------------------------------------------------------

def serve_case(sandbox, case, config):
    """Serves the bench page with config as its load from a directory of the sandbox's own;
    returns the value for CV_SERVER (the app loads it plus OVERLAY_QUERY)."""
    site = sandbox.root / "bench-site" / case
    site.mkdir(parents=True)
    for name in ("bench.js", "bench.css"):
        shutil.copy(PAGES / name, site / name)
    page = (PAGES / "overlay.html").read_text().replace("@CONFIG@", json.dumps(config))
    (site / "overlay.html").write_text(page)
    return sandbox.start_page_server(root=site.parent) + "/" + case


def reports(sandbox, event):
    """The page's reports of one event, oldest first, as dicts of their query fields."""
    found = []
    for line in sandbox.page_server.stdout_text().splitlines()[1:]:
        target = line.split(" ")[1] if line.count(" ") == 2 else ""
        path, _, query = target.partition("?")
        if path.endswith("/report"):
            fields = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
            if fields.get("event") == event:
                found.append(fields)
    return found


def wait_for_report(sandbox, process, event, timeout, poll=0.005):
    """Seconds until the page first reports event; the process must stay alive meanwhile."""
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if reports(sandbox, event):
            return time.monotonic() - start
        if not process.is_running():
            raise RuntimeError("%s exited: %s" % (process.name, process.describe()))
        time.sleep(poll)
    raise RuntimeError("%s: no %r report from the page within %.0f s" % (process.name, event, timeout))


# -- /proc ------------------------------------------------------------------------------------

def read_stat(pid):
    """(name, parent pid, utime + stime in ticks), or None once the process is gone."""
    try:
        text = Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return None
    # The name is in parentheses and may hold spaces or parentheses itself.
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, int(fields[1]), int(fields[11]) + int(fields[12])


def descendants(root):
    """Every living process below root, by pid, with its name."""
    children = {}
    names = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = read_stat(int(entry))
        if stat is None:
            continue
        names[int(entry)] = stat[0]
        children.setdefault(stat[1], []).append(int(entry))
    found = {}
    pending = list(children.get(root, []))
    while pending:
        pid = pending.pop()
        found[pid] = names[pid]
        pending.extend(children.get(pid, []))
    return found


def engine_processes(ui_pid):
    """The web engine's processes below the UI: {"web": [pids], "network": [pids]}."""
    found = {"web": [], "network": []}
    for pid, name in sorted(descendants(ui_pid).items()):
        if name.startswith("WebKitNetwork"):
            found["network"].append(pid)
        elif name.startswith("WebKit"):
            found["web"].append(pid)
    return found


def service_pid(sandbox, name):
    """The pid of one of the sandbox's desktop services ("Xvfb", "xcompmgr", "openbox")."""
    for service in sandbox._services:
        if service.name == name and service.is_running():
            return service.pid
    return None


def cpu_ticks(pids):
    ticks = {}
    for pid in pids:
        stat = read_stat(pid)
        if stat is not None:
            ticks[pid] = stat[2]
    return ticks


def cpu_seconds(before, after, pids):
    """CPU time spent by pids between two cpu_ticks readings. A process born in between counts
    from zero; one that ended in between is lost."""
    return sum(after[pid] - before.get(pid, 0) for pid in pids if pid in after) / TICKS_PER_SECOND


def memory_kib(pid):
    """(RSS, PSS) in KiB from smaps_rollup, or (0, 0) once the process is gone."""
    values = {"Rss": 0, "Pss": 0}
    try:
        lines = Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines()
    except OSError:
        return 0, 0
    for line in lines:
        key, _, rest = line.partition(":")
        if key in values:
            values[key] = int(rest.split()[0])
    return values["Rss"], values["Pss"]


def voluntary_switches(pid):
    """How often each of the process's threads has gone to sleep of its own accord (its
    wakeups), by thread id."""
    counts = {}
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return counts
    for thread in threads:
        try:
            for line in Path("/proc/%d/task/%s/status" % (pid, thread)).read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    counts[thread] = int(line.split()[1])
        except OSError:
            pass
    return counts


def wakeups_between(before, after):
    """Wakeups between two voluntary_switches readings; a thread born in between counts from
    zero, and one that ended in between is lost."""
    return sum(count - before.get(thread, 0) for thread, count in after.items())

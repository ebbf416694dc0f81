#!/usr/bin/python3
"""Memory and idle CPU of the app beside a bare web view showing the same overlay page.

Each run gets a private desktop session (the end-to-end tests' sandbox: Xvfb, openbox,
xcompmgr, its own session bus) and the demo page server, then starts either the app or the
bare reference window (bench/bare_window) on the expanded overlay page. Runs alternate, app
then bare, so a slow stretch of the machine falls on both sides alike. Once the page has been
asked for and has had time to settle, the UI process and its web engine processes are measured
over an idle window: resident and proportional memory at its end (from smaps_rollup) and the
CPU time they spent during it.

Run from the repository, after building lumaro, lumaro-demo-server and bare_window:

    /usr/bin/python3 -B bench/compare.py --reps 5 --seconds 30

--binary names the app (default build/lumaro); the page server and the bare window are taken
from the same build directory.
"""

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPOSITORY / "tests" / "e2e"))

import harness  # noqa: E402

OVERLAY_PATH = "/overlay?mode=expanded"
SETTLE_SECONDS = 10.0
LOAD_TIMEOUT = 30.0
# The engine's helper processes; their names in /proc are cut to 15 characters.
WEB_PROCESS_PREFIX = "WebKit"
TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")

FIGURES = [
    ("UI RSS (MiB)", "ui_rss"),
    ("UI PSS (MiB)", "ui_pss"),
    ("web RSS (MiB)", "web_rss"),
    ("web PSS (MiB)", "web_pss"),
    ("total RSS (MiB)", "total_rss"),
    ("total PSS (MiB)", "total_pss"),
    ("UI CPU (s)", "ui_cpu"),
    ("web CPU (s)", "web_cpu"),
    ("total CPU (s)", "total_cpu"),
    ("web processes", "web_count"),
]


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


def web_processes(ui_pid):
    return sorted(pid for pid, name in descendants(ui_pid).items()
                  if name.startswith(WEB_PROCESS_PREFIX))


def cpu_ticks(pids):
    ticks = {}
    for pid in pids:
        stat = read_stat(pid)
        if stat is not None:
            ticks[pid] = stat[2]
    return ticks


def memory_kib(pid):
    """(RSS, PSS) in KiB from smaps_rollup."""
    values = {}
    for line in Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines():
        key, _, rest = line.partition(":")
        if key in ("Rss", "Pss"):
            values[key] = int(rest.split()[0])
    return values["Rss"], values["Pss"]


# -- one run ----------------------------------------------------------------------------------

def page_requested(sandbox):
    return any(OVERLAY_PATH in line and line.endswith(" 200")
               for line in sandbox.page_server.stdout_text().splitlines()[1:])


def measure(kind, options):
    with harness.Sandbox() as sandbox:
        server = sandbox.start_page_server()
        if kind == "app":
            ui = sandbox.start_app({"CV_SERVER": server})
        else:
            ui = sandbox.spawn("bare_window", [str(options.bare), server + OVERLAY_PATH],
                               sandbox.app_env())

        def alive_and_loaded():
            if not ui.is_running():
                raise RuntimeError("%s exited: %s" % (kind, ui.describe()))
            return page_requested(sandbox)

        harness.wait_for(alive_and_loaded, LOAD_TIMEOUT,
                         message="%s: the overlay page was not asked for" % kind)
        time.sleep(SETTLE_SECONDS)

        web_before = web_processes(ui.pid)
        ticks_before = cpu_ticks([ui.pid] + web_before)
        time.sleep(options.seconds)
        if not ui.is_running():
            raise RuntimeError("%s exited while measured: %s" % (kind, ui.describe()))
        web = web_processes(ui.pid)
        ticks_after = cpu_ticks([ui.pid] + web)

        def spent(pids):
            # A process born during the window counts from zero; one that ended is lost, which
            # an idle page should not cause.
            return sum(ticks_after[pid] - ticks_before.get(pid, 0)
                       for pid in pids if pid in ticks_after) / TICKS_PER_SECOND

        ui_rss, ui_pss = memory_kib(ui.pid)
        web_rss = web_pss = 0
        for pid in web:
            rss, pss = memory_kib(pid)
            web_rss += rss
            web_pss += pss
        result = {
            "ui_rss": ui_rss / 1024, "ui_pss": ui_pss / 1024,
            "web_rss": web_rss / 1024, "web_pss": web_pss / 1024,
            "total_rss": (ui_rss + web_rss) / 1024, "total_pss": (ui_pss + web_pss) / 1024,
            "ui_cpu": spent([ui.pid]), "web_cpu": spent(web),
            "web_count": len(web),
        }
        result["total_cpu"] = result["ui_cpu"] + result["web_cpu"]
        return result


# -- report -----------------------------------------------------------------------------------

def summary(values):
    return "%8.2f %8.2f %8.2f" % (min(values), statistics.median(values), max(values))


def print_table(runs):
    print("%-16s %26s   %26s   %9s" % ("", "app min / median / max", "bare min / median / max",
                                       "app/bare"))
    for label, key in FIGURES:
        app = [run[key] for run in runs["app"]]
        bare = [run[key] for run in runs["bare"]]
        bare_median = statistics.median(bare)
        ratio = "%9.2f" % (statistics.median(app) / bare_median) if bare_median else "%9s" % "-"
        print("%-16s %26s   %26s   %s" % (label, summary(app), summary(bare), ratio))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--reps", type=int, default=5, help="runs of each side (default 5)")
    parser.add_argument("--seconds", type=float, default=30.0,
                        help="length of the idle window measured (default 30)")
    parser.add_argument("--binary", type=Path, default=REPOSITORY / "build" / "lumaro",
                        help="the app (default build/lumaro)")
    options = parser.parse_args()
    if options.reps < 1 or options.seconds <= 0:
        parser.error("--reps and --seconds must be positive")

    # The harness finds the app and, beside it, the page server through this variable.
    os.environ["LUMARO_BINARY"] = str(options.binary.resolve())
    options.bare = options.binary.resolve().parent / "bench" / "bare_window"
    for needed in (options.binary, options.bare):
        if not os.access(needed, os.X_OK):
            parser.error("no executable at %s: build it first" % needed)

    runs = {"app": [], "bare": []}
    for rep in range(options.reps):
        for kind in ("app", "bare"):
            result = measure(kind, options)
            runs[kind].append(result)
            print("rep %d %-4s total RSS %.1f MiB, PSS %.1f MiB, CPU %.2f s" % (
                rep + 1, kind, result["total_rss"], result["total_pss"], result["total_cpu"]),
                file=sys.stderr, flush=True)
    print("idle window %.0f s after %.0f s settle, %d runs each" % (
        options.seconds, SETTLE_SECONDS, options.reps))
    print_table(runs)


if __name__ == "__main__":
    main()

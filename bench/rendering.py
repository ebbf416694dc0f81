#!/usr/bin/python3
"""CPU of every process while the overlay is open, for the app as shipped beside a bare web view
showing the same page with the web engine's own defaults.

A user's machine without a GPU draws the engine's compositor with Mesa's software GL, and that is
where an open overlay spends its CPU: the sandbox here (Xvfb, openbox, xcompmgr, no GPU) is such a
machine. Each case opens one page and measures, per stretch, the CPU of the UI process, the
engine's processes, the X server and the compositor, as percent of one core:

  demo, at rest      the demo server's overlay page, its own market moving a few prices a second;
  demo, 10 prices/s  the same page moving exactly ten prices a second;
  bench, at rest     the bench page, declared panels and nothing changing;
  bench, 10 prices/s the bench page posting and showing ten prices a second.

The main column runs both sides as shipped: the engine chooses how to draw, and the app makes the
choices it makes for a machine without a GPU. The second column, labelled as such, runs both
sides with the engine's compositing forced off (WEBKIT_DISABLE_COMPOSITING_MODE=1), the
comparison bench/compare.py makes: cheaper, but not what users get, and it draws translucent
panels wrongly.

Runs alternate app and bare, case by case, so a slow stretch of the machine falls on both alike.

    /usr/bin/python3 -B bench/rendering.py [--reps 5] [--seconds 30] [--shipped-only]

--binary names the app (default build/lumaro); the page server and the bare window are taken
from the same build directory. --screenshots DIR saves the screen of each side's first demo run.
"""

import os
import platform
import statistics
import sys
import time
from pathlib import Path

import benchlib
from benchlib import harness
from compare import LOAD_TIMEOUT, Run
from test_single_instance import INSTANCE_NAME

SETTLE_SECONDS = 10.0
DEMO_PAGE = benchlib.REPOSITORY / "demo" / "page" / "overlay.html"
GOAL_PERCENT = 25.0

CASES = [("demo", "rest"), ("demo", "prices"), ("bench", "rest"), ("bench", "prices")]
LABELS = {"demo": "demo page", "bench": "bench page", "rest": "at rest", "prices": "10 prices/s"}
GROUPS = ["ui", "web", "network", "x", "compositor"]
ENGINES = {"shipped": {}, "forced off": {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}}


def serve_demo(sandbox, rate):
    """The demo overlay page in expanded mode, moving rate prices a second (0: its own market)."""
    if rate == 0:
        return sandbox.start_page_server()
    site = sandbox.root / "demo-site"
    site.mkdir()
    page = DEMO_PAGE.read_text().replace('data-mode="{{mode}}"',
                                         'data-mode="expanded" data-ticks="%d"' % rate)
    (site / "overlay.html").write_text(page)
    return sandbox.start_page_server(root=site)


def serve_bench(sandbox, seconds):
    """The bench page: still for the first stretch, ten shown prices a second in the second."""
    prices_from = SETTLE_SECONDS + seconds + 2
    config = {"phases": [{"from": prices_from - 1, "until": prices_from + seconds + 1,
                          "rate": 10, "show": True}], "burst": 0, "burstAt": 1e9}
    return benchlib.serve_case(sandbox, "bench", config), prices_from


def open_overlay(sandbox, kind, options, env, server):
    if kind == "app":
        ui = sandbox.start_app(dict(env, CV_SERVER=server))
        # The app opens its overlay when it starts; asking again once it is the running instance
        # makes sure, and a start that came too early would become a second app.
        sandbox.wait_for(lambda: sandbox.name_owner_pid(INSTANCE_NAME) == ui.pid, LOAD_TIMEOUT,
                         message="the app did not become the running instance")
        shown = sandbox._popen("lumaro-show", [options.binary, "--show"],
                               sandbox.app_env(dict(env, CV_SERVER=server)))
        harness.wait_for(lambda: not shown.is_running(), 10, message="--show did not hand over")
    else:
        ui = sandbox.spawn("bare_window", [options.bare, server + benchlib.OVERLAY_QUERY],
                           sandbox.app_env(env))
    return ui


def percent(result, prefix, seconds):
    return {group: 100.0 * result["%s_%s_cpu" % (prefix, group)] / seconds for group in GROUPS}


def measure(kind, page, engine, options, shot=None):
    """{(page, load): {group: percent}} for one side in one session."""
    env = ENGINES[engine]
    found = {}
    with harness.Sandbox() as sandbox:
        if page == "demo":
            loads = [options.demo_load]
            server = serve_demo(sandbox, 10 if options.demo_load == "prices" else 0)
        else:
            loads = ["rest", "prices"]
            server, prices_from = serve_bench(sandbox, options.seconds)
        ui = open_overlay(sandbox, kind, options, env, server)
        run = Run(kind, sandbox, ui, options, server)
        harness.Desk(sandbox).tool("xdotool", "mousemove", "0", "1079")
        if page == "bench":
            benchlib.wait_for_report(sandbox, ui, "loaded", LOAD_TIMEOUT)
        loaded = time.monotonic()
        moments = {"rest": SETTLE_SECONDS, "prices": prices_from if page == "bench" else SETTLE_SECONDS}
        for load in loads:
            delay = loaded + moments[load] - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            run.alive()
            result = {}
            run.cpu_over(options.seconds, result, load)
            found[(page, load)] = percent(result, load, options.seconds)
        if shot is not None:
            harness.Desk(sandbox).tool("import", "-window", "root", str(shot))
    return found


def total(figures):
    return sum(figures.values())


def print_table(runs, engines):
    print("%-24s %-14s %24s %24s %9s" % ("", "", "app min / median / max", "bare min / median / max",
                                         "app/bare"))
    for engine in engines:
        print("engine %s%s" % (engine, " (both sides; not what users get)" if engine != "shipped" else ""))
        for case in CASES:
            app = [total(run[case]) for run in runs[engine]["app"] if case in run]
            bare = [total(run[case]) for run in runs[engine]["bare"] if case in run]
            if not app or not bare:
                continue
            label = "%s, %s" % (LABELS[case[0]], LABELS[case[1]])
            ratio = statistics.median(app) / statistics.median(bare) if statistics.median(bare) else 0
            print("  %-36s %7.1f %7.1f %7.1f  %7.1f %7.1f %7.1f  %7.2f" % (
                label + " (% core)", min(app), statistics.median(app), max(app),
                min(bare), statistics.median(bare), max(bare), ratio))
            medians = {group: statistics.median(run[case][group] for run in runs[engine]["app"]
                                                if case in run) for group in GROUPS}
            print("  %-36s %s" % ("  app by process (median %)",
                                  "  ".join("%s %.1f" % (group, medians[group]) for group in GROUPS)))
    shipped = runs["shipped"]["app"]
    demo = {case: statistics.median(total(run[case]) for run in shipped)
            for case in (("demo", "rest"), ("demo", "prices")) if all(case in run for run in shipped)}
    if demo:
        print("goal: the app as shipped on the demo page <= %.0f %% of a core: %s -> %s" % (
            GOAL_PERCENT, ", ".join("%s %.1f %%" % (LABELS[case[1]], value) for case, value in demo.items()),
            "met" if max(demo.values()) <= GOAL_PERCENT else "NOT met"))


def main():
    parser = benchlib.side_by_side_parser(__doc__.split("\n")[0],
                                          "runs of each side and case (default 5)")
    parser.add_argument("--shipped-only", action="store_true",
                        help="leave out the column with the engine's compositing forced off")
    parser.add_argument("--screenshots", type=Path, help="save each side's first demo screen here")
    options = benchlib.parse_side_by_side(parser)
    if options.screenshots:
        options.screenshots.mkdir(parents=True, exist_ok=True)

    engines = ["shipped"] if options.shipped_only else ["shipped", "forced off"]
    runs = {engine: {"app": [], "bare": []} for engine in engines}
    for rep in range(options.reps):
        for engine in engines:
            for page, load in (("demo", "rest"), ("demo", "prices"), ("bench", None)):
                options.demo_load = load
                for kind in ("app", "bare"):
                    shot = None
                    if options.screenshots and rep == 0 and page == "demo" and load == "rest":
                        shot = options.screenshots / ("%s-%s.png" % (kind, engine.replace(" ", "-")))
                    found = measure(kind, page, engine, options, shot)
                    merged = runs[engine][kind]
                    if len(merged) <= rep:
                        merged.append({})
                    merged[rep].update(found)
                    print("rep %d %-10s %-4s %-5s %s" % (
                        rep + 1, engine, kind, page, ", ".join(
                            "%s %.1f %%" % (LABELS[case[1]], total(figures))
                            for case, figures in found.items())), file=sys.stderr, flush=True)
    print("%d runs of each side and case, stretches of %.0f s after %.0f s of settling; %s, %d "
          "cores, load average %.1f at the end" % (
              options.reps, options.seconds, SETTLE_SECONDS, platform.machine(), os.cpu_count(),
              os.getloadavg()[0]))
    print("CPU of all processes (UI, web engine, X server, compositor) as %% of one core; %.0f s of "
          "CPU per 30 s is 100 %%" % 30)
    print_table(runs, engines)


if __name__ == "__main__":
    main()

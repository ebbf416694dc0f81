#!/usr/bin/python3
"""The app beside a bare web view showing the same overlay page: memory, CPU, wakeups, bridge
throughput and start-up, with the app/bare ratio of every figure.

Each run gets a private desktop session (the end-to-end tests' sandbox: Xvfb, openbox, xcompmgr,
its own session bus) and the page server with the bench page, which declares its panels at load
as the real overlay page does. Then either the app or the bare reference window
(bench/bare_window) loads it, and the run goes through these stretches, each --seconds long:

  idle visible   the page shown and doing nothing;
  idle hidden    the window hidden: the app's own way (a second start toggles the overlay), the
                 bare window by gtk_widget_hide; then shown again (gtk_window_present);
  10 prices/s    the page posts ten price messages a second and shows each;
  1,000 prices/s a hundred times the rate, not shown by the page: what the messages alone cost
                 (a page repainting at its full frame rate costs the same on both sides);
  burst          the page posts price messages as fast as it can for 10 s; the UI's memory is
                 read just before it, as it ends and 10 s after its end, and what it kept is
                 the last reading less the first.

Runs alternate, app then bare, so a slow stretch of the machine falls on both sides alike.

The web engine switches by itself between drawing pages directly and drawing them through its
compositor (GL, which Xvfb only has in software), and either side can end up in either after a
hide and show. In the compositor a page frame costs the X server many times more, so a run would
measure the engine's choice rather than the app. Both sides therefore run with the compositor
off (WEBKIT_DISABLE_COMPOSITING_MODE=1) unless --engine-compositing is given.

    /usr/bin/python3 -B bench/compare.py --reps 5 --seconds 30

--binary names the app (default build/lumaro); the page server and the bare window are taken
from the same build directory.
"""

import os
import platform
import signal
import statistics
import sys
import time

import benchlib
from benchlib import harness

LOAD_TIMEOUT = 60.0
SETTLE_SECONDS = 10.0
BURST_SECONDS = 10.0
# After the burst, time for the messages still queued to be handled.
DRAIN_SECONDS = 5.0
# When the UI's memory is read again after the burst, in seconds after its end.
AFTER_BURST_SECONDS = 10.0

FIGURES = [
    ("start -> page loaded (s)", "start_loaded"),
    ("start -> page on screen (s)", "start_shown"),
    ("UI RSS after load (MiB)", "load_ui_rss"),
    ("UI PSS after load (MiB)", "load_ui_pss"),
    ("web RSS after load (MiB)", "load_web_rss"),
    ("web PSS after load (MiB)", "load_web_pss"),
    ("network RSS after load (MiB)", "load_network_rss"),
    ("total RSS after load (MiB)", "load_total_rss"),
    ("total PSS after load (MiB)", "load_total_pss"),
    ("UI RSS after prices (MiB)", "prices_ui_rss"),
    ("UI PSS after prices (MiB)", "prices_ui_pss"),
    ("total RSS after prices (MiB)", "prices_total_rss"),
    ("total PSS after prices (MiB)", "prices_total_pss"),
    ("UI CPU idle visible (s)", "visible_ui_cpu"),
    ("web CPU idle visible (s)", "visible_web_cpu"),
    ("X server CPU idle visible (s)", "visible_x_cpu"),
    ("compositor CPU idle visible (s)", "visible_compositor_cpu"),
    ("UI wakeups idle visible", "visible_ui_wakeups"),
    ("UI CPU idle hidden (s)", "hidden_ui_cpu"),
    ("web CPU idle hidden (s)", "hidden_web_cpu"),
    ("X server CPU idle hidden (s)", "hidden_x_cpu"),
    ("UI wakeups idle hidden", "hidden_ui_wakeups"),
    ("UI CPU 10 prices/s (s)", "prices_ui_cpu"),
    ("web CPU 10 prices/s (s)", "prices_web_cpu"),
    ("X server CPU 10 prices/s (s)", "prices_x_cpu"),
    ("compositor CPU 10 prices/s (s)", "prices_compositor_cpu"),
    ("UI CPU 1,000 prices/s (s)", "fast_ui_cpu"),
    ("web CPU 1,000 prices/s (s)", "fast_web_cpu"),
    ("burst messages/s posted", "burst_rate"),
    ("burst UI CPU per message (us)", "burst_ui_us"),
    ("UI RSS before burst (MiB)", "before_burst_ui_rss"),
    ("UI RSS at burst end (MiB)", "burst_end_ui_rss"),
    ("UI RSS 10 s after burst (MiB)", "after_burst_ui_rss"),
    ("UI RSS kept after burst (MiB)", "burst_kept_ui_rss"),
]

# Figures where more is better; their ratio is still app/bare.
HIGHER_IS_BETTER = {"burst_rate"}


class Run:
    """One side in one session: the UI process, its engine processes and the desktop's."""

    def __init__(self, kind, sandbox, ui, options, server):
        self.kind, self.sandbox, self.ui, self.options, self.server = kind, sandbox, ui, options, server
        self.x = benchlib.service_pid(sandbox, "Xvfb")
        self.compositor = benchlib.service_pid(sandbox, "xcompmgr")

    def alive(self):
        if not self.ui.is_running():
            raise RuntimeError("%s exited: %s" % (self.kind, self.ui.describe()))

    def groups(self):
        engine = benchlib.engine_processes(self.ui.pid)
        return {"ui": [self.ui.pid], "web": engine["web"], "network": engine["network"],
                "x": [self.x], "compositor": [self.compositor]}

    def cpu_over(self, seconds, result, prefix):
        """CPU of every group, and the UI's wakeups, over the next seconds."""
        groups = self.groups()
        pids = [pid for group in groups.values() for pid in group]
        before = benchlib.cpu_ticks(pids)
        switches = benchlib.voluntary_switches(self.ui.pid)
        time.sleep(seconds)
        self.alive()
        groups = self.groups()
        after = benchlib.cpu_ticks([pid for group in groups.values() for pid in group])
        for name, group in groups.items():
            result["%s_%s_cpu" % (prefix, name)] = benchlib.cpu_seconds(before, after, group)
        result[prefix + "_ui_wakeups"] = benchlib.wakeups_between(
            switches, benchlib.voluntary_switches(self.ui.pid))

    def memory(self, result, prefix):
        groups = self.groups()
        totals = {"rss": 0, "pss": 0}
        for name in ("ui", "web", "network"):
            rss = pss = 0
            for pid in groups[name]:
                one_rss, one_pss = benchlib.memory_kib(pid)
                rss += one_rss
                pss += one_pss
            result["%s_%s_rss" % (prefix, name)] = rss / 1024
            result["%s_%s_pss" % (prefix, name)] = pss / 1024
            totals["rss"] += rss
            totals["pss"] += pss
        result[prefix + "_total_rss"] = totals["rss"] / 1024
        result[prefix + "_total_pss"] = totals["pss"] / 1024

    def toggle(self, hidden):
        if self.kind == "app":
            # A second start hands over to the first, which shows or hides its overlay.
            second = self.sandbox._popen("lumaro-again", [self.options.binary],
                                         self.sandbox.app_env(dict(self.options.env,
                                                                   CV_SERVER=self.server)))
            harness.wait_for(lambda: not second.is_running(), 10,
                             message="the second start did not hand over")
        else:
            os.kill(self.ui.pid, signal.SIGUSR2)


def schedule(seconds):
    """When each stretch begins, in seconds after the page has loaded."""
    visible = SETTLE_SECONDS
    hidden = visible + seconds + 2
    prices = hidden + seconds + 4
    fast = prices + seconds + 3
    burst = fast + seconds + 3
    return {"visible": visible, "hidden": hidden, "prices": prices, "fast": fast, "burst": burst}


def measure(kind, options):
    times = schedule(options.seconds)
    config = {"phases": [{"from": times[name] - 1, "until": times[name] + options.seconds + 1,
                          "rate": rate, "show": rate == 10}
                         for name, rate in (("prices", 10), ("fast", 1000))],
              "burst": BURST_SECONDS, "burstAt": times["burst"]}
    result = {}
    with harness.Sandbox() as sandbox:
        server = benchlib.serve_case(sandbox, "bench", config)
        start = time.monotonic()
        if kind == "app":
            ui = sandbox.start_app(dict(options.env, CV_SERVER=server))
        else:
            ui = sandbox.spawn("bare_window", [options.bare, server + benchlib.OVERLAY_QUERY],
                               sandbox.app_env(options.env))
        run = Run(kind, sandbox, ui, options, server)
        # Once the pointer has moved at all, Xvfb works far harder for every repaint (about 40 %
        # of a core at ten page repaints a second, on either side). Both sides get the same
        # pointer, moved once to a corner away from their windows.
        harness.Desk(sandbox).tool("xdotool", "mousemove", "0", "1079")
        result["start_loaded"] = benchlib.wait_for_report(sandbox, ui, "loaded", LOAD_TIMEOUT)
        loaded = start + result["start_loaded"]
        result["start_shown"] = (time.monotonic() - start) + benchlib.wait_for_report(
            sandbox, ui, "shown", LOAD_TIMEOUT)

        def until(moment):
            delay = loaded + moment - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            run.alive()

        until(times["visible"])
        run.cpu_over(options.seconds, result, "visible")
        run.memory(result, "load")

        until(times["hidden"] - 1)
        run.toggle(hidden=True)
        until(times["hidden"])
        run.cpu_over(options.seconds, result, "hidden")
        run.toggle(hidden=False)

        until(times["prices"])
        run.cpu_over(options.seconds, result, "prices")
        run.memory(result, "prices")

        until(times["fast"])
        run.cpu_over(options.seconds, result, "fast")

        until(times["burst"] - 1)
        run.memory(result, "before_burst")
        until(times["burst"])
        run.cpu_over(BURST_SECONDS, result, "burst_only")
        run.memory(result, "burst_end")
        run.cpu_over(DRAIN_SECONDS, result, "drain")
        result["burst_ui_cpu"] = result["burst_only_ui_cpu"] + result["drain_ui_cpu"]
        harness.wait_for(lambda: benchlib.reports(sandbox, "burst"), 10,
                         message="%s: the page did not finish its burst" % kind)
        burst = benchlib.reports(sandbox, "burst")[0]
        posted = int(burst["posted"])
        result["burst_rate"] = posted / float(burst["seconds"])
        result["burst_ui_us"] = result["burst_ui_cpu"] / posted * 1e6
        until(times["burst"] + BURST_SECONDS + AFTER_BURST_SECONDS)
        run.memory(result, "after_burst")
        result["burst_kept_ui_rss"] = result["after_burst_ui_rss"] - result["before_burst_ui_rss"]
    return result


def summary(values):
    return "%9.2f %9.2f %9.2f" % (min(values), statistics.median(values), max(values))


def print_table(runs):
    print("%-32s %29s   %29s   %8s" % ("", "app min / median / max", "bare min / median / max",
                                        "app/bare"))
    for label, key in FIGURES:
        app = [run[key] for run in runs["app"]]
        bare = [run[key] for run in runs["bare"]]
        bare_median = statistics.median(bare)
        # A figure that can fall below zero (memory kept after the burst) has no ratio then.
        ratio = "%8.2f" % (statistics.median(app) / bare_median) if bare_median > 0 else "%8s" % "-"
        print("%-32s %29s   %29s   %s" % (label, summary(app), summary(bare), ratio))


def main():
    parser = benchlib.side_by_side_parser(__doc__.split("\n")[0], "runs of each side (default 5)")
    parser.add_argument("--engine-compositing", action="store_true",
                        help="leave the web engine free to draw through its compositor")
    options = benchlib.parse_side_by_side(parser)
    options.env = {} if options.engine_compositing else {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}

    runs = {"app": [], "bare": []}
    for rep in range(options.reps):
        for kind in ("app", "bare"):
            result = measure(kind, options)
            runs[kind].append(result)
            print("rep %d %-4s UI RSS %.1f MiB, UI CPU at 10 prices/s %.2f s, burst %.0f msg/s, "
                  "UI RSS kept after burst %.1f MiB" % (
                      rep + 1, kind, result["load_ui_rss"], result["prices_ui_cpu"],
                      result["burst_rate"], result["burst_kept_ui_rss"]),
                  file=sys.stderr, flush=True)
    print("%d runs each, stretches of %.0f s (burst %.0f s + %.0f s to drain), engine "
          "compositing %s; %s, %d cores, load average %.1f at the end" % (
              options.reps, options.seconds, BURST_SECONDS, DRAIN_SECONDS,
              "free" if options.engine_compositing else "off", platform.machine(),
              os.cpu_count(), os.getloadavg()[0]))
    print_table(runs)


if __name__ == "__main__":
    main()

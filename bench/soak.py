#!/usr/bin/python3
"""A long run of the app as a trader leaves it: the overlay page streaming 10 prices a second with
an alarm every 10 s, then a minute-long flood of 10,000 messages a second.

What it prints:
- the resident memory of the UI process and of the web engine's processes every 10 s, as a
  series and as an SVG plot (--plot), and how far the UI process moved from minute 1 on;
- every alarm accounted for: the page's count, the notifications the desktop was asked to show,
  and the sounds that started in the app's audio output;
- how quickly the UI answered: the page sends a "ready" ping every second, which the app answers
  by calling setMode on the page; the wait of each, as median, p99 and maximum, and any pings
  still unanswered;
- the UI process's CPU in the streaming stretch and in the flood.

It runs in a private desktop session (the end-to-end tests' sandbox). The app's audio output goes
to a pipe read here, so an hour of it needs no disk.

    /usr/bin/python3 -B bench/soak.py --minutes 60
"""

import argparse
import array
import json
import os
import statistics
import sys
import threading
import time
from pathlib import Path

import benchlib
from benchlib import harness

SAMPLE_SECONDS = 10.0
LOAD_TIMEOUT = 60.0
FLOOD_RATE = 10000


class SoundCounter(threading.Thread):
    """Counts the sounds that start in the app's audio output (48 kHz, 16-bit, two channels, as
    the disk driver writes it): a stretch louder than 3 % of full scale after at least 0.3 s of
    quiet. The driver reopens the pipe whenever the app opens its output again."""

    RATE = 48000
    WINDOW = 120  # 2.5 ms of one channel
    QUIET_WINDOWS = 120  # 0.3 s
    THRESHOLD = 0.03 * 32768

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.onsets = []
        self.seconds = 0.0
        self.stopping = False

    def run(self):
        quiet = self.QUIET_WINDOWS
        frame_bytes = 4 * self.WINDOW
        while not self.stopping:
            with open(self.path, "rb") as pipe:
                pending = b""
                while True:
                    chunk = pipe.read(frame_bytes * 100)
                    if not chunk:
                        break
                    pending += chunk
                    usable = len(pending) // frame_bytes * frame_bytes
                    samples = array.array("h")
                    samples.frombytes(pending[:usable])
                    pending = pending[usable:]
                    left = samples[0::2]
                    for start in range(0, len(left), self.WINDOW):
                        part = left[start:start + self.WINDOW]
                        peak = max(max(part), -min(part))
                        if peak > self.THRESHOLD:
                            if quiet >= self.QUIET_WINDOWS:
                                self.onsets.append(self.seconds)
                            quiet = 0
                        else:
                            quiet += 1
                        self.seconds += self.WINDOW / self.RATE


def svg_plot(samples, path):
    """The RSS series as a small line chart: minutes across, MiB up, UI and web engine."""
    width, height, margin = 720, 320, 48
    minutes = [sample["t"] / 60 for sample in samples]
    series = [("UI", "ui_rss", "#10b981"), ("web engine", "engine_rss", "#3b82f6")]
    top = max(max(sample[key] for sample in samples) for _, key, _ in series) * 1.1
    span = max(minutes[-1], 1e-9)

    def point(t, value):
        return (margin + (width - 2 * margin) * t / span,
                height - margin - (height - 2 * margin) * value / top)

    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
             'font-family="sans-serif" font-size="12">' % (width, height),
             '<rect width="100%" height="100%" fill="white"/>',
             '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (
                 margin, height - margin, width - margin, height - margin),
             '<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (
                 margin, margin, margin, height - margin),
             '<text x="%d" y="%d">RSS (MiB) over %.0f min</text>' % (margin, margin - 16, span)]
    for step in range(5):
        value = top * step / 4
        x, y = point(0, value)
        parts.append('<text x="4" y="%.1f">%.0f</text>' % (y + 4, value))
    for index, (label, key, colour) in enumerate(series):
        line = " ".join("%.1f,%.1f" % point(t, sample[key]) for t, sample in zip(minutes, samples))
        parts.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' % (
            colour, line))
        parts.append('<text x="%d" y="%d" fill="%s">%s</text>' % (
            width - margin - 120, margin + 16 * index, colour, label))
    parts.append("</svg>")
    Path(path).write_text("\n".join(parts) + "\n")
    # A PNG beside it for viewers that show no SVG, drawn by librsvg through GdkPixbuf.
    try:
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf, GLib
    except (ImportError, ValueError) as error:
        print("no PNG of the plot: %s" % error)
        return
    try:
        GdkPixbuf.Pixbuf.new_from_file(str(path)).savev(str(Path(path).with_suffix(".png")), "png",
                                                        [], [])
    except GLib.Error as error:
        print("no PNG of the plot: %s" % error.message)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=float, default=60.0,
                        help="length of the streaming stretch (default 60)")
    parser.add_argument("--flood-seconds", type=float, default=60.0,
                        help="length of the flood after it (default 60)")
    parser.add_argument("--binary", type=Path, default=benchlib.REPOSITORY / "build" / "lumaro")
    parser.add_argument("--plot", type=Path, default=Path("/tmp/lumaro-soak-rss.svg"),
                        help="where the RSS plot is written (default /tmp/lumaro-soak-rss.svg)")
    options = parser.parse_args()
    os.environ["LUMARO_BINARY"] = str(options.binary.resolve())

    stream_seconds = options.minutes * 60
    config = {"prices": 10, "alertEvery": 10, "pingEvery": 1,
              "floodAfter": stream_seconds, "floodSeconds": options.flood_seconds,
              "floodRate": FLOOD_RATE}
    with harness.Sandbox() as sandbox:
        pipe = sandbox.root / "audio.pipe"
        os.mkfifo(pipe)
        sounds = SoundCounter(pipe)
        sounds.start()
        server = benchlib.serve_case(sandbox, "soak", config)
        app = sandbox.start_app({"CV_SERVER": server, "SDL_DISKAUDIOFILE": str(pipe)})
        benchlib.wait_for_report(sandbox, app, "loaded", LOAD_TIMEOUT)
        start = time.monotonic()

        samples = []
        cpu_marks = {}
        print("%8s %10s %12s %10s" % ("t (s)", "UI RSS", "engine RSS", "UI CPU"), flush=True)
        flood_end = stream_seconds + options.flood_seconds
        next_sample = 0.0
        while True:
            now = time.monotonic() - start
            if now < next_sample:
                time.sleep(min(next_sample - now, 1.0))
                continue
            if not app.is_running():
                raise SystemExit("the app exited: %s" % app.describe())
            engine = benchlib.engine_processes(app.pid)
            ui_rss = benchlib.memory_kib(app.pid)[0] / 1024
            engine_rss = sum(benchlib.memory_kib(pid)[0]
                             for pid in engine["web"] + engine["network"]) / 1024
            ticks = benchlib.cpu_ticks([app.pid])[app.pid]
            samples.append({"t": round(now, 1), "ui_rss": ui_rss, "engine_rss": engine_rss,
                            "ticks": ticks})
            print("%8.0f %10.1f %12.1f %10.2f" % (now, ui_rss, engine_rss,
                                                  ticks / benchlib.TICKS_PER_SECOND), flush=True)
            for mark in ("flood start", "flood end"):
                if mark not in cpu_marks and benchlib.reports(sandbox, "flood") and (
                        mark == "flood start" or len(benchlib.reports(sandbox, "flood")) > 1):
                    cpu_marks[mark] = (now, ticks)
            if now >= flood_end + 2 * SAMPLE_SECONDS:
                break
            next_sample += SAMPLE_SECONDS

        # Time for the last alarm's sound and notification to arrive.
        time.sleep(3)
        sounds.stopping = True
        alerts_posted = len(benchlib.reports(sandbox, "alert"))
        notified = len(sandbox.notification_calls("Notify"))
        waits, unanswered = [], 0
        for ping_report in benchlib.reports(sandbox, "pings"):
            waits.extend(json.loads(ping_report["waits"]))
            unanswered = int(ping_report["pending"])
        floods = benchlib.reports(sandbox, "flood")

    svg_plot(samples, options.plot)
    print()
    print("RSS samples every %.0f s: %s" % (SAMPLE_SECONDS, json.dumps(
        [round(sample["ui_rss"], 1) for sample in samples])))
    after_minute = [sample["ui_rss"] for sample in samples if 60 <= sample["t"] <= stream_seconds]
    if after_minute:
        print("UI RSS from minute 1 to the flood: first %.1f MiB, last %.1f MiB, "
              "min %.1f, max %.1f (spread %.1f MiB)" % (
                  after_minute[0], after_minute[-1], min(after_minute), max(after_minute),
                  max(after_minute) - min(after_minute)))
    print("UI RSS after the flood: %.1f MiB" % samples[-1]["ui_rss"])
    print("RSS plot: %s (and .png)" % options.plot)
    print("alarms: %d posted, %d notifications, %d sounds started" % (
        alerts_posted, notified, len(sounds.onsets)))
    if waits:
        print("ready pings: %d answered, median %.1f ms, p99 %.1f ms, max %.1f ms, "
              "%d over 50 ms, %d unanswered at the end" % (
                  len(waits), statistics.median(waits), percentile(waits, 0.99), max(waits),
                  sum(1 for wait in waits if wait > 50), unanswered))
    stream = [sample for sample in samples if 60 <= sample["t"] <= stream_seconds]
    if len(stream) > 1:
        seconds = stream[-1]["t"] - stream[0]["t"]
        spent = (stream[-1]["ticks"] - stream[0]["ticks"]) / benchlib.TICKS_PER_SECOND
        print("UI CPU at 10 prices/s: %.3f s per 30 s (%.2f %% of a core)" % (
            spent / seconds * 30, spent / seconds * 100))
    if len(floods) > 1 and len(cpu_marks) == 2:
        (t0, c0), (t1, c1) = cpu_marks["flood start"], cpu_marks["flood end"]
        posted = int(floods[-1]["posted"])
        print("flood: %d messages posted in %.0f s; UI CPU %.1f s over the %.0f s sampled "
              "(%.1f %% of a core, %.1f us per message)" % (
                  posted, options.flood_seconds, (c1 - c0) / benchlib.TICKS_PER_SECOND, t1 - t0,
                  (c1 - c0) / benchlib.TICKS_PER_SECOND / max(t1 - t0, 1e-9) * 100,
                  (c1 - c0) / benchlib.TICKS_PER_SECOND / max(posted, 1) * 1e6))


if __name__ == "__main__":
    main()

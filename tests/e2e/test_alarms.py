"""Signals, alarms and sounds from the page, as a trader meets them: the notifications the desktop
is asked to show, and the audio the app produces.

A page (pages/messages/overlay.html) posts the messages a test lists in its plan. Notifications
are read from the fake notification server's record. Sound is read from the file SDL's disk
audio driver writes: 48 kHz, 16-bit, two channels, filled in real time from the moment the app
first opens its audio output, so positions in it are times.
"""

import array
import base64
import glob
import io
import json
import math
import unittest
import wave

from harness import SandboxTestCase, WaitTimeout, app_binary, page_reports, serve_plan_page


# The app's audio output, as the disk driver writes it.
RATE = 48000
CHANNELS = 2
FULL_SCALE = 32767

DEFAULT_SOUND_HINT = {"sound-name": "message-new-instant"}
SILENT_HINT = {"suppress-sound": True}

# Every plan here runs well within this, pauses and app start included.
PLAN_TIMEOUT = 60.0


# ----------------------------------------------------------------------------------------------
# The page and its plan


def start_page(sandbox, plan):
    """Serves the messages page with the given plan; returns the value for CV_SERVER."""
    return serve_plan_page(sandbox, "messages", plan)


def step(message, after=0.0):
    return {"after": after, "message": message}


def ping(after=0.0):
    return {"after": after, "ping": True}


def run_plan(sandbox, plan, extra_env=None, launcher=()):
    """Starts the app on a page that posts the plan; returns the page's final report once every
    step has been posted."""
    server = start_page(sandbox, plan)
    env = {"CV_SERVER": server}
    env.update(extra_env or {})
    sandbox.start_app(env, launcher=launcher)
    try:
        return sandbox.wait_for(lambda: next(iter(page_reports(sandbox, "done")), None), PLAN_TIMEOUT)
    except WaitTimeout:
        raise AssertionError("the page did not get through its plan; it posted %d of %d steps"
                             % (len(page_reports(sandbox, "posted")), len(plan))) from None


# Hints about the sound; every notification also carries the app's icon, checked on its own.
SOUND_HINTS = ("sound-name", "suppress-sound")


def notifications(sandbox):
    """What the app asked the desktop to show, oldest first, as the fields a user would see."""
    return [{
        "summary": call["args"]["summary"],
        "body": call["args"]["body"],
        "hints": {key: value for key, value in call["args"]["hints"].items() if key in SOUND_HINTS},
    } for call in sandbox.notification_calls("Notify") if call["sender_pid"] == sandbox.app.pid]


def icon_centre(call):
    """The centre pixel (r, g, b, a) of the image-data hint a notification carries."""
    width, height, stride, alpha, bits, channels, data = call["args"]["hints"]["image-data"]
    pixels = base64.b64decode(data["base64"])
    assert (alpha, bits, channels) == (True, 8, 4) and len(pixels) == stride * height, call
    offset = (height // 2) * stride + (width // 2) * channels
    return tuple(pixels[offset:offset + 4])


# ----------------------------------------------------------------------------------------------
# Sounds


def tone(frequency, amplitude=0.5, seconds=0.06):
    """A short sine as a 48 kHz mono WAV file, faded in and out so that only its own start shows
    as an onset."""
    count = int(seconds * RATE)
    fade = int(0.005 * RATE)
    samples = array.array("h")
    for i in range(count):
        edge = min(i, count - 1 - i)
        envelope = 0.5 - 0.5 * math.cos(math.pi * edge / fade) if edge < fade else 1.0
        samples.append(round(FULL_SCALE * amplitude * envelope * math.sin(2 * math.pi * frequency * i / RATE)))
    out = io.BytesIO()
    with wave.open(out, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(samples.tobytes())
    return out.getvalue()


# Stand-ins for the named sounds, told apart by pitch; the page's own sound has one of its own.
TEST_TONES = {"Glass": 1000, "Submarine": 700, "Hero": 1400, "Basso": 500, "Bottle": 2000}
PAGE_TONE = 2800


def install_test_tones(sandbox):
    sounds = sandbox.data_home / "lumaro" / "sounds"
    sounds.mkdir(parents=True)
    for name, frequency in TEST_TONES.items():
        (sounds / (name + ".wav")).write_bytes(tone(frequency))


class Audio:
    """The app's audio output as the disk driver wrote it (left channel)."""

    WINDOW = 120  # 2.5 ms

    def __init__(self, path):
        data = path.read_bytes() if path.exists() else b""
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 4 * 4])
        self.left = samples[0::CHANNELS]
        self.peaks = [max((abs(v) for v in self.left[i:i + self.WINDOW]), default=0)
                      for i in range(0, len(self.left), self.WINDOW)]

    @property
    def seconds(self):
        return len(self.left) / RATE

    def peak(self):
        return max(self.peaks, default=0) / FULL_SCALE

    def onsets(self, threshold=0.03, rise=3.0, attack=0.02, lookback=0.03, refractory=0.1):
        """Where a sound starts, in seconds: a window far louder than everything in a moment
        before it, that moment ending one attack's length earlier so a sound's own rise does not
        hide it. A sound that starts while another still rings counts too."""
        threshold *= FULL_SCALE
        gap = round(attack * RATE / self.WINDOW)
        back = round(lookback * RATE / self.WINDOW)
        quiet = round(refractory * RATE / self.WINDOW)
        found, last = [], -quiet
        for index, peak in enumerate(self.peaks):
            before = max(self.peaks[max(0, index - gap - back):max(0, index - gap)], default=0)
            if peak > threshold and peak > rise * before and index - last >= quiet:
                found.append(index * self.WINDOW / RATE)
                last = index
        return found

    def pitch(self, start, length=0.04):
        """The frequency of what sounds from 10 ms after start, from its zero crossings."""
        first = int((start + 0.01) * RATE)
        part = self.left[first:first + int(length * RATE)]
        crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
        return crossings / 2 / length

    def level(self, start, length=0.08):
        part = self.left[int(start * RATE):int((start + length) * RATE)]
        return max((abs(v) for v in part), default=0) / FULL_SCALE


def name_of(frequency):
    """Which test tone a pitch is, or the pitch itself when it is none of them."""
    for name, expected in list(TEST_TONES.items()) + [("page", PAGE_TONE)]:
        if abs(frequency - expected) <= 0.05 * expected:
            return name
    return "%.0f Hz" % frequency


def bursts(audio):
    """The onsets grouped into runs of one sound: [(name, [start, ...]), ...]."""
    runs = []
    for start in audio.onsets():
        name = name_of(audio.pitch(start))
        if runs and runs[-1][0] == name and start - runs[-1][1][-1] < 1.2:
            runs[-1][1].append(start)
        else:
            runs.append((name, [start]))
    return runs


# The disk driver writes in real time only while it gets the processor: on a loaded machine it
# falls behind and the file runs a little short of real time.
SPACING_TOLERANCE = {0.35: 0.07, 0.9: 0.1}


def shipped_peak(name):
    """The peak of one of the sounds the app ships, as a fraction of full scale."""
    with wave.open(str(app_binary().parent / "sounds" / (name + ".wav"))) as file:
        samples = array.array("h")
        samples.frombytes(file.readframes(file.getnframes()))
    return max(abs(v) for v in samples) / FULL_SCALE


def spacings(starts):
    return [round(b - a, 3) for a, b in zip(starts, starts[1:])]


def wav_text(data):
    return base64.b64encode(data).decode()


# ----------------------------------------------------------------------------------------------


class NotificationTests(SandboxTestCase):
    # The texts a page sends, and what the rules make of them.
    PLAN = [
        step({"type": "signal", "side": "long", "symbol": "ETH-USDT", "tf": "4h", "confidence": 72}, after=1.0),
        step({"type": "signal", "side": "long", "symbol": "ETH-USDT", "tf": "4h", "confidence": 72}),
        step({"type": "signal"}),
        step({"type": "signal", "side": "Long", "symbol": "SOL-USDT-USDT", "confidence": 72.5}),
        step({"type": "signal", "side": "short", "symbol": "BTC-USDT", "tf": "1d", "confidence": -3}),
        step({"type": "alert", "sound": False, "symbol": "BTC-USDT"}),
        step({"type": "alert", "sound": False, "symbol": "BTC-USDT", "title": "Koers <b>BTC</b>",
              "label": "boven 67.000 & <a href=\"https://x.example\">stijgend</a>"}),
        step({"type": "price", "symbol": "BTC-USDT", "price": 67123.5}),
        step({"type": "ready"}),
        step({"type": "unknown", "title": "nothing"}),
    ]

    def expected(self, label_body):
        return [
            {"summary": "BUY ETH 4h", "body": "Confidence 72", "hints": DEFAULT_SOUND_HINT},
            {"summary": "BUY ETH 4h", "body": "Confidence 72", "hints": DEFAULT_SOUND_HINT},
            {"summary": "SELL  ", "body": "Confidence 0", "hints": DEFAULT_SOUND_HINT},
            {"summary": "SELL SOL ", "body": "Confidence 0", "hints": DEFAULT_SOUND_HINT},
            {"summary": "SELL BTC 1d", "body": "Confidence -3", "hints": DEFAULT_SOUND_HINT},
            {"summary": "Alarm BTC", "body": "", "hints": SILENT_HINT},
            {"summary": "Koers <b>BTC</b>", "body": label_body, "hints": SILENT_HINT},
        ]

    def test_signals_and_alerts_reach_the_desktop_as_written(self):
        label = "boven 67.000 & <a href=\"https://x.example\">stijgend</a>"
        cases = [
            # A server that renders markup gets the page's text escaped, so it shows as typed.
            (("body", "body-markup", "sound"),
             "boven 67.000 &amp; &lt;a href=\"https://x.example\"&gt;stijgend&lt;/a&gt;"),
            (("body", "sound"), label),
        ]
        for capabilities, label_body in cases:
            with self.subTest(capabilities=capabilities):
                sandbox = self.open_sandbox(capabilities=capabilities)
                run_plan(sandbox, self.PLAN)
                expected = self.expected(label_body)
                sandbox.wait_for(lambda: len(notifications(sandbox)) >= len(expected), 10.0)
                self.assertEqual(notifications(sandbox), expected)

                calls = [call for call in sandbox.notification_calls("Notify")
                         if call["sender_pid"] == sandbox.app.pid]
                for call in calls:
                    self.assertEqual(call["args"]["app_name"], "Lumaro")
                    self.assertEqual(call["args"]["replaces_id"], 0)
                    self.assertEqual(call["args"]["actions"], [])
                    # The app's glyph as the icon: the candle's green at the centre.
                    self.assertEqual(call["hint_types"]["image-data"], "(iiibiiay)")
                    self.assertEqual(icon_centre(call), (0x10, 0xB9, 0x81, 0xFF))
                    self.assertEqual(call["args"]["hints"]["desktop-entry"], "lumaro")
                # Two identical signals are two notifications, not one replacing the other.
                self.assertEqual(len({call["reply"] for call in calls}), len(calls))
                # Signals make the desktop's sound and silent alerts none: the app plays nothing.
                self.assertEqual(Audio(sandbox.audio_file).onsets(), [])
                self.assertAppRunning(sandbox)
                self.assertNoCriticals(sandbox.app)


class SoundTests(SandboxTestCase):
    def test_each_alarm_sounds_its_burst_and_the_page_sound_replaces_it(self):
        sandbox = self.open_sandbox()
        install_test_tones(sandbox)
        page_sound = tone(PAGE_TONE)
        bottle = tone(TEST_TONES["Bottle"])
        plan = [
            step({"type": "sound", "direction": "up"}, after=1.0),
            step({"type": "sound", "direction": "down", "tone": "impulse"}, after=2.0),
            step({"type": "sound", "direction": "down", "wav": wav_text(page_sound)}, after=2.5),
            # Not Base64 (a line break), and the case of the words matters: a plain upward burst.
            step({"type": "alert", "symbol": "BTC-USDT", "direction": "DOWN", "tone": "Impulse",
                  "wav": wav_text(page_sound)[:40] + "\n" + wav_text(page_sound)[40:]}, after=1.5),
            step({"type": "sound", "direction": "down"}, after=2.0),
            step({"type": "alert", "symbol": "ETH-USDT", "tone": "impulse", "sound": "yes"}, after=2.0),
            # Base64 of something that is no sound at all.
            step({"type": "sound", "direction": "down", "tone": "impulse",
                  "wav": wav_text(b"no sound here")}, after=2.5),
            step({"type": "videoSound"}, after=2.5),
            # The same sound at full volume, for the comparison.
            step({"type": "sound", "wav": wav_text(bottle)}, after=1.5),
            step({"type": "alert", "sound": False, "symbol": "BTC-USDT"}, after=1.0),
        ]
        run_plan(sandbox, plan)
        audio = Audio(sandbox.audio_file)
        runs = bursts(audio)
        self.assertEqual([(name, len(starts)) for name, starts in runs], [
            ("Glass", 3), ("Basso", 2), ("page", 1), ("Glass", 3), ("Submarine", 3), ("Hero", 2),
            ("Basso", 2), ("Bottle", 1), ("Bottle", 1),
        ], "onsets at %s" % [(name, [round(s, 3) for s in starts]) for name, starts in runs])

        print("\nonsets (s): %s" % [(name, [round(s, 4) for s in starts]) for name, starts in runs])
        for name, starts in runs:
            expected = 0.9 if name in ("Hero", "Basso") else 0.35
            for spacing in spacings(starts):
                self.assertAlmostEqual(spacing, expected, delta=SPACING_TOLERANCE[expected],
                                       msg="%s burst at %s" % (name, starts))
        # Alarms play at full volume, the video sound at 0.7 of it.
        video, full = runs[-2][1][0], runs[-1][1][0]
        print("video sound %.4f, the same at full volume %.4f" % (audio.level(video), audio.level(full)))
        self.assertAlmostEqual(audio.level(full), 0.5, delta=0.02)
        self.assertAlmostEqual(audio.level(video) / audio.level(full), 0.7, delta=0.02)
        self.assertAlmostEqual(audio.level(runs[0][1][0]), 0.5, delta=0.02)

        self.assertEqual(notifications(sandbox), [
            {"summary": "Alarm BTC", "body": "", "hints": SILENT_HINT},
            {"summary": "Alarm ETH", "body": "", "hints": SILENT_HINT},
            {"summary": "Alarm BTC", "body": "", "hints": SILENT_HINT},
        ])
        self.assertNoCriticals(sandbox.app)

    def test_the_shipped_sounds_ring_out_their_bursts(self):
        sandbox = self.open_sandbox()
        run_plan(sandbox, [
            step({"type": "sound", "direction": "up"}, after=1.0),
            step({"type": "videoSound"}, after=2.0),
        ])
        audio = Audio(sandbox.audio_file)
        onsets = audio.onsets()
        video = audio.level(onsets[-1], 0.2) if onsets else 0
        print("\nonsets (s): %s, peak %.3f, video %.3f" % ([round(s, 4) for s in onsets], audio.peak(), video))
        self.assertEqual(len(onsets), 4, "onsets at %s" % onsets)
        for spacing in spacings(onsets[:3]):
            self.assertAlmostEqual(spacing, 0.35, delta=SPACING_TOLERANCE[0.35], msg="burst at %s" % onsets)
        # Near -3 dBFS; a strike that lands on the ring of the one before may add a little.
        self.assertGreater(audio.level(onsets[0], 0.3), 0.6)
        self.assertLess(audio.peak(), 0.9)
        self.assertAlmostEqual(video, 0.7 * shipped_peak("Bottle"), delta=0.02)


# Hides the mixer library from the app, in a mount namespace of its own, as on a machine where it
# was removed after the app was installed: the library's file reads as empty.
HIDE_LAUNCHER = 'for f in "$@"; do [ "$f" = -- ] && break; mount --bind /dev/null "$f"; done; ' \
                'while [ "$1" != -- ]; do shift; done; shift; exec "$@"'


def without_sound_library():
    found = sorted(set(glob.glob("/usr/lib/*/libSDL2_mixer-2.0.so.0") +
                       glob.glob("/lib/*/libSDL2_mixer-2.0.so.0")))
    return ["unshare", "--mount", "sh", "-c", HIDE_LAUNCHER, "sh", *found, "--"]


class SilentDesktopTests(SandboxTestCase):
    """No notification service that answers and no audio device: the alarms go nowhere, and
    the app must go on as if nothing were wrong."""

    def storm(self):
        kinds = [
            {"type": "alert", "symbol": "BTC-USDT", "direction": "down", "tone": "impulse"},
            {"type": "signal", "side": "long", "symbol": "ETH-USDT", "tf": "1h", "confidence": 60},
            {"type": "sound", "direction": "up"},
            {"type": "videoSound"},
            {"type": "price", "symbol": "BTC-USDT", "price": 67000.5},
        ]
        plan = [ping(after=1.0)]
        for index in range(100):
            plan.append(step(kinds[index % len(kinds)], after=0.02))
            if index % 10 == 9:
                plan.append(ping())
        plan += [ping(after=1.0), ping(after=0.5)]
        return plan

    def test_the_app_keeps_answering_while_alarms_go_nowhere(self):
        cases = [
            ("no notification service", {"notifications": False}, None, ()),
            ("a notification service that never answers", {"notifications": False}, "silent", ()),
            ("no sound library", {}, None, without_sound_library()),
        ]
        for name, options, service, launcher in cases:
            with self.subTest(name):
                sandbox = self.open_sandbox(**options)
                if service == "silent":
                    sandbox.start_notifications(answer=False)
                # A driver that does not exist stands for a machine without sound.
                done = run_plan(sandbox, self.storm(), {"SDL_AUDIODRIVER": "none-here"}, launcher)
                waits = json.loads(done["waits"])
                # Every ping was answered; how fast is the bench's business, but a main loop
                # blocked on a service would leave them waiting for its 25 s call timeout.
                self.assertEqual(int(done["answered"]), int(done["pings"]), "waits (ms): %s" % waits)
                self.assertLess(max(waits), 5000, "waits (ms): %s" % waits)
                self.assertStaysRunning(sandbox, lambda: True, 1.0, lambda: "the app exited")
                self.assertFalse(sandbox.audio_file.exists(), "the disk driver was used")
                if service == "silent":
                    # Held back only while the capability question may still be answered, then
                    # every alarm and signal goes out, none of them answered either.
                    expected = sum(1 for entry in self.storm()
                                   if entry.get("message", {}).get("type") in ("alert", "signal"))
                    sandbox.wait_for(lambda: len(notifications(sandbox)) >= expected, 15.0)
                    self.assertEqual(len(notifications(sandbox)), expected)
                if launcher:
                    # Said once, on the first sound, and never again for the many after it.
                    said = [line for line in sandbox.app.stderr_text().splitlines()
                            if "geen geluid: SDL niet te laden" in line]
                    self.assertEqual(len(said), 1, sandbox.app.describe())
                print("\n%s: ping answers (ms) %s" % (name, waits))


if __name__ == "__main__":
    unittest.main()

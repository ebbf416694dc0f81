"""Sound files from a hostile page: tiny files that would play for most of an hour or decode to
hundreds of megabytes, broken headers and formats that do not tell their length, and floods of
long sounds that are each within the limits. The app must keep its page live and answering,
refuse such files as it refuses any file it cannot play (so the alarm's tone burst sounds
instead), never put the hostile sound on the audio output, and give back the memory of every
sound once it has ended.

The page and the audio reading are those of the alarm tests (test_alarms.py).
"""

import io
import json
import math
import struct
import time
import unittest
import wave

from harness import SandboxTestCase, page_reports
from test_alarms import (PAGE_TONE, PLAN_TIMEOUT, RATE, Audio, bursts, install_test_tones,
                         notifications, ping, run_plan, start_page, step, tone, wav_text)

SILENT_HINT = {"suppress-sound": True}


def square_wav(channels, rate, bits, frames):
    """A WAV of a full-scale square wave: loud wherever it plays."""
    width = bits // 8
    loud = {1: (b"\x10", b"\xf0"), 2: (b"\x00\x90", b"\x00\x70")}[width]
    frame_bytes = [loud[0] * channels, loud[1] * channels]
    samples = b"".join(frame_bytes[(i // 4) % 2] for i in range(frames))
    out = io.BytesIO()
    with wave.open(out, "wb") as file:
        file.setnchannels(channels)
        file.setsampwidth(width)
        file.setframerate(rate)
        file.writeframes(samples)
    return out.getvalue()


def with_data_claim(wav, claimed):
    """The same file, its data chunk claiming `claimed` bytes whatever it holds."""
    at = wav.index(b"data") + 4
    return wav[:at] + struct.pack("<I", claimed) + wav[at + 4:]


# Each hostile file, the burst that must sound instead (the tone burst for its "direction" and
# "tone"), and what it would cost if decoded.
HOSTILE = [
    # 64 KB of 8-bit mono at 20 Hz: 55 minutes, 600 MB and more once at the output rate.
    ("a tiny file at 20 Hz", square_wav(1, 20, 8, 65536), {"direction": "down", "tone": "impulse"},
     ("Basso", 2)),
    # 12 s of eight 8 kHz channels: a 768 kB file, within the bridge's message bound as Base64,
    # whose samples take 18 MB while converted.
    ("eight slow channels", square_wav(8, 8000, 8, 8000 * 12), {"direction": "up"}, ("Glass", 3)),
    # 40 s at 20 Hz behind a data chunk that claims 4 GB.
    ("a data chunk that claims 4 GB", with_data_claim(square_wav(1, 20, 8, 800), 0xFFFFFFF0),
     {"direction": "down"}, ("Submarine", 3)),
    # Cut off inside the format chunk.
    ("a broken header", square_wav(1, 8000, 8, 800)[:30], {"tone": "impulse"}, ("Hero", 2)),
    # Compressed formats do not tell their true length up front: no sound of the page's.
    ("an Ogg stream", b"OggS\x00\x02" + bytes(200), {"direction": "down", "tone": "impulse"},
     ("Basso", 2)),
]


class HostileSoundTests(SandboxTestCase):
    def test_hostile_sound_files_fall_back_to_the_tone_burst_and_the_page_stays_live(self):
        sandbox = self.open_sandbox()
        install_test_tones(sandbox)
        plan = [ping(after=1.0)]
        for index, (_, data, keys, _) in enumerate(HOSTILE):
            # "alert" and "sound" both take the same path; use both.
            kind = {"type": "alert", "symbol": "BTC-USDT"} if index % 2 == 0 else {"type": "sound"}
            plan.append(step(dict(kind, wav=wav_text(data), **keys), after=2.5 if index else 0.5))
            plan += [ping(after=0.1), ping(after=0.1)]
        # A page sound within the limits still plays: five seconds at 44.1 kHz (as Base64 within
        # the bridge's message bound), decoded and resampled while the page goes on.
        # Written at 48 kHz and declared 44.1 kHz, so it is pitched up to match.
        long_tone = tone(PAGE_TONE * RATE / 44100, amplitude=0.05, seconds=0.06)
        within = io.BytesIO()
        with wave.open(io.BytesIO(long_tone)) as source, wave.open(within, "wb") as file:
            frames = source.readframes(source.getnframes())
            file.setnchannels(1)
            file.setsampwidth(2)
            file.setframerate(44100)
            file.writeframes(frames + bytes(2 * 44100 * 5 - len(frames)))
        plan.append(step({"type": "sound", "wav": wav_text(within.getvalue())}, after=2.5))
        plan += [ping(after=0.1), ping(after=0.1)]
        plan.append(step({"type": "sound", "direction": "up", "tone": "impulse"}, after=2.0))
        plan += [ping(after=2.0), ping(after=0.5)]

        done = run_plan(sandbox, plan)
        waits = json.loads(done["waits"])
        print("\nping answers (ms): %s" % waits)
        self.assertEqual(int(done["answered"]), int(done["pings"]), "waits (ms): %s" % waits)
        # Answered while the sounds were judged: no wait near the seconds a decode used to take.
        self.assertLess(max(waits), 5000, "waits (ms): %s" % waits)
        self.assertAppRunning(sandbox)

        audio = Audio(sandbox.audio_file)
        runs = bursts(audio)
        described = [(name, [round(s, 3) for s in starts]) for name, starts in runs]
        print("onsets (s): %s" % described)
        expected = [burst for _, _, _, burst in HOSTILE] + [("page", 1), ("Hero", 2)]
        self.assertEqual([(name, len(starts)) for name, starts in runs], expected,
                         "onsets at %s" % described)

        # Nothing of the hostile files was ever played: between the bursts, and after the last
        # one, the output holds only the test tones' short rings and the quiet page sound.
        self.assertLess(audio.peak(), 0.6, "a full-scale hostile sound reached the output")
        last = runs[-1][1][-1]
        tail = audio.level(last + 1.0, audio.seconds - last - 1.0)
        self.assertLess(tail, 0.01, "sound went on after the last burst")
        self.assertGreater(audio.seconds, last + 2.0, "the output stopped early")

        self.assertEqual(notifications(sandbox), [
            {"summary": "Alarm BTC", "body": "", "hints": SILENT_HINT},
        ] * 3)
        self.assertNoCriticals(sandbox.app)


# ----------------------------------------------------------------------------------------------
# Long page sounds, each within the limits

# The decoded samples of page sounds that may play at once, in bytes; a sound beyond it is
# refused as soon as it arrives.
PLAYING_BOUND = 64 << 20


def playing_bytes(seconds):
    """What a page sound of this length takes while it plays: 16-bit stereo at the output rate."""
    return seconds * RATE * 2 * 2


def page_wav(seconds, rate, frequency=None):
    """A page sound of 8-bit mono at `rate` Hz: a short tone at `frequency` (none when not given),
    then silence to the end. Small as a file, and as large as any sound of its length once
    converted to the output."""
    tone_frames = int(0.06 * rate) if frequency else 0
    samples = bytearray(b"\x80" * int(seconds * rate))
    for i in range(tone_frames):
        envelope = min(1.0, min(i, tone_frames - 1 - i) / (0.005 * rate))
        samples[i] = 128 + round(38 * envelope * math.sin(2 * math.pi * frequency * i / rate))
    out = io.BytesIO()
    with wave.open(out, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(1)
        file.setframerate(rate)
        file.writeframes(bytes(samples))
    return out.getvalue()


def rss_mib(pid):
    """The resident memory of a process, in MiB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no VmRSS for process %d" % pid)


class PageSoundMemoryTests(SandboxTestCase):
    def test_page_sounds_beyond_the_playing_bound_sound_the_tone_burst(self):
        sandbox = self.open_sandbox()
        install_test_tones(sandbox)
        # 29 s of 8 kHz as a page would send it: 232 kB, 5.6 MB once converted.
        seconds = 29
        fits = PLAYING_BOUND // playing_bytes(seconds)
        self.assertEqual(fits, 12)
        long_sound = wav_text(page_wav(seconds, 8000, PAGE_TONE))
        plan = [ping(after=1.0)]
        # Spaced so each is decoded well before the next arrives: none is refused for waiting.
        for index in range(fits):
            plan.append(step({"type": "sound", "wav": long_sound}, after=2.0 if index == 0 else 0.5))
        # Every one of the twelve still plays: the next two are refused at once, each sounding its
        # own burst instead.
        plan.append(step({"type": "sound", "wav": long_sound, "direction": "down",
                          "tone": "impulse"}, after=0.5))
        plan.append(step({"type": "alert", "symbol": "BTC-USDT", "wav": long_sound}, after=2.5))
        plan += [ping(after=2.0), ping(after=0.5)]

        done = run_plan(sandbox, plan)
        self.assertEqual(int(done["answered"]), int(done["pings"]), done["waits"])
        self.assertAppRunning(sandbox)
        runs = bursts(Audio(sandbox.audio_file))
        described = [(name, [round(s, 3) for s in starts]) for name, starts in runs]
        print("\nonsets (s): %s" % described)
        self.assertEqual([(name, len(starts)) for name, starts in runs],
                         [("page", fits), ("Basso", 2), ("Glass", 3)], "onsets at %s" % described)
        self.assertNoCriticals(sandbox.app)

    def test_page_sound_memory_before_during_and_after_a_flood_of_sounds(self):
        sandbox = self.open_sandbox()
        install_test_tones(sandbox)
        # 300 sounds of 8 s, one every 50 ms: 460 MB of samples if every one were kept, and
        # some 240 MB of them playing at once if none were refused. Silent, at a low rate: a
        # small plan, but samples as large as any 8 s sound's.
        seconds, count = 8, 300
        flood = wav_text(page_wav(seconds, 1000))
        warm_up = wav_text(page_wav(0.5, 8000, PAGE_TONE))
        # The first sound opens the audio output and starts the decoder; the memory before is
        # read once it has ended, in the pause before the flood.
        plan = [step({"type": "sound", "wav": warm_up}, after=1.0),
                step({"type": "sound", "direction": "up"}, after=0.5)]
        pause = 6.0
        for index in range(count):
            plan.append(step({"type": "sound", "wav": flood}, after=pause if index == 0 else 0.05))
        plan.append(ping(after=0.5))

        sandbox.start_app({"CV_SERVER": start_page(sandbox, plan)})
        sandbox.wait_for(lambda: len(page_reports(sandbox, "posted")) >= 2, PLAN_TIMEOUT)
        time.sleep(pause / 2)
        before = rss_mib(sandbox.app.pid)
        self.assertEqual(len(page_reports(sandbox, "posted")), 2, "the flood began too early")

        peak = before
        deadline = time.monotonic() + PLAN_TIMEOUT
        while not page_reports(sandbox, "done"):
            self.assertLess(time.monotonic(), deadline, "the page did not get through its plan")
            self.assertAppRunning(sandbox)
            peak = max(peak, rss_mib(sandbox.app.pid))
            time.sleep(0.1)
        last = max(int(report["at"]) for report in page_reports(sandbox, "posted")) / 1000
        # Every sound has ended once its length has passed after the last one arrived.
        time.sleep(max(0.0, last + seconds + 1.0 - time.time()))
        ended = rss_mib(sandbox.app.pid)
        after = ended
        # What is freed reaches the system at once; the wait only absorbs a loaded machine.
        give_back = time.monotonic() + 30.0
        while after > before + 24 and time.monotonic() < give_back:
            time.sleep(0.5)
            after = rss_mib(sandbox.app.pid)
        print("\nRSS (MiB): before %.1f, peak %.1f, when the last ended %.1f, after %.1f"
              % (before, peak, ended, after))
        # The bound on what plays at once, and some room for a decode under way and the
        # messages carrying the sounds.
        self.assertLess(peak - before, PLAYING_BOUND / 2**20 + 48,
                        "RSS before %.1f, peak %.1f MiB" % (before, peak))
        self.assertLess(after - before, 24, "RSS before %.1f, after %.1f MiB" % (before, after))
        self.assertAppRunning(sandbox)
        self.assertNoCriticals(sandbox.app)


if __name__ == "__main__":
    unittest.main()

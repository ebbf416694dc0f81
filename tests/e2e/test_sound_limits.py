"""Sound files from a hostile page: tiny files that would play for most of an hour or decode to
hundreds of megabytes, broken headers and formats that do not tell their length. The app must
keep its page live and answering, refuse such files as it refuses any file it cannot play (so the
alarm's tone burst sounds instead), and never put the hostile sound on the audio output.

The page and the audio reading are those of the alarm tests (test_alarms.py).
"""

import io
import json
import struct
import unittest
import wave

from harness import SandboxTestCase
from test_alarms import (PAGE_TONE, RATE, Audio, bursts, install_test_tones, notifications,
                         ping, run_plan, step, tone, wav_text)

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


if __name__ == "__main__":
    unittest.main()

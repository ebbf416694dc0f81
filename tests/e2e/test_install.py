"""The app installed under a prefix of the user's choosing, as a desktop finds it."""

import re
import shlex
import struct
import subprocess
import unittest
from pathlib import Path

import harness
from harness import SandboxTestCase, WaitTimeout, page_reports, serve_plan_page
from test_alarms import PLAN_TIMEOUT, Audio, step

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SOUNDS = ("Glass", "Submarine", "Hero", "Basso", "Bottle")


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path
    return struct.unpack(">II", header[16:24])


# The launcher's own menu: action id, its Dutch name, the option its command line adds.
ACTIONS = (
    ("toggle", "Toon / verberg overlay", "--toggle"),
    ("preferences", "Voorkeuren", "--preferences"),
    ("quit", "Stop Lumaro", "--quit"),
)
QUIT_TIMEOUT = 15.0


def desktop_entry(path):
    """{group: {key: value}} of a desktop entry file."""
    groups, values = {}, None
    for line in path.read_text().splitlines():
        if line.startswith("[") and line.endswith("]"):
            values = groups.setdefault(line[1:-1], {})
            continue
        key, separator, value = line.partition("=")
        if separator and values is not None:
            values[key.strip()] = value.strip()
    return groups


def exec_argv(value):
    """The command an Exec value runs: the value's own escapes first, then its quoting."""
    unescaped = re.sub(r"\\(.)", lambda match: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}
                       .get(match.group(1), match.group(1)), value)
    return shlex.split(unescaped)


class InstallTest(SandboxTestCase):

    def install(self, prefix):
        build = Path(harness.app_binary()).resolve().parent
        result = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_installs_binary_entry_icons_and_sounds_where_the_desktop_looks(self):
        sandbox = self.open_sandbox()
        # A home-directory prefix with a space in it, as ~/.local would be for some users.
        prefix = sandbox.root / "my home" / ".local"
        self.install(prefix)
        binary = prefix / "bin" / "lumaro"
        self.assertTrue(binary.is_file())

        entry_path = prefix / "share" / "applications" / "lumaro.desktop"
        groups = desktop_entry(entry_path)
        entry = groups["Desktop Entry"]
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Icon"], "lumaro")
        self.assertEqual(entry["Exec"], '"%s"' % binary)
        # The launcher's menu reaches the running app on desktops without any tray.
        self.assertEqual(entry["Actions"], "".join(action + ";" for action, _, _ in ACTIONS))
        for action, name, option in ACTIONS:
            group = groups["Desktop Action %s" % action]
            self.assertEqual(group["Name"], name, action)
            self.assertEqual(exec_argv(group["Exec"]), [str(binary), option], action)
        validation = subprocess.run(["desktop-file-validate", str(entry_path)], capture_output=True,
                                    text=True, timeout=30)
        self.assertEqual((validation.returncode, validation.stdout + validation.stderr), (0, ""))
        for size in ICON_SIZES:
            icon = prefix / "share" / "icons" / "hicolor" / ("%dx%d" % (size, size)) / "apps" / "lumaro.png"
            self.assertEqual(png_size(icon), (size, size), icon)
        for name in SOUNDS:
            self.assertTrue((prefix / "share" / "lumaro" / "sounds" / (name + ".wav")).is_file(), name)

        # The installed binary plays its shipped sounds from there: nothing sits beside it.
        server = serve_plan_page(sandbox, "messages",
                                 [step({"type": "sound", "direction": "up"}, after=1.0)])
        sandbox.app = sandbox._popen("lumaro", [str(binary)], sandbox.app_env({"CV_SERVER": server}))
        sandbox.apps.append(sandbox.app)
        try:
            sandbox.wait_for(lambda: page_reports(sandbox, "done"), PLAN_TIMEOUT)
        except WaitTimeout:
            self.fail("the page did not get through its plan")
        sandbox.wait_for(lambda: Audio(sandbox.audio_file).peak() > 0.2, 10.0,
                         message="the installed app played no sound")
        self.assertNoCriticals(sandbox.app)

        # The launcher's "Stop Lumaro", run as the desktop runs it, ends the installed app.
        quit_command = exec_argv(groups["Desktop Action quit"]["Exec"])
        stopping = subprocess.run(quit_command, env=sandbox.app_env(), capture_output=True,
                                  text=True, timeout=QUIT_TIMEOUT)
        self.assertEqual(stopping.returncode, 0, stopping.stderr)
        try:
            sandbox.app.popen.wait(QUIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the quit action did not end the installed app")
        self.assertEqual(sandbox.app.returncode, 0, sandbox.app.describe())


if __name__ == "__main__":
    unittest.main()

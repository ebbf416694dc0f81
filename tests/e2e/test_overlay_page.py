"""The overlay with real pages in it: when it opens, what the page is given and may ask for, where
presses go, what leaves for the desktop's browser, and what keeps running while it is hidden.

The pages are the fixtures under pages/, served on loopback by the demo page server, one
directory per page: with CV_SERVER set to the server plus "/<page>", the app's request for
"/overlay?mode=..." gets pages/<page>/overlay.html. Pages report what they see by requesting
"report?event=...", which the server logs; see pages/bridge.js.
"""

import base64
import json
import re
import socket
import subprocess
import time
import unittest
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

import harness
from harness import START_TIMEOUT, Sandbox, SandboxTestCase, WaitTimeout, page_reports, wait_for

PAGES = Path(__file__).resolve().parent / "pages"
# The app's own timings, in seconds.
OPENING_DELAY = 6.0
SHEET_DELAY = 5.0
SNAPSHOT_DELAY = 8.0
# Every launch here is on the default 1920x1080 screen with no stored size: the expanded overlay
# then rests 1500x821 at the top, centred. The pixel probes below are chosen for that frame.
EXPANDED_FRAME = (210, 0, 1500, 821)
SCREEN_HEIGHT = 1080
# Time for anything the app does in answer to a press or a page message.
SETTLE = 1.0
# The content slides in for about a third of a second once the overlay opens; until it rests,
# nothing on the page is where the page says it is.
SLIDE = 1.0
REACTION_TIMEOUT = 10.0


# ----------------------------------------------------------------------------------------------
# What the pages report


def page_requests(sandbox):
    """Every request target the page server answered, oldest first."""
    return [line.split(" ")[1] for line in sandbox.page_server.stdout_text().splitlines()[1:]
            if line.count(" ") == 2]


def wait_or_fail(sandbox, predicate, timeout, describe):
    """sandbox.wait_for, failing with describe(): the state at the deadline, not at the start."""
    try:
        return sandbox.wait_for(predicate, timeout)
    except WaitTimeout:
        raise AssertionError(describe()) from None


def wait_for_report(sandbox, event, timeout=REACTION_TIMEOUT, **fields):
    """The first report of event whose fields include the given ones, once it has come."""
    def matching():
        return [report for report in page_reports(sandbox, event)
                if all(report.get(key) == value for key, value in fields.items())]
    return wait_or_fail(sandbox, matching, timeout, lambda: "the page never reported %s %s (reports: %s)"
                        % (event, fields or "", page_reports(sandbox)))[0]


def element_centre(sandbox, element_id, frame):
    """Where on the screen the centre of a page element is, from the page's own "place" report."""
    place = wait_for_report(sandbox, "place", id=element_id)
    return (frame[0] + round(float(place["x"]) + float(place["w"]) / 2),
            frame[1] + round(float(place["y"]) + float(place["h"]) / 2))


def refused_url():
    """A loopback address on which nothing listens, so every connection is refused at once."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d" % probe.getsockname()[1]


# ----------------------------------------------------------------------------------------------
# The screen


class Picture:
    """One screenshot of the whole screen, as the compositor shows it."""

    _HEADER = re.compile(rb"P6\s+(\d+)\s+(\d+)\s+255\s")

    def __init__(self, ppm):
        header = self._HEADER.match(ppm)
        if not header:
            raise AssertionError("the screenshot is no 8-bit PPM: %r" % ppm[:40])
        self.width = int(header.group(1))
        self.pixels = ppm[header.end():]

    def at(self, point):
        offset = 3 * (point[1] * self.width + point[0])
        return tuple(self.pixels[offset:offset + 3])


def same_colour(a, b):
    # Compositing rounds differently from place to place by a unit or two; drawn glass moves
    # every channel by far more.
    return max(abs(x - y) for x, y in zip(a, b)) <= 6


class Desk(harness.Desk):
    """The screen with what the page tests need: pictures of it and a window to press through to."""

    def wait_until_open(self, overlay, timeout=START_TIMEOUT + OPENING_DELAY):
        """Opening makes the overlay key: the window manager makes it the active window. Returns
        once the content has slid into place, so the page is where it says it is."""
        wait_or_fail(self.sandbox, lambda: self.active_window() == overlay, timeout,
                     lambda: "the overlay never opened (the active window is 0x%x)"
                     % (self.active_window() or 0))
        time.sleep(SLIDE)

    def screenshot(self):
        result = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.sandbox.env,
                                capture_output=True, timeout=60, check=True)
        return Picture(result.stdout)

    def open_message_box(self, title, geometry, buttons=""):
        """Another application's window (xmessage, white inside) and its process; buttons as
        xmessage takes them, "label:status", the status being its exit code when pressed."""
        process = self.sandbox.spawn("xmessage-" + title, [
            "xmessage", "-buttons", buttons, "-title", title, "-geometry", geometry, ""])
        window = wait_for(
            lambda: self.tool("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title,
                              check=False).split(),
            START_TIMEOUT, message="the window %r did not appear" % title)[0]
        return process, int(window)

    # xwininfo -tree lines for the widgets inside xmessage's client window: the form is the
    # client's only child; its own children, one level further in, are the text and the button.
    _FORM_CHILD = re.compile(r"^ {8}0x[0-9a-f]+ .*?\s(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)$",
                             re.MULTILINE)

    def message_box_button_centre(self, window):
        children = [tuple(map(int, match)) for match in
                    self._FORM_CHILD.findall(self.tool("xwininfo", "-tree", "-id", window))]
        if len(children) != 2:
            raise AssertionError("unexpected xmessage layout: %s" % children)
        # The button is the smaller of the two.
        width, height, x, y = min(children, key=lambda child: child[0] * child[1])
        return (x + width // 2, y + height // 2)

    def move_window(self, window, target):
        """Moves another application's window so that its own top-left corner, inside the window
        manager's frame, is at target."""
        # Where a requested position puts the window depends on the window manager's frame;
        # each try corrects the request by how far the last one missed.
        request = target
        for _ in range(5):
            self.tool("xdotool", "windowmove", "--sync", window, *request)
            origin = self.geometry(window)[:2]
            if origin == target:
                return
            request = (request[0] + target[0] - origin[0], request[1] + target[1] - origin[1])
        raise AssertionError("could not move window 0x%x to %s (it is at %s)" % (window, target, origin))

    def put_message_box_button_at(self, window, target):
        """Moves a message box so that the centre of its button is at target."""
        button, origin = self.message_box_button_centre(window), self.geometry(window)[:2]
        self.move_window(window, (target[0] - button[0] + origin[0], target[1] - button[1] + origin[1]))
        if self.message_box_button_centre(window) != target:
            raise AssertionError("the message box's button is at %s, not %s"
                                 % (self.message_box_button_centre(window), target))


def on_screen(frame, point):
    """A point in page pixels on the screen, for the overlay at frame (content at rest)."""
    return (frame[0] + point[0], frame[1] + point[1])


# ----------------------------------------------------------------------------------------------
# The desktop's browser


BROWSER_SCRIPT = """#!/bin/sh
# Stands in for the desktop's browser and mail program: records what it was asked to open.
for uri in "$@"; do printf '%s\\n' "$uri" >> '{record}'; done
"""

BROWSER_ENTRY = """[Desktop Entry]
Type=Application
Name=Recording browser
Exec={script} %u
Terminal=false
NoDisplay=true
MimeType={types}
"""

# ssh is registered too: were the app to hand such a link over, it would be recorded.
BROWSER_SCHEMES = ("http", "https", "mailto", "ssh")


def install_recording_browser(sandbox, more_schemes=()):
    """Makes a recording script the session's default handler for web, mail and ssh addresses,
    and for more_schemes; returns the file it appends each address it is given to."""
    record = sandbox.root / "opened-addresses.txt"
    script = sandbox.root / "recording-browser"
    script.write_text(BROWSER_SCRIPT.format(record=record))
    script.chmod(0o755)
    types = ["x-scheme-handler/" + scheme for scheme in BROWSER_SCHEMES + tuple(more_schemes)]
    applications = sandbox.data_home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "lumaro-recording-browser.desktop").write_text(
        BROWSER_ENTRY.format(script=script, types="".join(kind + ";" for kind in types)))
    (sandbox.config_home / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(kind + "=lumaro-recording-browser.desktop\n" for kind in types))
    return record


def opened_addresses(record):
    return record.read_text().splitlines() if record.exists() else []


# ----------------------------------------------------------------------------------------------


class OpeningCase:
    # server: how the server URL is written, given a loopback address on which nothing listens.
    def __init__(self, name, page, opens, glass, server=lambda refused: refused, unreadable=False):
        self.name, self.page, self.opens, self.glass = name, page, opens, glass
        self.server, self.unreadable = server, unreadable


# How a launch opens ...
ON_PANELS, ON_DELAY, AT_ONCE = "when the page declares panels", "after the delay", "at once"
# ... and the glass it shows once open.
PANEL_GLASS, WHOLE_SHEET = "under the panels only", "a sheet over the whole content"

# Screen points for the glass, in the expanded frame: bare desktop beside the overlay and under
# it clear of the pages' boxes, a white message box where it reaches under the overlay and where
# it sticks out below it, the middle of the panels page's left panel, and the no-panels page's
# opaque marker.
BACKDROP_GEOMETRY = "300x200+1300+700"
DESKTOP_BESIDE, DESKTOP_UNDER = (100, 400), (1310, 400)
WHITE_UNDER, WHITE_BELOW = (1500, 780), (1500, 870)
LEFT_PANEL_MIDDLE = on_screen(EXPANDED_FRAME, (240, 190))
MARKER = on_screen(EXPANDED_FRAME, (640, 490))
MAGENTA = (255, 0, 255)


class OpeningTest(SandboxTestCase):
    # At launch the overlay is mapped with its content held above its top edge, and opens (is
    # made key, content slides down) on the page's first panels, on a failed load, or at the
    # latest after the delay. A page without panels gets a glass sheet over everything.
    CASES = [
        OpeningCase("the page declares panels a second after it runs", "panels", ON_PANELS, PANEL_GLASS),
        OpeningCase("the page never declares panels", "no-panels", ON_DELAY, WHOLE_SHEET),
        OpeningCase("the connection is refused", None, AT_ONCE, WHOLE_SHEET),
        # Nothing is loaded, so no load fails either: the overlay must not wait for its delay
        # and then open as an invisible window that takes every press on the desktop.
        OpeningCase("the server URL has no scheme", None, AT_ONCE, WHOLE_SHEET,
                    server=lambda refused: refused[len("http://"):], unreadable=True),
    ]

    def test_when_the_overlay_opens_and_the_glass_it_shows(self):
        for case in self.CASES:
            with self.subTest(case.name), Sandbox() as sandbox:
                self.check(case, sandbox)

    def check(self, case, sandbox):
        desk = Desk(sandbox)
        # Opened before the app, so it is not something activated while the overlay is open.
        desk.open_message_box("Backdrop", BACKDROP_GEOMETRY)
        if case.page:
            server = sandbox.start_page_server(PAGES) + "/" + case.page
        else:
            server = case.server(refused_url())
        sandbox.start_app({"CV_SERVER": server})
        overlay = desk.overlay()
        # The delay runs from the moment the window is mapped, which is a little before this.
        mapped = time.monotonic()
        self.assertEqual(desk.geometry(overlay), EXPANDED_FRAME, "the pixel probes assume this frame")

        declared = loaded = opened = held = None
        deadline = mapped + OPENING_DELAY + START_TIMEOUT
        while opened is None:
            now = time.monotonic()
            if case.page and declared is None and page_reports(sandbox, "declaring"):
                declared = now
            if case.page and loaded is None and page_reports(sandbox, "loaded"):
                loaded = now
            if desk.active_window() == overlay:
                opened = now
            elif loaded is not None and held is None and now - loaded > SETTLE:
                # The page has had time to draw; the picture counts only if the overlay was
                # still waiting once it was taken.
                picture = desk.screenshot()
                if desk.active_window() != overlay:
                    held = picture
            elif now > deadline:
                self.fail("the overlay never opened: %s" % sandbox.app.describe())
            self.assertAppRunning(sandbox)
            time.sleep(0.02)
        after_mapping = opened - mapped

        if case.opens == ON_PANELS:
            # The page reports just before it declares; the two may reach the test in any order.
            if declared is None:
                wait_for(lambda: page_reports(sandbox, "declaring"), 0.5,
                         message="the overlay opened before the page declared panels")
                declared = opened
            with self.subTest("opened on the panels, not after the delay"):
                # An opening after the delay comes at least a second after panels declared this
                # early; on a machine so busy that the page is later, the two look alike.
                if declared - mapped > OPENING_DELAY - 1.5:
                    self.skipTest("the page declared its panels only %.1f s after the overlay was "
                                  "mapped" % (declared - mapped))
                self.assertLess(opened - declared, 1.0,
                                "the overlay opened %.1f s after the page declared panels, %.1f s "
                                "after it was mapped" % (opened - declared, after_mapping))
        elif case.opens == ON_DELAY:
            self.assertGreater(after_mapping, OPENING_DELAY - 1,
                               "the overlay opened %.1f s after it was mapped" % after_mapping)
            self.assertLess(after_mapping, OPENING_DELAY + 3,
                            "the overlay opened %.1f s after it was mapped" % after_mapping)
            self.assertIsNotNone(held, "no picture of the waiting overlay could be taken")
            self.assertTrue(same_colour(held.at(MARKER), held.at(DESKTOP_BESIDE)),
                            "the page's content showed while the overlay waited: %s at the marker"
                            % (held.at(MARKER),))
        else:
            self.assertLess(after_mapping, OPENING_DELAY - 2,
                            "the overlay opened %.1f s after it was mapped" % after_mapping)

        time.sleep(SLIDE)
        if case.glass == WHOLE_SHEET:
            self.check_whole_sheet(desk, sandbox, case)
        else:
            # Past the moment a sheet would have come for a page without panels.
            time.sleep(max(0.0, declared + SHEET_DELAY + SETTLE - time.monotonic()))
            self.check_panel_glass(desk.screenshot())
        # Only a server URL that cannot be read is worth a log line, naming it; a failed load is not.
        unreadable = [line for line in sandbox.app.stderr_text().splitlines() if "server-URL" in line]
        line = "lumaro: Lumaro: server-URL onleesbaar (%s), de overlay laadt geen pagina" % server
        self.assertEqual(unreadable, [line] if case.unreadable else [])
        self.assertNoCriticals(sandbox.app)

    def check_whole_sheet(self, desk, sandbox, case):
        def sheet_shows(picture):
            return (not same_colour(picture.at(DESKTOP_UNDER), picture.at(DESKTOP_BESIDE))
                    and not same_colour(picture.at(WHITE_UNDER), picture.at(WHITE_BELOW))
                    # The page paints a moment after it comes into view; the sheet may be first.
                    and (not case.page or picture.at(MARKER) == MAGENTA))

        def showing_sheet():
            picture = desk.screenshot()
            return picture if sheet_shows(picture) else None

        try:
            picture = sandbox.wait_for(showing_sheet, SHEET_DELAY + REACTION_TIMEOUT)
        except WaitTimeout:
            picture = desk.screenshot()
            self.fail("no glass over the content: under the overlay %s (desktop beside it %s), "
                      "%s (white below it %s); the page's marker %s"
                      % (picture.at(DESKTOP_UNDER), picture.at(DESKTOP_BESIDE), picture.at(WHITE_UNDER),
                         picture.at(WHITE_BELOW), picture.at(MARKER)))
        # Translucent: what lies under the sheet still shows through it.
        self.assertFalse(same_colour(picture.at(DESKTOP_UNDER), picture.at(WHITE_UNDER)),
                         "the sheet hides what is under it: %s over the desktop and over white"
                         % (picture.at(WHITE_UNDER),))

    def check_panel_glass(self, picture):
        self.assertFalse(same_colour(picture.at(LEFT_PANEL_MIDDLE), picture.at(DESKTOP_BESIDE)),
                         "no glass under the page's panel: %s" % (picture.at(LEFT_PANEL_MIDDLE),))
        self.assertTrue(same_colour(picture.at(DESKTOP_UNDER), picture.at(DESKTOP_BESIDE)),
                        "glass outside the panels: %s over the desktop, which is %s beside the overlay"
                        % (picture.at(DESKTOP_UNDER), picture.at(DESKTOP_BESIDE)))
        self.assertTrue(same_colour(picture.at(WHITE_UNDER), picture.at(WHITE_BELOW)),
                        "glass outside the panels: %s over white" % (picture.at(WHITE_UNDER),))


# ----------------------------------------------------------------------------------------------


class ClickThroughTest(SandboxTestCase):
    # The panels page: two 400x300 panels at (40, 40) and (560, 40), a 120 px gap between them.
    # A message box with a button sits under the gap, its button under the gap's middle; another
    # one, without buttons, under the left panel's bottom-right corner.
    GAP_MIDDLE = (500, 190)
    WITNESS_ORIGIN = (400, 280)
    # Presses within the 4 px the overlay keeps around each panel, each over one of the boxes:
    # were it let through, the window manager would activate that box.
    NEAR_PANELS = [
        ("3 px right of the left panel", (443, 300)),
        ("3 px below the left panel", (420, 343)),
        ("3 px left of the right panel", (557, 190)),
    ]

    def test_presses_between_panels_reach_the_window_below_and_near_panels_stay_in_the_overlay(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        # A message box whose button ends it with status 7: proof the press and release reached
        # it. Opened before the app, so it is not something activated while the overlay is open.
        below, box = desk.open_message_box("Below", "120x60+600+200", buttons="hit:7")
        _, witness = desk.open_message_box("Witness", "70x90+600+400")
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server(PAGES) + "/panels"})
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        wait_for_report(sandbox, "declaring")
        frame = desk.geometry(overlay)
        gap = on_screen(frame, self.GAP_MIDDLE)

        desk.put_message_box_button_at(box, gap)
        desk.move_window(witness, on_screen(frame, self.WITNESS_ORIGIN))

        for name, point in self.NEAR_PANELS:
            with self.subTest(name):
                desk.press(on_screen(frame, point))
                self.assertStaysRunning(
                    sandbox, lambda: desk.is_viewable(overlay) and desk.active_window() == overlay
                    and below.is_running(), SETTLE,
                    lambda: "after the press the overlay is %s, the active window is 0x%x (the boxes: "
                    "0x%x, 0x%x), the box with the button %s"
                    % (desk.window_info(overlay)["map_state"], desk.active_window() or 0, box, witness,
                       "is still there" if below.is_running() else "was pressed"))

        with self.subTest("in the gap"):
            desk.press(gap)
            try:
                below.popen.wait(REACTION_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.fail("the press in the gap did not reach the button below it")
            self.assertEqual(below.returncode, 7, below.describe())
            # A press outside the app's windows closes the overlay (auto-hide is on by default).
            sandbox.wait_for(lambda: desk.is_unmapped(overlay), REACTION_TIMEOUT,
                             message="the overlay stayed open after the press outside its panels")
        self.assertNoCriticals(sandbox.app)


# ----------------------------------------------------------------------------------------------


class OpenOverlayTest(SandboxTestCase):
    """One launch of the "open" page, which stays open throughout: none of these hides it."""

    @classmethod
    def setUpClass(cls):
        cls.sandbox = sandbox = Sandbox()
        cls.addClassCleanup(sandbox.close)
        sandbox.start()
        cls.desk = Desk(sandbox)
        cls.record = install_recording_browser(sandbox)
        cls.snapshot = sandbox.root / "snapshot"
        server = sandbox.start_page_server(PAGES) + "/open"
        cls.page_url = server + "/overlay?mode=expanded"
        cls.app = sandbox.start_app({"CV_SERVER": server, "CV_DEBUG_SNAPSHOT": str(cls.snapshot)})
        cls.overlay = cls.desk.overlay()
        cls.desk.wait_until_open(cls.overlay)
        cls.frame = cls.desk.geometry(cls.overlay)

    def tearDown(self):
        self.assertNoCriticals(self.app)

    def test_page_sees_the_capabilities_first_and_ready_is_answered_with_the_mode(self):
        capabilities = wait_for_report(self.sandbox, "capabilities")
        self.assertEqual(json.loads(capabilities["value"]), ["videoSound", "alarmSounds"])
        wait_for_report(self.sandbox, "setMode")
        self.assertStaysRunning(
            self.sandbox, lambda: len(page_reports(self.sandbox, "setMode")) == 1, SETTLE,
            lambda: "the page was told its mode more than once: %s" % page_reports(self.sandbox, "setMode"))
        self.assertEqual(page_reports(self.sandbox, "setMode")[0]["mode"], "expanded")

    # The page's elements: name, element, the address it leads to, whether the desktop gets it.
    # In this order: one that must not be handed over comes first, so the exact list checked
    # after each later one would show it had it been.
    ELSEWHERE = [
        ("ssh link", "ssh-link", "ssh://quotes.example/desk", False),
        ("https link to another host", "https-link", "https://quotes.example/lumaro?from=link", True),
        ("window.open of an https address", "https-popup", "https://quotes.example/popup?from=open", True),
        ("window.open of a mail address", "mailto-popup", "mailto:desk@quotes.example", True),
    ]

    def test_addresses_elsewhere_go_to_the_desktop_and_the_page_stays(self):
        sandbox, desk = self.sandbox, self.desk
        expected = []
        for name, element, address, handed_over in self.ELSEWHERE:
            with self.subTest(name):
                before = len(page_reports(sandbox, "after-click"))
                desk.press(element_centre(sandbox, element, self.frame))
                # Still the same page a moment later: the press did not navigate it.
                after = sandbox.wait_for(lambda: page_reports(sandbox, "after-click")[before:],
                                         REACTION_TIMEOUT,
                                         message="the page did not see the press, or was replaced")[0]
                self.assertEqual((after["id"], after["location"]), (element, self.page_url))
                if handed_over:
                    expected.append(address)
                    wait_or_fail(sandbox, lambda: address in opened_addresses(self.record), REACTION_TIMEOUT,
                                 lambda: "the desktop's browser was not given %s (it got %s)"
                                 % (address, opened_addresses(self.record)))
                self.assertStaysRunning(
                    sandbox,
                    lambda: desk.is_viewable(self.overlay) and opened_addresses(self.record) == expected,
                    SETTLE, lambda: "the overlay is %s; the desktop was given %s, expected %s"
                    % (desk.window_info(self.overlay)["map_state"], opened_addresses(self.record), expected))
                self.assertEqual(page_reports(sandbox, "pagehide"), [], "the page was unloaded")
                self.assertEqual(page_requests(sandbox).count("/open/overlay?mode=expanded"), 1,
                                 "the overlay page was loaded again")

    _STATE = re.compile(r"frame=\{\{(-?[\d.]+), (-?[\d.]+)\}, \{([\d.]+), ([\d.]+)\}\} level=3 alpha=1\.0 "
                        r"visible=true onActiveSpace=true occlusion=true url=(\S+) loading=false")
    _SECOND = re.compile(r"frame=\{\{(-?[\d.]+), (-?[\d.]+)\}, \{([\d.]+), ([\d.]+)\}\} level=3 url=(\S+) "
                         r"mode=expanded")

    def test_debug_snapshot_writes_the_state_and_the_page_picture(self):
        state = Path(str(self.snapshot) + "-state.txt")
        picture = Path(str(self.snapshot) + ".png")
        second = Path(str(self.snapshot) + ".txt")
        # The second state file is written last, once the picture is there.
        wait_or_fail(self.sandbox, second.exists, START_TIMEOUT + SNAPSHOT_DELAY,
                     lambda: "no snapshot was written (files: %s)"
                     % sorted(path.name for path in self.sandbox.root.iterdir()))
        self.assertFalse(Path(str(self.snapshot) + "-error.txt").exists(), "the snapshot reported an error")

        x, y, width, height = self.frame
        # Points from the bottom-left of the screen, y up.
        frame = (x, SCREEN_HEIGHT - y - height, width, height)
        for path, pattern in ((state, self._STATE), (second, self._SECOND)):
            with self.subTest(path.name):
                text = path.read_text()
                match = pattern.fullmatch(text)
                self.assertIsNotNone(match, "%s: %r" % (path.name, text))
                self.assertEqual(tuple(float(value) for value in match.groups()[:4]), frame, text)
                self.assertEqual(match.group(5), self.page_url, text)

        with self.subTest(picture.name):
            data = picture.read_bytes()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n", "not a PNG")
            self.assertEqual(data[12:16], b"IHDR", "not a PNG")
            self.assertEqual((int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")),
                             (width, height), "the picture is not the size of the page's view")
            # The page itself: its opaque blue panel, and nothing where it draws nothing.
            pixels = load_png(picture)
            self.assertEqual(pixels(600, 300), (0x1e, 0x90, 0xff, 255), "the panel is not in the picture")
            self.assertEqual(pixels(1100, 600)[3], 0, "the page's clear background is not clear")

        # The files hold the server URL and a picture of the dashboard: the user's alone.
        for path in (state, picture, second):
            with self.subTest(path.name + " mode"):
                self.assertEqual(path.stat().st_mode & 0o777, 0o600, path.name)


# The frame loads after the page's own flood has been dealt with.
FLOOD_TIMEOUT = 60.0


class BrowserFloodTest(SandboxTestCase):
    """The page and the frames it embeds are not trusted to start the desktop's browser: only the
    user's own press in the overlay hands one address over."""

    DROPPED = "genegeerd"

    def test_scripted_links_and_extra_windows_never_reach_the_browser_and_a_users_click_does(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        record = install_recording_browser(sandbox)
        app = sandbox.start_app({"CV_SERVER": sandbox.start_page_server(PAGES) + "/browser-flood"})
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        frame = desk.geometry(overlay)

        def settled_on(expected, what):
            self.assertStaysRunning(
                sandbox, lambda: opened_addresses(record) == expected, SETTLE,
                lambda: "%s: the browser was given %d addresses, first %s"
                % (what, len(opened_addresses(record)), opened_addresses(record)[:3]))

        # 1,000 link clicks of the page's own script, then 300 of a frame from another origin.
        wait_for_report(sandbox, "scripted-done")
        settled_on([], "the page's own clicks")
        wait_for_report(sandbox, "frame-done", FLOOD_TIMEOUT)
        settled_on([], "the frame's clicks")
        dropped = [line for line in app.stderr_text().splitlines() if self.DROPPED in line]
        self.assertTrue(1 <= len(dropped) <= 2, "the log says, once a burst: %s" % dropped[:5])

        # The user presses a button whose handler opens 1,000 windows: the first goes out.
        desk.press(element_centre(sandbox, "open-many", frame))
        wait_for_report(sandbox, "opened-many")
        wait_or_fail(sandbox, lambda: opened_addresses(record), REACTION_TIMEOUT,
                     lambda: "the user's press opened nothing")
        settled_on(["https://quotes.example/popup?n=0"], "one press")

        # A link the user clicks goes out as before.
        desk.press(element_centre(sandbox, "user-link", frame))
        wait_or_fail(sandbox, lambda: len(opened_addresses(record)) > 1, REACTION_TIMEOUT,
                     lambda: "the user's link click opened nothing")
        settled_on(["https://quotes.example/popup?n=0", "https://quotes.example/user"],
                   "the user's link")
        self.assertNoCriticals(app)


def load_png(path):
    """Pixel reader for a PNG: (x, y) -> (r, g, b, a)."""
    image = GdkPixbuf.Pixbuf.new_from_file(str(path))
    if not image.get_has_alpha():
        image = image.add_alpha(False, 0, 0, 0)
    data, stride = image.get_pixels(), image.get_rowstride()

    def pixel(x, y):
        offset = y * stride + 4 * x
        return tuple(data[offset:offset + 4])

    return pixel


# ----------------------------------------------------------------------------------------------


def placement_key(sandbox):
    """The settings key of the one display's stored placement. The app names a display by its
    hardware identifier, else the model GDK reports; Xvfb's output has no identifier."""
    script = ("import gi; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk; "
              "print(Gdk.Display.get_default().get_monitor(0).get_model() or '')")
    model = subprocess.run(["/usr/bin/python3", "-c", script], env=sandbox.env, capture_output=True,
                           text=True, timeout=30, check=True).stdout.strip()
    if not model:
        raise AssertionError("GDK names no model for the sandbox's display")
    return "placement." + model


class LoginTest(SandboxTestCase):
    COMPACT_SIZE, EXPANDED_SIZE = (420, 300), (1500, 821)

    def test_login_page_in_the_compact_overlay_grows_it_to_the_expanded_size(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        record = {"compactSize": list(self.COMPACT_SIZE), "expandedSize": list(self.EXPANDED_SIZE),
                  "origin": [0, 0], "mode": "compact"}
        sandbox.write_settings({placement_key(sandbox): {
            "$data": base64.b64encode(json.dumps(record).encode()).decode()}})
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server(PAGES) + "/compact"})
        overlay = desk.overlay()
        # Both sizes rest centred at the top of the 1920x1080 screen.
        compact = (960 - self.COMPACT_SIZE[0] // 2, 0, *self.COMPACT_SIZE)
        expanded = (960 - self.EXPANDED_SIZE[0] // 2, 0, *self.EXPANDED_SIZE)
        self.assertEqual(desk.geometry(overlay), compact, "the stored compact placement was not used")
        desk.wait_until_open(overlay)
        self.assertIn("/compact/overlay?mode=compact", page_requests(sandbox))
        # The page's ready is answered with the stored mode.
        self.assertEqual(wait_for_report(sandbox, "setMode", **{"from": "/compact"})["mode"], "compact")

        desk.press(element_centre(sandbox, "login", compact))
        wait_for_report(sandbox, "login-loaded")
        wait_or_fail(sandbox, lambda: desk.geometry(overlay) == expanded, REACTION_TIMEOUT,
                     lambda: "the overlay did not grow to %s for the login page: %s"
                     % (expanded, desk.geometry(overlay)))
        self.assertStaysRunning(
            sandbox, lambda: desk.geometry(overlay) == expanded
            and not page_reports(sandbox, "setMode")[1:], SETTLE,
            lambda: "frame %s; setMode calls: %s"
            % (desk.geometry(overlay), page_reports(sandbox, "setMode")))
        self.assertNoCriticals(sandbox.app)


# ----------------------------------------------------------------------------------------------


class HiddenPageTimersTest(SandboxTestCase):
    # The timers page counts a 100 ms interval timer over 10 s once the overlay is hidden.
    MINIMUM_TICKS = 95
    COUNTING = 10.0

    def test_page_timers_keep_their_pace_while_the_overlay_is_hidden(self):
        sandbox = self.open_sandbox()
        desk = Desk(sandbox)
        sandbox.start_app({"CV_SERVER": sandbox.start_page_server(PAGES) + "/timers"})
        overlay = desk.overlay()
        desk.wait_until_open(overlay)
        # Pressing the page's button makes it post "hide", then start counting a second later.
        desk.press(element_centre(sandbox, "hide", desk.geometry(overlay)))
        sandbox.wait_for(lambda: desk.is_unmapped(overlay), REACTION_TIMEOUT,
                         message="the page's hide message did not hide the overlay")
        wait_for_report(sandbox, "counting")

        def counted_while_hidden():
            if not desk.is_unmapped(overlay):
                raise AssertionError("the overlay came back while the page counted")
            return page_reports(sandbox, "counted")

        counted = wait_or_fail(sandbox, counted_while_hidden, self.COUNTING + REACTION_TIMEOUT,
                               lambda: "the page never finished counting: %s" % page_reports(sandbox))[0]
        self.assertGreaterEqual(int(counted["ticks"]), self.MINIMUM_TICKS,
                                "the hidden page's timer was held back: %s" % counted)
        self.assertNoCriticals(sandbox.app)


if __name__ == "__main__":
    unittest.main()

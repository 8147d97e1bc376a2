"""End-to-end tests of varnek-overlay: the real executable (its end-to-end build, whose web
service is the stand-in of web_service.py) on a real X server, driven with xdotool.

Run under dbus-run-session and on_xvfb.sh; see tests/CMakeLists.txt.
"""

import argparse
import atexit
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from urllib.parse import urlparse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_service import PARENT_FRAME, NoService, SilentService, WebService  # noqa: E402
import status_notifier_watcher  # noqa: E402

OPTIONS = argparse.Namespace(exe=None, base_url=None, artifacts=None)
SETTINGS_TITLE = "varnek_map overlay \u2014 settings"
PICKER_TITLE = "Pick the SCUM log file to tail"


def file_in_place_of(folder):
    """Replaces an empty folder with a regular file, which nothing can be kept in."""
    os.rmdir(folder)
    with open(folder, "w", encoding="utf-8") as f:
        f.write("not a folder\n")


class NotYet(Exception):
    """Raised by a check that cannot look yet (a screenshot of a window that is not viewable
    yet): inside a wait it counts as a check that does not hold yet."""


def wait_until(check, timeout=20.0, step=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    last = ""
    while True:
        try:
            value = check()
        except NotYet as not_yet:
            value, last = None, " (last: %s)" % not_yet
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what + last)
        time.sleep(step)


def screenshot(window, path):
    """Takes a screenshot of the window (an id, or "root") into path; raises NotYet when it
    cannot be taken, as of a window that has its title but is not viewable yet."""
    taken = subprocess.run(["import", "-window", window, path], capture_output=True, text=True)
    if taken.returncode != 0:
        raise NotYet("no screenshot of window %s: %s" % (window, taken.stderr.strip()))


def x_windows(title):
    """Ids of the windows whose title is exactly title."""
    pattern = "^" + "".join("\\" + c if c in ".[]{}()*+?^$|\\" else c for c in title) + "$"
    out = subprocess.run(["xdotool", "search", "--name", pattern],
                         capture_output=True, text=True).stdout
    return [line for line in out.split() if line]


def x_info(window):
    """Map state and geometry of one window, from xwininfo."""
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    info = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        info[key] = value.strip()
    return info


def window_opacity(window):
    """_NET_WM_WINDOW_OPACITY as a fraction, or None while the window has none."""
    out = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_OPACITY"],
                         capture_output=True, text=True).stdout
    value = out.rsplit("=", 1)[-1].strip()
    return int(value) / 0xFFFFFFFF if value.isdigit() else None


def gdbus(*args):
    out = subprocess.run(["gdbus", "call", "--session", "--timeout", "5"] + list(args),
                         capture_output=True, text=True)
    return out.stdout if out.returncode == 0 else None


class TrayMenu:
    """The tray's menu as a StatusNotifierItem host sees it: com.canonical.dbusmenu on the
    overlay's session-bus connection."""

    ITEM = "/org/ayatana/NotificationItem/varnek_overlay"

    def __init__(self, pid):
        self.name = wait_until(lambda: self.find(pid), what="the tray item on the session bus")

    def find(self, pid):
        bus = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
               "--method"]
        names = re.findall(r"'(:[0-9.]+)'", gdbus(*bus, "org.freedesktop.DBus.ListNames") or "")
        for name in names:
            owner = gdbus(*bus, "org.freedesktop.DBus.GetConnectionUnixProcessID", name) or ""
            if re.search(r"uint32 %d\b" % pid, owner) and self.layout(name):
                return name
        return None

    def layout(self, name=None):
        return gdbus("--dest", name or self.name, "--object-path", self.ITEM + "/Menu",
                     "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")

    def items(self):
        """(id, label) of each item, in menu order."""
        return [(int(i), label) for i, label in
                re.findall(r"<\((\d+), \{[^}]*'label': <'([^']*)'>", self.layout())]

    def title(self):
        out = gdbus("--dest", self.name, "--object-path", self.ITEM, "--method",
                    "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title")
        return re.search(r"<'(.*)'>", out).group(1)

    def click(self, label):
        item = dict((text, i) for i, text in self.items())[label]
        gdbus("--dest", self.name, "--object-path", self.ITEM + "/Menu", "--method",
              "com.canonical.dbusmenu.Event", "--", str(item), "clicked", "<int32 0>", "0")


def colours_in(window, path):
    """Takes a screenshot of the window into path; answers how many colours it holds."""
    screenshot(window, path)
    out = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True)
    return int(out.stdout or 0)


def text_in(path, middle=None, gravity="center"):
    """The words that OCR reads in a screenshot, or in the middle of it (width, height) where
    a centred page has its text (or in that much of it at another side, by ImageMagick's
    gravity); light text on a dark ground is turned to dark on light and enlarged first."""
    readable = path + ".ocr.png"
    crop = ["-gravity", gravity, "-crop", "%dx%d+0+0" % middle, "+repage"] if middle else []
    subprocess.run(["convert", path] + crop + ["-colorspace", "Gray", "-negate", "-resize",
                                               "400%", readable], check=True)
    out = subprocess.run(["tesseract", readable, "-", "--psm", "6"], capture_output=True,
                         text=True)
    return out.stdout


def screen_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True)
    width, height = out.stdout.split()
    return int(width), int(height)


class Overlay:
    """One run of the executable with a profile of its own."""

    def __init__(self, root):
        self.root = root
        self.env = dict(os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                     "HOME"):
            path = os.path.join(root, name.lower())
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[name] = path
        self.data = os.path.join(self.env["XDG_DATA_HOME"], "com.varnek.overlay")
        self.log = open(os.path.join(root, "overlay.log"), "w")
        self.process = None

    def start(self):
        self.process = subprocess.Popen([OPTIONS.exe], env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        wait_until(lambda: len(self.hotkey_lines()) >= 4, what="the hotkey registrations")

    def stop(self):
        """Ends the overlay with SIGTERM and answers its exit status; whatever it left behind
        in its process group (web processes) is killed."""
        if self.process is None:
            return None
        try:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
                self.process.wait(timeout=15)
            return self.process.returncode
        except subprocess.TimeoutExpired:
            raise AssertionError("the overlay did not end on SIGTERM")
        finally:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
            self.log.close()

    def file(self, name):
        return os.path.join(self.data, name)

    def hotkey_lines(self):
        try:
            with open(self.file("hotkeys.log"), encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def settings(self):
        try:
            with open(self.file("settings.json"), encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return None

    def output(self):
        with open(os.path.join(self.root, "overlay.log"), encoding="utf-8", errors="replace") as f:
            return f.read()


class OverlayTestCase(unittest.TestCase):
    compositor = False
    service = WebService
    start_overlay = True

    def prepare(self, overlay):
        """Puts what the case needs into the overlay's profile before it starts."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="varnek-e2e-", ignore_cleanup_errors=True)
        self.addCleanup(self.tmp.cleanup)
        if self.compositor:
            xcompmgr = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (xcompmgr.terminate(), xcompmgr.wait()))
        port = urlparse(OPTIONS.base_url).port
        self.web = self.service(port).__enter__()
        self.addCleanup(self.web.__exit__, None, None, None)
        self.overlay = Overlay(self.tmp.name)
        self.prepare(self.overlay)
        if self.start_overlay:
            self.addCleanup(self.stop_overlay)
            self.overlay.start()

    def stop_overlay(self):
        status = self.overlay.stop()
        if status not in (None, 0):
            print(self.overlay.output(), file=sys.stderr)
        self.assertIn(status, (None, 0), "exit status of the overlay")

    def main_window(self):
        return wait_until(lambda: x_windows("varnek_map"), what='the window "main"')[0]

    def wait_loaded(self, origin):
        return self.web.wait_for(lambda r: r["kind"] == "loaded" and r["href"].startswith(origin))

    def key(self, combo):
        subprocess.run(["xdotool", "key", combo], check=True)

    def map_state(self, window):
        return x_info(window).get("Map State")

    def artifact(self, name):
        path = os.path.join(OPTIONS.artifacts or self.tmp.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path


class StartupTest(OverlayTestCase):
    def test_main_starts_hidden_over_the_screen_and_hotkeys_are_logged(self):
        window = self.main_window()
        info = x_info(window)
        self.assertEqual(info["Map State"], "IsUnMapped")
        self.assertEqual((int(info["Width"]), int(info["Height"])), screen_size())
        self.assertEqual(info["Depth"], "32", "the overlay needs an RGBA visual")
        lines = self.overlay.hotkey_lines()
        self.assertEqual(len(lines), 4, lines)
        expected = ["registered toggle -> Ctrl+M", "registered click_through -> Ctrl+Shift+M",
                    "registered screenshot_capture -> F8", "registered locate -> Ctrl+Shift+L"]
        self.assertEqual([line.split("] ", 1)[1] for line in lines], expected)
        self.assertIsNone(self.overlay.settings(), "start-up writes no settings file")

    def test_pairing_listener_answers_and_the_page_hears_the_token(self):
        self.wait_loaded(OPTIONS.base_url)
        answer = subprocess.run(
            ["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
             "http://127.0.0.1:54793/pair?token=abc"], capture_output=True, text=True)
        self.assertEqual(answer.stdout, "200")
        event = self.web.wait_for(lambda r: r["kind"] == "event"
                                  and r["data"]["name"] == "overlay-pair-received")
        self.assertEqual(event["data"]["payload"], {"token": "abc"})


    def test_a_second_copy_runs_without_the_hotkeys_the_first_holds(self):
        self.main_window()
        second = Overlay(os.path.join(self.tmp.name, "second"))
        self.addCleanup(second.stop)
        second.start()
        lines = [line.split("] ", 1)[1] for line in second.hotkey_lines()]
        self.assertEqual(lines[0], "FAILED toggle -> Ctrl+M: HotKey Ctrl+M is already registered "
                         "by another application (X error BadAccess) (another app likely owns "
                         "this keybind \u2014 try a different combo in Settings)")
        self.assertTrue(all(line.startswith("FAILED ") for line in lines), lines)
        self.assertIsNone(second.process.poll(), "the second copy keeps running")


class ToggleTest(OverlayTestCase):
    def test_ctrl_m_shows_and_hides_main_and_tells_its_page(self):
        window = self.main_window()
        self.wait_loaded(OPTIONS.base_url)
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
        self.web.wait_for(lambda r: r["kind"] == "visibility" and r["data"] == "visible")
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsUnMapped", what="main to be hidden")
        self.web.wait_for(lambda r: r["kind"] == "visibility" and r["data"] == "hidden")

    def test_the_hotkey_holds_while_caps_lock_or_num_lock_is_on(self):
        window = self.main_window()
        self.wait_loaded(OPTIONS.base_url)
        for lock in ("Caps_Lock", "Num_Lock"):
            self.key(lock)
            self.key("ctrl+m")
            wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
            self.key("ctrl+m")
            wait_until(lambda: self.map_state(window) == "IsUnMapped", what="main to be hidden")
            self.key(lock)


class BridgeTest(OverlayTestCase):
    def test_commands_answer_and_change_the_settings_file(self):
        loaded = self.wait_loaded(OPTIONS.base_url)
        self.assertTrue(loaded["data"]["bridge"])
        got = self.web.call("get_settings")
        self.assertTrue(got["ok"], got)
        self.assertEqual(got["value"]["opacity"], 1.0)
        self.assertEqual(got["value"]["hotkey_toggle"], "Ctrl+M")

        changed = self.web.call("update_settings", {"patch": {"opacity": 0.5}})
        self.assertTrue(changed["ok"], changed)
        self.assertEqual(changed["value"]["opacity"], 0.5)
        self.assertEqual(self.overlay.settings()["opacity"], 0.5)

        unknown = self.web.call("Get_Settings")
        self.assertEqual(unknown, {"id": unknown["id"], "ok": False,
                                   "error": "Command Get_Settings not found"})

    def test_a_call_holding_an_unpaired_surrogate_is_answered(self):
        self.wait_loaded(OPTIONS.base_url)
        # JSON.stringify writes a surrogate without its partner as an escape: it reads as U+FFFD.
        got = self.web.call("get_settings", {"note": "a\ud800b"})
        self.assertTrue(got["ok"], got)
        unknown = self.web.call("Get_Settings\udc00")
        self.assertEqual(unknown["error"], "Command Get_Settings\ufffd not found")

    def test_window_commands_read_the_real_window(self):
        self.wait_loaded(OPTIONS.base_url)
        width, height = screen_size()
        expected = {
            "plugin:window|title": "varnek_map",
            "plugin:window|is_visible": False,
            "plugin:window|is_decorated": False,
            "plugin:window|is_always_on_top": True,
            "plugin:window|inner_size": {"width": width, "height": height},
            "plugin:window|outer_position": {"x": 0, "y": 0},
        }
        for cmd, value in expected.items():
            got = self.web.call(cmd)
            self.assertEqual((got["ok"], got.get("value")), (True, value), cmd)
        monitor = self.web.call("plugin:window|primary_monitor")["value"]
        self.assertEqual(monitor["size"], {"width": width, "height": height})
        self.assertEqual(monitor["position"], {"x": 0, "y": 0})

    def test_minimize_hides_the_overlay_until_it_is_shown_and_maximize_is_refused(self):
        window = self.main_window()
        self.wait_loaded(OPTIONS.base_url)
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
        self.assertEqual(self.web.call("plugin:window|minimize")["ok"], True)
        wait_until(lambda: self.map_state(window) == "IsUnMapped", what="main to be minimised")
        states = [self.web.call("plugin:window|" + c).get("value")
                  for c in ("is_minimized", "is_visible")]
        self.assertEqual(states, [True, False])
        # The hotkey shows it again, as after a hide.
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be restored")
        states = [self.web.call("plugin:window|" + c).get("value")
                  for c in ("is_minimized", "is_visible", "is_maximizable")]
        self.assertEqual(states, [False, True, False])

        # Maximize is refused on the overlay and on the minimap, both kept on top of the game.
        changed = self.web.call("update_settings", {"patch": {"hotkey_minimap_toggle": "Alt+N"}})
        self.assertTrue(changed["ok"], changed)
        self.key("alt+n")
        wait_until(lambda: x_windows("varnek_map minimap"), what="the minimap")
        refused = "a window kept on top of the game cannot be maximized"
        for label in ("main", "minimap"):
            got = self.web.call("plugin:window|internal_toggle_maximize", {"label": label})
            self.assertEqual((got["ok"], got.get("error")), (False, refused), label)
        self.assertEqual(x_info(window)["Width"], str(screen_size()[0]))

    def test_settings_reach_the_window_and_the_desktop(self):
        window = self.main_window()
        self.wait_loaded(OPTIONS.base_url)
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")

        # Opacity becomes the window's opacity property, alpha / 255 of the full range.
        self.assertTrue(self.web.call("update_settings", {"patch": {"opacity": 0.5}})["ok"])
        opacity = wait_until(lambda: window_opacity(window), what="the opacity property")
        self.assertAlmostEqual(opacity, 128 / 255, places=3)

        # Click-through: a click falls through the window until it is turned off again.
        self.assertTrue(self.web.call("update_settings", {"patch": {"click_through": True}})["ok"])
        subprocess.run(["xdotool", "mousemove", "100", "100", "click", "1"], check=True)
        self.assertTrue(self.web.call("update_settings", {"patch": {"click_through": False}})["ok"])
        subprocess.run(["xdotool", "mousemove", "200", "200", "click", "1"], check=True)
        click = self.web.wait_for(lambda r: r["kind"] == "click")
        self.assertEqual(click["data"], {"x": 200, "y": 200})

        # Launch at login is an XDG autostart entry that starts this executable.
        entry = os.path.join(self.overlay.env["XDG_CONFIG_HOME"], "autostart",
                             "varnek-overlay.desktop")
        self.assertTrue(self.web.call("update_settings", {"patch": {"autostart": True}})["ok"])
        with open(entry, encoding="utf-8") as f:
            self.assertIn('Exec="%s"\n' % os.path.realpath(OPTIONS.exe), f.read())
        self.assertTrue(self.web.call("update_settings", {"patch": {"autostart": False}})["ok"])
        self.assertFalse(os.path.exists(entry))

    def test_a_frame_of_another_origin_cannot_reach_the_native_side(self):
        self.wait_loaded(OPTIONS.base_url)
        other = OPTIONS.base_url.replace("127.0.0.1", "localhost")
        self.web.embed_frame(other + "/frame")
        seen = self.web.wait_for(lambda r: r["kind"] == "frame")["data"]
        self.assertEqual(seen, {"handler": False, "bridge": False, "post": False,
                                "parentDocument": False})
        # The page's own calls still go through, and nothing changed the settings meanwhile.
        got = self.web.call("get_settings")
        self.assertEqual(got["value"]["opacity"], 1.0)
        self.assertIsNone(self.overlay.settings())

    def test_only_frames_that_may_script_their_parent_call_through_it(self):
        self.wait_loaded(OPTIONS.base_url)
        same = OPTIONS.base_url + "/parent-frame"
        other = OPTIONS.base_url.replace("127.0.0.1", "localhost") + "/parent-frame"
        self.web.embed_frame(same, name="same-origin")
        self.web.embed_frame(None, name="srcdoc", srcdoc=PARENT_FRAME)
        self.web.embed_frame(other, name="other-origin")
        self.web.embed_frame(same, name="sandboxed", sandbox="allow-scripts")
        answers = {}
        for name in ("same-origin", "srcdoc", "other-origin", "sandboxed"):
            data = self.web.wait_for(lambda r: r["kind"] == "frame-call"
                                     and r["data"]["name"] == name)["data"]
            answers[name] = (data["ok"], data.get("error"))
        self.assertEqual(answers, {"same-origin": (True, None), "srcdoc": (True, None),
                                   "other-origin": (False, "SecurityError"),
                                   "sandboxed": (False, "SecurityError")})

    def test_a_page_of_another_origin_in_main_is_refused(self):
        self.wait_loaded(OPTIONS.base_url)
        other = OPTIONS.base_url.replace("127.0.0.1", "localhost")
        self.web.navigate(other + "/")
        self.wait_loaded(other)
        for cmd in ("get_settings", "plugin:app|version"):
            refused = self.web.call(cmd)
            self.assertFalse(refused["ok"])
            self.assertEqual(refused["error"], "Command %s not allowed by ACL" % cmd)

    def test_an_answer_reaches_only_the_page_that_asked(self):
        self.wait_loaded(OPTIONS.base_url)
        chosen = os.path.join(self.overlay.env["HOME"], "SCUM.log")
        with open(chosen, "w") as f:
            f.write("log\n")
        asked = self.web.invoke("pick_log_file")
        self.web.wait_for(lambda r: r["kind"] == "invoking" and r["data"]["id"] == asked)
        picker = wait_until(lambda: x_windows(PICKER_TITLE), what="the file picker")[0]
        # The page goes to another origin while the picker is open; then the file is chosen.
        other = OPTIONS.base_url.replace("127.0.0.1", "localhost")
        self.web.navigate(other + "/")
        self.wait_loaded(other)
        subprocess.run(["xdotool", "windowfocus", "--sync", picker], check=True)
        self.key("ctrl+l")
        subprocess.run(["xdotool", "type", "--delay", "20", chosen], check=True)
        self.key("Return")
        wait_until(lambda: not x_windows(PICKER_TITLE), what="the picker to close")
        # Pages after it, of either origin, still get their own answers and none of the old.
        refused = self.web.call("get_settings")
        self.assertEqual(refused["error"], "Command get_settings not allowed by ACL")
        self.web.navigate(OPTIONS.base_url + "/again")
        self.web.wait_for(lambda r: r["kind"] == "loaded" and r["href"].endswith("/again"))
        self.assertTrue(self.web.call("get_settings")["ok"])
        self.assertEqual(self.web.seen(lambda r: r["kind"] == "stray-answer"), [])
        self.assertEqual(self.web.seen(lambda r: r["kind"] == "reply"
                                       and r["data"]["id"] == asked), [])


class MainThreadTest(OverlayTestCase):
    def test_ctrl_m_acts_while_a_backtracking_pattern_is_validated(self):
        window = self.main_window()
        self.wait_loaded(OPTIONS.base_url)
        line = "a" * 30 + "b\n"
        log = os.path.join(self.tmp.name, "SCUM.log")
        with open(log, "w", encoding="ascii") as f:
            f.write(line * (65536 // len(line)))
        call = self.web.invoke("validate_log_file",
                               {"path": log, "regex": "(?P<x>(a|aa)+)+$(?P<y>)"})
        self.web.wait_for(lambda r: r["kind"] == "invoking" and r["data"]["id"] == call)
        self.key("ctrl+m")
        reply = self.web.reply(call)
        self.assertTrue(reply["ok"], reply)
        self.assertEqual((reply["value"]["regex_ok"], reply["value"]["lines_scanned"],
                          reply["value"]["matches"]), (True, 65536 // len(line), 0))
        # The press waited at most for the answer: the window is shown right after it.
        wait_until(lambda: self.map_state(window) == "IsViewable", timeout=5,
                   what="main to be shown by the Ctrl+M pressed during the validation")


class HeldHotkeyTest(OverlayTestCase):
    """A hotkey held down acts once, while the X server repeats the key."""

    def setUp(self):
        subprocess.run(["xset", "r", "on"], check=True)
        super().setUp()
        self.window = self.main_window()
        self.wait_loaded(OPTIONS.base_url)

    def hold(self, combo):
        subprocess.run(["xdotool", "keydown", combo], check=True)
        time.sleep(1)
        subprocess.run(["xdotool", "keyup", combo], check=True)

    def settle(self, state):
        """Ctrl+M after the held key: once main has taken state, the X server's repeats have
        all been handled before it."""
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(self.window) == state, what="main to be " + state)

    @staticmethod
    def after_the_first(found, what):
        """What found() lists once it lists something, and a second later: time for a second
        one to come, if the held key acted twice."""
        wait_until(found, what=what)
        time.sleep(1)
        return found()

    def test_f8_held_for_a_second_captures_once(self):
        self.hold("F8")
        self.settle("IsUnMapped")
        lines = self.after_the_first(
            lambda: [line for line in self.overlay.hotkey_lines()
                     if "screenshot_capture -> " in line
                     and not line.endswith("registered screenshot_capture -> F8")],
            what="the screenshot line")
        self.assertEqual(len(lines), 1, lines)

    def test_ctrl_shift_m_held_toggles_click_through_once(self):
        self.hold("ctrl+shift+m")
        self.settle("IsViewable")
        toggles = self.after_the_first(
            lambda: self.web.seen(lambda r: r["kind"] == "event"
                                  and r["data"]["name"] == "overlay:click-through"),
            what="the click-through event")
        self.assertEqual([r["data"]["payload"] for r in toggles], [True])
        self.assertTrue(self.overlay.settings()["click_through"])


class PaintedTestCase(OverlayTestCase):
    def shows_text(self, window, name, words, middle=None):
        shot = self.artifact(name)

        def drawn():
            if colours_in(window, shot) < 2:
                return False
            text = text_in(shot, middle)
            return all(word in text for word in words)
        wait_until(drawn, timeout=30, step=0.5, what="the page to be drawn in " + name)


class MinimapTest(PaintedTestCase):
    def test_the_minimap_shows_its_page_each_time_it_is_shown(self):
        self.wait_loaded(OPTIONS.base_url)
        changed = self.web.call("update_settings", {"patch": {"hotkey_minimap_toggle": "Alt+N"}})
        self.assertTrue(changed["ok"], changed)
        self.key("alt+n")
        window = wait_until(lambda: x_windows("varnek_map minimap"), what="the minimap")[0]
        wait_until(lambda: self.map_state(window) == "IsViewable", what="the minimap to show")
        self.shows_text(window, "minimap.png", ["web service stand-in"])
        # Shown again after a while hidden: the toggle reloads its page as it shows it.
        self.key("alt+n")
        wait_until(lambda: self.map_state(window) == "IsUnMapped", what="the minimap to hide")
        time.sleep(3)
        self.key("alt+n")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="the minimap to show")
        self.shows_text(window, "minimap-again.png", ["web service stand-in"])


class PlaceholderTest(PaintedTestCase):
    """The web service takes every connection and never answers."""

    service = SilentService

    def test_main_shown_first_while_the_service_is_silent_shows_the_placeholder(self):
        window = self.main_window()
        # The placeholder has sent the hidden window on: the service holds its request.
        asked = wait_until(lambda: self.web.connections(), what="the page to ask the service")
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
        self.shows_text(window, "placeholder.png", ["varnek_map", "connecting"], (480, 240))
        # And the placeholder still sends the window on to the service.
        wait_until(lambda: self.web.connections() > asked, what="the page to ask again")


def pixel_at(path, x, y):
    """The colour of one pixel of a screenshot, as (red, green, blue)."""
    out = subprocess.run(["convert", path, "-format", "%[fx:int(255*u.r)],%[fx:int(255*u.g)],"
                          "%[fx:int(255*u.b)]", "-crop", "1x1+%d+%d" % (x, y), "info:"],
                         capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split(","))


def holds_colour(path, colour, within=24):
    """Whether some pixel of a screenshot is near the colour (red, green, blue)."""
    out = subprocess.run(["convert", path, "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True, check=True).stdout
    for red, green, blue in re.findall(r"\(\s*(\d+),\s*(\d+),\s*(\d+)", out):
        if max(abs(int(v) - c) for v, c in zip((red, green, blue), colour)) <= within:
            return True
    return False


# The placeholder's tint, rgba(26, 20, 48, 0.85), as an X server without a compositor shows a
# window's premultiplied pixels.
PLACEHOLDER_TINT = (22, 17, 41)


class EarlyShowTest(OverlayTestCase):
    """The web service takes every connection and never answers; the overlay is shown at
    moments of its start-up, while its placeholder loads, draws and sends the window on."""

    service = SilentService
    start_overlay = False

    def test_main_shown_at_any_moment_of_the_start_shows_the_placeholder(self):
        width, height = screen_size()
        for delay in (0.0, 0.1, 0.2, 0.3, 0.4, 0.6, 1.0):
            overlay = Overlay(os.path.join(self.tmp.name, "after-%g" % delay))
            self.addCleanup(overlay.stop)
            overlay.start()
            time.sleep(delay)
            self.key("ctrl+m")
            window = self.main_window()
            wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
            shot = self.artifact("early-show-%g.png" % delay)

            def painted():
                # Below the two centred lines of text: the tint alone.
                return (colours_in(window, shot) > 1
                        and pixel_at(shot, width // 2, height // 2 + 60) == PLACEHOLDER_TINT)
            wait_until(painted, timeout=30, step=0.5,
                       what="the placeholder when shown %gs after the hotkeys" % delay)
            self.assertEqual(overlay.stop(), 0, overlay.output())


class ServiceDownTest(PaintedTestCase):
    """Nothing listens on the web service's port; the game under the overlay is dark."""

    compositor = True
    service = NoService

    def test_main_shows_the_failed_navigation_readably(self):
        subprocess.run(["xsetroot", "-solid", "#101014"], check=True)
        width, height = screen_size()
        below_text = (width // 2, height // 2 + 60)
        root = self.artifact("service-down-root.png")
        screenshot("root", root)
        self.key("ctrl+m")
        window = self.main_window()
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
        shot = self.artifact("service-down.png")

        def readable():
            screenshot("root", shot)
            if pixel_at(shot, *below_text) == pixel_at(root, *below_text):
                return False
            return "Connection refused" in text_in(shot)
        wait_until(readable, timeout=30, step=0.5, what="the failure to be shown readably")


class TrayTest(OverlayTestCase):
    def test_the_menu_holds_its_six_items_and_quit_ends_the_program_with_0(self):
        tray = TrayMenu(self.overlay.process.pid)
        self.assertEqual([label for _, label in tray.items()], [
            "Show / Hide  (Ctrl+M)", "Toggle click-through  (Ctrl+Shift+M)",
            "Settings\u2026", "Open RCON Admin\u2026", "Check for updates\u2026", "Quit"])
        self.assertEqual(tray.title(), "varnek_map overlay  (Ctrl+M)")

        tray.click("Settings\u2026")
        window = wait_until(lambda: x_windows(SETTINGS_TITLE), what="the settings window")[0]
        wait_until(lambda: self.map_state(window) == "IsViewable", what="settings to show")

        tray.click("Quit")
        self.assertEqual(self.overlay.process.wait(timeout=15), 0)


class OddSettingsFileTest(OverlayTestCase):
    """A settings.json that is no regular file: the overlay starts on the defaults with its
    four hotkeys, leaves the thing in place, and ends on SIGTERM with status 0."""

    def check_started_on_defaults(self, is_kind):
        self.wait_loaded(OPTIONS.base_url)
        got = self.web.call("get_settings")
        self.assertTrue(got["ok"], got)
        self.assertEqual(got["value"]["opacity"], 1.0)
        self.assertEqual(got["value"]["hotkey_toggle"], "Ctrl+M")
        lines = [line.split("] ", 1)[1] for line in self.overlay.hotkey_lines()]
        self.assertEqual(lines, ["registered toggle -> Ctrl+M",
                                 "registered click_through -> Ctrl+Shift+M",
                                 "registered screenshot_capture -> F8",
                                 "registered locate -> Ctrl+Shift+L"])
        self.assertEqual(self.overlay.stop(), 0, "exit status on SIGTERM")
        self.assertTrue(is_kind(self.overlay.file("settings.json")))


class SettingsFolderTest(OddSettingsFileTest):
    def prepare(self, overlay):
        os.makedirs(os.path.join(overlay.file("settings.json"), "inside"))

    def test_settings_json_as_a_folder(self):
        self.check_started_on_defaults(os.path.isdir)


class SettingsPipeTest(OddSettingsFileTest):
    def prepare(self, overlay):
        os.makedirs(overlay.data, exist_ok=True)
        os.mkfifo(overlay.file("settings.json"))

    def test_settings_json_as_a_pipe(self):
        self.check_started_on_defaults(lambda path: stat.S_ISFIFO(os.stat(path).st_mode))


class SettingsUnreadableTest(OverlayTestCase):
    """A settings.json left by hand or by an older version, with saved servers and passwords,
    that does not read (one value of the wrong type): the overlay starts on the defaults, and the
    first change keeps the file aside, whole, before it saves the new record."""

    TEXT = json.dumps({
        "click_through": False,
        "opacity": "0.35",
        "rcon_host": "203.0.113.10",
        "rcon_password": "main-pw",
        "rcon_player_name": "Survivor",
        "rcon_profiles": [
            {"id": "eu-1", "name": "EU 1", "host": "203.0.113.10", "port": 8881,
             "password": "rcon-pw",
             "srvfs": {"protocol": "sftp", "log_dir": "/home/scum/Saved/Logs",
                       "host": "203.0.113.10", "port": 2222, "user": "scum",
                       "password": "sftp-pw"}},
            {"id": "us-2", "name": "US 2", "host": "us.example.net", "port": 7779,
             "password": "pw2"},
        ],
    }, indent=2)

    def prepare(self, overlay):
        os.makedirs(overlay.data, exist_ok=True)
        with open(overlay.file("settings.json"), "w", encoding="utf-8") as f:
            f.write(self.TEXT)

    def toggle_click_through(self, state):
        self.key("ctrl+shift+m")
        wait_until(lambda: (self.overlay.settings() or {}).get("click_through") is state,
                   what="the click-through toggle to be saved")

    def test_the_first_change_keeps_the_unreadable_file_aside(self):
        self.toggle_click_through(True)
        with open(self.overlay.file("settings.json.unreadable"), encoding="utf-8") as f:
            self.assertEqual(f.read(), self.TEXT)
        saved = self.overlay.settings()
        self.assertEqual(saved["rcon_profiles"], [])
        self.assertEqual(saved["opacity"], 1.0)
        self.assertEqual(stat.S_IMODE(os.stat(self.overlay.file("settings.json")).st_mode), 0o600)

        self.toggle_click_through(False)
        self.assertFalse(os.path.exists(self.overlay.file("settings.json.unreadable-2")))
        path = os.path.realpath(self.overlay.file("settings.json"))
        told = [line for line in self.overlay.output().splitlines()
                if line.startswith("[overlay] the settings file ")]
        self.assertEqual(len(told), 1, told)
        self.assertRegex(told[0], "^" + re.escape(
            "[overlay] the settings file %s could not be read (invalid type: string \"0.35\", "
            "expected f64" % path) + ".*" + re.escape(
            "): it is kept as %s.unreadable, and the settings are saved anew from the defaults"
            % path) + "$")


class TerminationTest(OverlayTestCase):
    """SIGTERM at any moment of start-up ends the program with status 0. The program is
    started with SIGTERM blocked, so that one sent before main is held until the program takes
    it over, instead of meeting the system's default action in the dynamic loader."""

    start_overlay = False

    def test_sigterm_at_every_moment_of_start_up(self):
        def blocked():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})

        for delay in (0.0, 0.01, 0.05, 0.2, 0.5, 1.0, 2.0):
            overlay = Overlay(os.path.join(self.tmp.name, "after-%g" % delay))
            overlay.process = subprocess.Popen([OPTIONS.exe], env=overlay.env,
                                               stdout=overlay.log, stderr=subprocess.STDOUT,
                                               start_new_session=True, preexec_fn=blocked)
            time.sleep(delay)
            status = overlay.stop()
            self.assertEqual(status, 0, "SIGTERM %gs after the start:\n%s"
                             % (delay, overlay.output()))


class SettingsPageTestCase(OverlayTestCase):
    """The settings window, opened from the web service's page, with the keyboard in it."""

    compositor = True

    def focused_settings_page(self, shot, drawn=lambda window, path: True):
        """Opens the settings window, waits for its page to be drawn (and for drawn(window, path
        of the screenshot) to hold) and gives it the keyboard."""
        self.wait_loaded(OPTIONS.base_url)
        self.assertTrue(self.web.call("open_settings")["ok"])
        window = wait_until(lambda: x_windows(SETTINGS_TITLE), what="the settings window")[0]
        wait_until(lambda: self.map_state(window) == "IsViewable", what="settings to show")
        path = self.artifact(shot)
        wait_until(lambda: colours_in(window, path) > 64 and drawn(window, path), timeout=60,
                   step=0.5, what="the settings page to be drawn")
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        return window

    def stored(self, key, value, what):
        wait_until(lambda: (self.overlay.settings() or {}).get(key) == value, what=what)


class SettingsWindowTest(SettingsPageTestCase):
    def test_open_settings_shows_the_page_and_its_slider_saves_opacity(self):
        self.wait_loaded(OPTIONS.base_url)
        opened = self.web.call("open_settings")
        self.assertTrue(opened["ok"], opened)
        window = wait_until(lambda: x_windows(SETTINGS_TITLE), what="the settings window")[0]
        wait_until(lambda: self.map_state(window) == "IsViewable", what="settings to show")
        # The page has drawn its form once the window shows more than its background.
        shot = self.artifact("settings-window.png")
        wait_until(lambda: colours_in(window, shot) > 64, what="the settings page to be drawn")
        # The opacity slider is the page's first control: focus it and move it down.
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        self.key("Tab")
        for _ in range(5):
            self.key("Left")
        saved = wait_until(lambda: (self.overlay.settings() or {}).get("opacity", 1.0) < 1.0,
                           what="the slider to save the opacity")
        self.assertTrue(saved)
        self.assertLess(self.overlay.settings()["opacity"], 1.0)

    def test_tab_moves_through_the_hotkey_fields_to_every_control(self):
        self.wait_loaded(OPTIONS.base_url)
        self.assertTrue(self.web.call("open_settings")["ok"])
        window = wait_until(lambda: x_windows(SETTINGS_TITLE), what="the settings window")[0]
        wait_until(lambda: self.map_state(window) == "IsViewable", what="settings to show")
        wait_until(lambda: colours_in(window, self.artifact("settings-tab.png")) > 64,
                   what="the settings page to be drawn")
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        # Slider, click-through, both hotkey fields, one back and on again: launch at login.
        for combo in ("Tab", "Tab", "Tab", "Tab", "shift+Tab", "Tab", "Tab", "space"):
            self.key(combo)
        wait_until(lambda: (self.overlay.settings() or {}).get("autostart"),
                   what="launch at login to be turned on from the keyboard")
        stored = self.overlay.settings()
        self.assertEqual((stored["hotkey_toggle"], stored["hotkey_click_through"]),
                         ("Ctrl+M", "Ctrl+Shift+M"))
        self.assertEqual(self.overlay.hotkey_lines()[4:], [])

    def test_super_combinations_are_recorded_and_tab_goes_on_after_the_field(self):
        self.focused_settings_page("settings-super.png")
        # Slider, click-through, the show/hide field.
        for combo in ("Tab", "Tab", "Tab", "super+k"):
            self.key(combo)
        self.stored("hotkey_toggle", "Meta+K", "Super+K to be recorded as Meta+K")
        # The field let go; Tab goes on to the next field, not back to the top.
        for combo in ("Tab", "ctrl+super+k"):
            self.key(combo)
        self.stored("hotkey_click_through", "Ctrl+Meta+K", "Ctrl+Super+K to be recorded")
        for combo in ("Tab", "space"):
            self.key(combo)
        self.stored("autostart", True, "Tab to reach launch at login after the field")
        # Super+Tab is a combination too, not a move of the focus.
        for combo in ("shift+Tab", "shift+Tab", "super+Tab"):
            self.key(combo)
        self.stored("hotkey_toggle", "Meta+Tab", "Super+Tab to be recorded")

    def test_tab_reaches_the_controls_after_an_update_check(self):
        self.focused_settings_page("settings-check.png")
        # Slider, click-through, both hotkey fields, launch at login, "Check for updates".
        for _ in range(6):
            self.key("Tab")
        self.key("space")
        # The stand-in serves no manifest: the check ends in an error, in its colour.
        out = self.artifact("settings-checked.png")
        window = x_windows(SETTINGS_TITLE)[0]
        wait_until(lambda: colours_in(window, out) and holds_colour(out, (248, 113, 113)),
                   timeout=30, step=0.5, what="the check to answer")
        # The button is the page's last control: Tab leaves the page, and the next one enters
        # it again at the top, as before a check.
        for combo in ("Tab", "Tab", "Tab", "space"):
            self.key(combo)
        self.stored("click_through", True, "Tab to reach click-through after the check")


def start_session():
    """Gives the run a home of its own, removed at its end: the HOME and XDG folders of all it
    starts, and of the services that the session bus starts for them, so that window managers
    and desktop services keep their settings there and not in the home of whoever runs the
    tests; then starts the tray's watcher."""
    home = tempfile.mkdtemp(prefix="varnek-e2e-home-")
    atexit.register(shutil.rmtree, home, ignore_errors=True)
    folders = {"HOME": home}
    for name, below in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                        ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
        folders[name] = os.path.join(home, below)
    os.environ.update(folders)
    told = gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                 "--method", "org.freedesktop.DBus.UpdateActivationEnvironment",
                 "{%s}" % ", ".join("'%s': '%s'" % item for item in folders.items()))
    if told is None:
        raise RuntimeError("the session bus did not take the run's home")
    status_notifier_watcher.start()


def read_options(add_options=None):
    """Reads the harness's options into OPTIONS (add_options adds a file's own) and starts the
    run's session (start_session); answers the options read and the command line left to unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--base-url", required=True)
    parser.add_argument("--artifacts")
    if add_options:
        add_options(parser)
    args, rest = parser.parse_known_args()
    OPTIONS.exe, OPTIONS.base_url, OPTIONS.artifacts = args.exe, args.base_url, args.artifacts
    start_session()
    return args, [sys.argv[0]] + rest


# The exit status of a run whose every case skipped itself: a skip for the test runner (the
# case's SKIP_RETURN_CODE), not a pass.
SKIPPED = 77


def run_cases(argv):
    """Runs the cases of the command line and exits: 0 when they pass, SKIPPED when each of them
    skipped itself, else 1."""
    result = unittest.main(argv=argv, verbosity=2, exit=False).result
    if result.wasSuccessful() and result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0 if result.wasSuccessful() else 1)


def main():
    _, argv = read_options()
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()

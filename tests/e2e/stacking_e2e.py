"""End-to-end tests of the overlay over a full-screen game under a real window manager: the
overlay's end-to-end build, a stand-in game window (scum_window) of one solid colour that asks
for full screen and takes the focus, and one of openbox, fluxbox, icewm, xfwm4, i3 or dwm, or
none. Several window managers put a focused full-screen window above every "keep above" window;
the overlay and the minimap must stay above it all the same, and the overlay must not take the
focus from the game when it goes back above it. The overlay is a good neighbour too: it stays
under a screen locker (desktop_peer's stand-ins), gives up against a window that raises itself,
keeps to its workspace and lets the program's own windows above it.

Built on the harness of overlay_e2e.py and tracking_e2e.py; run under dbus-run-session and
on_xvfb.sh, see tests/CMakeLists.txt.
"""

import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tracking_e2e  # noqa: E402
from overlay_e2e import (OPTIONS, SETTINGS_TITLE, OverlayTestCase, colours_in,  # noqa: E402
                         pixel_at, read_options, screen_size, screenshot, wait_until, x_info,
                         x_windows)
from tracking_e2e import GameWindow  # noqa: E402

WINDOW_MANAGER = None
DESKTOP_PEER = None
GAME_COLOUR = (200, 40, 160)
# The command of each window manager; {home} is a folder of its own for its configuration.
WINDOW_MANAGERS = {
    "none": None,
    "openbox": ["openbox"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "xfwm4": ["xfwm4", "--compositor=off"],
    "i3": ["i3", "-c", "{home}/i3.config"],
    "dwm": ["dwm"],
}
# No bar, no wizard, no focus following the pointer: the manager focuses on a click, as on a
# desktop where a game is played.
I3_CONFIG = """# i3 config file (v4)
font pango:monospace 8
focus_follows_mouse no
"""


def root_property(name):
    return subprocess.run(["xprop", "-root", name], capture_output=True, text=True).stdout


def focused_window():
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout
    return int(out.strip() or 0)


def window_origin(window):
    info = x_info(window)
    return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])


def stacking():
    """The shown children of the root from the bottom to the top, each as the set of the ids of
    the child and of the windows inside it."""
    out = subprocess.run([DESKTOP_PEER, "stack"], capture_output=True, text=True,
                         check=True).stdout
    return [set(int(word, 16) for word in line.split()) for line in out.splitlines()]


def stacked_at(window):
    """Where the root's child holding the window (its id in decimal, or hexadecimal after "0x")
    is in the stacking, counted from the bottom."""
    return next(i for i, child in enumerate(stacking()) if int(window, 0) in child)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def x_server_pid():
    """The Xvfb that serves this display, or None."""
    display = os.environ.get("DISPLAY", "")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if os.path.basename(argv[0]) == "Xvfb" and display in argv:
            return int(pid)
    return None


class Peer:
    """A desktop_peer process: a stand-in that answers "ready 0x<id>" (self.id), or the watcher,
    whose lines go to a file."""

    def __init__(self, *args, output=None):
        self.output = output
        out = open(output, "w") if output else subprocess.PIPE
        self.process = subprocess.Popen([DESKTOP_PEER] + list(args), stdout=out, text=True)
        self.id = None
        if output:
            out.close()
            return
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        line = self.process.stdout.readline() if ready else ""
        if not line.startswith("ready "):
            self.stop()
            raise AssertionError("desktop_peer %s did not come up" % args[0])
        self.id = line.split()[1]

    def lines(self):
        with open(self.output, encoding="utf-8") as f:
            return f.read().splitlines()

    def stop(self):
        self.process.kill()
        self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()


class StackingTestCase(OverlayTestCase):
    def setUp(self):
        # The window manager runs before the overlay starts, as on a desktop, in the run's home.
        # The mark of a window manager of an earlier case may be left on the root window.
        subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"], check=True)
        if WINDOW_MANAGERS[WINDOW_MANAGER]:
            home = tempfile.TemporaryDirectory(prefix="varnek-e2e-wm-", ignore_cleanup_errors=True)
            self.addCleanup(home.cleanup)
            with open(os.path.join(home.name, "i3.config"), "w", encoding="utf-8") as f:
                f.write(I3_CONFIG)
            command = [word.format(home=home.name) for word in WINDOW_MANAGERS[WINDOW_MANAGER]]
            manager = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (manager.terminate(), manager.wait()))
            wait_until(lambda: "window id #" in root_property("_NET_SUPPORTING_WM_CHECK"),
                       what="the window manager " + WINDOW_MANAGER)
        super().setUp()
        self.wait_loaded(OPTIONS.base_url)
        width, height = screen_size()
        # Sample points away from the stand-in page's text in the top left corner.
        self.points = [(width // 10, height // 6), (width // 2, height // 2),
                       (width * 9 // 10, height * 5 // 6)]

    def start_game(self):
        picture = os.path.join(self.tmp.name, "game.ppm")
        with open(picture, "wb") as f:
            f.write(b"P6\n1 1\n255\n" + bytes(GAME_COLOUR))
        width, height = screen_size()
        self.game = GameWindow(self.tmp.name, "--title", "SCUM", "--image", picture, "--fullscreen",
                               "--undecorated", "--geometry", "%dx%d+0+0" % (width, height))
        self.addCleanup(self.game.stop)
        self.game_id = int(self.game.id, 16)
        if WINDOW_MANAGER == "none":
            # The keyboard goes to the window under the pointer (PointerRoot), the game included.
            return
        subprocess.run(["xdotool", "windowactivate", "--sync", self.game.id], check=False)
        wait_until(lambda: focused_window() == self.game_id, what="the game to have the focus")

    def peer(self, *args, output=None):
        peer = Peer(*args, output=output)
        self.addCleanup(peer.stop)
        return peer

    def assert_keys_reach_the_game(self):
        self.key("a")
        wait_until(lambda: "key a press typed" in self.game.lines(),
                   what="a key typed to reach the game")

    def shot(self, name):
        path = self.artifact("stacking-%s-%s.png" % (WINDOW_MANAGER, name))
        screenshot("root", path)
        return path

    def game_shows_at(self, path):
        return [point for point in self.points if pixel_at(path, *point) == GAME_COLOUR]

    def assert_overlay_above(self, name):
        """The screen shows the overlay at every sample point, now and a moment later, when a
        window manager that answers late has restacked."""
        for moment in ("", "-later"):
            if moment:
                time.sleep(1)
            path = self.shot(name + moment)
            self.assertEqual(self.game_shows_at(path), [], "the game covers the overlay in " + path)

    def show_overlay(self):
        window = self.main_window()
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
        return window

    def minimap_hotkey(self):
        changed = self.web.call("update_settings", {"patch": {"hotkey_minimap_toggle": "Alt+N"}})
        self.assertTrue(changed["ok"], changed)

    def show_minimap(self):
        self.key("alt+n")
        minimap = wait_until(lambda: x_windows("varnek_map minimap"), what="the minimap")[0]
        wait_until(lambda: self.map_state(minimap) == "IsViewable", what="the minimap to show")
        return minimap

    def click_beside(self, minimap):
        """A click into the game beside the minimap, which the game receives."""
        x, y = window_origin(minimap)
        width, _ = screen_size()
        beside = (x + 460, y + 100) if x + 460 < width else (x - 100, y + 100)
        subprocess.run(["xdotool", "mousemove", str(beside[0]), str(beside[1]), "click", "1"],
                       check=True)
        wait_until(lambda: "button 1 %d %d" % beside in self.game.lines(),
                   what="the click to reach the game")

    def set_click_through(self, on):
        self.key("ctrl+shift+m")
        wait_until(lambda: (self.overlay.settings() or {}).get("click_through") is on,
                   what="click-through to be %s" % ("on" if on else "off"))

    def play_and_come_back(self):
        """Click-through on and a click into the game; then off again and a click, which the
        overlay takes."""
        self.set_click_through(True)
        self.assert_overlay_above("click-through-on")
        subprocess.run(["xdotool", "mousemove", "300", "400", "click", "1"], check=True)
        wait_until(lambda: "button 1 300 400" in self.game.lines(),
                   what="the click to reach the game")
        self.assert_overlay_above("after-a-click-into-the-game")
        self.assertEqual(focused_window(), self.game_id,
                         "the overlay went back above the game without taking its focus")

        self.set_click_through(False)
        subprocess.run(["xdotool", "mousemove", "500", "600", "click", "1"], check=True)
        click = self.web.wait_for(lambda r: r["kind"] == "click")
        self.assertEqual(click["data"], {"x": 500, "y": 600})
        self.assertEqual([line for line in self.game.lines() if line.startswith("button ")],
                         ["button 1 300 400"])
        self.assert_overlay_above("after-a-click-into-the-overlay")


class StackingTest(StackingTestCase):
    def test_the_overlay_stays_above_a_focused_full_screen_game(self):
        self.start_game()
        self.assertEqual(len(self.game_shows_at(self.shot("game"))), len(self.points),
                         "the game fills the screen")
        self.show_overlay()
        self.assert_overlay_above("shown")
        self.play_and_come_back()
        # Hiding still hides: the game is seen again.
        window = self.main_window()
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsUnMapped", what="main to be hidden")
        wait_until(lambda: len(self.game_shows_at(self.shot("hidden"))) == len(self.points),
                   what="the game to be seen again")

    def test_a_game_started_after_the_overlay_was_shown_stays_below_it(self):
        self.show_overlay()
        self.start_game()
        self.assert_overlay_above("game-started-later")
        self.play_and_come_back()

    def test_the_overlay_moves_with_the_pointer_when_its_page_drags_it(self):
        # The window manager moves only the windows it manages: the program moves this one.
        window = self.show_overlay()
        subprocess.run(["xdotool", "mousemove", "200", "200", "mousedown", "1"], check=True)
        self.web.wait_for(lambda r: r["kind"] == "click")
        dragged = self.web.call("plugin:window|start_dragging")
        self.assertTrue(dragged["ok"], dragged)
        subprocess.run(["xdotool", "mousemove", "250", "230"], check=True)
        subprocess.run(["xdotool", "mousemove", "300", "250", "mouseup", "1"], check=True)
        wait_until(lambda: window_origin(window) == (100, 50), what="main to follow the pointer")
        # The button is up: the window stays where it was left.
        subprocess.run(["xdotool", "mousemove", "400", "400"], check=True)
        time.sleep(0.5)
        self.assertEqual(window_origin(window), (100, 50))

    def test_the_minimap_stays_above_the_game_too(self):
        self.minimap_hotkey()
        self.start_game()
        minimap = self.show_minimap()
        x, y = window_origin(minimap)
        self.points = [(x + 100, y + 100), (x + 250, y + 250)]
        self.assert_overlay_above("minimap")
        # The minimap took the focus as it was shown; a click into the game beside it gives the
        # game the focus back, and the minimap stays above it.
        self.click_beside(minimap)
        wait_until(lambda: focused_window() == self.game_id, what="the game to have the focus")
        self.assert_overlay_above("minimap-after-a-click-into-the-game")


class LockerTest(StackingTestCase):
    """A screen locker is an override-redirect window above every other; what the overlay shows
    must not come above it, where anyone at the machine would see it."""

    def test_a_screen_locker_stays_above_the_overlay_when_a_window_maps_under_it(self):
        main = self.show_overlay()
        locker = self.peer("locker")
        watcher = self.peer("watch", output=os.path.join(self.tmp.name, "watch.txt"))
        wait_until(lambda: watcher.lines(), what="the watcher")
        window = self.peer("window", "--below", locker.id)
        time.sleep(3)
        tops = [line for line in watcher.lines() if line.startswith("top ")]
        self.assertEqual(set(tops), {"top " + locker.id}, "the locker is the topmost window")
        # The overlay still went above the new window, under the locker.
        self.assertLess(stacked_at(window.id), stacked_at(main))
        self.assertLess(stacked_at(main), stacked_at(locker.id))


class RaiseWarTest(StackingTestCase):
    """Without a window manager, a window that raises itself whenever it is covered."""

    def test_the_overlay_gives_up_against_a_window_that_raises_itself(self):
        raiser = self.peer("raiser")
        watcher = self.peer("watch", output=os.path.join(self.tmp.name, "watch.txt"))
        wait_until(lambda: watcher.lines(), what="the watcher")
        pids = {"the overlay": self.overlay.process.pid, "the X server": x_server_pid()}
        before = {name: cpu_seconds(pid) for name, pid in pids.items() if pid}
        main = self.show_overlay()
        time.sleep(30)
        configured = "configure %#x" % int(main)
        restacks = watcher.lines().count(configured)
        print("\nrestacks of the overlay over 30 s: %d" % restacks, file=sys.stderr)
        for name, seconds in before.items():
            cpu = cpu_seconds(pids[name]) - seconds
            print("CPU of %s over 30 s: %.2f s (%.1f %% of a core)" % (name, cpu, cpu / 30 * 100),
                  file=sys.stderr)
        self.assertLessEqual(restacks, 36, "restacks of the overlay over 30 s")
        self.assertEqual(self.map_state(main), "IsViewable")
        # A change of another window is tried again.
        seen = len(watcher.lines())
        self.peer("window")
        wait_until(lambda: configured in watcher.lines()[seen:],
                   what="the overlay to restack after a new window")
        self.assertEqual(self.map_state(raiser.id), "IsViewable")


class WorkspaceTest(StackingTestCase):
    """The overlay and the minimap are on the workspace where they were shown."""

    def switch_to(self, desktop):
        subprocess.run(["xdotool", "set_desktop", str(desktop)], check=True)
        wait_until(lambda: root_property("_NET_CURRENT_DESKTOP").strip().endswith("= %d" % desktop),
                   what="workspace %d" % (desktop + 1))

    def test_the_overlay_stays_on_its_workspace(self):
        self.minimap_hotkey()
        main = self.show_overlay()
        minimap = self.show_minimap()
        self.switch_to(1)
        for window in (main, minimap):
            wait_until(lambda: self.map_state(window) == "IsUnMapped",
                       what="the overlay to leave workspace 2")
        self.switch_to(0)
        for window in (main, minimap):
            wait_until(lambda: self.map_state(window) == "IsViewable",
                       what="the overlay to come back on workspace 1")
        # Shown on another workspace, the overlay goes there.
        self.switch_to(1)
        wait_until(lambda: self.map_state(main) == "IsUnMapped", what="main to leave")
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(main) == "IsViewable", what="main on workspace 2")
        self.switch_to(0)
        wait_until(lambda: self.map_state(main) == "IsUnMapped", what="main to stay on 2")
        self.assertEqual(self.map_state(minimap), "IsViewable")


class OwnWindowsTest(StackingTestCase):
    """The program's own windows that the user opens come above the shown overlay."""

    def test_settings_opened_over_the_shown_overlay_is_on_top_and_takes_the_keys(self):
        self.start_game()
        main = self.show_overlay()
        self.assert_overlay_above("before-settings")
        self.assertTrue(self.web.call("open_settings")["ok"])
        window = wait_until(lambda: x_windows(SETTINGS_TITLE), what="the settings window")[0]
        wait_until(lambda: self.map_state(window) == "IsViewable", what="settings to show")
        wait_until(lambda: stacked_at(window) > stacked_at(main), what="settings above main")
        wait_until(lambda: colours_in(window, self.artifact("stacking-settings.png")) > 64,
                   what="the settings page to be drawn")
        time.sleep(1)
        self.assertGreater(stacked_at(window), stacked_at(main), "the overlay stays under it")
        # The opacity slider is the page's first control.
        self.key("Tab")
        for _ in range(5):
            self.key("Left")
        wait_until(lambda: (self.overlay.settings() or {}).get("opacity", 1.0) < 1.0,
                   what="the slider to take the keys")
        self.assertGreater(stacked_at(window), stacked_at(main))


class FocusTest(StackingTestCase):
    """The game gets its keyboard back from the overlay's windows."""

    def test_the_game_gets_the_keys_when_the_manager_activates_it(self):
        self.start_game()
        self.show_overlay()
        subprocess.run(["xdotool", "mousemove", "500", "600", "click", "1"], check=True)
        self.web.wait_for(lambda r: r["kind"] == "click")
        subprocess.run(["xdotool", "windowactivate", self.game.id], check=False)
        wait_until(lambda: focused_window() == self.game_id, what="the game to have the focus")
        self.assert_keys_reach_the_game()

    def test_the_game_gets_the_keys_after_a_click_beside_the_minimap(self):
        self.minimap_hotkey()
        self.start_game()
        self.click_beside(self.show_minimap())
        self.assert_keys_reach_the_game()


def main():
    global WINDOW_MANAGER, DESKTOP_PEER

    def add_options(parser):
        parser.add_argument("--scum-window", required=True)
        parser.add_argument("--desktop-peer", required=True)
        parser.add_argument("--window-manager", required=True, choices=sorted(WINDOW_MANAGERS))

    args, argv = read_options(add_options)
    tracking_e2e.SCUM_WINDOW = args.scum_window
    DESKTOP_PEER = args.desktop_peer
    WINDOW_MANAGER = args.window_manager
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()

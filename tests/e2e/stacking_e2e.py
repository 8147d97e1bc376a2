"""End-to-end tests of the overlay over a full-screen game under a real window manager: the
overlay's end-to-end build, a stand-in game window (scum_window) of one solid colour that asks
for full screen and takes the focus, and one of openbox, fluxbox, icewm or xfwm4. Several window
managers put a focused full-screen window above every "keep above" window; the overlay and the
minimap must stay above it all the same, and the overlay must not take the focus from the game
when it goes back above it.

Built on the harness of overlay_e2e.py and tracking_e2e.py; run under dbus-run-session and
on_xvfb.sh, see tests/CMakeLists.txt.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tracking_e2e  # noqa: E402
from overlay_e2e import (OPTIONS, OverlayTestCase, pixel_at, read_options,  # noqa: E402
                         screen_size, screenshot, wait_until, x_info, x_windows)
from tracking_e2e import GameWindow  # noqa: E402

WINDOW_MANAGER = None
GAME_COLOUR = (200, 40, 160)
WINDOW_MANAGERS = {
    "openbox": ["openbox"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "xfwm4": ["xfwm4", "--compositor=off"],
}


def root_property(name):
    return subprocess.run(["xprop", "-root", name], capture_output=True, text=True).stdout


def focused_window():
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout
    return int(out.strip() or 0)


def window_origin(window):
    info = x_info(window)
    return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])


class StackingTestCase(OverlayTestCase):
    def setUp(self):
        # The window manager runs before the overlay starts, as on a desktop, in the run's home.
        # The mark of a window manager of an earlier case may be left on the root window.
        subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"], check=True)
        manager = subprocess.Popen(WINDOW_MANAGERS[WINDOW_MANAGER], stdout=subprocess.DEVNULL,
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
        subprocess.run(["xdotool", "windowactivate", "--sync", self.game.id], check=False)
        wait_until(lambda: focused_window() == self.game_id, what="the game to have the focus")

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
        changed = self.web.call("update_settings", {"patch": {"hotkey_minimap_toggle": "Alt+N"}})
        self.assertTrue(changed["ok"], changed)
        self.start_game()
        self.key("alt+n")
        minimap = wait_until(lambda: x_windows("varnek_map minimap"), what="the minimap")[0]
        wait_until(lambda: self.map_state(minimap) == "IsViewable", what="the minimap to show")
        x, y = window_origin(minimap)
        self.points = [(x + 100, y + 100), (x + 250, y + 250)]
        self.assert_overlay_above("minimap")
        # The minimap took the focus as it was shown; a click into the game beside it gives the
        # game the focus back, and the minimap stays above it.
        width, _ = screen_size()
        beside = (x + 460, y + 100) if x + 460 < width else (x - 100, y + 100)
        subprocess.run(["xdotool", "mousemove", str(beside[0]), str(beside[1]), "click", "1"],
                       check=True)
        wait_until(lambda: "button 1 %d %d" % beside in self.game.lines(),
                   what="the click to reach the game")
        wait_until(lambda: focused_window() == self.game_id, what="the game to have the focus")
        self.assert_overlay_above("minimap-after-a-click-into-the-game")


def main():
    global WINDOW_MANAGER

    def add_options(parser):
        parser.add_argument("--scum-window", required=True)
        parser.add_argument("--window-manager", required=True, choices=sorted(WINDOW_MANAGERS))

    args, argv = read_options(add_options)
    tracking_e2e.SCUM_WINDOW = args.scum_window
    WINDOW_MANAGER = args.window_manager
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()

"""End-to-end tests of the overlay with the game's window: a stand-in window titled "SCUM"
(scum_window, built with the tests) on a 1920x1080 screen, the overlay's end-to-end build,
the screenshot hotkey, click-through and keys sent into the game.

Built on the harness of overlay_e2e.py; run under dbus-run-session and on_xvfb.sh, see
src/app/tests-x11.cmake.
"""

import os
import select
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import OPTIONS, OverlayTestCase, read_options, wait_until  # noqa: E402

SCUM_WINDOW = None
WIDTH, HEIGHT = 1920, 1080
GREY = bytes((90, 100, 95))
RED = bytes((230, 20, 20))

# The in-game map of a 1920x1080 capture: a square of side 1018 from column 451 and row 31,
# whose edges are the world coordinates 619200 (left, top) and -904800 (right, bottom).
MAP_LEFT, MAP_TOP, MAP_SIDE = 451, 31, 1018


def world(pixel, edge):
    return 619200 - (pixel - edge) / MAP_SIDE * 1524000


def map_picture(path, marker_x, marker_y):
    """A full-HD map with a 7x7 red marker centred on (marker_x, marker_y), as binary PPM."""
    row = bytearray(GREY * WIDTH)
    marked = bytearray(row)
    marked[(marker_x - 3) * 3:(marker_x + 4) * 3] = RED * 7
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
        for y in range(HEIGHT):
            out.write(marked if abs(y - marker_y) <= 3 else row)


def death_picture(path):
    """The game's death screen at full HD: nearly black, with a red title in the top quarter."""
    row = bytearray(bytes((12, 10, 10)) * WIDTH)
    title = bytearray(row)
    title[700 * 3:1220 * 3] = bytes((220, 16, 16)) * 520
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
        for y in range(HEIGHT):
            out.write(title if 150 <= y < 200 else row)


class GameWindow:
    """A scum_window process; its record file lists the keys and clicks it received."""

    def __init__(self, root, *options):
        self.record = os.path.join(root, "scum-window.record")
        self.process = subprocess.Popen([SCUM_WINDOW, "--record", self.record] + list(options),
                                        stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        line = self.process.stdout.readline() if ready else ""
        if not line.startswith("ready "):
            self.stop()
            raise AssertionError("the game window did not come up")
        self.id = line.split()[1]

    def lines(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class GameTestCase(OverlayTestCase):
    marker = (960, 540)

    def setUp(self):
        super().setUp()
        picture = os.path.join(self.tmp.name, "map.ppm")
        map_picture(picture, *self.marker)
        self.game = GameWindow(self.tmp.name, "--title", "SCUM", "--image", picture)
        self.addCleanup(self.game.stop)
        self.wait_loaded(OPTIONS.base_url)

    def shown_main(self):
        window = self.main_window()
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsViewable", what="main to be shown")
        return window


class ScreenshotHotkeyTest(GameTestCase):
    # The press brings "main" up over the game before the capture: the game shows through its
    # transparent page only where a compositor blends the two.
    compositor = True
    # Left of the map's centre and on its middle row: x and y differ, so a swap shows.
    marker = (705, 540)

    def test_f8_reads_the_marker_off_the_game_window_and_tells_the_page(self):
        self.key("F8")
        event = self.web.wait_for(lambda r: r["kind"] == "event"
                                  and r["data"]["name"] == "auto-pin-position")
        position = event["data"]["payload"]
        self.assertAlmostEqual(position["x"], world(705, MAP_LEFT), places=6)
        self.assertAlmostEqual(position["y"], world(540, MAP_TOP), places=6)
        self.assertAlmostEqual(position["y"], -142800, places=6)
        self.assertEqual((position["z"], position["source"]), (0, "screenshot"))
        result = self.web.wait_for(lambda r: r["kind"] == "event"
                                   and r["data"]["name"] == "screenshot-result")
        self.assertTrue(result["data"]["payload"]["success"])


class OverlayShownLocateTest(GameTestCase):
    """The overlay shown over the game, its page drawing a red pin of its own inside the map's
    search window, larger than the game's marker: the capture reads the game's marker alone."""
    marker = (705, 540)

    def assert_located(self, x, y):
        self.assertAlmostEqual(x, world(705, MAP_LEFT), places=6)
        self.assertAlmostEqual(y, world(540, MAP_TOP), places=6)

    def commanded_twice(self):
        for _ in range(2):
            got = self.web.call("trigger_screenshot_capture", {"allowScreenFallback": False})
            self.assertTrue(got["ok"], got)
            self.assert_located(got["value"]["detected_x"], got["value"]["detected_y"])

    def pressed_twice(self):
        for _ in range(2):
            before = len(self.web.seen(self.is_result))
            self.key("F8")
            wait_until(lambda: len(self.web.seen(self.is_result)) > before,
                       what="the screenshot's result")
            result = self.web.seen(self.is_result)[before]["data"]["payload"]
            self.assertTrue(result["success"], result)
            position = [r for r in self.web.seen(self.is_position)][-1]["data"]["payload"]
            self.assert_located(position["x"], position["y"])

    @staticmethod
    def is_result(report):
        return report["kind"] == "event" and report["data"]["name"] == "screenshot-result"

    @staticmethod
    def is_position(report):
        return report["kind"] == "event" and report["data"]["name"] == "auto-pin-position"

    def test_the_command_and_f8_read_the_games_marker_with_the_overlay_shown_or_hidden(self):
        window = self.shown_main()
        self.web.draw(1200, 300, 14, 14, "rgb(230, 20, 20)")
        self.commanded_twice()
        self.pressed_twice()
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(window) == "IsUnMapped", what="main to be hidden")
        self.commanded_twice()
        # F8 brings the overlay up before its capture.
        self.pressed_twice()
        self.assertEqual(self.map_state(window), "IsViewable")


class OverlayShownLocateCompositedTest(OverlayShownLocateTest):
    compositor = True


class OverlayShownDeathTest(GameTestCase):
    """The death detector with the overlay shown over a light game scene, the page drawing red
    in its top quarter: the page is no death screen; the game's own death screen is."""

    def locate(self):
        got = self.web.call("trigger_screenshot_capture", {"allowScreenFallback": False})
        self.assertTrue(got["ok"] and got["value"]["detected_x"] is not None, got)

    def deaths(self):
        return self.web.seen(lambda r: r["kind"] == "marker-post" or (
            r["kind"] == "event" and r["data"]["name"] in ("death-marker-saved",
                                                           "death-no-coords")))

    def test_only_the_games_death_screen_is_a_death(self):
        got = self.web.call("set_overlay_session", {"discordId": "d-1", "mapId": "m-1"})
        self.assertTrue(got["ok"], got)
        self.shown_main()
        self.web.draw(100, 40, 600, 120, "rgb(230, 20, 20)")
        # A fresh position all along, so that a death would be posted.
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            self.locate()
            time.sleep(5)
            self.assertEqual(self.deaths(), [])

        self.locate()
        self.game.stop()
        picture = os.path.join(self.tmp.name, "death.ppm")
        death_picture(picture)
        self.game = GameWindow(self.tmp.name, "--title", "SCUM", "--image", picture)
        self.addCleanup(self.game.stop)
        saved = self.web.wait_for(lambda r: r["kind"] == "event"
                                  and r["data"]["name"] == "death-marker-saved")
        self.assertEqual(saved["data"]["payload"]["marker_id"], "mk-1")
        time.sleep(4)  # more passes on the same death screen, within the cooldown
        self.assertEqual([r["kind"] for r in self.deaths()], ["marker-post", "event"])


class OverlayShownDeathCompositedTest(OverlayShownDeathTest):
    compositor = True


class ClickThroughTest(GameTestCase):
    def test_clicks_reach_the_game_only_while_click_through_is_on(self):
        self.shown_main()
        on = self.web.call("update_settings", {"patch": {"click_through": True}})
        self.assertTrue(on["ok"], on)
        subprocess.run(["xdotool", "mousemove", "300", "400", "click", "1"], check=True)
        wait_until(lambda: "button 1 300 400" in self.game.lines(),
                   what="the click to reach the game window")

        off = self.web.call("update_settings", {"patch": {"click_through": False}})
        self.assertTrue(off["ok"], off)
        subprocess.run(["xdotool", "mousemove", "500", "600", "click", "1"], check=True)
        # X hands a press to one window only: once the overlay's page has it, the game has not.
        click = self.web.wait_for(lambda r: r["kind"] == "click")
        self.assertEqual(click["data"], {"x": 500, "y": 600})
        clicks = [line for line in self.game.lines() if line.startswith("button ")]
        self.assertEqual(clicks, ["button 1 300 400"])


class KeyToGameTest(GameTestCase):
    def test_send_key_to_scum_types_into_the_game_window(self):
        sent = self.web.call("send_key_to_scum", {"key": "m"})
        self.assertEqual((sent["ok"], sent.get("value")), (True, True), sent)
        wait_until(lambda: "key m release typed" in self.game.lines(),
                   what="the key to reach the game window")
        self.assertEqual(self.game.lines(), ["key m press typed", "key m release typed"])

    def test_without_a_game_window_nothing_is_sent(self):
        self.game.stop()
        wait_until(lambda: self.web.call("send_key_to_scum", {"key": "m"}).get("value") is False,
                   what="the game window to be gone")
        refused = self.web.call("send_key_to_scum", {"key": "F13"})
        self.assertEqual(refused["error"], "unsupported key: F13")


def main():
    global SCUM_WINDOW
    args, argv = read_options(lambda parser: parser.add_argument("--scum-window", required=True))
    SCUM_WINDOW = args.scum_window
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()

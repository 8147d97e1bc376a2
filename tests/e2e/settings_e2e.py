"""End-to-end tests of the settings page in its window: the keyboard as the web engine delivers
it, and the page under a large system font (GDK_DPI_SCALE), with screenshots to look at.

Built on the harness of overlay_e2e.py; run under dbus-run-session and xvfb-run, in a network
namespace of its own (tests/private_network.sh).
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import (OPTIONS, SettingsPageTestCase, colours_in, main,  # noqa: E402
                         text_in, wait_until, x_info)

ERROR_COLOUR = "#f87171"
LONG_HOTKEY = "Ctrl+Alt+Shift+Meta+NumpadSubtract"


class ShiftTabTest(SettingsPageTestCase):
    def test_shift_tab_after_a_recorded_reset_or_escaped_field_goes_before_it(self):
        self.focused_settings_page("settings-shift-tab.png")
        # Slider, click-through, the show/hide field.
        for combo in ("Tab", "Tab", "Tab", "F9"):
            self.key(combo)
        self.stored("hotkey_toggle", "F9", "F9 to be recorded")
        # Shift+Tab from the field let go reaches click-through, the control before it.
        for combo in ("shift+Tab", "space"):
            self.key(combo)
        self.stored("click_through", True, "Shift+Tab to reach click-through after a record")
        for combo in ("Tab", "BackSpace"):
            self.key(combo)
        self.stored("hotkey_toggle", "Ctrl+M", "Backspace to reset the field")
        for combo in ("shift+Tab", "space"):
            self.key(combo)
        self.stored("click_through", False, "Shift+Tab to reach click-through after a reset")
        for combo in ("Tab", "Escape", "shift+Tab", "space"):
            self.key(combo)
        self.stored("click_through", True, "Shift+Tab to reach click-through after Escape")


class UnsavedChangeTest(SettingsPageTestCase):
    """A folder stands where settings.json goes: every save fails."""

    def prepare(self, overlay):
        os.makedirs(os.path.join(overlay.file("settings.json"), "inside"))

    def test_a_change_that_cannot_be_saved_is_told_on_the_page_and_holds(self):
        window = self.focused_settings_page("settings-unsaved.png")
        # Slider, click-through.
        for combo in ("Tab", "Tab", "space"):
            self.key(combo)
        shot = self.artifact("settings-unsaved-told.png")
        wait_until(lambda: (colours_in(window, shot) and colour_box(shot, ERROR_COLOUR)
                            and "could not be saved" in text_in(shot)),
                   timeout=30, step=0.5, what="the failed save to be told on the page")
        got = self.web.call("get_settings")["value"]
        self.assertTrue(got["click_through"], "the change holds until the overlay ends")


def colour_box(path, colour):
    """The bounding box (left, top, right, bottom) of the pixels of a screenshot near colour, or
    None when there are none."""
    out = subprocess.run(["convert", path, "-fill", "black", "-opaque", "white", "-fuzz", "8%",
                          "-fill", "white", "-opaque", colour, "-fuzz", "0", "-fill", "black",
                          "+opaque", "white", "-format", "%@", "info:"],
                         capture_output=True, text=True, check=True).stdout
    width, height, left, top = (int(v) for v in re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)",
                                                         out).groups())
    if width <= 1 and height <= 1:
        return None
    return left, top, left + width, top + height


class ScaledPageTestCase(SettingsPageTestCase):
    """The page under GDK_DPI_SCALE = scale, with a long hotkey stored: a check's result and
    the hotkey stay in view whole."""

    scale = "1.0"

    def prepare(self, overlay):
        overlay.env["GDK_DPI_SCALE"] = self.scale

    def shot(self, what):
        return self.artifact("settings-scale-%s-%s.png" % (self.scale, what))

    def test_a_check_result_and_a_long_hotkey_stay_in_view(self):
        self.wait_loaded(OPTIONS.base_url)
        changed = self.web.call("update_settings",
                                {"patch": {"hotkey_toggle": LONG_HOTKEY, "opacity": 0.5}})
        self.assertEqual(changed["value"]["hotkey_toggle"], LONG_HOTKEY)
        # The page has filled its form once the read-out at the right shows the stored opacity,
        # in view at every scale; the keys go to it after that.
        def filled(window, path):
            info = x_info(window)
            right = (int(info["Width"]) // 3, int(info["Height"]))
            return "50%" in text_in(path, right, "east")
        window = self.focused_settings_page(os.path.basename(self.shot("opened")), filled)
        height = int(x_info(window)["Height"])
        # To the show/hide field and away with Escape: the field is in view, with its text.
        for combo in ("Tab", "Tab", "Tab", "Escape"):
            self.key(combo)
        hotkey = self.shot("hotkey")
        wait_until(lambda: colours_in(window, hotkey) and "NumpadSubtract" in text_in(hotkey),
                   timeout=30, step=0.5, what="the long hotkey to be read whole")
        # On through the second field and launch at login to "Check for updates": the stand-in
        # serves no manifest, so the check ends in an error, in the error colour.
        for combo in ("Tab", "Tab", "Tab", "space"):
            self.key(combo)
        checked = self.shot("checked")
        wait_until(lambda: colours_in(window, checked) and "check failed" in text_in(checked),
                   timeout=30, step=0.5, what="the check's result to be read")
        box = colour_box(checked, ERROR_COLOUR)
        # Whole inside the window, clear of its lower edge.
        self.assertIsNotNone(box, "the result in the error colour")
        self.assertGreater(box[1], 0, box)
        self.assertLess(box[3], height - 4, (box, height))


class Scale10Test(ScaledPageTestCase):
    scale = "1.0"


class Scale16Test(ScaledPageTestCase):
    scale = "1.6"


class Scale20Test(ScaledPageTestCase):
    scale = "2.0"


if __name__ == "__main__":
    main()

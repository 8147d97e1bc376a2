"""End-to-end tests of the saves of settings.json: a change that cannot be saved is told to the
page that made it, and no change after it is lost.

Built on the harness of overlay_e2e.py; run under dbus-run-session and on_xvfb.sh, in a network
namespace of its own (tests/private_network.sh).
"""

import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import OPTIONS, OverlayTestCase, file_in_place_of, main  # noqa: E402

PROFILE = {"id": "eu-1", "name": "EU 1", "host": "203.0.113.10", "port": 8881,
           "password": "rcon-pw"}


def stored_text(overlay):
    with open(overlay.file("settings.json"), encoding="utf-8") as f:
        return f.read()


class NoKeyFolderTest(OverlayTestCase):
    """$XDG_CONFIG_HOME is a regular file: no key can be read or made there, so no password can
    be stored protected."""

    def prepare(self, overlay):
        file_in_place_of(overlay.env["XDG_CONFIG_HOME"])

    def test_a_password_that_cannot_be_protected_is_refused_and_later_changes_are_saved(self):
        self.wait_loaded(OPTIONS.base_url)
        refused = self.web.call("update_settings",
                                {"patch": {"rcon_password": "newpw", "opacity": 0.3}})
        self.assertFalse(refused["ok"], refused)
        self.assertTrue(refused["error"].startswith("cannot protect a password: "), refused)
        self.assertTrue(refused["error"].endswith("; the change is not taken"), refused)
        refused = self.web.call("save_rcon_profile", {"profile": PROFILE})
        self.assertFalse(refused["ok"], refused)
        got = self.web.call("get_settings")["value"]
        self.assertEqual((got["rcon_password"], got["opacity"], got["rcon_profiles"]),
                         ("", 1.0, []))

        changed = self.web.call("update_settings",
                                {"patch": {"rcon_player_name": "Survivor", "opacity": 0.5}})
        self.assertTrue(changed["ok"], changed)
        stored = self.overlay.settings()
        self.assertEqual((stored["rcon_player_name"], stored["opacity"], stored["rcon_password"]),
                         ("Survivor", 0.5, ""))
        text = stored_text(self.overlay)
        self.assertNotIn("newpw", text)
        self.assertNotIn("rcon-pw", text)


class PasswordsInClearWithoutKeyTest(OverlayTestCase):
    """A settings.json that holds two passwords in clear (written by hand, or before passwords
    were protected) while no key can be used: the other changes are saved, the passwords stay as
    they were read, and a new password is refused."""

    def prepare(self, overlay):
        file_in_place_of(overlay.env["XDG_CONFIG_HOME"])
        os.makedirs(overlay.data)
        with open(overlay.file("settings.json"), "w", encoding="utf-8") as f:
            json.dump({"rcon_password": "main-pw", "rcon_profiles": [PROFILE]}, f)

    def test_other_changes_are_saved_and_the_passwords_stay_as_they_were(self):
        self.wait_loaded(OPTIONS.base_url)
        changed = self.web.call("update_settings", {"patch": {"opacity": 0.5}})
        self.assertTrue(changed["ok"], changed)
        stored = self.overlay.settings()
        self.assertEqual((stored["opacity"], stored["rcon_password"],
                          stored["rcon_profiles"][0]["password"]), (0.5, "main-pw", "rcon-pw"))

        refused = self.web.call("update_settings", {"patch": {"rcon_password": "new-pw"}})
        self.assertFalse(refused["ok"], refused)
        self.assertTrue(refused["error"].startswith("cannot protect a password: "), refused)
        self.assertEqual(self.overlay.settings(), stored)
        got = self.web.call("get_settings")["value"]
        self.assertEqual((got["opacity"], got["rcon_password"]), (0.5, "main-pw"))


class FailedSaveTest(OverlayTestCase):
    """A folder stands where settings.json goes: every save fails until it is gone."""

    def prepare(self, overlay):
        os.makedirs(os.path.join(overlay.file("settings.json"), "inside"))

    def test_a_failed_save_is_answered_and_the_next_save_writes_the_change(self):
        self.wait_loaded(OPTIONS.base_url)
        failed = self.web.call("update_settings", {"patch": {"opacity": 0.5}})
        self.assertFalse(failed["ok"], failed)
        self.assertTrue(failed["error"].startswith("the settings could not be saved: "), failed)
        self.assertTrue(failed["error"].endswith(
            "; the change holds until the overlay ends and is saved with the next change that "
            "can be"), failed)
        failed = self.web.call("save_rcon_profile", {"profile": PROFILE})
        self.assertFalse(failed["ok"], failed)
        got = self.web.call("get_settings")["value"]
        self.assertEqual((got["opacity"], [p["id"] for p in got["rcon_profiles"]]),
                         (0.5, ["eu-1"]))

        shutil.rmtree(self.overlay.file("settings.json"))
        changed = self.web.call("set_overlay_session", {"discordId": "42", "mapId": "m"})
        self.assertTrue(changed["ok"], changed)
        stored = self.overlay.settings()
        self.assertEqual((stored["opacity"], [p["id"] for p in stored["rcon_profiles"]],
                          stored["overlay_discord_id"]), (0.5, ["eu-1"], "42"))
        self.assertNotIn("rcon-pw", stored_text(self.overlay))


if __name__ == "__main__":
    main()

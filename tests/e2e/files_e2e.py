"""End-to-end tests of the overlay's files on file systems and in places that a plain local
folder does not show: the application-data folder on a FUSE mount (bindfs), which refuses the
flags of a rename as NFS and eCryptfs do, a loop of links in the settings file's place, and the
folders where the web views keep what the pages store.

Built on the harness of overlay_e2e.py; run under dbus-run-session and on_xvfb.sh, see
tests/CMakeLists.txt.
"""

import os
import shutil
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import (OPTIONS, OverlayTestCase, SettingsUnreadableTest,  # noqa: E402
                         file_in_place_of, read_options, wait_until)


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def fuse_missing():
    """Why no FUSE mount can be made here, or None."""
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "FUSE is not available here (no usable /dev/fuse)"
    if shutil.which("bindfs") is None:
        return "bindfs is not installed"
    return None


class OnFuseSettingsUnreadableTest(SettingsUnreadableTest):
    """The unreadable settings file beside two saved servers, in an application-data folder
    on bindfs: it is kept aside, for the user alone, and every change after it is saved."""

    def prepare(self, overlay):
        missing = fuse_missing()
        if missing:
            self.skipTest(missing)
        source = os.path.join(overlay.root, "fuse-source")
        os.makedirs(source, mode=0o700)
        os.makedirs(overlay.data, mode=0o700)
        mounted = subprocess.run(["bindfs", source, overlay.data], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("bindfs cannot mount here: " + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["fusermount3", "-u", "-z", overlay.data])
        super().prepare(overlay)

    def test_the_first_change_keeps_the_unreadable_file_aside(self):
        super().test_the_first_change_keeps_the_unreadable_file_aside()
        self.assertEqual(mode_of(self.overlay.file("settings.json.unreadable")), 0o600,
                         "the file kept aside holds passwords in clear")
        self.assertFalse([line for line in self.overlay.output().splitlines()
                          if line.startswith("[overlay] cannot ")])


class SettingsLinkLoopTest(OverlayTestCase):
    """A loop of links in the settings file's place holds nothing and can never be saved
    through: it is kept aside, and the toggle that follows is saved in a new file."""

    def prepare(self, overlay):
        os.makedirs(overlay.data, exist_ok=True)
        os.symlink("settings.json", overlay.file("settings.json"))

    def test_the_loop_is_kept_aside_and_the_change_saved(self):
        def saved():
            try:
                return (self.overlay.settings() or {}).get("click_through") is True
            except OSError:  # the loop, until the save has set it aside
                return False

        self.key("ctrl+shift+m")
        wait_until(saved, what="the click-through toggle to be saved")
        aside = self.overlay.file("settings.json.unreadable")
        self.assertEqual(os.readlink(aside), "settings.json")
        self.assertEqual(mode_of(self.overlay.file("settings.json")), 0o600)


class PageStorageTestCase(OverlayTestCase):
    """A frame of the web service's page keeps a value in localStorage."""

    VALUE = "varnek-kept-value"

    def store_in_a_frame(self):
        self.wait_loaded(OPTIONS.base_url)
        self.web.embed_frame(None, srcdoc=(
            "<script>localStorage.setItem('kept', '%s');"
            "fetch('/report', {method: 'POST', body: JSON.stringify("
            "{kind: 'stored', data: localStorage.getItem('kept')})});</script>" % self.VALUE))
        self.assertEqual(self.web.wait_for(lambda r: r["kind"] == "stored")["data"], self.VALUE)

    @staticmethod
    def holds(folder, value):
        """Whether a file under folder holds value, in UTF-8 or UTF-16."""
        forms = [value.encode("utf-8"), value.encode("utf-16-le")]
        for parent, _, names in os.walk(folder):
            for name in names:
                try:
                    with open(os.path.join(parent, name), "rb") as f:
                        text = f.read()
                except OSError:
                    continue
                if any(form in text for form in forms):
                    return True
        return False


class WebDataTest(PageStorageTestCase):
    """What a page keeps in localStorage lies in the program's own data folder, which is the
    user's alone, as is its cache folder; the web engine's default folders are not made."""

    def test_local_storage_is_kept_in_folders_of_the_users_alone(self):
        self.store_in_a_frame()
        data = os.path.join(self.overlay.data, "web")
        cache = os.path.join(self.overlay.env["XDG_CACHE_HOME"], "com.varnek.overlay", "web")
        wait_until(lambda: self.holds(data, self.VALUE), timeout=30, step=0.5,
                   what="the stored value to reach the data folder")
        self.assertEqual(self.overlay.stop(), 0, "exit status on SIGTERM")
        for folder in (self.overlay.data, data, os.path.dirname(cache), cache):
            self.assertEqual(mode_of(folder), 0o700, folder)
        # The engine's own default folders are named after it or after the program; other
        # libraries keep caches of their own beside the program's.
        self.assertEqual(os.listdir(self.overlay.env["XDG_DATA_HOME"]), ["com.varnek.overlay"])
        cached = os.listdir(self.overlay.env["XDG_CACHE_HOME"])
        for default in ("webkitgtk", os.path.basename(OPTIONS.exe)):
            self.assertNotIn(default, cached)


class WebDataWithoutFoldersTest(PageStorageTestCase):
    """Where the web views' folders cannot be made, the pages keep what they store for the
    session, and the program says so; nothing goes to the engine's public default folders."""

    def prepare(self, overlay):
        file_in_place_of(overlay.env["XDG_CACHE_HOME"])

    def test_the_pages_store_for_the_session_only(self):
        self.store_in_a_frame()
        self.assertEqual(self.overlay.stop(), 0, "exit status on SIGTERM")
        told = [line for line in self.overlay.output().splitlines()
                if line.startswith("[overlay] cannot create the web views' folders (")]
        self.assertEqual(len(told), 1, told)
        self.assertTrue(told[0].endswith("): what the pages store lasts until the program ends"))
        self.assertFalse(self.holds(self.overlay.env["XDG_DATA_HOME"], self.VALUE))


def main():
    _, argv = read_options()
    result = unittest.main(argv=argv, verbosity=2, exit=False).result
    # Every case skipped (no FUSE here): told to the test runner as a skip, not a pass.
    if result.wasSuccessful() and result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()

"""End-to-end tests of the overlay's files on file systems and in places that a plain local
folder does not show: the application-data folder on a FUSE mount (bindfs), which refuses the
flags of a rename as NFS and eCryptfs do; the data and key folders on sshfs, which shows two
names of one file as two inodes, and on vfat (fusefat), which has no hard links; a loop of links
in the settings file's place; and the folders where the web views keep what the pages store.

Built on the harness of overlay_e2e.py; run under dbus-run-session and on_xvfb.sh, see
tests/CMakeLists.txt.
"""

import os
import shutil
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import (OPTIONS, OverlayTestCase, SettingsUnreadableTest,  # noqa: E402
                         file_in_place_of, read_options, run_cases, wait_until)


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def fuse_missing(*tools):
    """Why no FUSE mount can be made here with the tools, or None."""
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "FUSE is not available here (no usable /dev/fuse)"
    for tool in tools:
        if shutil.which(tool) is None:
            return tool + " is not installed"
    return None


class OnFuseSettingsUnreadableTest(SettingsUnreadableTest):
    """The unreadable settings file beside two saved servers, in an application-data folder
    on bindfs: it is kept aside, for the user alone, and every change after it is saved."""

    def prepare(self, overlay):
        missing = fuse_missing("bindfs")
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


def key_folder(overlay):
    return os.path.join(overlay.env["XDG_CONFIG_HOME"], "varnek-overlay")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Sshd:
    """OpenSSH's sshd on loopback, with keys of its own, that lets root in with its key: the
    server end of sshfs mounts."""

    def __init__(self, folder):
        os.makedirs(folder, mode=0o700)
        self.client_key = os.path.join(folder, "client_key")
        for key in ("host_key", "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(folder, key)], check=True)
        self.port = free_port()
        config = os.path.join(folder, "sshd_config")
        with open(config, "w", encoding="utf-8") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s/host_key\nPidFile %s/sshd.pid\n"
                    "UsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                    "AuthorizedKeysFile %s/client_key.pub\nPermitRootLogin prohibit-password\n"
                    "StrictModes no\nSubsystem sftp internal-sftp\n"
                    % (self.port, folder, folder, folder))
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's own privilege-separation folder
        self.log = open(os.path.join(folder, "sshd.log"), "w")
        self.process = subprocess.Popen(["/usr/sbin/sshd", "-f", config, "-D", "-e"],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(self.listening, what="sshd to listen")

    def listening(self):
        if self.process.poll() is not None:
            raise AssertionError("sshd ended at its start")
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()

    def mount(self, source, mount_point):
        """sshfs of source at mount_point; the error text, or None."""
        out = subprocess.run(["sshfs", "-o", "IdentityFile=%s,port=%d,BatchMode=yes,"
                              "StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null"
                              % (self.client_key, self.port),
                              "root@127.0.0.1:" + source, mount_point],
                             capture_output=True, text=True)
        return out.stderr.strip() or "sshfs failed" if out.returncode != 0 else None


def mount_fat(image, mount_point):
    """A new vfat image at mount_point through fusefat; the error text, or None."""
    made = subprocess.run(["mkfs.vfat", "-C", image, "32768"], capture_output=True, text=True)
    if made.returncode != 0:
        return made.stderr.strip()
    out = subprocess.run(["fusefat", "-o", "rw+", image, mount_point], capture_output=True,
                         text=True)
    return out.stderr.strip() or "fusefat failed" if out.returncode != 0 else None


def unmount(mount_point):
    # A FUSE daemon may be a moment behind the last close of its files.
    for _ in range(50):
        if subprocess.run(["fusermount3", "-u", mount_point]).returncode == 0:
            return
        time.sleep(0.1)
    subprocess.run(["fusermount3", "-u", "-z", mount_point])


def restart(case):
    """Ends the overlay with SIGTERM and starts it again on the same profile, its page loaded."""
    case.assertEqual(case.overlay.stop(), 0, "exit status on SIGTERM")
    # The page that is gone may have left a poll for the next call open, which the web service
    # ends after 2 s: a call made before would go to it.
    time.sleep(2.5)
    with case.web.cond:
        case.web.reports.clear()
    case.overlay.log = open(os.path.join(case.overlay.root, "overlay.log"), "a")
    case.overlay.start()
    case.wait_loaded(OPTIONS.base_url)


class MountedFoldersTestCase(OverlayTestCase):
    """The data folder and the key's folder each on a mount of their own, made by mount(source,
    mount point) from a source (a folder, an image) of that name, which answers why it cannot
    be made, or None; tools are the programs it needs."""

    tools = ()

    def mount(self, source, mount_point):
        raise NotImplementedError

    def check_ready(self):
        missing = fuse_missing(*self.tools)
        if missing:
            self.skipTest(missing)

    def mount_points(self, overlay):
        return overlay.data, key_folder(overlay)

    def prepare(self, overlay):
        self.check_ready()
        for name, folder in zip(("data", "key"), self.mount_points(overlay)):
            source = os.path.join(overlay.root, "mounted-" + name)
            os.makedirs(folder, mode=0o700)
            failed = self.mount(source, folder)
            if failed:
                self.skipTest("cannot mount here: " + failed)
            self.addCleanup(unmount, folder)

    def save_a_password(self):
        self.wait_loaded(OPTIONS.base_url)
        saved = self.web.call("update_settings", {"patch": {"rcon_password": "pw-1"}})
        self.assertTrue(saved["ok"], saved)
        self.assertTrue(self.overlay.settings()["rcon_password"].startswith("enc:v1:"))
        key = os.path.join(key_folder(self.overlay), "data-protection.key")
        self.assertTrue(stat.S_ISREG(os.lstat(key).st_mode))
        self.assertEqual(os.path.getsize(key), 32)

    def given_back_after_a_restart(self):
        restart(self)
        self.assertEqual(self.web.call("get_settings")["value"]["rcon_password"], "pw-1")
        changed = self.web.call("update_settings", {"patch": {"opacity": 0.5}})
        self.assertTrue(changed["ok"], changed)


class OnSshfsUnusableFilesTest(MountedFoldersTestCase):
    """On sshfs, where two names of one file show as two inodes, a key file and a settings.json
    that are loops of links are kept aside once: the names are free for the new key and file at
    the first start, and a second start adds nothing."""

    tools = ("sshfs", "ssh-keygen", "/usr/sbin/sshd")

    def mount(self, source, mount_point):
        os.makedirs(source, mode=0o700)
        return self.sshd.mount(source, mount_point)

    def prepare(self, overlay):
        if os.geteuid() != 0:
            self.skipTest("needs root: sshfs logs in to a loopback sshd as root")
        self.check_ready()
        self.sshd = Sshd(os.path.join(overlay.root, "sshd"))
        self.addCleanup(self.sshd.stop)
        super().prepare(overlay)
        os.symlink("settings.json", overlay.file("settings.json"))
        os.symlink("data-protection.key",
                   os.path.join(key_folder(overlay), "data-protection.key"))

    def listed(self):
        return (sorted(os.listdir(self.overlay.data)),
                sorted(os.listdir(key_folder(self.overlay))))

    def test_the_loops_are_kept_aside_once_and_the_new_files_take_their_names(self):
        self.save_a_password()
        key = os.path.join(key_folder(self.overlay), "data-protection.key")
        self.assertEqual(os.readlink(key + ".unusable"), "data-protection.key")
        self.assertEqual(os.readlink(self.overlay.file("settings.json.unreadable")),
                         "settings.json")
        self.assertTrue(stat.S_ISREG(os.lstat(self.overlay.file("settings.json")).st_mode))
        self.assertEqual(mode_of(self.overlay.file("settings.json")), 0o600)
        first = self.listed()
        self.assertEqual(first[1], ["data-protection.key", "data-protection.key.unusable"])
        self.assertNotIn("settings.json.unreadable-2", first[0])
        self.given_back_after_a_restart()
        self.assertEqual(self.listed(), first)


class OnVfatPasswordTest(MountedFoldersTestCase):
    """On vfat (fusefat), which has no hard links, the key is made all the same: a new password
    is saved and given back after a restart. settings.json is a link to a file on vfat too;
    the data folder itself stays local, as fusefat refuses every append (hotkeys.log)."""

    tools = ("fusefat", "mkfs.vfat")

    def mount(self, source, mount_point):
        return mount_fat(source + ".img", mount_point)

    def mount_points(self, overlay):
        return os.path.join(overlay.root, "vfat"), key_folder(overlay)

    def prepare(self, overlay):
        super().prepare(overlay)
        os.makedirs(overlay.data, mode=0o700)
        os.symlink(os.path.join(overlay.root, "vfat", "settings.json"),
                   overlay.file("settings.json"))

    def test_a_new_password_is_saved_and_given_back_after_a_restart(self):
        self.save_a_password()
        self.assertTrue(os.path.islink(self.overlay.file("settings.json")))
        self.given_back_after_a_restart()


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
    run_cases(argv)  # a case skips where FUSE is not available


if __name__ == "__main__":
    main()

"""End-to-end test of an update: the update build of the overlay (whose web service is an HTTPS
stand-in, tests/fixtures/update/https_server.py with the test CA) finds a newer release, and the
settings page installs it. The signed installer takes a few seconds and installs the newer build
under ~/.local/opt; one install must give one running overlay of the new version.

Run under dbus-run-session and on_xvfb.sh, on the harness of overlay_e2e.py; see
tests/CMakeLists.txt.
"""

import argparse
import json
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import unittest
from urllib.parse import urlparse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import overlay_e2e  # noqa: E402
from overlay_e2e import SETTINGS_TITLE, Overlay, TrayMenu, wait_until, x_windows  # noqa: E402

OPTIONS = argparse.Namespace()
PRODUCT = "varnek_map overlay"
# The status line's colour once the check found an update.
AVAILABLE_COLOUR = "#22c55e"


def exe_of(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


def processes_running(paths):
    """(pid, executable) of every live process whose executable is one of paths."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        exe = exe_of(int(entry))
        if exe in paths:
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                        continue
            except OSError:
                continue
            found.append((int(entry), exe))
    return found


def shows_colour(window, colour, path):
    """Whether a screenshot of the window holds pixels of that colour."""
    overlay_e2e.screenshot(window, path)
    out = subprocess.run(["convert", path, "-fuzz", "8%", "-fill", "black", "+opaque", colour,
                          "-fill", "white", "-opaque", colour, "-format", "%[fx:maxima]", "info:"],
                         capture_output=True, text=True)
    return out.stdout.strip() not in ("", "0")


def audit_records(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    return [json.loads(record) for record in text.split("\n---\n") if record.strip()]


class UpdateTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="varnek-e2e-update-",
                                               ignore_cleanup_errors=True)
        self.addCleanup(self.tmp.cleanup)
        root = self.tmp.name
        self.served = os.path.join(root, "served")
        os.makedirs(os.path.join(self.served, "downloads"))
        self.requests = os.path.join(root, "requests.log")
        self.installer_log = os.path.join(root, "installer.log")
        self.serve_update()
        self.server = subprocess.Popen(
            ["/usr/bin/python3", OPTIONS.https_server, self.served,
             os.path.join(OPTIONS.certs, "server.pem"), os.path.join(OPTIONS.certs, "server.key"),
             str(urlparse(OPTIONS.base_url).port), self.requests],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (self.server.terminate(), self.server.wait()))
        self.assertTrue(self.server.stdout.readline().strip(), "the HTTPS stand-in started")

        overlay_e2e.OPTIONS.exe = OPTIONS.exe
        self.overlay = Overlay(root)
        self.overlay.env["TMPDIR"] = os.path.join(root, "tmp")
        os.makedirs(self.overlay.env["TMPDIR"])
        self.overlay.env["SSL_CERT_FILE"] = os.path.join(OPTIONS.certs, "ca.pem")
        self.home = self.overlay.env["HOME"]
        self.installed = os.path.join(self.home, ".local", "opt", PRODUCT, "varnek-overlay")
        self.addCleanup(self.stop_everything)

    def serve_update(self):
        """The manifest of the newer release and its signed installer, which records each run,
        takes three seconds and puts the newer build in place by renaming it over the old."""
        installer = os.path.join(self.served, "downloads", "installer.sh")
        dest = "$HOME/.local/opt/%s" % PRODUCT
        with open(installer, "w") as f:
            f.write("#!/bin/sh\n"
                    "echo \"start $$ $*\" >> %(log)s\n"
                    "sleep 3\n"
                    "mkdir -p \"%(dest)s\"\n"
                    "cp %(next)s \"%(dest)s/.varnek-overlay.new\"\n"
                    "mv -f \"%(dest)s/.varnek-overlay.new\" \"%(dest)s/varnek-overlay\"\n"
                    "echo \"done $$\" >> %(log)s\n"
                    % {"log": shlex.quote(self.installer_log), "dest": dest,
                       "next": shlex.quote(OPTIONS.next_exe)})
        subprocess.run(["minisign", "-S", "-s", OPTIONS.secret_key, "-m", installer,
                        "-x", installer + ".minisig"], check=True, stdout=subprocess.DEVNULL)
        with open(installer + ".minisig") as f:
            signature = f.read()
        manifest = {"version": OPTIONS.next_version, "notes": "The next release",
                    "platforms": {"linux-x86_64": {
                        "url": OPTIONS.base_url + "/downloads/installer.sh",
                        "signature": signature}}}
        with open(os.path.join(self.served, "downloads", "latest.json"), "w") as f:
            json.dump(manifest, f)

    def programs(self):
        return {OPTIONS.exe, OPTIONS.next_exe, self.installed}

    def stop_everything(self):
        self.overlay.stop()
        # The new version runs in a session of its own, with its web processes.
        for pid, exe in processes_running(self.programs()):
            for signal_to_send in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(pid, signal_to_send)
                except ProcessLookupError:
                    pass
                try:
                    wait_until(lambda: (pid, exe) not in processes_running({exe}), timeout=10)
                    break
                except AssertionError:
                    pass

    def installer_runs(self):
        try:
            with open(self.installer_log) as f:
                return [line.split() for line in f]
        except FileNotFoundError:
            return []

    def requested(self, path):
        try:
            with open(self.requests) as f:
                return path in f.read().split()
        except FileNotFoundError:
            return False

    def test_one_install_gives_one_overlay_of_the_new_version(self):
        # A copy of this very build is installed already; the audit reads its version note.
        os.makedirs(os.path.dirname(self.installed))
        subprocess.run(["cp", OPTIONS.exe, self.installed], check=True)
        self.overlay.start()
        first = wait_until(lambda: audit_records(self.overlay.file("install-audit.log")),
                           what="the first audit record")[0]
        self.assertEqual([(c["exe_path"], c["version"]) for c in first["copies"]],
                         [(self.installed, OPTIONS.version)])

        # The user checks for updates in the settings page and installs the one found.
        TrayMenu(self.overlay.process.pid).click("Check for updates\u2026")
        window = wait_until(lambda: x_windows(SETTINGS_TITLE), what="the settings window")[0]
        shot = os.path.join(self.tmp.name, "settings.png")
        wait_until(lambda: overlay_e2e.colours_in(window, shot) > 64, what="the settings page")
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        # The page's last control is "Check for updates" while no update is known.
        subprocess.run(["xdotool", "key", "shift+Tab", "space"], check=True)
        wait_until(lambda: self.requested("/downloads/latest.json"), what="the update check")
        wait_until(lambda: shows_colour(window, AVAILABLE_COLOUR, shot),
                   what="the page to show the update")
        subprocess.run(["xdotool", "key", "Tab", "space"], check=True)

        # The program restarts at once; the installer runs, and the new version starts after it.
        self.assertEqual(self.overlay.process.wait(timeout=60), 0)
        wait_until(lambda: any(run[0] == "done" for run in self.installer_runs()), timeout=60,
                   what="the installer to end")
        records = wait_until(
            lambda: [r for r in audit_records(self.overlay.file("install-audit.log"))
                     if r["running_version"] == OPTIONS.next_version],
            timeout=60, what="the audit record of the new version")
        self.assertEqual(records[0]["running_exe"], self.installed)
        self.assertEqual(records[0]["actions"], [])

        starts = [run for run in self.installer_runs() if run[0] == "start"]
        self.assertEqual(len(starts), 1, self.installer_runs())
        self.assertEqual(starts[0][2:], ["/P"])
        running = processes_running(self.programs())
        self.assertEqual([exe for _, exe in running], [self.installed], running)

        # What happened, in the log: the first start, the restarted old version handing over to
        # the installed newer copy, and the new version, which leaves the spent installer alone.
        records = audit_records(self.overlay.file("install-audit.log"))
        self.assertEqual([r["running_version"] for r in records],
                         [OPTIONS.version, OPTIONS.version, OPTIONS.next_version])
        self.assertEqual(records[1]["running_exe"], OPTIONS.exe)
        self.assertEqual(records[1]["copies"][0]["version"], OPTIONS.next_version)
        self.assertIsNone(records[1]["pending_installer"])
        self.assertEqual(records[1]["actions"], ["re-execed into winner " + self.installed])
        self.assertIsNone(records[2]["pending_installer"])


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--next-exe", "--version", "--next-version", "--base-url",
                   "--https-server", "--certs", "--secret-key"):
        parser.add_argument(option, required=True)
    args, rest = parser.parse_known_args()
    vars(OPTIONS).update(vars(args))
    overlay_e2e.start_session()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

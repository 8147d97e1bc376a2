"""End-to-end tests of the overlay's life: a local flood of idle pairing connections under the
user's task limit, and the end of the program (SIGTERM, the tray's "Quit") while the log tailer
and the death detector work.

Built on the harness of overlay_e2e.py; run under dbus-run-session and on_xvfb.sh, see
tests/CMakeLists.txt. The flood runs the program as the user varnek-e2e (created when missing)
with a task limit of its own, so it needs root; without root it is skipped.
"""

import argparse
import json
import os
import pwd
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import (OPTIONS, Overlay, OverlayTestCase, TrayMenu, read_options,  # noqa: E402
                         wait_until)

FLOOD_USER = "varnek-e2e"
SPARE_TASKS = 100
FLOOD_SECONDS = 6
PAIRING = ("127.0.0.1", 54793)
ROUNDS = argparse.Namespace(count=5)
SANITIZER_REPORT = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: ")


def user_tasks(uid):
    """Every task (thread) of every process of the user: what RLIMIT_NPROC counts."""
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/status" % pid, encoding="utf-8") as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            continue
        if int(status["Uid"].split()[0]) == uid:
            count += int(status["Threads"])
    return count


def flood(seconds):
    """Opens as many idle connections to the pairing listener as it can within the time, and
    answers them, still open."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    opened = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and len(opened) < hard - 64:
        connection = socket.socket()
        connection.settimeout(0.25)
        try:
            connection.connect(PAIRING)
            opened.append(connection)
        except OSError:
            connection.close()
    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    return opened


def pair_status():
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time",
                          "5", "http://%s:%d/pair?token=after-the-flood" % PAIRING],
                         capture_output=True, text=True)
    return out.stdout


class UserOverlay(Overlay):
    """The overlay run as another user, who is handed its profile and a copy of the X
    server's cookie."""

    def __init__(self, root, user):
        super().__init__(root)
        self.user = user
        cookie = os.path.join(self.env["HOME"], ".Xauthority")
        shutil.copyfile(os.environ["XAUTHORITY"], cookie)
        self.env["XAUTHORITY"] = cookie
        for folder, _, files in os.walk(root):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(name, user.pw_uid, user.pw_gid)

    def as_user(self, command):
        return ["setpriv", "--reuid", str(self.user.pw_uid), "--regid", str(self.user.pw_gid),
                "--init-groups", "--"] + command

    def start(self):
        self.process = subprocess.Popen(self.as_user([OPTIONS.exe]), env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        wait_until(lambda: len(self.hotkey_lines()) >= 4, what="the hotkey registrations")


def flood_user():
    """The user the flood runs as, created when missing."""
    try:
        return pwd.getpwnam(FLOOD_USER)
    except KeyError:
        subprocess.run(["useradd", "--create-home", FLOOD_USER], check=True)
        return pwd.getpwnam(FLOOD_USER)


class FloodTest(OverlayTestCase):
    """Any local process may open connections to the pairing listener: a few hundred idle ones
    must not end the overlay, even when the user's task limit leaves no thread for each."""

    start_overlay = False

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: the flood runs the overlay as the user %s with a task "
                          "limit of its own" % FLOOD_USER)
        super().setUp()
        os.chmod(self.tmp.name, 0o755)
        self.overlay.log.close()
        self.overlay = UserOverlay(self.tmp.name, flood_user())
        self.addCleanup(self.stop_overlay)
        self.overlay.start()

    def test_idle_connections_within_6_s_leave_the_overlay_running(self):
        self.wait_loaded(OPTIONS.base_url)  # the web processes run by now
        pid = self.overlay.process.pid
        limit = user_tasks(self.overlay.user.pw_uid) + SPARE_TASKS
        # Set as the user: root may lack the capability to set another user's limits.
        subprocess.run(self.overlay.as_user(["prlimit", "--pid", str(pid), "--nproc=%d" % limit]),
                       check=True)

        opened = flood(FLOOD_SECONDS)
        running = self.overlay.process.poll() is None
        for connection in opened:
            connection.close()
        print("%d idle connections opened within %d s, task limit %d"
              % (len(opened), FLOOD_SECONDS, limit), file=sys.stderr)
        self.assertTrue(running, "the overlay ended during the flood:\n" + self.overlay.output())
        self.assertGreater(len(opened), SPARE_TASKS)
        wait_until(lambda: pair_status() == "200", what="the listener to answer after the flood")
        self.assertEqual(self.overlay.stop(), 0, "exit status on SIGTERM")


class GameLog:
    """A game log that gains a coordinate line every 100 ms."""

    def __init__(self, path, x):
        self.path, self.line = path, "LogTemp: X=%d.0 Y=-2000.0 Z=10.0\n" % x
        open(path, "w").close()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.write)
        self.thread.start()

    def write(self):
        while not self.done.wait(0.1):
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(self.line)

    def stop(self):
        self.done.set()
        self.thread.join()


class EndWhileWorkingTest(OverlayTestCase):
    """SIGTERM and the tray's "Quit", each in several rounds, while the tailer follows a game
    log and the death detector looks at the screen for each fresh position: the program ends
    with status 0 and its sanitizers, in the sanitizer build, report nothing."""

    start_overlay = False

    def setUp(self):
        super().setUp()
        self.overlay.log.close()  # each round runs an overlay of its own

    def run_round(self, number, end):
        overlay = Overlay(os.path.join(self.tmp.name, "round-%d" % number))
        log = GameLog(os.path.join(overlay.root, "SCUM.log"), 1000 + number)
        self.addCleanup(log.stop)
        os.makedirs(overlay.data, exist_ok=True)
        with open(overlay.file("settings.json"), "w", encoding="utf-8") as f:
            json.dump({"auto_pin_log_path": log.path, "death_markers_enabled": True}, f)
        overlay.start()
        try:
            self.key("ctrl+m")  # shown, main's tailer reads every 500 ms
            self.web.wait_for(lambda r: r["kind"] == "event"
                              and r["data"]["name"] == "auto-pin-position"
                              and r["data"]["payload"]["x"] == 1000 + number)
            time.sleep(2)  # a death-detector pass or more on the fresh position
            status = end(overlay)
        finally:
            log.stop()
            overlay.stop()
        output = overlay.output()
        self.assertEqual(status, 0, "exit status of round %d:\n%s" % (number, output))
        self.assertIsNone(SANITIZER_REPORT.search(output), "round %d:\n%s" % (number, output))

    def test_sigterm_while_the_threads_work(self):
        def sigterm(overlay):
            overlay.process.send_signal(signal.SIGTERM)
            return overlay.process.wait(timeout=30)

        for number in range(ROUNDS.count):
            self.run_round(number, sigterm)

    def test_quit_while_the_threads_work(self):
        def quit_from_the_tray(overlay):
            TrayMenu(overlay.process.pid).click("Quit")
            return overlay.process.wait(timeout=30)

        for number in range(ROUNDS.count):
            self.run_round(100 + number, quit_from_the_tray)


def main():
    args, argv = read_options(
        lambda parser: parser.add_argument("--rounds", type=int, default=ROUNDS.count))
    ROUNDS.count = args.rounds
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()

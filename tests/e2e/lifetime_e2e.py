"""End-to-end tests of the overlay's life: a local flood of idle pairing connections under the
user's task limit, hotkey presses when that limit leaves no thread, and the end of the program
(SIGTERM, the tray's "Quit") while the log tailer and the death detector work.

Built on the harness of overlay_e2e.py; run under dbus-run-session and on_xvfb.sh, see
tests/CMakeLists.txt. The flood and the hotkeys run the program as a user made for the run
(varnek-e2e-{the test's process id}, without home or shell, removed at the end) with a task
limit of its own, so they need root; without root they are skipped.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import (OPTIONS, Overlay, OverlayTestCase, TrayMenu, read_options,  # noqa: E402
                         run_cases, wait_until)
import status_notifier_watcher  # noqa: E402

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
    """The overlay run as another user, who is handed its profile, a copy of the X server's
    cookie and a session bus of its own with a StatusNotifierWatcher on it: the test's bus is
    root's, which lets no other user in, and the tray's indicator library, left without a bus or
    a watcher, reads memory it does not own (seen in the sanitizer build)."""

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
        bus = subprocess.run(self.as_user(["dbus-daemon", "--session", "--fork",
                                           "--print-address=1", "--print-pid=1"]),
                             env=self.env, capture_output=True, text=True, check=True)
        address, pid = bus.stdout.split()
        self.bus_pid = int(pid)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # Ends with the bus.
        self.watcher = subprocess.Popen(
            self.as_user(["/usr/bin/python3", status_notifier_watcher.__file__]), env=self.env)
        wait_until(lambda: status_notifier_watcher.name_owned(self.as_user([]), self.env),
                   what="the user's StatusNotifierWatcher")
        self.process = subprocess.Popen(self.as_user([OPTIONS.exe]), env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        wait_until(lambda: len(self.hotkey_lines()) >= 4, what="the hotkey registrations")

    def stop(self):
        try:
            return super().stop()
        finally:
            os.kill(self.bus_pid, signal.SIGTERM)
            self.watcher.wait()  # reaped, so that no task of the user's is left


def run_ended(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        pass
    return False


def make_flood_user():
    """A user of this run's own, named after its process so that runs at the same time never
    share one. Users that runs which have ended left behind (a run that was killed) go first."""
    for entry in pwd.getpwall():
        prefix, _, pid = entry.pw_name.rpartition("-")
        if prefix == FLOOD_USER and pid.isdigit() and run_ended(int(pid)):
            subprocess.run(["/usr/sbin/userdel", entry.pw_name], check=False)
    name = "%s-%d" % (FLOOD_USER, os.getpid())
    subprocess.run(["/usr/sbin/useradd", "--no-create-home", "--home-dir", "/nonexistent",
                    "--shell", "/usr/sbin/nologin", name], check=True)
    return pwd.getpwnam(name)


def remove_flood_user(user):
    """Removes the user once the last of its processes (the overlay's web processes) has ended."""
    wait_until(lambda: user_tasks(user.pw_uid) == 0, what="the processes of " + user.pw_name)
    subprocess.run(["/usr/sbin/userdel", user.pw_name], check=True)


class AsUserTestCase(OverlayTestCase):
    """The overlay run as a user made for the run, whose task limit the case sets."""

    start_overlay = False

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: the case runs the overlay as a user of its own with a "
                          "task limit of its own")
        super().setUp()
        os.chmod(self.tmp.name, 0o755)
        self.overlay.log.close()
        user = make_flood_user()
        self.addCleanup(remove_flood_user, user)  # once the overlay has been stopped
        self.overlay = UserOverlay(self.tmp.name, user)
        self.addCleanup(self.stop_overlay)
        self.overlay.start()


class FloodTest(AsUserTestCase):
    """Any local process may open connections to the pairing listener: a few hundred idle ones
    must not end the overlay, even when the user's task limit leaves no thread for each."""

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


class HotkeyWithoutThreadTest(AsUserTestCase):
    """A hotkey press whose thread cannot be had, as the user's task limit leaves none, is
    dropped with one line on the standard error, and the overlay goes on."""

    def dropped(self):
        return [line for line in self.overlay.output().splitlines()
                if "is dropped: no thread can be started (" in line]

    def limit_tasks(self, spare):
        """The soft task limit of the user's, spare tasks above those it runs now."""
        limit = user_tasks(self.overlay.user.pw_uid) + spare
        subprocess.run(self.overlay.as_user(["prlimit", "--pid", str(self.overlay.process.pid),
                                             "--nproc=%d:" % limit]), check=True)

    def test_the_screenshot_and_locate_hotkeys_without_a_thread_leave_the_overlay_running(self):
        self.wait_loaded(OPTIONS.base_url)
        self.key("ctrl+m")  # main is up already: the screenshot press has only its thread to start
        wait_until(lambda: self.map_state(self.main_window()) == "IsViewable",
                   what="main to show")
        self.limit_tasks(0)
        for combo in ("F8", "ctrl+shift+l"):
            self.key(combo)
        wait_until(lambda: len(self.dropped()) >= 2, what="both presses to be dropped")
        told = self.dropped()
        self.assertEqual(len(told), 2, told)
        self.assertTrue(told[0].startswith("[overlay] the screenshot hotkey's capture "), told)
        self.assertTrue(told[1].startswith("[overlay] the locate hotkey's press "), told)
        self.assertIsNone(self.overlay.process.poll(), self.overlay.output())

        self.limit_tasks(SPARE_TASKS)
        self.key("ctrl+m")
        wait_until(lambda: self.map_state(self.main_window()) != "IsViewable",
                   what="main to hide: the program still answers its hotkeys")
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
    run_cases(argv)  # the flood and the hotkeys skip without root


if __name__ == "__main__":
    main()

"""The running overlay's cost, read from /proc: wake-ups of its native threads while idle
(overlay hidden, no game, no RCON), beside the minimal GTK + WebKitGTK program; and its CPU
with the X server's while a 1920x1080 window titled SCUM is open (death detector on, its
default).

Wake-ups are the voluntary and involuntary context switches of all the process's threads over
a fixed interval; CPU is utime + stime. Each figure is the median of several intervals. Needs
an X server with a 1920x1080 screen and a session bus (xvfb-run and dbus-run-session).

  process_bench.py --overlay PATH --minimal PATH --scum-window PATH [--interval S] [--count N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def threads_switches(pid):
    """Context switches per thread of pid, by thread id."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            out[tid] = (int(fields["voluntary_ctxt_switches"])
                        + int(fields["nonvoluntary_ctxt_switches"]))
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass  # the thread ended meanwhile
    return out


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def x_server_pid():
    """The Xvfb serving DISPLAY."""
    display = os.environ.get("DISPLAY", "")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and os.path.basename(argv[0]) == b"Xvfb" and display.encode() in argv:
            return int(entry)
    return None


def sample(pids, interval):
    """Wake-ups per second of pids[0], and CPU % of a core of each pid, over one interval."""
    before_switches = threads_switches(pids[0])
    before_cpu = [cpu_seconds(p) for p in pids]
    started = time.monotonic()
    time.sleep(interval)
    elapsed = time.monotonic() - started
    after_switches = threads_switches(pids[0])
    after_cpu = [cpu_seconds(p) for p in pids]
    switches = sum(count - before_switches.get(tid, 0) for tid, count in after_switches.items())
    cpu = [(a - b) / elapsed * 100 for a, b in zip(after_cpu, before_cpu)]
    return switches / elapsed, cpu


class Program:
    """A program started in a home of its own, ended when done."""

    def __init__(self, argv):
        self.home = tempfile.mkdtemp(prefix="process-bench-")
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "HOME"}
        env["HOME"] = self.home
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def wait_file_lines(self, relative, count, timeout=60):
        path = os.path.join(self.home, relative)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(path) as f:
                    if len(f.read().splitlines()) >= count:
                        return True
            except FileNotFoundError:
                pass
            time.sleep(0.2)
        return False

    def wait_window(self, title, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def overlay_up(overlay):
    # Set-up is over once the four start-up hotkeys are in its log.
    return overlay.wait_file_lines(".local/share/com.varnek.overlay/hotkeys.log", 4)


def measure(program, ready, pids_of, settle, interval, count):
    try:
        if not ready(program):
            return None
        time.sleep(settle)
        return [sample(pids_of(program), interval) for _ in range(count)]
    finally:
        program.stop()


def table(measure_name, now, reference, ratio, goal):
    print(f"TABLE|{measure_name}|{now}|{reference}|{ratio}|{goal}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--overlay", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--scum-window", required=True)
    parser.add_argument("--interval", type=float, default=10.0)
    parser.add_argument("--count", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5.0)
    args = parser.parse_args()
    samples = dict(interval=args.interval, count=args.count, settle=args.settle)

    wake_name = "wake-ups of the native threads, idle (overlay hidden, no game, no RCON)"
    overlay_idle = measure(Program([args.overlay]), overlay_up, lambda p: [p.process.pid],
                           **samples)
    minimal_idle = measure(Program([args.minimal]), lambda p: p.wait_window("minimal webview"),
                           lambda p: [p.process.pid], **samples)
    if overlay_idle and minimal_idle:
        now = statistics.median(s[0] for s in overlay_idle)
        reference = statistics.median(s[0] for s in minimal_idle)
        idle_cpu = statistics.median(s[1][0] for s in overlay_idle)
        print(f"overlay idle: {now:.2f} wake-ups/s, {idle_cpu:.2f} % CPU; minimal web view: "
              f"{reference:.2f} wake-ups/s", flush=True)
        table(wake_name, f"{now:.2f} /s", f"{reference:.2f} /s",
              f"{now / reference:.2f}×" if reference > 0 else "n/a", "≤ 3 /s")
    else:
        table(wake_name, "n/a (a program did not come up)", "n/a", "n/a", "≤ 3 /s")

    cpu_name = ("program + X server CPU while a 1920×1080 window titled SCUM is open "
                "(death detector on, its default)")
    x_server = x_server_pid()
    game = subprocess.Popen([args.scum_window, "--title", "SCUM", "--geometry",
                             "1920x1080+0+0"], stdout=subprocess.PIPE, text=True)
    try:
        ready = game.stdout.readline().startswith("ready ")
        game_samples = None
        if ready and x_server:
            game_samples = measure(Program([args.overlay]), overlay_up,
                                   lambda p: [p.process.pid, x_server], **samples)
        if game_samples:
            program = statistics.median(s[1][0] for s in game_samples)
            server = statistics.median(s[1][1] for s in game_samples)
            total = statistics.median(s[1][0] + s[1][1] for s in game_samples)
            print(f"with the game window: overlay {program:.2f} %, X server {server:.2f} %",
                  flush=True)
            table(cpu_name, f"{total:.2f} % of a core", "—", "—", "≤ 1 %")
        else:
            table(cpu_name, "n/a (no game window or X server)", "—", "—", "≤ 1 %")
    finally:
        game.kill()
        game.wait()


if __name__ == "__main__":
    main()

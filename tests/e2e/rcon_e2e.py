"""End-to-end tests of RCON tracking: the overlay's end-to-end build logs in to a small BattlEye
RCon server on 127.0.0.1 (below) and the page receives the positions it answers.

Built on the harness of overlay_e2e.py; run under dbus-run-session and on_xvfb.sh, see
tests/CMakeLists.txt.
"""

import json
import os
import socket
import sys
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from overlay_e2e import OPTIONS, OverlayTestCase, main, wait_until  # noqa: E402

LOGIN, COMMAND = 0x00, 0x01
PASSWORD = "rcon-e2e-pw"
PLAYER = "Survivor"


def frame(payload):
    """A BattlEye RCon datagram: "BE", the CRC-32 of 0xFF and the payload (least significant
    byte first), 0xFF, the payload."""
    checked = b"\xff" + payload
    return b"BE" + zlib.crc32(checked).to_bytes(4, "little") + checked


class RconServer:
    """Accepts the login with PASSWORD and answers every "#Location" command of a client logged
    in with what answer(n) gives for the n-th of them (from 0): a list of texts, sent as one
    plain response for a single text, else as the parts of a multi-part response, in order.
    Commands of a client it does not know are ignored, as a game server ignores them.

    restart_behind_a_silent_host(seconds) is the game server restarting on a host that drops
    datagrams instead of refusing them: for that long everything that comes is swallowed, and
    then the new server knows no client."""

    def __init__(self, answer):
        self.answer = answer
        self.locations = 0
        self.logins = []
        self.clients = set()
        self.silent_until = 0.0
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while self.running:
            try:
                datagram, peer = self.sock.recvfrom(4096)
            except socket.timeout:
                continue
            if len(datagram) < 8 or datagram[:2] != b"BE" or datagram[6] != 0xFF:
                continue
            with self.lock:
                if time.monotonic() < self.silent_until:
                    continue
            kind, body = datagram[7], datagram[8:]
            if kind == LOGIN:
                accepted = body == PASSWORD.encode()
                with self.lock:
                    self.logins.append(body.decode("utf-8", "replace"))
                    if accepted:
                        self.clients.add(peer)
                self.sock.sendto(frame(bytes((LOGIN, 1 if accepted else 0))), peer)
            elif kind == COMMAND and body[1:].startswith(b"#Location"):
                sequence = body[0]
                with self.lock:
                    if peer not in self.clients:
                        continue
                    texts = self.answer(self.locations)
                    self.locations += 1
                for index, text in enumerate(texts):
                    header = b"" if len(texts) == 1 else bytes((0, len(texts), index))
                    self.sock.sendto(frame(bytes((COMMAND, sequence)) + header + text.encode()),
                                     peer)

    def answered(self):
        with self.lock:
            return self.locations

    def login_count(self):
        with self.lock:
            return len(self.logins)

    def restart_behind_a_silent_host(self, seconds):
        with self.lock:
            self.clients.clear()
            self.silent_until = time.monotonic() + seconds

    def stop(self):
        self.running = False
        self.thread.join()
        self.sock.close()


class RconTestCase(OverlayTestCase):
    def answer(self, n):
        raise NotImplementedError

    def setUp(self):
        self.rcon = RconServer(self.answer)
        self.addCleanup(self.rcon.stop)
        super().setUp()

    def prepare(self, overlay):
        os.makedirs(overlay.data, exist_ok=True)
        with open(overlay.file("settings.json"), "w", encoding="utf-8") as f:
            json.dump({"tracking_source": "rcon", "rcon_host": "127.0.0.1",
                       "rcon_port": self.rcon.port, "rcon_password": PASSWORD,
                       "rcon_player_name": PLAYER}, f)

    def rcon_pins(self):
        return [r["data"]["payload"] for r in self.web.seen(
            lambda r: r["kind"] == "event" and r["data"]["name"] == "auto-pin-position")]


class RconSplitAnswerTest(RconTestCase):
    """The server cuts its answer after "Y=222." (the player stands at Y=222.5). Each part is
    read on its own, so the cut answer gives no pin; a whole answer gives the true one."""

    CUT = ["Survivor: X=111 Y=222.", "5 Z=3"]
    WHOLE = ["Survivor: X=111 Y=222.5 Z=3"]

    def answer(self, n):
        # Three cut answers before the first whole one, then the two by turns.
        return self.CUT if n < 3 or n % 2 else self.WHOLE

    def test_an_answer_cut_after_the_decimal_point_never_pins_its_integer_part(self):
        self.wait_loaded(OPTIONS.base_url)
        first = self.web.wait_for(lambda r: r["kind"] == "event"
                                  and r["data"]["name"] == "auto-pin-position", timeout=60)
        self.assertEqual(first["data"]["payload"],
                         {"x": 111, "y": 222.5, "z": 3, "source": "rcon"})
        self.assertGreaterEqual(self.rcon.answered(), 4, "the cut answers came first")
        self.assertEqual(self.rcon.logins[0], PASSWORD)
        # Cut answers keep coming between the whole ones; none of them gives a pin.
        wait_until(lambda: self.rcon.answered() >= 8, timeout=60, what="four more answers")
        wait_until(lambda: len(self.rcon_pins()) >= 2, what="a pin from the next whole answer")
        self.assertEqual({pin["y"] for pin in self.rcon_pins()}, {222.5}, self.rcon_pins())


class RconRestartTest(RconTestCase):
    """The game server restarts while its host swallows datagrams for a few seconds: no
    receive error tells the overlay, and the new server ignores the session it does not know.
    After 45 s without an answer the overlay ends the session and logs in again."""

    restarted = False

    def answer(self, n):
        # The player stands elsewhere once the server is back, so that its pins are told apart.
        return ["Survivor: X=333 Y=444 Z=5" if self.restarted else "Survivor: X=111 Y=222 Z=3"]

    def test_a_server_restarted_behind_a_silent_host_is_logged_in_to_again(self):
        self.wait_loaded(OPTIONS.base_url)
        self.web.wait_for(lambda r: r["kind"] == "event"
                          and r["data"]["name"] == "auto-pin-position", timeout=60)
        self.assertEqual(self.rcon.login_count(), 1)
        self.rcon.restart_behind_a_silent_host(5)
        restarted = time.monotonic()
        self.restarted = True
        wait_until(lambda: self.rcon.login_count() >= 2, timeout=120,
                   what="a login at the restarted server")
        wait_until(lambda: {"x": 333, "y": 444, "z": 5, "source": "rcon"} in self.rcon_pins(),
                   timeout=max(1.0, 120 - (time.monotonic() - restarted)),
                   what="positions from the restarted server")
        self.assertIn("[rcon] session ended: no answer from the server for 45 s\n",
                      self.overlay.output())


if __name__ == "__main__":
    main()

"""A small stand-in for the web service, for the end-to-end tests.

Its page (served at "/") records what it sees and posts it back: the bridge's presence, its
visibility changes, every event it listens for, and the answer to every command the test
asks it to call. The test hands the page jobs (call a command, go to another URL, embed a
frame, draw a box) through a long poll on /next. A death marker posted to /api/web/markers
is recorded too, and answered with the id "mk-1".
"""

import json
import queue
import socket
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlparse

EVENTS = [
    "overlay-pair-received",
    "overlay:click-through",
    "auto-pin-position",
    "screenshot-result",
    "locate-result",
    "death-marker-saved",
    "death-no-coords",
]

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>web service</title>
<style>html, body { margin: 0; background: transparent; color: #fff; }</style></head>
<body><p id="status">web service stand-in</p>
<script>
const report = (kind, data) => fetch('/report', {
  method: 'POST', body: JSON.stringify({ kind, data, href: location.href }) });
// The bridge looks every answer up among the calls of its page: an answer to a call this
// page never made is one meant for another.
const has = Map.prototype.has;
const get = Map.prototype.get;
Map.prototype.get = function (key) {
  if (typeof key === 'number' && !has.call(this, key)) report('stray-answer', key);
  return get.call(this, key);
};
const bridge = window.__VARNEK__;
document.addEventListener('visibilitychange',
  () => report('visibility', document.visibilityState));
document.addEventListener('mousedown', (e) => report('click', { x: e.screenX, y: e.screenY }));
async function listenAll() {
  for (const name of %(events)s) {
    try {
      await bridge.listen(name, (e) => report('event', { name, payload: e.payload }));
    } catch (e) {
      report('listen-error', { name, error: String(e) });
    }
  }
}
async function run(job) {
  if (job.kind === 'invoke') {
    // The call is left to answer while the page takes its next jobs.
    report('invoking', { id: job.id });
    bridge.invoke(job.cmd, job.args).then(
      (value) => report('reply', { id: job.id, ok: true, value }),
      (e) => report('reply', { id: job.id, ok: false, error: String(e) }));
  } else if (job.kind === 'navigate') {
    location.href = job.url;
    return 'gone';
  } else if (job.kind === 'frame') {
    const frame = document.createElement('iframe');
    if (job.name) frame.name = job.name;
    if (job.sandbox != null) frame.setAttribute('sandbox', job.sandbox);
    if (job.srcdoc != null) frame.srcdoc = job.srcdoc; else frame.src = job.url;
    document.body.appendChild(frame);
  } else if (job.kind === 'draw') {
    const box = document.createElement('div');
    Object.assign(box.style, { position: 'fixed', left: job.x + 'px', top: job.y + 'px',
                               width: job.width + 'px', height: job.height + 'px',
                               background: job.colour });
    document.body.appendChild(box);
    // Reported once the page has been painted with it.
    requestAnimationFrame(() => requestAnimationFrame(() => report('drawn', job.id)));
  }
}
async function poll() {
  for (;;) {
    try {
      const answer = await fetch('/next', { cache: 'no-store' });
      const job = await answer.json();
      if (job && (await run(job)) === 'gone') return;
    } catch (e) {
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}
(async () => {
  if (bridge) await listenAll();
  report('loaded', { bridge: !!bridge, visibility: document.visibilityState });
  poll();
})();
</script></body></html>
""" % {"events": json.dumps(EVENTS)}

# Embedded by the page from another origin: it tries to reach the native side directly.
FRAME = """<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const handlers = window.webkit && window.webkit.messageHandlers;
const seen = {
  handler: !!(handlers && handlers.varnek),
  bridge: !!window.__VARNEK__,
  post: typeof window.__varnek_post === 'function',
};
const call = JSON.stringify({ id: 1, cmd: 'update_settings',
                              args: { patch: { opacity: 0.25 } } });
try { if (seen.handler) handlers.varnek.postMessage(call); } catch (e) {}
try { if (seen.post) window.__varnek_post(call); } catch (e) {}
try {
  parent.document.dispatchEvent(new CustomEvent('varnek-call', { detail: call }));
  seen.parentDocument = true;
} catch (e) {
  seen.parentDocument = false;
}
fetch('/report', { method: 'POST', body: JSON.stringify({ kind: 'frame', data: seen,
                                                          href: location.href }) });
</script></body></html>
"""

# Embedded by the page: it calls a command through its parent's bridge, where the browser lets
# it script its parent, and reports the answer under its frame name.
PARENT_FRAME = """<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const report = (data) => fetch('/report', { method: 'POST', body: JSON.stringify({
  kind: 'frame-call', data: Object.assign({ name: window.name }, data) }) });
try {
  parent.__VARNEK__.invoke('plugin:app|version').then(
    (value) => report({ ok: true, value }), (e) => report({ ok: false, error: String(e) }));
} catch (e) {
  report({ ok: false, error: e.name });
}
</script></body></html>
"""


class WebService:
    def __init__(self, port):
        self.jobs = queue.Queue()
        self.reports = []
        self.cond = threading.Condition()
        self.next_id = 0
        service = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, body, content_type):
                data = body.encode()
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", content_type)
                    self.send_header("Content-Length", str(len(data)))
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the page went away while its long poll was open

            def do_GET(self):
                path = urlparse(self.path).path
                if path == "/next":
                    try:
                        job = service.jobs.get(timeout=2)
                    except queue.Empty:
                        job = None
                    self.answer(200, json.dumps(job), "application/json")
                elif path == "/frame":
                    self.answer(200, FRAME, "text/html; charset=utf-8")
                elif path == "/parent-frame":
                    self.answer(200, PARENT_FRAME, "text/html; charset=utf-8")
                else:
                    self.answer(200, PAGE, "text/html; charset=utf-8")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(length) or b"null")
                marker = urlparse(self.path).path == "/api/web/markers"
                with service.cond:
                    service.reports.append({"kind": "marker-post", "data": body} if marker
                                           else body)
                    service.cond.notify_all()
                if marker:
                    self.answer(200, json.dumps({"id": "mk-1"}), "application/json")
                else:
                    self.answer(204, "", "text/plain")

        self.server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()

    def wait_for(self, match, timeout=20.0):
        """The first report (in arrival order) for which match is true, waiting for it."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for report in self.reports:
                    if match(report):
                        return report
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no matching report; seen: %r" % self.reports)
                self.cond.wait(left)

    def call(self, cmd, args=None, timeout=20.0):
        """Has the page invoke a command; returns its reply report's data."""
        return self.reply(self.invoke(cmd, args), timeout)

    def invoke(self, cmd, args=None):
        """Has the page invoke a command without waiting; returns the call's id. The page
        reports "invoking" with that id just before it calls."""
        self.next_id += 1
        self.jobs.put({"kind": "invoke", "id": self.next_id, "cmd": cmd, "args": args or {}})
        return self.next_id

    def reply(self, job_id, timeout=20.0):
        """The data of the reply report of the call with that id, waiting for it."""
        report = self.wait_for(
            lambda r: r["kind"] == "reply" and r["data"]["id"] == job_id, timeout)
        return report["data"]

    def seen(self, match):
        with self.cond:
            return [r for r in self.reports if match(r)]

    def draw(self, x, y, width, height, colour):
        """Has the page draw a box of one colour at (x, y) of its window, and waits until it
        has."""
        self.next_id += 1
        self.jobs.put({"kind": "draw", "id": self.next_id, "x": x, "y": y, "width": width,
                       "height": height, "colour": colour})
        job_id = self.next_id
        self.wait_for(lambda r: r["kind"] == "drawn" and r["data"] == job_id)

    def navigate(self, url):
        self.jobs.put({"kind": "navigate", "url": url})

    def embed_frame(self, url, name=None, sandbox=None, srcdoc=None):
        """Has the page embed a frame of url, or of srcdoc when given; sandbox is the frame's
        sandbox attribute."""
        self.jobs.put({"kind": "frame", "url": url, "name": name, "sandbox": sandbox,
                       "srcdoc": srcdoc})


class SilentService:
    """A web service that accepts every connection and never answers."""

    def __init__(self, port):
        self.listener = socket.create_server(("127.0.0.1", port))
        self.listener.settimeout(0.2)
        self.held = []
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.accept, daemon=True)

    def accept(self):
        while not self.stopped.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.held.append(connection)

    def connections(self):
        return len(self.held)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped.set()
        self.thread.join()
        self.listener.close()
        for connection in self.held:
            connection.close()


class NoService:
    """No web service at all: every connection to its port is refused."""

    def __init__(self, port):
        self.port = port

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass

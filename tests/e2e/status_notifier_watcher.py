"""A StatusNotifierWatcher for the end-to-end tests' session bus, standing in for the one a
desktop runs, so that the tray registers its item the way it does on a desktop.

Run as a program it owns org.kde.StatusNotifierWatcher until the bus goes away; start() runs it
beside the tests and returns once the name is taken.
"""

import atexit
import os
import subprocess
import sys
import time

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def serve():
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    items = {}  # item as announced -> the bus name that owns it
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def emit(connection, signal, args):
        connection.emit_signal(None, PATH, NAME, signal, args)

    def item_gone(connection, item):
        if items.pop(item, None) is not None:
            emit(connection, "StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))

    def method_call(connection, sender, _path, _interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item may announce its object path only; then its bus name is the sender's.
            item = sender + service if service.startswith("/") else service
            items[item] = sender
            Gio.bus_watch_name_on_connection(connection, sender, Gio.BusNameWatcherFlags.NONE,
                                             None, lambda c, _n: item_gone(c, item))
            emit(connection, "StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        elif method == "RegisterStatusNotifierHost":
            emit(connection, "StatusNotifierHostRegistered", None)
        invocation.return_value(None)

    def get_property(_connection, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def bus_acquired(connection, _name):
        connection.register_object(PATH, info, method_call, get_property, None)
        connection.connect("closed", lambda *_: loop.quit())

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus_acquired, None,
                     lambda *_: loop.quit())
    loop.run()


def name_owned(run_as=(), env=None):
    """Whether the watcher runs on the session bus, asked by the command prefix run_as (another
    user's, say) in env (this process's when None)."""
    out = subprocess.run(list(run_as) + ["gdbus", "call", "--session", "--dest",
                                         "org.freedesktop.DBus", "--object-path",
                                         "/org/freedesktop/DBus", "--method",
                                         "org.freedesktop.DBus.NameHasOwner", NAME],
                         capture_output=True, text=True, env=env)
    return out.returncode == 0 and "true" in out.stdout


def start(timeout=10.0):
    """Runs the watcher beside the caller for as long as the caller runs."""
    watcher = subprocess.Popen(["/usr/bin/python3", os.path.abspath(__file__)])
    atexit.register(lambda: (watcher.terminate(), watcher.wait()))
    deadline = time.monotonic() + timeout
    while not name_owned():
        if watcher.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("the StatusNotifierWatcher did not start")
        time.sleep(0.05)


if __name__ == "__main__":
    serve()
    sys.exit(0)

"""Reads a program's window through the accessibility bus (AT-SPI), for the end-to-end tests.

  read_caption.py bus
      starts the accessibility bus of the session (before the program, which joins it
      as it starts) and prints its address.
  read_caption.py PID X Y WIDTH HEIGHT
      waits until the window of process PID shows, at X,Y (relative to the window)
      and WIDTH x HEIGHT, an element whose name is not empty, and prints that name.

The session bus comes from DBUS_SESSION_BUS_ADDRESS. Gives up after 30 seconds.
"""
import sys
import time

import dbus

DEADLINE_SECONDS = 30
ROOT = "/org/a11y/atspi/accessible/root"
ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
PROPERTIES = "org.freedesktop.DBus.Properties"
SCREEN_COORDS = dbus.UInt32(0)
STATE_SHOWING = 25


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    return str(launcher.GetAddress(dbus_interface="org.a11y.Bus"))


def connection_of(bus, pid):
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    for name in daemon.ListNames(dbus_interface="org.freedesktop.DBus"):
        if not name.startswith(":"):
            continue
        try:
            if daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus") == pid:
                return str(name)
        except dbus.exceptions.DBusException:
            continue  # gone meanwhile
    return None


def showing(node):
    states = node.GetState(dbus_interface=ACCESSIBLE)
    return bool(states[0] & (1 << STATE_SHOWING))


def extents(node):
    return tuple(int(v) for v in node.GetExtents(SCREEN_COORDS, dbus_interface=COMPONENT))


def name_of(node):
    # One property at a time: Qt 6.4 crashes on Properties.GetAll for these objects.
    return str(node.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES))


def children(bus, owner, node):
    return [bus.get_object(owner, path, introspect=False)
            for _, path in node.GetChildren(dbus_interface=ACCESSIBLE)]


def name_at(bus, owner, place):
    """The name of a showing element at `place` of one of the program's windows, or None."""
    root = bus.get_object(owner, ROOT, introspect=False)
    for window in children(bus, owner, root):
        if not showing(window):
            continue
        wx, wy, _, _ = extents(window)
        pending = children(bus, owner, window)
        while pending:
            node = pending.pop()
            if not showing(node):
                continue
            x, y, w, h = extents(node)
            if (x - wx, y - wy, w, h) == place:
                name = name_of(node)
                if name:
                    return name
            pending.extend(children(bus, owner, node))
    return None


def main(argv):
    if argv[1:] == ["bus"]:
        print(accessibility_bus())
        return 0
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    pid = int(argv[1])
    place = tuple(int(v) for v in argv[2:6])
    bus = dbus.bus.BusConnection(accessibility_bus())
    deadline = time.monotonic() + DEADLINE_SECONDS
    last_error = "the program never joined the accessibility bus"
    while time.monotonic() < deadline:
        try:
            owner = connection_of(bus, pid)
            name = name_at(bus, owner, place) if owner else None
            if name:
                print(name)
                return 0
            if owner:
                last_error = "nothing named showing there"
        except dbus.exceptions.DBusException as error:
            last_error = str(error)  # the program is still building its tree
        time.sleep(0.1)
    print("read_caption.py: %s" % last_error, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Looks at a StatusNotifierItem on the session bus as a host does.
#
#   sni.py registered PID     exit 0 when the watcher lists PID's item
#   sni.py layout PID         print the exported menu, one "label<TAB>visible" line per item
#   sni.py click PID INDEX    send DBusMenu's "clicked" for item INDEX (0 is the first)
#   sni.py call PID METHOD    call ContextMenu, Activate or SecondaryActivate on the item
#   sni.py strangers PID      make the menu's calls a stranger makes for the second item: an
#                             EventGroup of (is), and Event with ids of other types; exit 0 when
#                             each is refused with InvalidArgs
#   sni.py hang               own the watcher's name and answer no call, until killed; prints
#                             "owned" once the name is ours
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, args, reply=None):
    return bus().call_sync(name, path, interface, method, args,
                           GLib.VariantType(reply) if reply else None,
                           Gio.DBusCallFlags.NONE, 5000, None)


def prop(name, path, interface, key):
    return call(name, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (interface, key)), "(v)").unpack()[0]


def item_of(pid):
    """The item's bus name and path, as the watcher lists it."""
    for entry in prop(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisteredStatusNotifierItems"):
        name, _, path = entry.partition("/")
        owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)").unpack()[0]
        if owner == pid:
            return name, "/" + path if path else "/StatusNotifierItem"
    return None


def hang():
    connection = bus()

    def drop(_connection, message, incoming):
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            return None  # never answered
        return message

    connection.add_filter(drop)
    (result,) = connection.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        GLib.Variant("(su)", (WATCHER, 4)), None, Gio.DBusCallFlags.NONE, 5000, None).unpack()
    if result != 1:
        print(f"the watcher's name is not ours: {result}", file=sys.stderr)
        return 1
    print("owned", flush=True)
    GLib.MainLoop().run()
    return 0


def main():
    if sys.argv[1] == "hang":
        return hang()
    command, pid = sys.argv[1], int(sys.argv[2])
    try:
        item = item_of(pid)
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        return 1
    if item is None:
        print(f"no item of process {pid} is registered", file=sys.stderr)
        return 1
    name, path = item
    if command == "registered":
        return 0
    menu = prop(name, path, "org.kde.StatusNotifierItem", "Menu")
    if command == "layout":
        _, (_, _, children) = call(name, menu, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
        for _, properties, _ in children:
            print(f"{properties.get('label', '')}\t{str(properties.get('visible', True)).lower()}")
        return 0
    if command == "icons":
        _, (_, _, children) = call(name, menu, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
        for _, properties, _ in children:
            if properties.get("icon-name"):
                print(f"name:{properties['icon-name']}")
            elif properties.get("icon-data"):
                data = bytes(properties["icon-data"])
                print("png" if data.startswith(b"\x89PNG") else "data")
            else:
                print("-")
        return 0
    if command == "click":
        item_id = int(sys.argv[3]) + 1
        call(name, menu, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))
        return 0
    if command == "strangers":
        click = ("clicked", GLib.Variant("i", 0), 0)
        calls = [("EventGroup", "(a(is))", ([(2, "clicked")],)),
                 ("Event", "(ssvu)", ("2",) + click), ("Event", "(dsvu)", (2.9,) + click),
                 ("Event", "(xsvu)", (2**32 + 2,) + click), ("Event", "(bsvu)", (True,) + click)]
        refused = True
        for method, signature, value in calls:
            try:
                call(name, menu, "com.canonical.dbusmenu", method, GLib.Variant(signature, value))
                print(f"{method}{signature} was answered", file=sys.stderr)
                refused = False
            except GLib.Error as error:
                if "org.freedesktop.DBus.Error.InvalidArgs" not in error.message:
                    print(f"{method}{signature}: {error.message}", file=sys.stderr)
                    refused = False
        return 0 if refused else 1
    if command == "call":
        call(name, path, "org.kde.StatusNotifierItem", sys.argv[3], GLib.Variant("(ii)", (10, 10)))
        return 0
    print(f"unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())

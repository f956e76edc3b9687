#!/usr/bin/python3
# Prints the accessibility tree one program shows on the AT-SPI bus, as a screen reader
# reads it: one JSON object per node (its object path, role, name, description and
# states), depth first. The program is named by its process id.
#   atspi_tree.py PID
# Or listens, as a screen reader listens, for the program's events of the kinds named
# (AT-SPI's names, "object:state-changed:showing", …) for at most SECONDS: a line
# {"listening": true} once the program sends them, then one JSON object an event (its
# type, detail, and its source's role and name).
#   atspi_tree.py --events PID SECONDS KIND...
import json
import sys

import pyatspi


def program(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def listen(pid, seconds, kinds):
    from gi.repository import GLib

    app = program(pid)
    if app is None:
        print(f"no program with process id {pid} on the accessibility bus", file=sys.stderr)
        return 1

    def heard(event):
        try:
            if event.source.get_process_id() != pid:
                return
            print(json.dumps({
                "type": event.type,
                "detail": event.detail1,
                "role": event.source.getRoleName(),
                "name": event.source.name,
            }, ensure_ascii=False), flush=True)
        except Exception:  # the source went away before it was read
            pass

    pyatspi.Registry.registerEventListener(heard, *kinds)
    # The program asks the registry which events are listened for when it is told of a new
    # listener. A call it answers after that tells it has: the window's place on screen is
    # never cached.
    app[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print(json.dumps({"listening": True}), flush=True)
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return 0


def main():
    if sys.argv[1] == "--events":
        return listen(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4:])
    app = program(int(sys.argv[1]))
    if app is None:
        print(f"no program with process id {sys.argv[1]} on the accessibility bus", file=sys.stderr)
        return 1
    for node in nodes(app):
        print(json.dumps({
            "path": node.path,
            "role": node.getRoleName(),
            "name": node.name,
            "description": node.description,
            "states": sorted(state.value_nick for state in node.getState().getStates()),
        }, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())

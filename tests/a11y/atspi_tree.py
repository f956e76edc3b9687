#!/usr/bin/python3
# Prints the accessibility tree one program shows on the AT-SPI bus, as a screen reader
# reads it: one JSON object per node (its object path, role, name, description and
# states), depth first. The program is named by its process id.
#   atspi_tree.py PID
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


def main():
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

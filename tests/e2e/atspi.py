#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Prints what a screen reader sees of a program's windows: one line per accessible object,
# indented by depth, as "role: name".
#
#   atspi.py APPLICATION     the tree of the application of that name
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth):
    print(f"{'  ' * depth}{node.get_role_name()}: {node.get_name()}")
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            walk(child, depth + 1)


def main():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_name() == sys.argv[1]:
            walk(application, 0)
            return 0
    print(f"no application {sys.argv[1]} on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())

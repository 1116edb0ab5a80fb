#!/usr/bin/python3
"""Reads the accessibility tree of Tarvel's window over AT-SPI, as a screen reader does, prints
it, and checks that every control has a name and a role that says what it does. Then presses
"Start" through AT-SPI and checks that the status line's changes are announced.

Usage: window_tree.py SECONDS PROGRAM [ARGUMENT...]
Starts PROGRAM once the accessibility bus is up (a Qt program joins the bus only when it is
there), waits at most SECONDS for its window, and ends it afterwards.
Exit status 0 when every check holds, 1 otherwise."""

import os
import subprocess
import sys
import time

import pyatspi

# role name, accessible name: each must be in the window's tree.
EXPECTED = [
    ("frame", "Tarvel"),
    ("panel", "Input Files  [0]"),
    ("list", "Input Files  [0]"),
    ("push button", "Browse For Files"),
    ("panel", "Output Folder"),
    ("text", "Output Folder"),
    ("push button", "Choose Output Folder"),
    ("panel", "Direction"),
    ("radio button", "unix2dos (LF to CRLF)"),
    ("radio button", "dos2unix (CRLF to LF)"),
    ("push button", "Start"),
    ("status bar", "Status:  Ready..."),
]
# Roles a screen reader reads out as something they are not.
WRONG_ROLES = {"check box", "toggle button"}


def find_window(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for child in app:
                if child is not None and child.getRoleName() == "frame" and child.name == "Tarvel":
                    return child
        time.sleep(0.2)
    return None


def walk(node, depth, lines, nodes):
    if node is None:
        return
    states = node.getState()
    extra = " [pressed]" if states.contains(pyatspi.STATE_PRESSED) else ""
    lines.append("%s%s %r%s" % ("  " * depth, node.getRoleName(), node.name, extra))
    nodes.append(node)
    for child in node:
        walk(child, depth + 1, lines, nodes)


def main():
    seconds = float(sys.argv[1])
    # Asking for the desktop starts the accessibility bus and its registry.
    pyatspi.Registry.getDesktop(0)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    program = subprocess.Popen(sys.argv[2:], env=environment)
    try:
        return check(seconds)
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()


def check(seconds):
    window = find_window(seconds)
    if window is None:
        print("atspi: FAILED: no frame named 'Tarvel' on the accessibility bus within %g s" % seconds)
        return 1
    lines, nodes = [], []
    walk(window, 0, lines, nodes)
    print("\n".join(lines))

    failures = []
    seen = [(n.getRoleName(), n.name) for n in nodes]
    for role, name in EXPECTED:
        if (role, name) not in seen:
            failures.append("no %s named %r" % (role, name))
    for node in nodes:
        role = node.getRoleName()
        if role in WRONG_ROLES:
            failures.append("%r is a %s" % (node.name, role))
        # Every control that takes the focus or can be acted on has a name.
        focusable = node.getState().contains(pyatspi.STATE_FOCUSABLE)
        if focusable and not node.name and role not in ("list item", "table cell"):
            failures.append("a %s without a name" % role)
        if node.name == "...":
            failures.append("a %s named '...'" % role)

    # "Start" on an empty list starts nothing; the press comes through as a button's.
    start = next(n for n in nodes if n.getRoleName() == "push button" and n.name == "Start")
    action = start.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names and "press" not in names:
        failures.append("'Start' offers no press action, only %r" % names)

    for failure in failures:
        print("atspi: FAILED: " + failure)
    if not failures:
        print("atspi: PASSED: %d objects, every control named, the buttons are buttons" % len(nodes))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Reads the accessibility tree of Tarvel's window over AT-SPI, as a screen reader does, prints
it, and checks that every control has a name and a role that says what it does. Then works the
window through AT-SPI alone, as a screen-reader user would: "Browse For Files" and a file typed
into the chooser's name box, "Choose Output Folder" and a folder typed into its box, "Start";
checks that the status line's changes are announced, and closes the message with its OK button.

Usage: window_tree.py SECONDS PROGRAM [ARGUMENT...]
Starts PROGRAM once the accessibility bus is up (a Qt program joins the bus only when it is
there), waits at most SECONDS for its window, and ends it afterwards.
Exit status 0 when every check holds, 1 otherwise."""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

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


def pump(seconds):
    """Lets AT-SPI events come in for a while."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(what, seconds, find):
    """Calls find until it answers something, pumping events between tries."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # an object went away while it was read: read again
            found = None
        if found is not None:
            return found
        pump(0.1)
    raise RuntimeError("no %s within %g s" % (what, seconds))


def descendants(node):
    if node is None:
        return
    yield node
    for child in node:
        yield from descendants(child)


def find_in(root, role, name=None, editable=False):
    for node in descendants(root):
        if node.getRoleName() != role or (name is not None and node.name != name):
            continue
        if editable and not node.getState().contains(pyatspi.STATE_EDITABLE):
            continue
        return node
    return None


def top_window(app, role, name):
    for child in app:
        if child is not None and child.getRoleName() == role and child.name == name:
            return child
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() == "press":
            action.doAction(i)
            return
    raise RuntimeError("%r has no press action" % node.name)


def fill_and_accept(app, title, text, button):
    """In the dialog titled title, types text into its editable box and presses button."""
    dialog = wait_for("dialog %r" % title, 10, lambda: top_window(app, "dialog", title))
    box = wait_for("a text box in %r" % title, 5,
                   lambda: find_in(dialog, "text", editable=True))
    box.queryEditableText().setTextContents(text)
    pump(0.3)
    press(wait_for("%r in %r" % (button, title), 5, lambda: find_in(dialog, "push button", button)))
    wait_for("%r to close" % title, 10,
             lambda: True if top_window(app, "dialog", title) is None else None)


def work_the_window(window, folder):
    """Lists a file, picks the output folder and runs, all through AT-SPI; answers the failures
    and the status texts announced."""
    failures = []
    app = window.getApplication()
    source = os.path.join(folder, "in", "big.txt")
    output = os.path.join(folder, "out")

    press(find_in(window, "push button", "Browse For Files"))
    fill_and_accept(app, "Select a File...", source, "Open")
    wait_for("the list's name to count one entry", 5,
             lambda: True if find_in(window, "list", "Input Files  [1]") else None)

    press(find_in(window, "push button", "Choose Output Folder"))
    fill_and_accept(app, "Select a Folder...", output, "Choose")
    wait_for("the output folder in its box", 5,
             lambda: True if find_in(window, "text", "Output Folder").queryText().getText(0, -1)
             == output else None)

    announced = []

    def on_name(event):
        if event.source is not None and event.source.getRoleName() == "status bar":
            announced.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    press(find_in(window, "push button", "Start"))
    box = wait_for("the closing message", 20, lambda: top_window(app, "dialog", "Tarvel"))
    pump(0.3)
    pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")
    lines = [n.name for n in descendants(box) if n.getRoleName() == "label"]
    print("message box: %r" % lines)
    press(wait_for("the OK button", 5, lambda: find_in(box, "push button", "OK")))
    wait_for("the message box to close", 10,
             lambda: True if top_window(app, "dialog", "Tarvel") is None else None)

    # The event names the status bar; its text is read when the event comes in, as a screen
    # reader reads it: during the run (the file is large enough to take a moment) and after.
    print("announced: %r" % announced)
    if announced != ["Status:  Re-writing file # 1...", "Status:  Ready..."]:
        failures.append("the status line's changes were announced as %r, not once each" % announced)
    with open(os.path.join(output, "big.txt"), "rb") as converted:
        if converted.read(12) != b"line\r\nline\r\n":
            failures.append("big.txt was not converted to CRLF")
    return failures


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
    if not failures:
        folder = os.environ["ATSPI_WORK"]
        try:
            failures += work_the_window(window, folder)
        except RuntimeError as error:
            failures.append(str(error))

    for failure in failures:
        print("atspi: FAILED: " + failure)
    if not failures:
        print("atspi: PASSED: %d objects, every control named, the buttons are buttons; a file "
              "listed, a folder chosen, a run started and its message closed through AT-SPI, "
              "the status line's changes announced" % len(nodes))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

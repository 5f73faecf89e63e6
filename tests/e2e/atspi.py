"""Finds and drives the program's windows over AT-SPI, as a screen reader would.

Used by the end-to-end checks with Debian's python3-pyatspi (/usr/bin/python3). The program
must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on a session bus where an AT-SPI bus runs
(desktop-env.sh: atspi_start). Every lookup waits, with a deadline, instead of sleeping.
"""
import time

import pyatspi

APP_NAME = "Dovrane Tarvel"


def wait_for(condition, timeout=10.0, interval=0.05, what="condition"):
    """Returns condition()'s first truthy value; raises TimeoutError after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # nodes vanish while a window is rebuilt; try again
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def application(name=APP_NAME, timeout=15.0):
    def lookup():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(lookup, timeout, what=f"application {name!r}")


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, only_showing=True):
    """Every descendant of node, depth first."""
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        try:
            children = [current.getChildAtIndex(i) for i in range(current.childCount)]
        except Exception:
            continue
        for child in reversed(children):
            if child is not None and (not only_showing or showing(child)):
                stack.append(child)


def matches(node, role=None, name=None, contains=None):
    try:
        if role is not None and node.getRoleName() != role:
            return False
        label = node.name or ""
        if name is not None and label != name:
            return False
        if contains is not None and contains not in label and contains not in text_of(node):
            return False
        return True
    except Exception:
        return False


def find_all(root, role=None, name=None, contains=None, only_showing=True):
    return [n for n in walk(root, only_showing) if matches(n, role, name, contains)]


def find(root, role=None, name=None, contains=None, timeout=10.0, only_showing=True):
    """The first node below root with that role name ("push button", "check box", "text",
    "label", "frame", ...) and accessible name (exact) or text containing `contains`."""
    return wait_for(lambda: next(iter(find_all(root, role, name, contains, only_showing)), None),
                    timeout, what=f"node role={role!r} name={name!r} contains={contains!r}")


def gone(root, role=None, name=None, contains=None, timeout=10.0):
    """Waits until no showing node matches."""
    wait_for(lambda: not find_all(root, role, name, contains), timeout,
             what=f"node role={role!r} name={name!r} contains={contains!r} to go")


def window(title, timeout=10.0):
    app = application(timeout=timeout)
    return wait_for(lambda: next((w for w in app if w is not None and w.name == title
                                  and showing(w)), None), timeout, what=f"window {title!r}")


def text_of(node):
    """A label's or a field's text (the accessible text interface), else ""."""
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""


def press(node, action=None):
    """Runs the node's action ("Press", "Toggle", ...; the first one when not named)."""
    a = node.queryAction()
    names = [a.getName(i) for i in range(a.nActions)]
    index = names.index(action) if action else 0
    a.doAction(index)


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def set_text(node, text):
    """Replaces a field's text as one edit (a paste would be seen the same way by the field)."""
    editable = node.queryEditableText()
    editable.setTextContents(text)


def focus(node):
    node.queryComponent().grabFocus()

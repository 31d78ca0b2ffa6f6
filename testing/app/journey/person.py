"""A person at the real window, through the accessibility tree (AT-SPI): finds controls by role
and visible name, presses them, reads texts. Every wait is bounded; a step that does not happen
fails the journey with what was on screen."""

import time

import pyatspi


class JourneyFailure(Exception):
    pass


def _walk(node, depth=0, limit=40):
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:  # a node that went away while walking
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from _walk(child, depth + 1, limit)


def _role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def _is_role(node, role):
    """Whether `node` plays `role`. A text the program announces (a toast, an error under a field)
    is an alert, and reads as a label too."""
    actual = _role(node)
    return actual == role or (role == "label" and actual == "alert")


def _name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def _parent_name(node):
    """The name of the node's parent; empty when it has none or went away meanwhile (a row of a
    list being rebuilt)."""
    try:
        return _name(node.parent) if node.parent is not None else ""
    except Exception:
        return ""


def _showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def _description(node):
    try:
        return node.description or ""
    except Exception:
        return ""


def wait_for(what, check, timeout=20.0, describe=None):
    deadline = time.monotonic() + timeout
    while True:
        found = check()
        if found:
            return found
        if time.monotonic() > deadline:
            raise JourneyFailure("not seen in %ss: %s%s" % (
                timeout, what, ("\non screen:\n" + describe()) if describe else ""))
        time.sleep(0.2)


class Person:
    def __init__(self, application_name, timeout=30.0):
        self.application_name = application_name
        self.app = wait_for("the application " + application_name, self._find_app, timeout)

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and _name(app).lower() == self.application_name.lower():
                return app
        return None

    def texts(self):
        """Every (role, name) shown, in tree order."""
        return [(_role(n), _name(n)) for n in _walk(self.app) if _showing(n) and _name(n)]

    def describe(self):
        return "\n".join("  [%s] %r" % entry for entry in self.texts())

    def find(self, role, name=None, startswith=None, timeout=20.0):
        def match():
            for node in _walk(self.app):
                if not _is_role(node, role) or not _showing(node):
                    continue
                text = _name(node)
                if name is not None and text != name:
                    continue
                if startswith is not None and not text.startswith(startswith):
                    continue
                return node
            return None
        what = "[%s] %r" % (role, name if name is not None else (startswith or "*"))
        return wait_for(what, match, timeout, self.describe)

    def find_named(self, name, description=None, timeout=20.0):
        """The first node shown with that name, whatever its role; with `description`, only one
        that also carries that accessible description (what an icon-less view says of itself)."""
        def match():
            for node in _walk(self.app):
                if _name(node) != name or not _showing(node):
                    continue
                if description is not None and _description(node) != description:
                    continue
                return node
            return None
        what = "%r%s" % (name, " described %r" % description if description else "")
        return wait_for(what, match, timeout, self.describe)

    def gone(self, role, name, timeout=20.0):
        def absent():
            return not any(_is_role(n, role) and _name(n) == name and _showing(n)
                           for n in _walk(self.app))
        wait_for("[%s] %r gone" % (role, name), absent, timeout, self.describe)

    def read(self, role, startswith, timeout=20.0):
        return _name(self.find(role, startswith=startswith, timeout=timeout))

    def press(self, name, role="push button", timeout=20.0):
        node = self.find(role, name=name, timeout=timeout)
        deadline = time.monotonic() + timeout
        # A disabled button offers no action: a person waits until it can be pressed (the lock
        # button, for one, waits for the synchronisation that opening a vault starts).
        while True:
            action = node.queryAction()
            names = [action.getName(i).lower() for i in range(action.nActions)]
            for wanted in ("press", "click"):
                if wanted in names:
                    action.doAction(names.index(wanted))
                    return
            if time.monotonic() > deadline:
                raise JourneyFailure("%r cannot be pressed (actions: %s)" % (name, names))
            time.sleep(0.1)

"""Steps of the journeys that walk the window by the keyboard alone or by the accessibility
interface's actions alone: where the keyboard focus is (read from the tree, as a screen reader
would), Tab and Shift+Tab until it reaches a control, and a control's own actions."""

import time

import pyatspi
from gi.repository import GLib

from desktop import key
from person import JourneyFailure, _name, _role, _showing, wait_for


def _shown_walk(node, depth=0, limit=40):
    """The shown nodes of the tree: what is hidden is not descended into (the pages behind the
    current one hold most of the tree)."""
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if depth == 0 or _showing(child):
            yield from _shown_walk(child, depth + 1, limit)


def _focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


_ROWS = ("list item", "table cell", "tree item")
_LISTS = ("list", "table", "tree", "tree table", "list box")


def _holds_focus(node):
    """A row says it is focused whenever it is its list's current one: it holds the focus only
    while its list does."""
    if not _focused(node):
        return False
    if _role(node) in _ROWS:
        try:
            parent = node.parent
        except Exception:
            return False
        return parent is not None and _focused(parent)
    return True


class _FocusEvents:
    """The last node that said it gained the focus. Reading the whole tree after every key is
    slow; the focus events name the node at once, and the tree is walked only when that node no
    longer holds the focus (the focus went where no event told)."""
    last = None
    listening = False

    @classmethod
    def latest(cls):
        if not cls.listening:
            pyatspi.Registry.registerEventListener(cls._gained, "object:state-changed:focused")
            cls.listening = True
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return cls.last

    @classmethod
    def _gained(cls, event):
        if event.detail1:
            cls.last = event.source


def focused_node(person):
    """The innermost shown node that holds the keyboard focus (a list's current row rather than
    the list), or None."""
    latest = _FocusEvents.latest()
    if latest is not None and _holds_focus(latest) and _showing(latest):
        if _role(latest) not in _LISTS:
            return latest
        # A focused list speaks of its current row.
        for row in _shown_walk(latest, limit=1):
            if row is not latest and _holds_focus(row):
                return row
        return latest
    found = None
    for node in _shown_walk(person.app):
        if _holds_focus(node):
            found = node
    return found


def focus(person):
    """(role, name) of the focused node; ("", "") when nothing shown holds the focus."""
    node = focused_node(person)
    return (_role(node), _name(node)) if node is not None else ("", "")


def _matches(found, role, name, startswith=None):
    if role is not None and found[0] != role:
        return False
    if name is not None and found[1] != name:
        return False
    return startswith is None or found[1].startswith(startswith)


def expect_focus(person, role, name=None, what=None, timeout=10.0, startswith=None):
    """Waits until the focus is on that control."""
    wanted = "%s[%s] %r" % ((what + ": ") if what else "focus on ", role,
                            name if name is not None else (startswith or "*"))
    wait_for(wanted, lambda: _matches(focus(person), role, name, startswith), timeout,
             lambda: "focus: %r" % (focus(person),))
    return focused_node(person)


def _settled(person, before, timeout=2.0):
    """The focus after a key: changed from `before`, or, if it stays, what it is after a short
    wait (a key that moves nothing)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = focus(person)
        if now != before:
            return now
        time.sleep(0.05)
    return focus(person)


def _stops(stops):
    return ", ".join("[%s] %r" % stop for stop in stops)


def expect_named_focus(person, what, timeout=10.0):
    """The focus is on a control that has a role and a name (not lost on a hidden widget, not on a
    nameless frame): what a screen reader would have to say."""
    wait_for("%s: the focus on a named control" % what,
             lambda: all(focus(person)), timeout, lambda: "focus: %r" % (focus(person),))
    return focus(person)


def tab_to(person, role, name=None, back=False, limit=60, startswith=None):
    """Tab (Shift+Tab with `back`) until the focus reaches the control. Every stop on the way must
    have a role and a name; the stops are kept for the failure's message."""
    stops = []
    now = focus(person)
    for _ in range(limit):
        if _matches(now, role, name, startswith):
            return focused_node(person)
        stops.append(now)
        if not all(now):
            raise JourneyFailure("a focus stop without %s on the way to [%s] %r; stops: %s" % (
                "role" if not now[0] else "name", role,
                name if name is not None else startswith, _stops(stops)))
        key("shift+Tab" if back else "Tab")
        now = _settled(person, now)
    if _matches(now, role, name, startswith):
        return focused_node(person)
    raise JourneyFailure("%s never reached [%s] %r; stops: %s" % (
        "Shift+Tab" if back else "Tab", role, name if name is not None else startswith,
        _stops(stops)))


def press_on(person, role, name=None, keys="Return", back=False, startswith=None):
    """Tabs to a control and presses it with `keys` (Return for a button, space for a box)."""
    tab_to(person, role, name, back=back, startswith=startswith)
    key(keys)


def arrow_to(person, role, name, arrow="Down", limit=40):
    """Arrow keys inside a list or a menu until the focus reaches the entry."""
    stops = []
    now = focus(person)
    for _ in range(limit):
        if _matches(now, role, name):
            return focused_node(person)
        stops.append(now)
        key(arrow)
        now = _settled(person, now)
    if _matches(now, role, name):
        return focused_node(person)
    raise JourneyFailure("%s never reached [%s] %r; stops: %s" % (arrow, role, name, _stops(stops)))


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do_action(node, *wanted, timeout=10.0):
    """Runs the node's first action among `wanted` (compared without case), waiting while the
    control offers none of them (a button disabled for a moment)."""
    lowered = [w.lower() for w in wanted]
    deadline = time.monotonic() + timeout
    while True:
        names = [n.lower() for n in action_names(node)]
        for w in lowered:
            if w in names:
                try:
                    node.queryAction().doAction(names.index(w))
                except GLib.Error as error:
                    # The application answers an action once its handler returned: a long piece
                    # of work started by it (a key derived from a password, on a loaded machine)
                    # can outlast the bus's wait. The action ran; what it did is checked next.
                    if "reply" not in str(error).lower():
                        raise
                    print("no answer in time from %r's action; its result is awaited" % _name(node))
                return
        if time.monotonic() > deadline:
            raise JourneyFailure("[%s] %r offers none of %s (actions: %s)" % (
                _role(node), _name(node), list(wanted), names))
        time.sleep(0.1)


def checked(node):
    try:
        return node.getState().contains(pyatspi.STATE_CHECKED)
    except Exception:
        return False


def selected(node):
    try:
        return node.getState().contains(pyatspi.STATE_SELECTED)
    except Exception:
        return False


def menu_items(person):
    """The entries of the pop-up menus shown now."""
    return [n for n in _shown_walk(person.app) if _role(n) == "menu item"]


def choose_by_keys(person, entry, what):
    """In the pop-up menu just opened: the arrows down to `entry`, then Return. The menu must be
    in the tree, for a screen reader to say where the arrows are."""
    wait_for("%s: the menu's entry %r in the tree" % (what, entry),
             lambda: any(_name(n) == entry for n in menu_items(person)), 10,
             lambda: "menu items: %r" % [_name(n) for n in menu_items(person)])
    arrow_to(person, "menu item", entry)
    key("Return")
    wait_for("%s: the menu closed" % what, lambda: not menu_items(person), 10)

"""Steps shared by the sharing journeys, for a person at the window of one process (either device
of a two-device journey, or the only one): the credential list's rows with what they say of their
accesses, the pop-up menus of rows (out of the accessibility tree: found as new windows of the
process and picked by their geometry), the shared vault's member list, dialogs and toasts.

A pop-up menu's layout is given as its entries from top to bottom, "|" standing for a divider."""

import time

import pyatspi

from desktop import activate, key, type_text
from menu_steps import field_text
from person import (JourneyFailure, _description, _name, _parent_name, _role, _showing, _walk,
                    wait_for)
from two_devices import popup_of, say, tap, windows_of

CREDENTIALS = "Credentials"
# A menu's divider, in pixels.
DIVIDER = 16
# Where a credential row's painted buttons are drawn, from the row's right end to their centres
# (the row's content ends 12 short of it): the three dots of a folder's menu, and the accesses
# button left of them; and the three dots at a member row's end.
MENU_BUTTON_FROM_RIGHT = 12 + 20
ACCESSES_BUTTON_FROM_RIGHT = 12 + 64
MEMBER_MENU_FROM_RIGHT = 24


def rows(person, list_name=CREDENTIALS):
    """The names of the list's rows shown now, top to bottom."""
    return [_name(node) for node in _walk(person.app)
            if _role(node) == "list item" and _showing(node)
            and _parent_name(node) == list_name]


def row(person, name, list_name=CREDENTIALS, timeout=20):
    def match():
        for node in _walk(person.app):
            if (_role(node) == "list item" and _showing(node) and _name(node) == name
                    and _parent_name(node) == list_name):
                return node
        return None
    return wait_for("row %r of %r" % (name, list_name), match, timeout,
                    lambda: "rows: %r\n%s" % (rows(person, list_name), person.describe()))


def row_description(person, name, list_name=CREDENTIALS):
    """What the row says of itself besides its name; None while it is not shown."""
    for node in _walk(person.app):
        if (_role(node) == "list item" and _showing(node) and _name(node) == name
                and _parent_name(node) == list_name):
            return _description(node)
    return None


def expect_description(person, name, wanted, list_name=CREDENTIALS, timeout=20, refresh=None):
    """Waits until the row describes itself as `wanted`; `refresh` (if given) runs between looks
    (a synchronisation, say) at most every few seconds."""
    last = [0.0]

    def check():
        if row_description(person, name, list_name) == wanted:
            return True
        if refresh is not None and time.monotonic() - last[0] > 4:
            last[0] = time.monotonic()
            refresh()
        return False
    wait_for("row %r described %r" % (name, wanted), check, timeout,
             lambda: "%r is described %r" % (name, row_description(person, name, list_name)))


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def tap_row(person, name, list_name=CREDENTIALS, fraction=1 / 3):
    x, y, width, height = extents(row(person, name, list_name))
    tap(x + int(width * fraction), y + min(height, 56) // 2)


def tap_row_button(person, name, from_right, list_name=CREDENTIALS):
    """A tap at a painted button of the row, `from_right` pixels left of the row's right end."""
    x, y, width, height = extents(row(person, name, list_name))
    tap(x + width - from_right, y + min(height, 56) // 2)


def pick(popup, layout, entry):
    """Clicks `entry` of the open pop-up menu laid out as `layout`."""
    _, x, y, width, height = popup
    entries = [e for e in layout if e != "|"]
    dividers = len(layout) - len(entries)
    size = (height - dividers * DIVIDER) / len(entries)
    top = 0.0
    for item in layout:
        if item == "|":
            top += DIVIDER
            continue
        if item == entry:
            tap(x + width // 2, y + int(top + size / 2))
            return
        top += size
    raise JourneyFailure("%r is not in the menu %r" % (entry, layout))


def menu(person, opener, layout, entry):
    """Opens a pop-up menu by `opener` and chooses `entry` in it."""
    before = windows_of(person.pid)
    opener()
    popup = popup_of(person.pid, before)
    pick(popup, layout, entry)
    wait_for("the menu closed", lambda: popup[0] not in windows_of(person.pid), 10)


def disabled_entry(person, opener, layout, entry, sign):
    """Clicks `entry` of the menu opened by `opener`: being disabled, it starts nothing (no
    `sign` shows) and the menu stays until Escape closes it."""
    before = windows_of(person.pid)
    opener()
    popup = popup_of(person.pid, before)
    pick(popup, layout, entry)
    time.sleep(1.0)
    if shown(person, sign):
        raise JourneyFailure("the disabled entry %r started its action" % entry)
    key("Escape")
    wait_for("the menu closed", lambda: popup[0] not in windows_of(person.pid), 10)


def no_popup_after(person, action, seconds=2.0):
    before = windows_of(person.pid)
    action()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if windows_of(person.pid) - before:
            key("Escape")
            raise JourneyFailure("a menu opened where none should (%s)" % person.label)
        time.sleep(0.2)


def folder_menu(person, name, layout, entry):
    menu(person, lambda: tap_row_button(person, name, MENU_BUTTON_FROM_RIGHT), layout, entry)


def focused_row(person, list_name):
    for node in _walk(person.app):
        if (_role(node) == "list item" and _showing(node) and _parent_name(node) == list_name
                and node.getState().contains(pyatspi.STATE_FOCUSED)):
            return _name(node)
    return None


def make_current(person, window, list_name, name):
    """Makes the row current: a click on its left part (which does nothing else), else from the
    keyboard (the list focused, Home, then Down to it)."""
    for attempt in range(3):
        activate(window)
        if attempt == 0:
            tap_row(person, name, list_name, 1 / 4)
        else:
            listing = person.find("list", name=list_name)
            listing.queryComponent().grabFocus()
            key("Home")
            for _ in range(rows(person, list_name).index(name)):
                key("Down")
        try:
            wait_for("%s current" % name, lambda: focused_row(person, list_name) == name, 3,
                     lambda: "focused: %r" % focused_row(person, list_name))
            return
        except JourneyFailure:
            if attempt == 2:
                states = [(_name(n), [pyatspi.stateToString(x) for x in n.getState().getStates()])
                          for n in _walk(person.app) if _name(n) in (name, list_name)]
                raise JourneyFailure("%s never current: %r" % (name, states))


def row_menu_by_keyboard(person, window, list_name, name, layout, entry):
    """The row's menu opened by Shift+F10 on the current row."""
    make_current(person, window, list_name, name)
    menu(person, lambda: key("shift+F10"), layout, entry)


def toast(person, text, timeout=30):
    person.find("label", name=text, timeout=timeout)
    say("%s: toast %r" % (person.label, text))


def labels(person):
    return [_name(n) for n in _walk(person.app)
            if _showing(n) and _role(n) in ("label", "alert") and _name(n)]


def dialog(person, title, message=None):
    """The dialog of that title (and message) is shown."""
    person.find("label", name=title)
    if message is not None:
        person.find("label", name=message)


def replace_text(person, window, name, text, role="text"):
    field = person.find(role, name=name)
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    type_text(text)
    if role == "text":
        wait_for("%r holds %r" % (name, text), lambda: field_text(field) == text, 10,
                 lambda: "field: %r" % field_text(field))


def synchronise(person):
    """The vault screen's synchronisation button, once it can be pressed."""
    person.press("Synchronization")


def shown(person, name):
    return any(_showing(n) and _name(n) == name for n in _walk(person.app))

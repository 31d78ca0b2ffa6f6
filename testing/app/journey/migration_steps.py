"""Steps shared by the migration journeys: the start-up offer of the migration, the migration
screen and its tabs, the rows of its lists (tapped where a person taps them), the master-password
dialog, and the toasts."""

import os
import time

import pyatspi

from desktop import activate, click_at, key, pointer_to, type_text
from person import JourneyFailure, _name, _role, _showing, _walk, wait_for

TITLE = "Migration from Trelvane version 5 or 6"
PASSWORD_TITLE = "Type your master password to continue"


def work_file(name):
    return os.path.join(os.environ["JOURNEY_WORK"], name)


def want(marker):
    with open(work_file(marker), "w") as out:
        out.write("1\n")


def pointer_aside():
    """The pointer leaves the lists, so that no hover or tooltip covers what comes next."""
    pointer_to(2, 2)


def tap(node, at=3):
    """A click at a third (by default) of the node's width, half its height."""
    pointer_aside()
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // at, box.y + box.height // 2)


def accept_start_offer(person):
    """At start-up, the dialog offers the migration: "MIGRATE NOW" opens the migration screen."""
    person.find("dialog", name=TITLE)
    person.press("MIGRATE NOW")
    person.gone("dialog", TITLE)
    person.find("label", name=TITLE)
    print("start-up offer: migration screen shown")


def tabs(person):
    return [_name(n) for n in _walk(person.app)
            if _role(n) == "page tab" and _showing(n) and _name(n)]


def choose_tab(person, name):
    """A tap on the tab; the tab bar is named after its current tab."""
    tap(person.find("page tab", name=name), 2)
    person.find("page tab list", name=name, timeout=10)


def list_items(person):
    return [_name(n) for n in _walk(person.app)
            if _role(n) == "list item" and _showing(n) and _name(n)]


def rows_of_list(person, list_name):
    """The items of the shown list named `list_name` (items of lists on hidden screens can read as
    showing: the list itself tells)."""
    for node in _walk(person.app):
        if _role(node) == "list" and _name(node) == list_name and _showing(node):
            return [_name(n) for n in _walk(node) if _role(n) == "list item" and _name(n)]
    return []


def toast(person, text, timeout=30):
    """A toast is read as a label."""
    found = person.read("label", text, timeout=timeout)
    print("toast: %r" % found)
    return found


def type_password(person, window, password, check_title=True):
    """The master-password dialog: the password typed as a person types it, then Continue."""
    person.find("dialog", startswith="")
    if check_title:
        person.find("label", name=PASSWORD_TITLE)
    field = person.find("password text")
    field.queryEditableText().setTextContents("")
    activate(window)
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    type_text(password)
    person.press("CONTINUE")


def button_of_row(person, row, names):
    """The shown push button named one of `names` whose description names `row` (a row's own
    buttons, or the real buttons a list puts over its current row)."""
    for node in _walk(person.app):
        if _role(node) != "push button" or not _showing(node) or _name(node) not in names:
            continue
        try:
            description = node.description or ""
        except Exception:
            description = ""
        if description == row:
            return node
    return None


def press_in_row(person, row, names, select=False, timeout=20):
    """Presses the button of `row` named one of `names`; with `select`, the row is first made
    its list's current row by a tap on its left part."""
    if select:
        tap(person.find("list item", name=row, timeout=timeout), 6)
    button = wait_for("the button %s of %s" % ("/".join(names), row),
                      lambda: button_of_row(person, row, names), timeout, person.describe)
    action = button.queryAction()
    actions = [action.getName(i).lower() for i in range(action.nActions)]
    for wanted in ("press", "click"):
        if wanted in actions:
            action.doAction(actions.index(wanted))
            return
    raise JourneyFailure("%s of %s cannot be pressed (actions: %s)" % (names, row, actions))


def press_in_list_row(person, window, row, position):
    """The lists paint their rows' buttons; the real ones sit over the current row: a tap makes
    `row` current, then the keyboard reaches its `position`-th button (1: Delete, 2: Open (read only),
    3: Migrate) with Tab, and Space presses it."""
    tap(person.find("list item", name=row), 6)
    activate(window)
    time.sleep(0.3)
    for _ in range(position):
        key("Tab")
        time.sleep(0.1)
    key("space")

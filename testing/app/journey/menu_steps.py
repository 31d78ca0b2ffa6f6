"""Steps shared by the menu and selection journeys: the "Menus" vault of the journey program, the
credential list's rows, the pop-up menus of items and folders (found where their window shows
them: Qt leaves pop-up menus out of the accessibility tree), the dialogs' buttons and the toasts,
and what the personal-sync stand-in was asked."""

import os
import re
import time

import pyatspi

from desktop import activate, app_windows, click_at, key, pointer_to, start_keyring, type_text
from journey_credentials import click_node, row_node, rows
from person import JourneyFailure, _name, _parent_name, _role, _showing, _walk, wait_for

READY = "menus vault ready"
# The rows of "Menus" as made: items first, then folders, each in natural order.
MENUS_ROWS = ["Blog", "Door", "Forum", "Mail", "Shop", "Home • 1", "Safe", "Old • 1", "Attic",
              "Travel • 1", "Hotel", "Work • 2", "Bank", "Projects • 1", "Wiki"]
# The item menu of an item of the vault itself: Edit, Move to folder, Select, Share, then a
# divider and Delete.
ITEM_ENTRIES = ["Edit", "Move to folder", "Select", "Share", "Delete"]
# The folder menu: Rename, Move to folder, Share, then a divider and Delete.
FOLDER_ENTRIES = ["Rename", "Move to folder", "Share", "Delete"]
DIVIDER = 16


def prepare_menus():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "menus-wanted"), "w") as marker:
        marker.write("1\n")


def pointer_aside():
    """The pointer leaves the list, so that no hover or tooltip covers what comes next."""
    pointer_to(2, 2)


def expect_rows(person, wanted, what, timeout=20):
    """The rows shown now, top to bottom, start with `wanted` (the window may hold fewer rows
    than the list)."""
    wait_for(what, lambda: rows(person)[:len(wanted)] == wanted, timeout,
             lambda: "rows: %r" % rows(person))
    print(what)


def expect_no_row(person, name, what, timeout=20):
    wait_for(what, lambda: name not in rows(person), timeout,
             lambda: "rows: %r" % rows(person))
    print(what)


def is_expanded(person, name):
    return any(_showing(n) and _role(n) == "filler" and _name(n) == name
               for n in _walk(person.app))


def expand(person, name):
    """Expands an item by a tap near its row's top (again when the row moved under the tap)."""
    if is_expanded(person, name):
        return
    for _ in range(3):
        pointer_aside()
        box = row_node(person, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        click_at(box.x + box.width // 3, box.y + min(box.height, 48) // 2)
        try:
            wait_for("%s expanded" % name, lambda: is_expanded(person, name), 5)
            return
        except JourneyFailure:
            continue
    raise JourneyFailure("%s never expanded\n%s" % (name, person.describe()))


ITEMS = {"Blog", "Door", "Forum", "Mail", "Shop", "Safe", "Attic", "Hotel", "Bank", "Wiki",
         "Alarm", "Intranet"}


def collapse_tiles(person):
    """Collapses every expanded tile by a tap on its header, so that the rows have the room."""
    for _ in range(len(ITEMS)):
        header = next((n for n in _walk(person.app) if _showing(n) and _role(n) == "filler"
                       and _name(n) in ITEMS), None)
        if header is None:
            return
        name = _name(header)
        click_node(header)
        wait_for("%s collapsed" % name, lambda: not is_expanded(person, name), 10)
        pointer_aside()


def tile_control(person, tile, role, name):
    """A control of an expanded tile (under the filler named after its item), or None."""
    for node in _walk(person.app):
        if _showing(node) and _role(node) == "filler" and _name(node) == tile:
            for inner in _walk(node):
                if _showing(inner) and _role(inner) == role and _name(inner) == name:
                    return inner
    return None


def new_popup(before, what):
    return wait_for(what, lambda: next(
        (w for w in app_windows(True) if w[0] not in before), None), 10)


def choose_entry(popup, entries, entry):
    """Clicks `entry` of a menu laid out as `entries`, the last one after a divider."""
    _, x, y, width, height = popup
    index = entries.index(entry)
    size = (height - DIVIDER) / len(entries)
    middle = size * (index + 0.5) + (DIVIDER if index == len(entries) - 1 else 0)
    click_at(x + width // 2, y + int(middle))
    wait_for("the menu closed", lambda: popup[0] not in {w[0] for w in app_windows(True)}, 10)


def item_menu(person, item, entry, entries=ITEM_ENTRIES):
    """Expands the item and chooses an entry of its menu (the tile's "Actions" button)."""
    expand(person, item)
    button = wait_for("the menu button of %s" % item,
                      lambda: tile_control(person, item, "push button", "Actions"), 20,
                      person.describe)
    before = {w[0] for w in app_windows(True)}
    click_node(button)
    choose_entry(new_popup(before, "the menu of %s" % item), entries, entry)


def item_menu_by_keyboard(person, window, item, entry, entries=ITEM_ENTRIES):
    """The same through the keyboard: focus inside the expanded tile, then Shift+F10."""
    expand(person, item)
    # One tile is expanded at a time: its copy button.
    focus = person.find("push button", name="Copy Password")
    focus.queryComponent().grabFocus()
    activate(window)
    before = {w[0] for w in app_windows(True)}
    shift_f10()
    choose_entry(new_popup(before, "the menu of %s by the keyboard" % item), entries, entry)


def focused_row(person):
    for node in _walk(person.app):
        if (_role(node) == "list item" and _showing(node) and _parent_name(node) == "Credentials"
                and node.getState().contains(pyatspi.STATE_FOCUSED)):
            return _name(node)
    return None


def folder_menu_by_keyboard(person, window, row, entry, entries=FOLDER_ENTRIES):
    """Makes the folder row current from the keyboard (the list focused, Home, then Down to the
    row) and opens its menu with Shift+F10."""
    listing = person.find("list", name="Credentials")
    listing.queryComponent().grabFocus()
    activate(window)
    key("Home")
    for _ in range(rows(person).index(row)):
        key("Down")
    wait_for("%s current" % row, lambda: focused_row(person) == row, 10,
             lambda: "focused: %r" % focused_row(person))
    before = {w[0] for w in app_windows(True)}
    shift_f10()
    choose_entry(new_popup(before, "the menu of folder %s by the keyboard" % row), entries, entry)


def folder_button_point(person, row):
    """Where the folder row's menu button is drawn: its right end."""
    box = row_node(person, row).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width - 12 - 20, box.y + box.height // 2


def folder_menu(person, row, entry, entries=FOLDER_ENTRIES):
    """Opens a folder row's menu by its button at the row's right end and chooses an entry."""
    pointer_aside()
    before = {w[0] for w in app_windows(True)}
    click_at(*folder_button_point(person, row))
    choose_entry(new_popup(before, "the menu of folder %s" % row), entries, entry)


def field_text(node):
    try:
        return node.queryText().getText(0, -1)
    except Exception:
        return None


def text_field(person, name):
    return wait_for("field %r" % name, lambda: next(
        (n for n in _walk(person.app) if _showing(n) and _name(n) == name
         and _role(n) == "text"), None), 20, person.describe)


def replace_text(person, window, name, text):
    field = text_field(person, name)
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    type_text(text)
    wait_for("%r holds %r" % (name, text), lambda: field_text(field) == text, 10,
             lambda: "field: %r" % field_text(field))


def toast(person, text, timeout=20):
    person.find("label", name=text, timeout=timeout)
    print("toast:", text)


def toasts_in_order(person):
    """The labels shown now, top to bottom, as the stacked toasts read."""
    found = []
    for node in _walk(person.app):
        if _showing(node) and _role(node) in ("label", "alert") and _name(node):
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            found.append((box.y, _name(node)))
    return [name for _, name in sorted(found)]


def pick_folder(person, row):
    """In the folder picker: the folder's row, then "OK" in its question."""
    person.find("label", name="Pick a folder")
    box = row_node(person, row, "Pick a folder").queryComponent().getExtents(
        pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 3, box.y + box.height // 2)
    person.press("OK")
    person.gone("label", "Pick a folder")


def search(person, window, text):
    field = person.find("text", name="Search in my list")
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    type_text(text)


def sync_log():
    path = os.path.join(os.environ["JOURNEY_WORK"], "sync-requests.log")
    if not os.path.exists(path):
        return []
    with open(path) as log:
        return [line.rstrip("\n") for line in log]


def uploads(since=0):
    """The event uploads of the personal log from line `since` of the stand-in's log: how many
    events each carried."""
    found = []
    for line in sync_log()[since:]:
        match = re.search(r"update-perso-vault-events queued=(\d+)", line)
        if match:
            found.append(int(match.group(1)))
    return found


def requests_of(operation, since=0):
    return [line for line in sync_log()[since:] if line.split(" ")[1].endswith("/" + operation)]


def settle(seconds):
    """Waits out a quiet period in which nothing more should happen (a second synchronisation)."""
    time.sleep(seconds)


def shift_f10():
    key("shift+F10")

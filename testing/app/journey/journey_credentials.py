"""The credentials tab on the real window against the real engine: the program makes "Fixture"
(folders "Bank 10", "bank 9" with its sub-folder "Cards", "Bank 9b"; accounts at the root and in
the folders; a secure code) and "Empty". The list shows the indented tree in natural order; a
folded folder stays folded after a visit to another tab; one item is expanded at a time; a search
leaving one item forces it open with its folders; "Clear filters" gives everything back; the
filter sheet couples the type and the strengths, with the vault's counts; a search without match
says so; the empty vault shows its introduction; "Add a folder" with a parent chosen in the
folder picker creates the folder ("Folder created") inside that parent.

What it expects of the screens: the list's rows are list items named after the item or the
folder with its count ("bank 9 • 2"), in a list named "Credentials"; an expanded item shows a
tile whose header is named after the item; the footer's field "Search in my list", the buttons "Clear filters",
"Filter credential list" and "Add"; the sheet's check boxes and radio buttons by their labels; the
folder dialog's field "Folder name", the field "Create in folder", the picker's rows, "OK" and
"SAVE"; toasts as labels."""

import os
import sys
import time

import pyatspi

from desktop import activate, click_at, main_window, start_keyring, type_text, wait_count
from journey_unlock import tap_vault
from person import JourneyFailure, Person, _name, _parent_name, _role, _showing, _walk, wait_for

READY = "credentials vault ready"
ALL_ROWS = ["Door", "Forum", "Mail", "bank 9 • 2", "Savings", "Cards • 1", "Visa", "Bank 9b",
            "Bank 10 • 1", "Pension"]


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "credentials-wanted"), "w") as marker:
        marker.write("1\n")


def rows(person):
    """The names of the list's rows shown now, top to bottom."""
    return [_name(node) for node in _walk(person.app)
            if _role(node) == "list item" and _showing(node)
            and _parent_name(node) == "Credentials"]


def expect_rows(person, wanted, what):
    wait_for(what, lambda: rows(person) == wanted, 20,
             lambda: "rows: %r" % rows(person))
    print(what)


def click_node(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + box.height // 2)


def row_node(person, name, list_name="Credentials"):
    def match():
        for node in _walk(person.app):
            if (_role(node) == "list item" and _showing(node) and _name(node) == name
                    and _parent_name(node) == list_name):
                return node
        return None
    return wait_for("row %r of %r" % (name, list_name), match, 20, person.describe)


def tap_row(person, name, list_name="Credentials"):
    # Near the row's top: the last row also holds the free space under the list.
    box = row_node(person, name, list_name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + min(box.height, 56) // 2)


ITEMS = {"Door", "Forum", "Mail", "Savings", "Visa", "Pension"}


def expanded(person):
    """The items shown expanded: their tiles' headers, outside the list's rows."""
    return sorted(set(_name(node) for node in _walk(person.app)
                      if _showing(node) and _role(node) != "list item" and _name(node) in ITEMS))


def search(person, window, text):
    field = person.find("text", name="Search in my list")
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    type_text(text)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 60)
    window = wait_for("the main window", main_window)[0]

    tap_vault(person, "Fixture")
    expect_rows(person, ALL_ROWS, "the indented tree in natural order")

    # A folded folder stays folded after a visit to another tab.
    tap_row(person, "bank 9 • 2")
    folded = ["Door", "Forum", "Mail", "bank 9 • 2", "Bank 9b", "Bank 10 • 1", "Pension"]
    expect_rows(person, folded, "bank 9 folded")
    click_node(person.find("page tab", name="Payment"))
    person.gone("list item", "Door")
    click_node(person.find("page tab", name="Credentials"))
    expect_rows(person, folded, "bank 9 still folded after a visit to the payment tab")
    tap_row(person, "bank 9 • 2")
    expect_rows(person, ALL_ROWS, "bank 9 unfolded")

    # One item expanded at a time.
    tap_row(person, "Mail")
    wait_for("Mail expanded", lambda: expanded(person) == ["Mail"], 20,
             lambda: "expanded: %r" % expanded(person))
    tap_row(person, "Forum")
    wait_for("Forum expanded alone", lambda: expanded(person) == ["Forum"], 20,
             lambda: "expanded: %r" % expanded(person))
    print("one item expanded at a time")
    # Collapsed again by its header, so that every row has room below.
    click_node(next(node for node in _walk(person.app)
                    if _showing(node) and _role(node) != "list item" and _name(node) == "Forum"))
    wait_for("nothing expanded", lambda: expanded(person) == [], 20,
             lambda: "expanded: %r" % expanded(person))

    # A search leaving one item forces it open, its folders too.
    search(person, window, "visa")
    expect_rows(person, ["bank 9 • 1", "Cards • 1", "Visa"], "the only match with its folders")
    wait_for("Visa forced open", lambda: expanded(person) == ["Visa"], 20,
             lambda: "expanded: %r" % expanded(person))
    person.press("Clear filters")
    expect_rows(person, ALL_ROWS, "cleared: everything back")

    # The filter sheet: ticking a strength while "Secure codes" is chosen selects "Internet
    # accounts"; the counts are the vault's.
    person.press("Filter credential list")
    # Qt names the sheet's choices check boxes; a person clicks them.
    click_node(person.find("check box", name="Secure codes"))
    expect_rows(person, ["Door", "bank 9", "Cards", "Bank 9b", "Bank 10"], "secure codes only")
    strong = person.find("check box", startswith="Strong passwords (")
    print("strong count label:", _name(strong))
    if _name(strong) != "Strong passwords (4)":
        raise JourneyFailure("strong count: %r" % _name(strong))
    click_node(strong)
    internet = person.find("check box", name="Internet accounts")
    wait_for("Internet accounts chosen",
             lambda: internet.getState().contains(pyatspi.STATE_CHECKED))
    expect_rows(person, ["Mail", "bank 9 • 2", "Savings", "Cards • 1", "Visa", "Bank 9b",
                         "Bank 10 • 1", "Pension"], "strong accounts only")
    person.press("Close")
    person.press("Clear filters")
    expect_rows(person, ALL_ROWS, "filter cleared")

    # A search without match.
    search(person, window, "zzz")
    person.find("label", name="No element matches your search")
    person.press("Clear filters")
    expect_rows(person, ALL_ROWS, "no match, then cleared")

    # "Add a folder" inside bank 9.
    person.press("Add")
    person.press("Add a folder")
    field = person.find("text", name="Folder name")
    field.queryComponent().grabFocus()
    activate(window)
    type_text("Loans")
    picker = person.find("text", name="Create in folder")
    box = picker.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + box.height // 2)
    person.find("label", name="Pick a folder")
    tap_row(person, "bank 9 • 2", "Pick a folder")
    person.press("OK")
    person.press("SAVE")
    person.find("label", name="Folder created")
    # The rows the window has room for (the expanded tile takes some): the new folder sits in bank
    # 9, after its sub-folder Cards in natural order.
    wanted = ["Door", "Forum", "Mail", "bank 9 • 2", "Savings", "Cards • 1", "Visa", "Loans",
              "Bank 9b"]
    wait_for("folder created inside bank 9", lambda: rows(person)[:len(wanted)] == wanted, 20,
             lambda: "rows: %r" % rows(person))
    print("folder created inside bank 9")

    # The empty vault's introduction.
    person.press("Lock vault")
    tap_vault(person, "Empty")
    person.find("label", startswith="Save your credentials for each website")
    person.find("push button", name="Add your first element")
    print("empty vault: introduction shown")


if __name__ == "__main__":
    if "--prepare" in sys.argv:
        prepare()
        sys.exit(0)
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")

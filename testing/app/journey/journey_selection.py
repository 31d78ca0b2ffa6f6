"""Selection mode and the bulk actions on the real window against the real engine and the
personal-sync stand-in, on the program's "Menus" vault (see journey_menus.py).

"Select" in an item's menu turns selection mode on: the selection bar takes the app bar's place
and says "1 selected"; "Unselect all" empties it, mode kept. "Select all" takes only what the
search shows: with "b" typed first, the two matching items, "2 selected". Moving them to a folder
ends in one synchronisation (one upload carrying both moves, counted in the stand-in's log), and
selection mode ends. Deleting two selected items asks "Delete these 2 items?", shows no toast,
and ends in one synchronisation too. A selection holding an account with a TOTP key is refused as
a whole."""

import sys
import time

import pyatspi

from desktop import main_window, place_window, wait_count
from journey_credentials import click_node, rows
from journey_unlock import tap_vault
from menu_steps import (MENUS_ROWS, READY, expand, expect_no_row, expect_rows, item_menu,
                        pick_folder, prepare_menus, search, settle, sync_log, tile_control,
                        toast, uploads)
from person import JourneyFailure, Person, _name, _role, _showing, _walk, wait_for


def prepare():
    prepare_menus()


def title(person, count):
    person.find("label", name="%d selected" % count)


def one_synchronisation(person, since, events, what):
    """Exactly one upload with events after line `since` of the stand-in's log, carrying
    `events` of them, and no other one during a quiet while."""
    wait_for("%s uploaded" % what, lambda: [n for n in uploads(since) if n], 30,
             lambda: "log: %r" % sync_log()[since:])
    settle(3)
    sent = [n for n in uploads(since) if n]
    if sent != [events]:
        raise JourneyFailure("%s: uploads with events %r, wanted one of %d" % (what, sent, events))
    print("%s: one synchronisation, one upload of %d events" % (what, events))


def enter_and_clear(person):
    item_menu(person, "Mail", "Select")
    title(person, 1)
    person.find("push button", name="Exit selection mode")
    print("selection mode: 1 selected")
    person.press("Unselect all")
    title(person, 0)
    print("unselect all: 0 selected, mode kept")


def select_all_filtered_and_move(person, window):
    search(person, window, "b")
    expect_rows(person, ["Blog", "Work • 1", "Bank"], "search: only Blog and Bank")
    person.press("Select all")
    title(person, 2)
    print("select all with the search: 2 selected")

    since = len(sync_log())
    person.press("Move to folder")
    pick_folder(person, "Home • 1")
    toast(person, "Items moved")
    person.gone("push button", "Exit selection mode")
    one_synchronisation(person, since, 2, "bulk move")
    person.press("Clear filters")
    wait_for("Blog and Bank in Home", lambda: rows(person)[:8] == [
        "Door", "Forum", "Mail", "Shop", "Home • 3", "Bank", "Blog", "Safe"], 20,
        lambda: "rows: %r" % rows(person))
    print("bulk move: Blog and Bank now in Home")


def tick(person, item):
    expand(person, item)
    box = wait_for("%s's check box" % item,
                   lambda: tile_control(person, item, "check box", item), 20, person.describe)
    click_node(box)
    wait_for("%s ticked" % item, lambda: box.getState().contains(pyatspi.STATE_CHECKED), 10)


def refused_with_totp(person):
    item_menu(person, "Forum", "Select")
    title(person, 1)
    person.press("Delete selected items")
    person.find("label", name="Deletion forbidden")
    person.press("OK")
    person.gone("label", "Deletion forbidden")
    title(person, 1)
    if "Forum" not in rows(person):
        raise JourneyFailure("Forum went away")
    print("bulk delete with a TOTP account: refused, selection kept")
    person.press("Exit selection mode")
    person.gone("push button", "Exit selection mode")


def bulk_delete(person):
    item_menu(person, "Shop", "Select")
    title(person, 1)
    tick(person, "Door")
    title(person, 2)
    since = len(sync_log())
    person.press("Delete selected items")
    person.find("label", name="Delete these 2 items?")
    person.press("DELETE")
    person.gone("push button", "Exit selection mode", 30)
    one_synchronisation(person, since, 2, "bulk delete")
    expect_no_row(person, "Shop", "bulk delete: Shop gone")
    expect_no_row(person, "Door", "bulk delete: Door gone")
    for node in _walk(person.app):
        if _showing(node) and _role(node) in ("label", "alert") and _name(node) in (
                "Items deleted", "Cannot delete selected item(s)"):
            raise JourneyFailure("a toast after a bulk delete that fully succeeded: %r"
                                 % _name(node))
    print("bulk delete: no toast")


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 90)
    window = wait_for("the main window", main_window)[0]
    # Room for every row of the vault.
    place_window(window, 0, 0, 1100, 1000)
    tap_vault(person, "Menus")
    expect_rows(person, MENUS_ROWS, "the vault listed")

    enter_and_clear(person)
    select_all_filtered_and_move(person, window)
    refused_with_totp(person)
    bulk_delete(person)


if __name__ == "__main__":
    if "--prepare" in sys.argv:
        prepare()
        sys.exit(0)
    started = time.monotonic()
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed in %.0f s" % (time.monotonic() - started))

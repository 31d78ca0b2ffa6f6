"""The item and folder menus on the real window against the real engine and the personal-sync
stand-in, and a professional vault in read-only mode. The program makes "Menus" (folders "Work"
with "Projects", "Home", "Travel", "Old"; accounts, one with a TOTP key; secure codes; a second
device still on 7.0.9 and the accepted trusted contact "Friend") and the read-only view of a
legacy professional vault, opened by the home page's "Open the read-only professional vault".

The item menu (the tile's "Actions" button): "Edit" opens the edition and saving says "Account
edited"; "Move to folder" goes through the folder picker and the item lands in the folder;
"Select" turns selection mode on with the item ticked; "Share" first warns of the old device
(its texts), then asks the display name and shares: the item shows as shared; "Delete" (the menu
opened by Shift+F10 in the tile) refuses an account with a TOTP key and deletes a code after its
confirmation. The folder menu (the button at a folder row's right end, or Shift+F10 on the current
row) renames, moves, shares and deletes, the list following each time. The read-only
professional vault offers no menu on its items or folders, by pointer or keyboard, and no check
box."""

import sys
import time

import pyatspi

from desktop import app_windows, click_at, main_window, place_window, stays, wait_count
from journey_credentials import rows
from journey_unlock import tap_vault
from menu_steps import (MENUS_ROWS, READY, collapse_tiles, expand, expect_no_row, expect_rows,
                        field_text, folder_button_point, folder_menu, folder_menu_by_keyboard,
                        item_menu, item_menu_by_keyboard, pick_folder, pointer_aside,
                        prepare_menus, replace_text, requests_of, shift_f10, text_field,
                        tile_control, toast)
from person import JourneyFailure, Person, wait_for

WARNING_TEXT = ("Caution! This action WILL PREVENT you from OPENING your vault on your other "
                "devices that are not on version 7.1.0 or later yet.")


STARTED = time.monotonic()


def prepare():
    prepare_menus()


def leave_selection(person):
    """Selection mode ends by the bar's close button."""
    person.press("Exit selection mode")
    person.gone("label", "1 selected")


def edit(person, window):
    item_menu(person, "Blog", "Edit")
    person.find("label", name="Account edition")
    replace_text(person, window, "Login/email for this website", "ann.blog@example.org")
    person.press("Save")
    toast(person, "Account edited")
    person.gone("label", "Account edition")
    print("edit: the edition saved")


def move(person):
    item_menu(person, "Mail", "Move to folder")
    pick_folder(person, "Home • 1")
    toast(person, "Account moved")
    wait_for("Mail inside Home", lambda: "Home • 2" in rows(person)
             and rows(person).index("Mail") > rows(person).index("Home • 2"), 20,
             lambda: "rows: %r" % rows(person))
    print("move: Mail now in Home")


def select(person):
    item_menu(person, "Shop", "Select")
    person.find("label", name="1 selected")
    box = wait_for("Shop's check box", lambda: tile_control(person, "Shop", "check box", "Shop"),
                   20, person.describe)
    wait_for("Shop ticked", lambda: box.getState().contains(pyatspi.STATE_CHECKED), 10)
    if tile_control(person, "Shop", "push button", "Actions"):
        raise JourneyFailure("the item menu stays in selection mode")
    print("select: selection mode on, Shop ticked, no item menu")
    leave_selection(person)


def share(person):
    item_menu(person, "Shop", "Share")
    person.find("label", name="WARNING")
    person.find("label", name=WARNING_TEXT)
    person.find("push button", name="CANCEL")
    person.press("CONTINUE ANYWAY")
    name = text_field(person, "Your name to display for this shared credential")
    if field_text(name) != "Menus":
        raise JourneyFailure("display name proposed: %r" % field_text(name))
    person.press("SAVE")
    toast(person, "Credential successfully shared", 30)
    # Shop is a shared vault of its own now: the server holds it, and its tile tells who sees it,
    # the owner alone so far.
    wait_for("the shared vault on the server", lambda: requests_of("create-shared-vault"), 20)
    expand(person, "Shop")
    accesses = wait_for("Shop's accesses button", lambda: tile_control(
        person, "Shop", "push button", "Manage access"), 20, person.describe)
    if accesses.description != " ! ":
        raise JourneyFailure("Shop's accesses badge: %r" % accesses.description)
    print("share: warned of the old device, then shared")


def delete(person, window):
    item_menu_by_keyboard(person, window, "Forum", "Delete")
    person.find("label", name="Deletion forbidden")
    person.find("label", startswith="You cannot delete an internet account with a TOTP key.")
    person.press("OK")
    person.gone("label", "Deletion forbidden")
    if "Forum" not in rows(person):
        raise JourneyFailure("Forum went away")
    print("delete: the account with a TOTP key is kept")

    item_menu(person, "Door", "Delete")
    person.find("label", name="Delete this item?")
    person.press("DELETE")
    toast(person, "Credential deleted")
    expect_no_row(person, "Door", "delete: Door is gone")


def folders(person, window):
    collapse_tiles(person)
    # Rename.
    folder_menu(person, "Travel • 1", "Rename")
    field = text_field(person, "Folder name")
    if field_text(field) != "Travel":
        raise JourneyFailure("rename proposes %r" % field_text(field))
    replace_text(person, window, "Folder name", "Trips")
    person.press("SAVE")
    toast(person, "Folder edited")
    wait_for("Trips listed", lambda: "Trips • 1" in rows(person)
             and "Travel • 1" not in rows(person), 20, lambda: "rows: %r" % rows(person))
    print("folder renamed")

    # Move Projects (with Wiki) into Home.
    folder_menu(person, "Projects • 1", "Move to folder")
    pick_folder(person, "Home • 2")
    toast(person, "Folder moved")
    wait_for("Projects inside Home", lambda: "Home • 3" in rows(person)
             and "Work • 1" in rows(person)
             and rows(person).index("Home • 3") < rows(person).index("Projects • 1")
             < rows(person).index("Work • 1"), 20, lambda: "rows: %r" % rows(person))
    print("folder moved")

    # Share Trips.
    shared_before = len(requests_of("create-shared-vault"))
    folder_menu(person, "Trips • 1", "Share")
    person.find("label", name='Share folder "Trips"?')
    person.press("OK")
    name = text_field(person, "Your name to display in the shared folder")
    if field_text(name) != "Menus":
        raise JourneyFailure("display name proposed: %r" % field_text(name))
    person.press("SAVE")
    toast(person, "Folder is now shareable", 30)
    wait_for("the shared folder on the server",
             lambda: len(requests_of("create-shared-vault")) > shared_before, 20)
    wait_for("Trips still listed with Hotel", lambda: "Trips • 1" in rows(person)
             and rows(person).index("Hotel") == rows(person).index("Trips • 1") + 1, 20,
             lambda: "rows: %r" % rows(person))
    print("folder shared")

    # Delete Old with Attic, its menu opened from the keyboard.
    folder_menu_by_keyboard(person, window, "Old • 1", "Delete")
    person.find("label", name="Delete this folder?")
    person.find("label", name="All the associated data will be deleted forever")
    person.press("DELETE")
    toast(person, "Folder and associated data deleted")
    wait_for("Old and Attic gone", lambda: "Old • 1" not in rows(person)
             and "Attic" not in rows(person), 20, lambda: "rows: %r" % rows(person))
    print("folder deleted with its account")


def no_popup_after(action, seconds=2.0):
    before = {w[0] for w in app_windows(True)}
    action()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if any(w[0] not in before for w in app_windows(True)):
            raise JourneyFailure("a menu opened in the read-only vault")
        time.sleep(0.2)


def read_only_pro(person):
    person.press("Lock vault")
    person.press("Open the read-only professional vault")
    person.find("label", startswith="!!!\u00a0READ ONLY MODE\u00a0!!!")
    expect_rows(person, ["Alarm", "Team • 1", "Intranet"], "the read-only vault listed")
    for item in ("Alarm", "Intranet"):
        expand(person, item)
        if tile_control(person, item, "push button", "Actions"):
            raise JourneyFailure("%s offers its menu in the read-only vault" % item)
        if tile_control(person, item, "check box", item):
            raise JourneyFailure("%s shows a check box in the read-only vault" % item)
    print("read-only: no item menu, no check box")
    # Where the folder row's button would be: a tap on the row, no menu.
    no_popup_after(lambda: click_at(*folder_button_point(person, "Team • 1")))
    pointer_aside()
    # The row is current now: the keyboard's menu key opens nothing either.
    no_popup_after(shift_f10)
    print("read-only: no folder menu, by pointer or keyboard")


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 90)
    print("vault ready after %.1f s" % (time.monotonic() - STARTED))
    window = wait_for("the main window", main_window)[0]
    # Room for every row of the vault.
    place_window(window, 0, 0, 1100, 1000)
    tap_vault(person, "Menus")
    expect_rows(person, MENUS_ROWS, "the vault listed")

    steps = [("edit", lambda: edit(person, window)), ("move", lambda: move(person)),
             ("select", lambda: select(person)), ("share", lambda: share(person)),
             ("delete", lambda: delete(person, window)),
             ("folders", lambda: folders(person, window)),
             ("read-only", lambda: read_only_pro(person))]
    for name, step in steps:
        begun = time.monotonic()
        step()
        print("step %s: %.1f s" % (name, time.monotonic() - begun))


if __name__ == "__main__":
    if "--prepare" in sys.argv:
        prepare()
        sys.exit(0)
    started = STARTED
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed in %.0f s" % (time.monotonic() - started))

"""Sharing with a trusted contact, on two devices of two people (two processes of the journey's
program on A's personal-sync stand-in): A holds "Sharer" (folders "Club" with "Gym" and "Trips"
with "Hotel", accounts "Mail" and "Shop"), B holds "Friend"; the program makes them trusted
contacts of each other ("Bob" on A's side, "Ann" on B's).

- A shares "Trips" from its folder menu (the question, then the display name "Ann"): the folder
  row says "Manage access ( ! )"; its accesses button opens "Trips accesses", which lists
  "Ann (me)", an owner; " Add a recipient" offers Bob in the contact picker and invites him.
- B synchronises and receives "Trips"; A synchronises and the row says "Manage access (+1)" (it
  already does once Bob is invited: the vault counts an invited contact among the members).
- In "Trips accesses": everyone is a member, so adding says "No trusted contact to invite"; Ann,
  the only owner, cannot leave (her row's " Leave shared vault" does nothing); Bob is made owner
  ("Done", his row then says "Owner"), after which Ann's leave asks its question (cancelled);
  Bob's ownership is removed, then he is excluded (his row's menu opened by Shift+F10):
  "Contact exluded"; B, after a synchronisation, no longer has "Trips".
- A shares "Shop" alone from its item menu and invites Bob from the tile's accesses button. B,
  once synchronised, sees "Shop" with "See accesses": its screen has no add button, no menu on
  Ann's row, and on his own row " Leave shared vault" alone, which leaves ("Shared vault left")
  and brings B back to the vault.
- A unshares "Shop" from the shared item's menu ("Credential unshared"): "Shop" is a plain item of
  the vault again; and deletes the shared folder "Trips" from its menu ("Shared folder deleted").

Pop-up menus are found as new windows of the process and picked by their geometry."""

import os
import sys
import time

from desktop import activate, key, place_window, start_keyring, wait_count
from menu_steps import expand, item_menu, tile_control
from person import JourneyFailure, _name, _showing, _walk, wait_for
from sharing_steps import (ACCESSES_BUTTON_FROM_RIGHT, MEMBER_MENU_FROM_RIGHT, dialog,
                           disabled_entry, expect_description, folder_menu, make_current, menu,
                           no_popup_after, replace_text, row, row_description, rows, shown,
                           synchronise, tap_row, tap_row_button, toast)
from two_devices import (DevicePerson, open_vault, say, start_second_device,
                         stop_second_device, tap_node, window_of)

MEMBERS = "Members"
FOLDER_MENU = ["Rename", "Move to folder", "Share", "|", "Delete"]
SHARED_FOLDER_OWNER = ["Move to folder", "Rename", "|", "Delete"]
ITEM_MENU = ["Edit", "Move to folder", "Select", "Share", "|", "Delete"]
SHARED_ITEM_OWNER = ["Edit", "Move to folder", "Select", "Unshare", "|", "Delete"]
ADD_RECIPIENT = "Add a recipient"


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "sharing-wanted"), "w") as marker:
        marker.write("1\n")


def start_friend():
    """B, once A's invitation code is written: its program accepts it."""
    work = os.environ["JOURNEY_WORK"]
    code_path = os.path.join(work, "sharing-code")
    wait_for("A's invitation", lambda: os.path.exists(code_path), 90)
    home = os.path.join(work, "device-b")
    os.makedirs(home, exist_ok=True)
    with open(code_path) as code, open(os.path.join(home, "sharing-code"), "w") as copy:
        copy.write(code.read())
    return start_second_device("device-b", ["friend-wanted"])


def log_starts(path, prefix):
    if not os.path.exists(path):
        return False
    with open(path, errors="replace") as log:
        return any(line.startswith(prefix) for line in log)


def confirm_friend():
    """Once B accepted, A synchronises (its program does) and the contact is confirmed."""
    work = os.environ["JOURNEY_WORK"]
    log = os.path.join(work, "device-b", "application.log")
    wait_for("B's vault", lambda: log_starts(log, "friend vault "), 90)
    if not log_starts(log, "friend vault ready"):
        raise JourneyFailure("B's program failed (see device-b/application.log)")
    open(os.path.join(work, "friend-accepted"), "w").close()
    wait_count("sharing vault ready", 1, 90)


def members(person):
    return rows(person, MEMBERS)


def expect_members(person, wanted, what):
    wait_for(what, lambda: members(person) == wanted, 20,
             lambda: "members: %r\n%s" % (members(person), person.describe()))
    say(what)


def member_menu(person, name, layout, entry):
    """The member row's menu, by its painted button at the row's right end."""
    menu(person, lambda: tap_row_button(person, name, MEMBER_MENU_FROM_RIGHT, MEMBERS), layout,
         entry)


def open_accesses_of_folder(person, folder, title):
    tap_row_button(person, folder, ACCESSES_BUTTON_FROM_RIGHT)
    person.find("label", name=title)


def back_to_vault(person):
    person.press("Back")
    person.find("list", name="Credentials")


def pick_contact(person, window, name):
    picker = person.find("combo box", name="Select a contact")
    picker.queryComponent().grabFocus()
    activate(window)
    key("Down")
    wait_for("%s chosen" % name, lambda: _name(picker) == name or any(
        _showing(n) and _name(n) == name for n in _walk(picker)), 10)
    person.press("OK")


def share_folder(a, window_a):
    folder_menu(a, "Trips • 1", FOLDER_MENU, "Share")
    dialog(a, 'Share folder "Trips"?')
    a.press("OK")
    replace_text(a, window_a, "Your name to display in the shared folder", "Ann")
    a.press("SAVE")
    toast(a, "Folder is now shareable")
    expect_description(a, "Trips • 1", "Manage access ( ! )")
    say("A shared Trips: nobody else has access yet")


def invite_to_folder(a, window_a):
    open_accesses_of_folder(a, "Trips • 1", "Trips accesses")
    expect_members(a, ["Ann (me)"], "Trips accesses lists Ann (me)")
    if row_description(a, "Ann (me)", MEMBERS) != "Owner":
        raise JourneyFailure("Ann is not shown as the owner")
    a.press_named(ADD_RECIPIENT)
    pick_contact(a, window_a, "Bob")
    toast(a, "Successfully invited contact")
    back_to_vault(a)
    say("before B synchronised, A's Trips row says %r" % row_description(a, "Trips • 1"))


def join(a, b, item, badge):
    """B synchronises until it holds `item`; A then synchronises until its row says `badge`."""
    last = [0.0]

    def received():
        if item in rows(b):
            return True
        if time.monotonic() - last[0] > 4:
            last[0] = time.monotonic()
            synchronise(b)
        return False
    wait_for("B receives %s" % item, received, 60, lambda: "B's rows: %r" % rows(b))
    expect_description(a, item, badge, timeout=60, refresh=lambda: synchronise(a))
    say("B joined %s: A's row says %r" % (item, badge))


def manage_members(a, b, window_a):
    open_accesses_of_folder(a, "Trips • 1", "Trips accesses")
    expect_members(a, ["Ann (me)", "Bob"], "Trips accesses lists Ann (me) and Bob")
    a.press_named(ADD_RECIPIENT)
    toast(a, "No trusted contact to invite")
    if shown(a, "Select a contact"):
        raise JourneyFailure("the picker opened with nobody to invite")

    # The only owner can neither leave nor give up ownership.
    own = ["Remove ownership", "|", " Leave shared vault"]

    def open_own():
        tap_row_button(a, "Ann (me)", MEMBER_MENU_FROM_RIGHT, MEMBERS)
    disabled_entry(a, open_own, own, " Leave shared vault", "Leave this shared vault?")

    member_menu(a, "Bob", ["Make owner", "|", " Exclude from shared vault"], "Make owner")
    dialog(a, "Make Bob owner of this shared vault?")
    a.press("MAKE OWNER")
    toast(a, "Done")
    wait_for("Bob an owner", lambda: row_description(a, "Bob", MEMBERS) == "Owner", 30)
    # With another owner, Ann may leave: the question comes (and is cancelled).
    menu(a, open_own, own, " Leave shared vault")
    dialog(a, "Leave this shared vault?", "You will not be able to access it anymore.")
    a.press("CANCEL")
    a.gone("label", "Leave this shared vault?")

    member_menu(a, "Bob", ["Remove ownership", "|", " Exclude from shared vault"],
                "Remove ownership")
    a.find("label", name="Remove Bob ownership of this shared vault?")
    a.press("REMOVE OWNERSHIP")
    toast(a, "Done")
    wait_for("Bob no longer an owner", lambda: row_description(a, "Bob", MEMBERS) == "", 30)
    say("Bob made owner, then his ownership removed")

    make_current(a, window_a, MEMBERS, "Bob")
    menu(a, lambda: key("shift+F10"), ["Make owner", "|", " Exclude from shared vault"],
         " Exclude from shared vault")
    dialog(a, "Exclude Bob from shared vault?", "He/she will not be able to access it anymore.")
    a.press("EXCLUDE")
    toast(a, "Contact exluded")
    expect_members(a, ["Ann (me)"], "Bob excluded from Trips")
    back_to_vault(a)
    expect_description(a, "Trips • 1", "Manage access ( ! )", timeout=30)

    last = [0.0]

    def gone():
        if "Trips • 1" not in rows(b):
            return True
        if time.monotonic() - last[0] > 4:
            last[0] = time.monotonic()
            synchronise(b)
        return False
    wait_for("Trips gone from B", gone, 60, lambda: "B's rows: %r" % rows(b))
    say("B, synchronised, no longer has Trips")


def share_item(a, b, window_a, window_b):
    item_menu(a, "Shop", "Share", [e for e in ITEM_MENU if e != "|"])
    # The question, or the old-device warning while the device list is still loading.
    answer = wait_for("the share's question", lambda: next(
        (label for label in ("OK", "CONTINUE ANYWAY") if shown(a, label)), None), 20, a.describe)
    a.press(answer)
    replace_text(a, window_a, "Your name to display for this shared credential", "Ann")
    a.press("SAVE")
    toast(a, "Credential successfully shared")
    expand(a, "Shop")
    accesses = wait_for("Shop's accesses button",
                        lambda: tile_control(a, "Shop", "push button", "Manage access"), 30,
                        a.describe)
    tap_node(accesses)
    a.find("label", name="Shop accesses")
    expect_members(a, ["Ann (me)"], "Shop accesses lists Ann (me)")
    a.press_named(ADD_RECIPIENT)
    pick_contact(a, window_a, "Bob")
    toast(a, "Successfully invited contact")
    back_to_vault(a)
    join(a, b, "Shop", "Manage access (+1)")

    # B: a plain recipient.
    expect_description(b, "Shop", "See accesses")
    tap_row(b, "Shop")
    accesses = wait_for("B's accesses button of Shop",
                        lambda: tile_control(b, "Shop", "push button", "See accesses"), 30,
                        b.describe)
    tap_node(accesses)
    b.find("label", name="Shop accesses")
    expect_members(b, ["Ann", "Bob (me)"], "B's Shop accesses list Ann and Bob (me)")
    if shown(b, ADD_RECIPIENT) or shown(b, " " + ADD_RECIPIENT):
        raise JourneyFailure("a plain recipient is offered to add one")
    make_current(b, window_b, MEMBERS, "Ann")
    no_popup_after(b, lambda: key("shift+F10"))
    row_menu = [" Leave shared vault"]
    make_current(b, window_b, MEMBERS, "Bob (me)")
    menu(b, lambda: key("shift+F10"), row_menu, " Leave shared vault")
    dialog(b, "Leave this shared vault?", "You will not be able to access it anymore.")
    b.press("LEAVE")
    toast(b, "Shared vault left")
    b.find("push button", name="Lock vault")
    b.gone("label", "Shop accesses")
    wait_for("Shop gone from B", lambda: "Shop" not in rows(b), 30,
             lambda: "B's rows: %r" % rows(b))
    say("B left Shop from its own row and is back at the vault")


def unshare_and_delete(a):
    item_menu(a, "Shop", "Unshare", [e for e in SHARED_ITEM_OWNER if e != "|"])
    dialog(a, "Unshare this credential?", "It will be deleted for all recipients")
    a.press("OK")
    toast(a, "Credential unshared")
    wait_for("Shop a plain item again", lambda: row_description(a, "Shop") == ""
             and tile_control(a, "Shop", "push button", "Manage access") is None, 30,
             lambda: "Shop described %r" % row_description(a, "Shop"))
    say("Shop unshared: back in the vault")

    folder_menu(a, "Trips • 1", SHARED_FOLDER_OWNER, "Delete")
    dialog(a, "Delete this shared folder ?",
           "This folder and all its content will be deleted for all recipients.")
    a.press("DELETE")
    toast(a, "Shared folder deleted")
    wait_for("Trips gone", lambda: "Trips • 1" not in rows(a) and "Hotel" not in rows(a), 30,
             lambda: "rows: %r" % rows(a))
    say("the shared folder Trips deleted")


def main():
    a = DevicePerson(int(os.environ["JOURNEY_APP_PID"]), "device A")
    window_a = window_of(a.pid)[0]
    place_window(window_a, 0, 0, 630, 1000)
    b_process = start_friend()
    try:
        confirm_friend()
        say("both vaults ready, trusted contacts of each other")
        b = DevicePerson(b_process.pid, "device B")
        window_b = window_of(b.pid)[0]
        place_window(window_b, 640, 0, 630, 1000)
        open_vault(a, "Sharer")
        open_vault(b, "Friend")
        row(a, "Trips • 1")
        steps = [("share folder", lambda: share_folder(a, window_a)),
                 ("invite", lambda: invite_to_folder(a, window_a)),
                 ("join", lambda: join(a, b, "Trips • 1", "Manage access (+1)")),
                 ("members", lambda: manage_members(a, b, window_a)),
                 ("share item", lambda: share_item(a, b, window_a, window_b)),
                 ("unshare and delete", lambda: unshare_and_delete(a))]
        for name, step in steps:
            begun = time.monotonic()
            step()
            say("step %s: %.1f s" % (name, time.monotonic() - begun))
    finally:
        stop_second_device(b_process)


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

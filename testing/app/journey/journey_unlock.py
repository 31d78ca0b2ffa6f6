"""Unlocking and locking against the real engine: the program makes two vaults in its data folder
("Family" without password, auto-lock delay 0 s, locked with the desktop; "Work" with a master
password). A vault without password opens straight away; one with a password asks for it, says
"Wrong password" under the field for a wrong one and opens on the right one; the lock button
returns to the list; minimising with the 0 s delay locks, and restoring shows the list; a locked
desktop with the vault's preference on returns to the list.

What it expects of the screens: each vault of the list is a list item named after the vault; the
password dialog is a dialog whose text starts with "Type your master password to continue",
with a password field and a "CONTINUE" button; the vault screen has a "Lock vault" button."""

import os
import subprocess
import sys
import time

import pyatspi

from desktop import activate, click_at, main_window, start_keyring, type_text, wait_count
from person import JourneyFailure, Person, wait_for

LOCK = "Lock vault"
READY = "journey vaults ready"


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "vaults-wanted"), "w") as marker:
        marker.write("1\n")


def tap_vault(person, name):
    """A click on the vault's tile, where a person would click (its left part: the right end
    holds the tile's menu)."""
    tile = person.find("list item", name=name)
    box = tile.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 3, box.y + box.height // 2)


def on_list(person):
    person.gone("push button", LOCK)
    person.find("list item", name="Family")


def open_family(person):
    tap_vault(person, "Family")
    person.find("push button", name=LOCK)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1)
    window = wait_for("the main window", main_window)[0]

    # Without password: straight to the vault screen; the lock button returns to the list.
    open_family(person)
    person.press(LOCK)
    on_list(person)
    print("no password: opened, locked")

    # With a password: asked, refused once, then opened.
    tap_vault(person, "Work")
    person.find("dialog", startswith="")
    person.read("label", "Type your master password to continue")
    activate(window)
    type_text("not the password")
    person.press("CONTINUE")
    wrong = person.read("label", "Wrong password")
    assert wrong == "Wrong password", wrong
    field = person.find("password text")
    field.queryEditableText().setTextContents("")
    type_text("journey horse 4711")
    person.press("CONTINUE")
    person.find("push button", name=LOCK)
    person.press(LOCK)
    on_list(person)
    print("password: wrong refused, right opened")

    # The 0 s delay: minimising locks; restoring shows the list.
    open_family(person)
    subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True)
    time.sleep(1.0)
    activate(window)
    on_list(person)
    print("auto-lock: minimised, restored on the list")

    # The desktop lock with the vault's preference on.
    open_family(person)
    subprocess.run(["dbus-send", "--session", "--type=signal", "/org/freedesktop/ScreenSaver",
                    "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:true"], check=True)
    on_list(person)
    print("desktop lock: back on the list")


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

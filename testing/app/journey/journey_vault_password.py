"""A vault's master password, on the real window against the real engine: the program makes
"Work" with a password. From Work's settings, "Vault's password & biometry" → "Edit master
password" asks for the current password, then a new one, and "Password saved"; locked, Work then
refuses the old password and opens with the new one. "Remove password locking" warns, asks for
the password, says "Password removed" and offers "Define a master password" instead; locked,
Work then opens without asking.

What it expects of the screens: the vault screen's "Access settings" and "Lock vault" buttons;
the settings' "Vault's password & biometry" button; the password screen's buttons "Edit master
password", "Remove password locking" and "Define a master password", and "Back" arrows; the
password dialog's "CONTINUE"; the new password's fields "Your vault's password" and "Repeat
password" and its button "I will not forget this password"; toasts as labels."""

import subprocess
import sys

import pyatspi

from desktop import activate, click_at, main_window, type_text, wait_count
from journey_unlock import prepare as prepare_vaults
from journey_unlock import tap_vault
from person import JourneyFailure, Person, wait_for

READY = "journey vaults ready"
LOCK = "Lock vault"
OLD = "journey horse 4711"
NEW = "Kettle-Orbit-1991-Zeal"


def prepare():
    prepare_vaults()



def answer_password_dialog(person, window, password):
    person.read("label", "Type your master password to continue")
    field = person.find("password text")
    field.queryEditableText().setTextContents("")
    activate(window)
    type_text(password)
    person.press("CONTINUE")


def open_work(person, window, password):
    tap_vault(person, "Work")
    answer_password_dialog(person, window, password)
    person.find("push button", name=LOCK)


def to_password_settings(person):
    person.press("Access settings")
    person.press("Vault's password & biometry")


def back_to_vault_and_lock(person):
    person.press("Back")
    person.press("Back")
    person.press(LOCK)
    person.gone("push button", LOCK)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1)
    window = wait_for("the main window", main_window)[0]

    open_work(person, window, OLD)
    to_password_settings(person)
    person.press("Edit master password")
    answer_password_dialog(person, window, OLD)
    person.find("label", name="Choose a master password")
    for name in ("Your vault's password", "Repeat password"):
        field = person.find("password text", name=name)
        box = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        activate(window)
        click_at(box.x + box.width // 2, box.y + box.height // 2)
        type_text(NEW)
    person.press("I will not forget this password")
    saved = person.read("label", "Password saved")
    assert saved == "Password saved", saved
    person.find("push button", name="Remove password locking")
    back_to_vault_and_lock(person)
    print("password changed")

    tap_vault(person, "Work")
    answer_password_dialog(person, window, OLD)
    wrong = person.read("label", "Wrong password")
    assert wrong == "Wrong password", wrong
    answer_password_dialog(person, window, NEW)
    person.find("push button", name=LOCK)
    print("the old password is refused, the new one opens")

    to_password_settings(person)
    person.press("Remove password locking")
    person.find("dialog", startswith="Warning")
    person.press("CONTINUE")
    answer_password_dialog(person, window, NEW)
    removed = person.read("label", "Password removed")
    assert removed == "Password removed", removed
    person.find("push button", name="Define a master password")
    back_to_vault_and_lock(person)
    tap_vault(person, "Work")
    person.find("push button", name=LOCK)
    print("password removed: the vault opens without asking")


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

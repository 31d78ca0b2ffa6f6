"""Adding a new personal vault from an empty data folder, as a person would: "Add a vault", the
PERSONAL kind (already chosen), "Create a new virgin vault", the name "Family" and the terms box;
Finish opens the new vault with the toast "Vault Family created", then offers "Password locking",
whose "Define a master password" leads to "Choose a master password".

What it expects of the screens: the options are radio buttons named after their label; the name
field is the text "Name of your vault", focused on arrival; the terms box is a check box named
"I agree to the terms and conditions of use"; the bottom bar's buttons are "Continue" and
"Finish"; the vault screen has a "Lock vault" button; toasts are labels."""

import subprocess
import sys

import pyatspi

from desktop import activate, click_at, main_window
from person import JourneyFailure, Person, wait_for

TERMS = "I agree to the terms and conditions of use"


def prepare():
    # The new vault's key goes to the Secret Service's login collection, which an empty session's
    # keyring lacks: a keyring daemon of this session's bus makes it, unlocked (it ends with the
    # bus). No vault is made beforehand: the data folder stays empty.
    keyring = subprocess.Popen(
        ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    keyring.stdin.write(b"keyring password of the journey")
    keyring.stdin.close()
    wait_for("the keyring daemon on the bus", lambda: b"boolean true" in subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
         "string:org.freedesktop.secrets"], capture_output=True).stdout)
    wait_for("the Secret Service's login collection", lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
         "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
         "string:org.freedesktop.Secret.Collection", "string:Locked"],
        capture_output=True).returncode == 0)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def tap(node):
    """A click in the middle of the control, where a person would click."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + box.height // 2)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    window = wait_for("the main window", main_window)[0]

    person.press("Add a vault")
    person.find("label", name="Vault setup")
    personal = person.find("radio button", name="PERSONAL vault")
    assert checked(personal), "PERSONAL is not chosen at first"
    person.press("Continue")

    virgin = person.find("radio button", name="Create a new virgin vault")
    assert checked(virgin), "a new virgin vault is not chosen at first"
    tap(virgin)
    assert checked(virgin), "tapping the chosen option unchose it"
    person.press("Continue")
    print("kind and origin chosen")

    field = person.find("text", name="Name of your vault")
    wait_for("the name field focused",
             lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    activate(window)
    type_text("Family")
    wait_for("the typed name", lambda: field.queryText().getText(0, -1) == "Family")
    finish = person.find("push button", name="Finish")
    assert not finish.getState().contains(pyatspi.STATE_ENABLED), "Finish before the terms"
    box = person.find("check box", name=TERMS)
    tap(box)
    wait_for("the terms box ticked", lambda: checked(box))
    wait_for("Finish enabled", lambda: finish.getState().contains(pyatspi.STATE_ENABLED))
    # The box itself, not the text beside it: no document opened.
    person.find("text", name="Name of your vault")
    person.press("Finish")

    person.find("push button", name="Lock vault")
    toast = person.read("label", "Vault Family created")
    assert toast == "Vault Family created", toast
    print("vault made and opened:", toast)

    person.find("dialog", startswith="Password locking")
    person.press("DEFINE A MASTER PASSWORD")
    person.find("label", name="Choose a master password")
    print("password offer leads to the password choice")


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

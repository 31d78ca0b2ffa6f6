"""Adding a new personal vault from an empty data folder, as a person would: "Add a vault", the
PERSONAL kind (already chosen), "Create a new virgin vault", the name "Family" and the terms box;
Finish opens the new vault with the toast "Vault Family created", then offers "Password locking",
whose "Define a master password" leads to "Choose a master password": a passphrase suggestion that
"Regenerate" replaces, a strength bar labelled WEAK, STRONG or VERY STRONG as typed, "The entered
passwords are different" once the repeat diverges, and "Password saved". Locked, the vault then
refuses a wrong password and opens with the chosen one.

What it expects of the screens: the options are radio buttons named after their label; the name
field is the text "Name of your vault", focused on arrival; the terms box is a check box named
"I agree to the terms and conditions of use"; the bottom bar's buttons are "Continue" and
"Finish"; the vault screen has a "Lock vault" button; toasts are labels."""

import re
import subprocess
import sys

import pyatspi

from desktop import activate, click_at, main_window, start_keyring, type_text
from person import JourneyFailure, Person, _name, _role, _walk, wait_for

TERMS = "I agree to the terms and conditions of use"
CHOSEN = "vF7#qLz!9rTw@2mXk"


def prepare():
    # No vault is made beforehand: the data folder stays empty.
    start_keyring()


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def tap(node):
    """A click in the middle of the control, where a person would click."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + box.height // 2)


def passphrase_label(person):
    """The suggestion: six words joined by "-"."""
    return [node for node in _walk(person.app)
            if _role(node) in ("label", "alert") and re.fullmatch(r"[^\s-]+(-[^\s-]+){5}", _name(node) or "")]


def retype(window, field, text):
    """Replaces a field's text with `text`, typed key by key."""
    tap(field)
    activate(window)
    subprocess.run(["xdotool", "key", "ctrl+a", "BackSpace"], check=True)
    type_text(text)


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

    # The passphrase to take inspiration from, and a new one on "Regenerate".
    person.read("label", "You could take inspiration from this passphrase:")
    suggestion = wait_for("a passphrase suggestion", lambda: passphrase_label(person))[0]
    first = _name(suggestion)
    person.press("Regenerate")
    wait_for("another passphrase", lambda: _name(suggestion) != first)
    print("passphrase suggested and regenerated")

    # The strength bar follows what is typed.
    password = person.find("password text", name="Your vault's password")
    for text, label in (("password1", "WEAK"), ("Kettle1991!", "STRONG"),
                        (CHOSEN, "VERY STRONG")):
        retype(window, password, text)
        person.find("label", name=label)
        print("strength of %d characters:" % len(text), label)

    # The repeat diverging shows the difference; matching, the button saves the password.
    repeat = person.find("password text", name="Repeat password")
    retype(window, repeat, CHOSEN[:4] + "x")
    person.find("label", name="The entered passwords are different")
    retype(window, repeat, CHOSEN)
    person.gone("label", "The entered passwords are different")
    person.press("I will not forget this password")
    saved = person.read("label", "Password saved")
    assert saved == "Password saved", saved
    person.find("push button", name="Lock vault")
    print("password saved")

    # Locked, the vault now asks for that password: a wrong one is refused.
    person.press("Lock vault")
    person.gone("push button", "Lock vault")
    tile = person.find("list item", name="Family")
    box = tile.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 3, box.y + box.height // 2)
    person.read("label", "Type your master password to continue")
    activate(window)
    type_text("not the password")
    person.press("CONTINUE")
    wrong = person.read("label", "Wrong password")
    assert wrong == "Wrong password", wrong
    person.find("password text").queryEditableText().setTextContents("")
    type_text(CHOSEN)
    person.press("CONTINUE")
    person.find("push button", name="Lock vault")
    print("locked: the wrong password refused, the chosen one opens")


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

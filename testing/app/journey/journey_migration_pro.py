"""The migration of version-5 professional vaults, on the real window against the real engine and
the organisation stand-in: the program leaves on this device what version 5 left (see
journey_migration_fixtures.cpp): the legacy vaults "Acme - ann@acme.example" (password
"l3gacy Acme 4711", her version-5 account on the stand-in) and "Acme - bob@acme.example", and
enrols "Acme - carl@acme.example" in this version while the stand-in keeps Carl's data in the
version-5 form.

From the start-up offer to the "PRO VAULTS" tab: Ann's vault opened read-only asks its password,
whose "Forgotten password" leads to the legacy reset screen: the reset is requested, the
administrator accepts it on the stand-in, the mailed code is typed, and the password shows as
asterisks until the eye button reveals it; back in the password dialog, the password opens the
vault screen with its "READ ONLY MODE" banner. Then "Migrate" with the password moves Ann's vault
to this version ("Vault Acme - ann@acme.example successfully migrated", listed in the vault list),
and Bob's is deleted after its confirmation. Last, Carl's enrolled vault: selecting it shows the
data migration warning, "CONTINUE" asks the password, which migrates the data and opens the vault.

What it expects of the screens: the vault list's professional items named "PRO <organisation> -
<e-mail>"; the migration screen's professional list's rows as list items named
"<organisation> - <e-mail>", the current row carrying "Delete", "Open (read only)" and "Migrate"
(each described by the row's label); the password dialog ("Type your master password to
continue", a password field, "CONTINUE", "Forgotten password"); the reset screen's "Request reset",
field "Reset code received by email", "Verify code", the card "Password" and its eye button
("Show password"); the vault screen's read-only banner and "Lock vault"; the warning dialog
"DATA MIGRATION!" with "CONTINUE"; toasts as labels."""

import os
import sys
import time

from desktop import activate, main_window, start_keyring, type_text, wait_count
from migration_steps import (TITLE, accept_start_offer, choose_tab, list_items, pointer_aside,
                             press_in_list_row, tap, toast, type_password, want, work_file)
from person import JourneyFailure, Person, _name, _role, _showing, _walk, wait_for

READY = "legacy pro vaults ready"
PASSWORD = "l3gacy Acme 4711"
ANN = "Acme - ann@acme.example"
BOB = "Acme - bob@acme.example"
CARL = "Acme - carl@acme.example"
READ_ONLY = ("Open (read only)", "Open\n(read only)", "OPEN\n(READ ONLY)")
MIGRATE = ("Migrate", "MIGRATE")
DELETE = ("Delete", "DELETE")
LOCK = "Lock vault"
BANNER = "!!!\u00a0READ ONLY MODE\u00a0!!!"
STARTED = time.monotonic()


def prepare():
    start_keyring()
    want("legacy-pro-wanted")


def order(line):
    """One order to the stand-in's version-5 endpoints, once it is carried out."""
    with open(work_file("legacy-orders"), "a") as orders:
        orders.write(line + "\n")
    wait_count("legacy order: " + line, 1, 10)


def press_any(person, names, timeout=20):
    def shown():
        for node in _walk(person.app):
            if _role(node) == "push button" and _showing(node) and _name(node) in names:
                return _name(node)
        return None
    person.press(wait_for("one of %s" % (names,), shown, timeout, person.describe))


def typed_into(person, window, name, text):
    field = person.find("text", name=name)
    field.queryEditableText().setTextContents("")
    activate(window)
    field.queryComponent().grabFocus()
    time.sleep(0.2)
    type_text(text)


def recovered_password(person):
    """The text of the card "Password" of the reset screen: its labels under the card."""
    card = person.find_named("Password")
    texts = [_name(n) for n in _walk(card) if _role(n) in ("label", "alert") and _showing(n)]
    return [t for t in texts if t != "Password"]


def reset_password(person, window):
    press_any(person, ("Forgotten password", "FORGOTTEN PASSWORD"))
    person.find("label", name="Trelvane PRO password reset")
    press_any(person, ("Request reset", "REQUEST RESET"))
    toast(person, "Request sent to admin.")
    order("approve-reset ann@acme.example")
    with open(work_file("legacy-reset-code")) as mailed:
        code = mailed.read().strip()
    typed_into(person, window, "Reset code received by email", code)
    press_any(person, ("Verify code", "VERIFY CODE"))
    person.find("label", name="3. Your password has been recovered:", timeout=30)
    wait_for("the password hidden", lambda: ("*" * len(PASSWORD)) in recovered_password(person),
             10, person.describe)
    person.press("Show password")
    wait_for("the password revealed", lambda: PASSWORD in recovered_password(person), 10,
             person.describe)
    print("reset: requested, accepted by the administrator, code verified, password revealed")
    pointer_aside()
    person.press("Back")
    person.gone("label", "Trelvane PRO password reset")


def open_read_only(person, window):
    press_in_list_row(person, window, ANN, 2)
    person.find("password text")
    reset_password(person, window)
    # Back from the reset screen: the password dialog, when the flow kept it open; else the
    # person opens the vault again.
    try:
        person.find("password text", timeout=3)
    except JourneyFailure:
        press_in_list_row(person, window, ANN, 2)
    type_password(person, window, PASSWORD)
    person.find("label", startswith=BANNER, timeout=60)
    person.find("list item", name="Intranet", timeout=30)
    print("read-only: the vault screen with its banner")
    person.press(LOCK)
    person.gone("push button", LOCK)
    # Locking leaves the vault screen: back on the migration screen, or on the vault list,
    # whose "Vaults to (re)migrate" opens it again.
    try:
        person.find("label", name=TITLE, timeout=5)
    except JourneyFailure:
        person.press("Vaults to (re)migrate")
        person.find("label", name=TITLE)


def migrate_ann(person, window):
    choose_tab(person, "PRO VAULTS")
    press_in_list_row(person, window, ANN, 3)
    type_password(person, window, PASSWORD)
    toast(person, "Vault %s successfully migrated" % ANN, timeout=90)
    wait_for("Ann gone from the legacy list", lambda: ANN not in list_items(person), 20,
             person.describe)
    print("migrate: Ann's vault migrated")


def delete_bob(person, window):
    press_in_list_row(person, window, BOB, 1)
    person.find("label", name="Remove this vault?")
    person.press("DELETE")
    toast(person, "Vault and associated data deleted")
    wait_for("Bob gone from the legacy list", lambda: BOB not in list_items(person), 20,
             person.describe)
    key_file = os.path.join(os.environ["XDG_DATA_HOME"], "Trelvane",
                            "keychain_user5.devicePrivateKey")
    wait_for("Bob's legacy key removed", lambda: not os.path.exists(key_file), 20)
    print("delete: Bob's legacy vault deleted")


def migrate_enrolled(person, window):
    tap(person.find("list item", name="PRO " + CARL))
    person.find("dialog", name="DATA MIGRATION!")
    person.press("CONTINUE")
    type_password(person, window, PASSWORD)
    person.find("push button", name=LOCK, timeout=90)
    print("enrolled vault: warned, migrated and unlocked")


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 90)
    print("vaults ready after %.1f s" % (time.monotonic() - STARTED))
    window = wait_for("the main window", main_window)[0]

    accept_start_offer(person)
    choose_tab(person, "PRO VAULTS")
    wait_for("the legacy professional vaults",
             lambda: [i for i in list_items(person) if i in (ANN, BOB)] == [ANN, BOB], 20,
             person.describe)

    steps = [("read-only and reset", lambda: open_read_only(person, window)),
             ("migrate", lambda: migrate_ann(person, window)),
             ("delete", lambda: delete_bob(person, window))]
    for name, step in steps:
        begun = time.monotonic()
        step()
        print("step %s: %.1f s" % (name, time.monotonic() - begun))

    pointer_aside()
    person.press("Back")
    person.find("list item", name="PRO " + ANN)
    begun = time.monotonic()
    migrate_enrolled(person, window)
    print("step enrolled: %.1f s" % (time.monotonic() - begun))


if __name__ == "__main__":
    if "--prepare" in sys.argv:
        prepare()
        sys.exit(0)
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed in %.0f s" % (time.monotonic() - STARTED))

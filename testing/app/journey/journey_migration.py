"""The migration of version-5 personal vaults, on the real window against the real engine: the
program leaves in the data folder what version 5 left (see journey_migration_fixtures.cpp):
"Notes" without password, "Papers" with the password "l3gacy Papers 4711" and two documents
(a front and a back picture each), "Old stuff", and one professional vault. At start-up the
dialog "Migration from Trelvane version 5 or 6" offers the migration; "MIGRATE NOW" opens the
screen with its two tabs. Notes migrates at once; Papers asks its password, offers its documents,
which are saved into a folder chosen in the system's folder dialog (each picture a ".jpg" file,
readable by the user only, holding the fixture's picture), then migrates; Old stuff is deleted
after its confirmation, its legacy files leaving the data folder. Back on the vault list, the two
migrated vaults are there.

What it expects of the screens: the start-up dialog's "MIGRATE NOW"; the screen's title label and
its tabs "PERSONAL VAULTS" and "PRO VAULTS"; the personal list's rows as list items named after
the vaults; over the current row (a tap on its item makes it current) the buttons "(RE)MIGRATE"
and "Delete", described by the vault's name; the password dialog
("Type your master password to continue", a password field, "CONTINUE"); the dialog "Documents
migration" with "DOWNLOAD MY DOCS"; the folder dialog titled "Where do you want to export your
documents?"; the deletion dialog's "DELETE"; toasts as labels; the app bar's "Back"."""

import hashlib
import os
import re
import stat
import subprocess
import sys
import time

from desktop import activate, key, main_window, start_keyring, type_text, wait_count
from migration_steps import (TITLE, accept_start_offer, choose_tab, rows_of_list,
                             pointer_aside, press_in_row, tabs, toast, type_password, want,
                             work_file)
from person import JourneyFailure, Person, wait_for

READY = "legacy perso vaults ready"
STARTED = time.monotonic()
PASSWORD = "l3gacy Papers 4711"
FOLDER_TITLE = "Where do you want to export your documents?"
MIGRATE = ("(RE)MIGRATE", "(Re)Migrate")
ROWS = ["Notes", "Papers", "Old stuff"]
DELETE = ("DELETE", "Delete")
LIST = "Vaults to migrate"


def prepare():
    start_keyring()
    want("legacy-perso-wanted")


def legacy_rows(person):
    return rows_of_list(person, LIST)


def data_folder():
    return os.path.join(os.environ["XDG_DATA_HOME"], "Trelvane")


def legacy_files(legacy_id):
    pattern = re.compile(r"(keychain_)?user%d\." % legacy_id)
    return sorted(name for name in os.listdir(data_folder()) if pattern.match(name))


def folder_dialog():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", FOLDER_TITLE],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def digest(path):
    with open(path, "rb") as picture:
        return hashlib.sha256(picture.read()).hexdigest()


def migrate_without_password(person):
    press_in_row(person, "Notes", MIGRATE, select=True)
    toast(person, "Vault Notes successfully migrated")
    wait_for("Notes gone from the legacy list", lambda: "Notes" not in legacy_rows(person), 20,
             person.describe)
    print("Notes: migrated without any dialog")


def migrate_with_documents(person, window):
    target = work_file("my-docs")
    os.makedirs(target, exist_ok=True)
    press_in_row(person, "Papers", MIGRATE, select=True)
    type_password(person, window, PASSWORD)
    person.find("dialog", name="Documents migration")
    person.press("DOWNLOAD MY DOCS")
    dialog = wait_for("the folder dialog", folder_dialog, 30)
    activate(dialog)
    time.sleep(0.5)
    key("ctrl+a")
    type_text(target)
    time.sleep(0.3)
    key("Return")
    toast(person, "Vault Papers successfully migrated", timeout=60)
    wait_for("Papers gone from the legacy list", lambda: "Papers" not in legacy_rows(person), 20,
             person.describe)

    expected = sorted(os.listdir(work_file("legacy-pictures")))
    exported = sorted(os.listdir(target))
    assert exported == expected, (exported, expected)
    for name in exported:
        path = os.path.join(target, name)
        mode = stat.S_IMODE(os.stat(path).st_mode)
        assert mode == 0o600, (name, oct(mode))
        assert digest(path) == digest(os.path.join(work_file("legacy-pictures"), name)), name
    print("Papers: password, documents saved (%s), migrated" % ", ".join(exported))


def delete_legacy_vault(person):
    before = legacy_files(3)
    assert before, "Old stuff has no legacy files"
    press_in_row(person, "Old stuff", DELETE, select=True)
    person.find("dialog", startswith="")
    person.read("label", "Are you sure you want to delete this vault?")
    person.press("DELETE")
    toast(person, "Vault and associated data deleted")
    wait_for("Old stuff gone from the legacy list",
             lambda: "Old stuff" not in legacy_rows(person), 20, person.describe)
    wait_for("Old stuff's legacy files removed", lambda: not legacy_files(3), 20)
    print("Old stuff: deleted, legacy files %s removed" % before)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1)
    window = wait_for("the main window", main_window)[0]

    accept_start_offer(person)
    wait_for("both tabs", lambda: tabs(person) == ["PERSONAL VAULTS", "PRO VAULTS"], 20,
             person.describe)
    choose_tab(person, "PERSONAL VAULTS")
    wait_for("the legacy personal vaults",
             lambda: legacy_rows(person) == ROWS, 20,
             person.describe)
    print("tabs: %s" % tabs(person))

    migrate_without_password(person)
    migrate_with_documents(person, window)
    delete_legacy_vault(person)

    # Back on the vault list: the migrated vaults are listed.
    pointer_aside()
    person.press("Back")
    person.gone("label", TITLE)
    person.find("list item", name="Notes")
    person.find("list item", name="Papers")
    print("vault list: Notes and Papers")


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

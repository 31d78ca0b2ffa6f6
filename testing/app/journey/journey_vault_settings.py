"""The settings of a vault, on the real window against the real engine: the program makes
"Family" (no password) and "Work" (with a password). From Family's screen the settings button
opens its settings; an auto-lock delay is chosen with the keyboard; renaming Family to "Work"
shows the taken-name error, renaming it to "Home" shows "Vault edited" and the header follows;
"Export data" opens the system's save dialog, where a path is typed and accepted, and the file
is there, readable by the user only, and Python's csv module reads its header row; "Delete vault
on this device", confirmed, returns to the list without the vault, and its files have left the
data folder.

What it expects of the screens: the vault screen's "Access settings" button; the settings'
header label "Settings for vault <name>"; the delay's combo box, named after its value; buttons "Rename vault",
"Export data", "Delete vault on this device"; the rename dialog's field named "New name of the
vault" and its "SAVE" button; the deletion dialog's "DELETE" button; toasts as labels."""

import csv
import os
import re
import stat
import subprocess
import sys
import time

import pyatspi

from desktop import activate, click_at, key, main_window, type_text, wait_count
from journey_unlock import prepare as prepare_vaults
from journey_unlock import tap_vault
from person import JourneyFailure, Person, wait_for

READY = "journey vaults ready"
HEADER = "Settings for vault "
EXPORT_TITLE = "Trelvane CSV export"


def prepare():
    prepare_vaults()



def data_folder():
    return os.path.join(os.environ["XDG_DATA_HOME"], "Trelvane")


def vault_indexes():
    """The indexes that have vault files in the data folder."""
    found = set()
    for name in os.listdir(data_folder()):
        match = re.match(r"v6-vault(\d+)\.", name)
        if match:
            found.add(int(match.group(1)))
    return found


def rename(person, window, name):
    person.press("Rename vault")
    field = person.find("text", name="New name of the vault")
    field.queryEditableText().setTextContents(name)
    person.press("SAVE")


def export_dialog_window():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", EXPORT_TITLE],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1)
    window = wait_for("the main window", main_window)[0]

    # From the vault screen to its settings.
    tap_vault(person, "Family")
    person.press("Access settings")
    person.find("label", name=HEADER + "Family")
    print("settings of Family shown")

    # An auto-lock delay, chosen with the keyboard as a person would. Family's delay is 0 s; the
    # combo box shows its value as its name.
    combo = person.find("combo box", name="0s")
    activate(window)
    box = combo.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + box.height // 2)
    time.sleep(0.5)
    key("Down")
    key("Down")
    key("Return")
    person.find("combo box", name="1min")
    print("auto-lock delay: 0s -> 1min")

    # Renaming: a taken name is refused with the engine's message; a new one is taken.
    rename(person, window, "Work")
    error = person.read("label", 'Name "Work"')
    assert error == 'Name "Work" is already used.', error
    person.find("label", name=HEADER + "Family")
    rename(person, window, "Home")
    person.read("label", "Vault edited")
    person.find("label", name=HEADER + "Home")
    print("rename: taken name refused, then renamed to Home")

    # Export: the real save dialog; a path typed in its name field, accepted with Enter.
    target = os.path.join(os.environ["JOURNEY_WORK"], "exports", "home.csv")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    person.press("Export data")
    dialog = wait_for("the save dialog", export_dialog_window)
    # On a loaded machine the dialog may take the keyboard late: the typing is done again while
    # the dialog stays open.
    for attempt in range(3):
        activate(dialog)
        time.sleep(0.5)
        key("ctrl+a")
        type_text(target)
        key("Return")
        try:
            wait_for("the save dialog to close", lambda: export_dialog_window() is None, 10.0)
            break
        except JourneyFailure:
            if attempt == 2:
                raise
            dialog = export_dialog_window() or dialog
    person.read("label", "Successfully exported data")
    wait_for("the export file", lambda: os.path.exists(target))
    mode = stat.S_IMODE(os.stat(target).st_mode)
    assert mode == 0o600, oct(mode)
    with open(target, newline="", encoding="utf-8-sig") as exported:
        rows = list(csv.reader(exported))
    assert rows and rows[0] == ["name", "url", "username", "password", "note", "folder"], rows
    leftovers = sorted(os.listdir(os.path.dirname(target)))
    assert leftovers == ["home.csv"], leftovers
    print("export: %d row(s), mode %s" % (len(rows), oct(mode)))

    # Deletion: back on the list without the vault, its files gone from the data folder.
    before = vault_indexes()
    person.press("Delete vault on this device")
    person.find("dialog", name="Remove this vault?")
    person.press("DELETE")
    person.read("label", "Vault and associated data deleted")
    person.gone("label", HEADER + "Home")
    person.find("list item", name="Work")
    person.gone("list item", "Home")
    after = wait_for("the vault's files removed",
                     lambda: vault_indexes() if len(vault_indexes()) == len(before) - 1 else None)
    assert after < before, (before, after)
    print("deletion: back on the list, vault files %s -> %s" % (sorted(before), sorted(after)))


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

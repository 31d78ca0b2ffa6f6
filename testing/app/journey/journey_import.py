"""The import of credentials on the real window against the real engine: the program makes
"Empty" (a personal vault without password, without anything). The journey makes its files with
KeePassXC's command line in its own folder: a CSV export whose header is renamed to the columns
the import screen lists, a KeePass XML export as made, a Latin-1 copy of a CSV file and a CSV file
with its header only. From the empty tab's import button: the Latin-1 file is refused with its
toast and left as it was; the header-only file imports nothing, says so and offers no deletion;
the CSV file imports with its folders, and refusing the deletion keeps it. From the speed dial:
the XML file, chosen by keys (the open dialog left with the focus the window manager gave it),
imports with its groups as folders; the question after the dialog holds the focus a screen
reader is told of, and accepting the deletion removes the file.

What it expects of the screens: the empty tab's "Import a list of credentials (.csv, .xml)", the
speed dial's "Add" with the same entry; the import screen's "Choose a CSV file (or XML for
KeePass)", which opens the system's open dialog under that title; the question "Delete imported
file?" with "DO NOT DELETE FILE" and "DELETE FILE"; toasts as labels; the credential list's rows
as list items in the list "Credentials"."""

import csv
import io
import os
import subprocess
import sys
import time

from desktop import (activate, key, main_window, start_keyring, type_text, wait_count,
                     wait_focused)
from journey_credentials import rows, search
from journey_unlock import tap_vault
from keyboard_steps import expect_focus, press_on
from menu_steps import toast
from payment_steps import pointer_away
from person import JourneyFailure, Person, _name, _showing, _walk, wait_for

READY = "credentials vault ready"
IMPORT = "Import a list of credentials (.csv, .xml)"
CHOOSE = "Choose a CSV file (or XML for KeePass)"
QUESTION = "Delete imported file?"
KEEPASS_PASSWORD = "journey kdbx 4711"
# KeePassXC's CSV header, and the import's names for the same columns.
RENAMED = {"Group": "folder", "Title": "name", "Username": "username", "Password": "password",
           "URL": "url", "Notes": "note"}


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "credentials-wanted"), "w") as marker:
        marker.write("1\n")


def work(name):
    return os.path.join(os.environ["JOURNEY_WORK"], "files", name)


def keepass(*args, answers=()):
    """keepassxc-cli, its password (and any further answer) typed on its standard input."""
    typed = "\n".join((KEEPASS_PASSWORD,) + tuple(answers)) + "\n"
    result = subprocess.run(["/usr/bin/keepassxc-cli"] + list(args), input=typed,
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise JourneyFailure("keepassxc-cli %s: %s" % (" ".join(args), result.stderr))
    return result.stdout


def make_database(path, groups, entries):
    """A KeePass database with `groups` (paths, parents first) and `entries` (group path, title,
    user name, password, address)."""
    keepass("db-create", "-p", path, answers=(KEEPASS_PASSWORD,))
    for group in groups:
        keepass("mkdir", path, group)
    for group, title, user, password, url in entries:
        keepass("add", "-u", user, "--url", url, "-p", path, group + "/" + title,
                answers=(password,))


def make_files():
    os.makedirs(work(""), exist_ok=True)
    shop = work("shop.kdbx")
    make_database(shop, ["Shopping"],
                  [("Shopping", "Market", "ann", "m4rket#Pw", "https://market.example")])
    exported = keepass("export", "-f", "csv", shop)
    table = list(csv.reader(io.StringIO(exported)))
    if not table or table[0][:2] != ["Group", "Title"]:
        raise JourneyFailure("unexpected CSV export: %r" % exported[:200])
    table[0] = [RENAMED.get(column, column) for column in table[0]]
    with open(work("shop.csv"), "w", newline="", encoding="utf-8") as out:
        csv.writer(out).writerows(table)

    bank = work("bank.kdbx")
    make_database(bank, ["Banking", "Banking/Cards", "Mail"], [
        ("Banking/Cards", "Gold card", "ann", "g0ld#Card", "https://cards.example"),
        ("Mail", "Webmail", "ann", "w3bm@il#Pw", "https://mail.example"),
    ])
    with open(work("bank.xml"), "w", encoding="utf-8") as out:
        out.write(keepass("export", "-f", "xml", bank))

    with open(work("cafe.csv"), "w", encoding="utf-8") as out:
        out.write("name,url,username,password,note,folder\nCafé,https://cafe.example,ann,"
                  "caf3#Pw,,Food\n")
    subprocess.run("iconv -f UTF-8 -t ISO-8859-1 %s > %s" % (work("cafe.csv"), work("latin1.csv")),
                   shell=True, check=True)
    with open(work("header-only.csv"), "w", encoding="utf-8") as out:
        out.write("name,url,username,password,note,folder\n")


def content(path):
    with open(path, "rb") as f:
        return f.read()


def dialog_window():
    # xdotool takes a pattern: the title's parentheses would be a group.
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Choose a CSV file"],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def choose_file(person, path, by_keys=False):
    """The import screen's button, then the path typed into the open dialog. By keys: the button
    pressed with Return, and the dialog left with the focus the window manager gave it."""
    if by_keys:
        press_on(person, "push button", CHOOSE)
        dialog = wait_for("the open dialog", dialog_window)
    else:
        person.press(CHOOSE)
        dialog = wait_for("the open dialog", dialog_window)
        activate(dialog)
    wait_focused("the open dialog holding the keyboard", dialog)
    time.sleep(0.5)
    key("ctrl+a")
    type_text(path)
    key("Return")
    wait_for("the open dialog closed", lambda: dialog_window() is None, 10)


def stripped(names):
    """Rows without the folders' counts ("Banking • 1" is "Banking")."""
    return [name.split(" • ")[0] for name in names]


def expect_found(person, window, text, wanted, what):
    search(person, window, text)
    wait_for(what, lambda: stripped(rows(person)) == wanted, 20,
             lambda: "rows: %r" % rows(person))
    print(what, rows(person))
    person.press("Clear filters")


def main():
    make_files()
    latin1 = content(work("latin1.csv"))

    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 60)
    window = wait_for("the main window", main_window)[0]

    tap_vault(person, "Empty")
    person.press(IMPORT)
    person.find("push button", name=CHOOSE)

    # Not UTF-8: refused, the file left as it was.
    choose_file(person, work("latin1.csv"))
    toast(person, "Your CSV file needs to be UTF-8 encoded.")
    if content(work("latin1.csv")) != latin1:
        raise JourneyFailure("the refused file was changed")
    person.find("push button", name=CHOOSE)

    # Nothing to import: said, and no deletion offered.
    choose_file(person, work("header-only.csv"))
    toast(person, "Nothing was imported: no credentials could be read from this file.")
    if any(_showing(n) and _name(n) == QUESTION for n in _walk(person.app)):
        raise JourneyFailure("deletion offered after an import that brought nothing")
    if not os.path.exists(work("header-only.csv")):
        raise JourneyFailure("the file that brought nothing was deleted")

    # The CSV file: imported with its folder; refusing the deletion keeps it.
    choose_file(person, work("shop.csv"))
    person.find_named(QUESTION, timeout=60)
    person.press("DO NOT DELETE FILE")
    toast(person, "Data imported")
    person.find("push button", name="Lock vault")
    person.gone("push button", CHOOSE)
    if not os.path.exists(work("shop.csv")):
        raise JourneyFailure("the CSV file was deleted though the person refused")
    print("CSV imported, file kept")
    expect_found(person, window, "market", ["Passwords", "Shopping", "Market"],
                 "the CSV's item in its folders")

    # The XML file from the speed dial: imported with its groups; the deletion accepted. The first
    # toast gone, so that the next one is this import's.
    person.gone("label", "Data imported", 30)
    pointer_away()
    person.press("Add")
    person.press(IMPORT)
    choose_file(person, work("bank.xml"), by_keys=True)
    person.find_named(QUESTION, timeout=60)
    # Back from the open dialog, the window is the active one again and a screen reader hears of
    # the question's first answer.
    expect_focus(person, "push button", "DO NOT DELETE FILE", "the question after the open dialog")
    person.press("DELETE FILE")
    toast(person, "Data imported")
    person.gone("push button", CHOOSE)
    wait_for("the XML file deleted", lambda: not os.path.exists(work("bank.xml")), 10)
    print("XML imported, file deleted")
    expect_found(person, window, "gold", ["Passwords", "Banking", "Cards", "Gold card"],
                 "the XML's item in its groups")
    expect_found(person, window, "webmail", ["Passwords", "Mail", "Webmail"],
                 "the XML's other item in its group")


if __name__ == "__main__":
    if "--prepare" in sys.argv:
        prepare()
        sys.exit(0)
    try:
        main()
    except (JourneyFailure, AssertionError, subprocess.SubprocessError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")

"""The main road by the accessibility interface's actions alone, from an empty data folder, as a
screen reader, voice control or switch access drives it: controls found by role and name, pressed,
toggled and chosen by their actions, fields filled through their editable text (the search field,
which filters as it is typed, focused by its action and typed into), pop-up menus' entries chosen
in the tree. No other key is pressed, but the desktop's quit shortcut at the end: a window offers
no quit action of its own.

The road: "Add a vault" makes "Family" and gives it a master password; an account is added,
searched, its password copied (on the clipboard at once), edited and deleted from its tile's menu,
whose confirmation is a named dialog; the vault is locked, opened from its tile in the vault list,
refuses a wrong password and opens with the right one; it is renamed in its settings; the
program ends."""

import sys

from desktop import activate, app_running, expect_end, key, main_window, start_keyring, type_text
from journey_clipboard import clipboard
from journey_credentials import rows
from keyboard_steps import checked, do_action, focus, menu_items
from menu_steps import field_text
from person import JourneyFailure, Person, _name, wait_for

CHOSEN = "vF7#qLz!9rTw@2mXk"
ACCOUNT = "Mailbox"
ACCOUNT_PASSWORD = "Kettle#1991-blue"
TERMS = "I agree to the terms and conditions of use"


def prepare():
    start_keyring()


def press(person, name, role="push button"):
    do_action(person.find(role, name=name), "Press")


def toggle_on(person, role, name):
    """A check box or an option, set by its own action."""
    node = person.find(role, name=name)
    if not checked(node):
        do_action(node, "Toggle", "Press")
    wait_for("%s checked" % name, lambda: checked(node), 10)


def fill(person, name, text, role="text"):
    field = person.find(role, name=name)
    field.queryEditableText().setTextContents(text)
    if role == "text":
        wait_for("%r holds %r" % (name, text), lambda: field_text(field) == text, 10,
                 lambda: "field: %r" % field_text(field))


def type_into(person, window, name, text):
    """Focuses the field by its action and types into it, as a screen reader's user types."""
    field = person.find("text", name=name)
    field.queryEditableText().setTextContents("")
    do_action(field, "SetFocus")
    wait_for("%r focused" % name, lambda: focus(person) == ("text", name), 10,
             lambda: "focus: %r" % (focus(person),))
    activate(window)
    type_text(text)
    wait_for("%r holds %r" % (name, text), lambda: field_text(field) == text, 10,
             lambda: "field: %r" % field_text(field))


def menu_entry(person, button, entry):
    """Presses the menu's button, then the entry's own action in the tree."""
    press(person, button)
    item = wait_for("the entry %r of the menu in the tree" % entry, lambda: next(
        (n for n in menu_items(person) if _name(n) == entry), None), 10,
        lambda: "menu items: %r" % [_name(n) for n in menu_items(person)])
    do_action(item, "Press", "Trigger", "Click", "Activate")
    wait_for("the menu closed", lambda: not menu_items(person), 10)


def expect_rows(person, wanted, what):
    wait_for(what, lambda: rows(person) == wanted, 20, lambda: "rows: %r" % rows(person))
    print(what)


def create_vault(person):
    press(person, "Add a vault")
    person.find("label", name="Vault setup")
    toggle_on(person, "radio button", "PERSONAL vault")
    press(person, "Continue")
    toggle_on(person, "radio button", "Create a new virgin vault")
    press(person, "Continue")
    fill(person, "Name of your vault", "Family")
    toggle_on(person, "check box", TERMS)
    press(person, "Finish")
    person.find("dialog", startswith="Password locking")
    person.find_named("Vault Family created")
    print("vault Family created")

    press(person, "DEFINE A MASTER PASSWORD")
    person.find("label", name="Choose a master password")
    fill(person, "Your vault's password", CHOSEN, "password text")
    person.find("label", name="VERY STRONG")
    fill(person, "Repeat password", CHOSEN, "password text")
    press(person, "I will not forget this password")
    person.find_named("Password saved")
    person.find("push button", name="Lock vault")
    print("master password set")


def add_account(person):
    press(person, "Add")
    press(person, "Add an account")
    person.find("label", name="New account")
    fill(person, "Account title", ACCOUNT)
    fill(person, "Login/email for this website", "ann@example.org")
    fill(person, "Password for this website", ACCOUNT_PASSWORD, "password text")
    press(person, "Save")
    # Toasts and errors under a field are announced: alerts, not plain labels.
    person.find("alert", name="Account created")
    expect_rows(person, [ACCOUNT], "account added")


def search_and_copy(person, window):
    type_into(person, window, "Search in my list", "zzz")
    person.find_named("No element matches your search")
    press(person, "Clear filters")
    expect_rows(person, [ACCOUNT], "cleared")
    type_into(person, window, "Search in my list", "mail")
    expect_rows(person, [ACCOUNT], "the search keeps the account")
    # The search left one item: its tile is open.
    press(person, "Copy Password")
    person.find_named("Password copied to clipboard")
    wait_for("the password on the clipboard", lambda: clipboard() == ACCOUNT_PASSWORD, 10,
             lambda: "clipboard: %r" % clipboard())
    print("password copied")


def edit_and_delete(person):
    menu_entry(person, "Actions", "Edit")
    person.find("label", name="Account edition")
    fill(person, "Login/email for this website", "ann.b@example.org")
    press(person, "Save")
    person.find_named("Account edited")
    person.find("label", name="ann.b@example.org")
    print("account edited")

    menu_entry(person, "Actions", "Delete")
    person.find("dialog", name="Delete this item?")
    press(person, "DELETE")
    person.find_named("Credential deleted")
    press(person, "Clear filters")
    person.find("push button", name="Add your first element")
    if rows(person):
        raise JourneyFailure("rows left after the deletion: %r" % rows(person))
    print("account deleted")


def lock_and_unlock(person):
    press(person, "Lock vault")
    person.gone("push button", "Lock vault")
    do_action(person.find("list item", name="Family"), "Press", "Activate", "Open")
    person.find("dialog", name="Type your master password to continue")
    fill(person, "Your vault's password", "not the password", "password text")
    press(person, "CONTINUE")
    person.find("alert", name="Wrong password")
    fill(person, "Your vault's password", CHOSEN, "password text")
    press(person, "CONTINUE")
    person.find("push button", name="Lock vault")
    print("locked; the wrong password refused, the right one opens")


def rename(person):
    press(person, "Access settings")
    person.find("label", name="Settings for vault Family")
    press(person, "Rename vault")
    person.find("dialog", name="New name of the vault")
    fill(person, "New name of the vault", "Home")
    press(person, "SAVE")
    person.find_named("Vault edited")
    person.find("label", name="Settings for vault Home")
    print("renamed to Home")


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    window = wait_for("the main window", main_window)[0]

    create_vault(person)
    add_account(person)
    search_and_copy(person, window)
    edit_and_delete(person)
    lock_and_unlock(person)
    rename(person)

    expect_end()
    activate(window)
    key("ctrl+q")
    wait_for("the program ended", lambda: not app_running(), 20)
    print("quit: ended")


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

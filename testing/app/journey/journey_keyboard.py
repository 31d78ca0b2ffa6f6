"""The main road by the keyboard alone, from an empty data folder, as a person who does not use a
mouse meets it: Tab and Shift+Tab between the controls, Return on buttons, rows and tabs, space on
a check box, the arrows in lists and menus, Shift+F10 and the Menu key on a row, Escape to leave a
page, Ctrl+Q to quit. The accessibility tree is only read, to know where the focus is and what the
screen shows.

The road: "Add a vault" makes "Family" and gives it a master password; an account is added,
searched, its password copied (on the clipboard at once) and edited from its tile's menu; a folder
is made and the account moved into it from its row's menu; the account is deleted, and the focus
stays on a visible, named control; a card is added in the payment tab, a device code generated in
the devices tab and an invitation in the trusted contacts tab; the vault is locked, refuses a
wrong password and opens with the right one; it is renamed in its settings; Ctrl+Q ends the
program. Every focus stop met on the way has a role and a name."""

import sys

from desktop import activate, app_running, expect_end, key, main_window, start_keyring, type_text
from journey_clipboard import clipboard
from journey_credentials import rows
from keyboard_steps import (checked, choose_by_keys, expect_focus, expect_named_focus, focus,
                            focused_node, selected, tab_to)
from menu_steps import field_text
from person import JourneyFailure, Person, wait_for
from two_devices import shown_code

CHOSEN = "vF7#qLz!9rTw@2mXk"
ACCOUNT = "Mailbox"
ACCOUNT_PASSWORD = "Kettle#1991-blue"
FOLDER = "Bills"
SPEED_DIAL = {"Add an account", "Add a secure code", "Add a folder", "Create a shared folder",
              "Import a list of credentials (.csv, .xml)", "Add a credit card", "Add an IBAN",
              "Scan an invitation code", "Generate an invitation"}


def prepare():
    start_keyring()


def press(person, name, role="push button", back=False):
    """Tabs to a button and presses it with Return."""
    tab_to(person, role, name, back=back)
    key("Return")


def type_in(person, name, text, role="text", back=False, replace=False, shown=None):
    """Tabs to a field and types into it (over its text with `replace`); a text field then shows
    `shown` (the text itself when the field changes nothing)."""
    field = tab_to(person, role, name, back=back)
    if replace:
        key("ctrl+a")
    type_text(text)
    if role == "text":
        wanted = text if shown is None else shown
        wait_for("%r holds %r" % (name, wanted), lambda: field_text(field) == wanted, 10,
                 lambda: "field: %r" % field_text(field))
    return field


def speed_dial(person, entry, button="Add"):
    """A floating button's menu ("Add" of the footer): it takes the focus as it opens, and Tab
    reaches the entry."""
    press(person, button)
    wait_for("the focus in the menu of %r" % button, lambda: focus(person)[1] in SPEED_DIAL, 10,
             lambda: "focus: %r" % (focus(person),))
    press(person, entry)


def expect_rows(person, wanted, what):
    wait_for(what, lambda: rows(person) == wanted, 20, lambda: "rows: %r" % rows(person))
    print(what)


def row_to(person, name):
    """Tab into the credential list, then the arrows to the row."""
    tab_to(person, "list item", None)
    for arrow in ("Up", "Down"):
        found = None
        for _ in range(len(rows(person)) + 1):
            if focus(person) == ("list item", name):
                found = focused_node(person)
                break
            key(arrow)
            wait_for("a row focused", lambda: focus(person)[0] == "list item", 5)
        if found is not None:
            return found
    raise JourneyFailure("row %r not reached by the arrows; focus %r" % (name, focus(person)))


def create_vault(person):
    press(person, "Add a vault")
    person.find("label", name="Vault setup")
    expect_named_focus(person, "the kind of vault")
    if not checked(person.find("radio button", name="PERSONAL vault")):
        raise JourneyFailure("PERSONAL is not chosen at first")
    press(person, "Continue")
    virgin = person.find("radio button", name="Create a new virgin vault")
    expect_named_focus(person, "the origin of the vault")
    if not checked(virgin):
        raise JourneyFailure("a new virgin vault is not chosen at first")
    press(person, "Continue")
    expect_focus(person, "text", "Name of your vault", "the name page")
    type_text("Family")
    box = tab_to(person, "check box", "I agree to the terms and conditions of use")
    key("space")
    wait_for("the terms box ticked", lambda: checked(box))
    press(person, "Finish")
    person.find("dialog", startswith="Password locking")
    expect_named_focus(person, "the password offer")
    person.find_named("Vault Family created")
    print("vault Family created")

    press(person, "DEFINE A MASTER PASSWORD")
    person.find("label", name="Choose a master password")
    expect_named_focus(person, "the password page")
    type_in(person, "Your vault's password", CHOSEN, "password text")
    person.find("label", name="VERY STRONG")
    type_in(person, "Repeat password", CHOSEN, "password text")
    press(person, "I will not forget this password")
    person.find_named("Password saved")
    person.find("push button", name="Lock vault")
    print("master password set")


def add_account(person):
    speed_dial(person, "Add an account")
    person.find("label", name="New account")
    expect_focus(person, "text", "Account title", "the account form")
    type_text(ACCOUNT)
    type_in(person, "Login/email for this website", "ann@example.org")
    type_in(person, "Password for this website", ACCOUNT_PASSWORD, "password text")
    press(person, "Save")
    person.find_named("Account created")
    expect_rows(person, [ACCOUNT], "account added")
    expect_named_focus(person, "back on the list")


def search_and_copy(person):
    type_in(person, "Search in my list", "mail")
    expect_rows(person, [ACCOUNT], "the search keeps the account")
    type_text("z")
    person.find_named("No element matches your search")
    key("BackSpace")
    expect_rows(person, [ACCOUNT], "the search without its last letter finds it again")
    # The search left one item: its tile is open.
    press(person, "Copy Password", back=True)
    person.find_named("Password copied to clipboard")
    wait_for("the password on the clipboard", lambda: clipboard() == ACCOUNT_PASSWORD, 10,
             lambda: "clipboard: %r" % clipboard())
    print("password copied")


def edit_account(person):
    press(person, "Actions", back=True)
    choose_by_keys(person, "Edit", "the tile's menu")
    person.find("label", name="Account edition")
    expect_named_focus(person, "the edition form")
    type_in(person, "Login/email for this website", "ann.b@example.org", replace=True)
    press(person, "Save")
    person.find_named("Account edited")
    person.find("label", name="ann.b@example.org")
    expect_named_focus(person, "back on the list after the edition")
    print("account edited")
    press(person, "Clear filters")
    person.gone("push button", "Clear filters")
    expect_named_focus(person, "the search cleared")


def folder_and_move(person):
    speed_dial(person, "Add a folder")
    expect_focus(person, "text", "Folder name", "the folder dialog")
    type_text(FOLDER)
    press(person, "SAVE")
    person.find_named("Folder created")
    wait_for("the folder listed", lambda: FOLDER in rows(person), 20,
             lambda: "rows: %r" % rows(person))
    expect_named_focus(person, "back on the list after the folder")

    # The account's row, and its menu from the keyboard.
    row_to(person, ACCOUNT)
    key("shift+F10")
    choose_by_keys(person, "Move to folder", "the row's menu")
    person.find("label", name="Pick a folder")
    expect_named_focus(person, "the folder picker")
    tab_to(person, "list item", None)
    for _ in range(5):
        if focus(person) == ("list item", FOLDER):
            break
        key("Down")
        wait_for("a folder focused", lambda: focus(person)[0] == "list item", 5)
    key("Return")
    person.find_named('Pick folder "%s"?' % FOLDER)
    press(person, "OK")
    person.find_named("Account moved")
    expect_rows(person, [FOLDER + " • 1", ACCOUNT], "account moved into the folder")
    expect_named_focus(person, "back on the list after the move")


def delete_account(person):
    row_to(person, ACCOUNT)
    key("Menu")
    choose_by_keys(person, "Delete", "the row's menu")
    person.find_named("Delete this item?")
    press(person, "DELETE")
    person.find_named("Credential deleted")
    expect_rows(person, [FOLDER], "account deleted")
    # The row went away: the focus is on something a person can see and leave.
    expect_named_focus(person, "after the deletion")
    tab_to(person, "push button", "Lock vault")
    print("focus kept after the deletion")


def choose_tab(person, name):
    tab = tab_to(person, "page tab", name)
    key("Return")
    wait_for("the tab %s chosen" % name, lambda: selected(tab), 10)
    expect_named_focus(person, "the tab " + name)


def payment_card(person):
    choose_tab(person, "Payment")
    speed_dial(person, "Add a credit card")
    expect_focus(person, "text", "Card title", "the card form")
    type_text("Visa")
    type_in(person, "Card number", "1234567891234567", shown="1234 5678 9123 4567")
    type_in(person, "Name on card", "ann smith", shown="ANN SMITH")
    type_in(person, "Expiry date (MM/YY)", "0930", shown="09/30")
    type_in(person, "CVV", "482")
    press(person, "Save")
    person.find_named("Credit card saved")
    person.find("push button", name="Visa")
    expect_named_focus(person, "back on the payment tab")
    print("card added")


def device_code(person):
    choose_tab(person, "Synchronized devices")
    press(person, "Connect a new device")
    person.find("label", name="Connect a new device")
    expect_named_focus(person, "the device page")
    press(person, "Generate a device synchronization code")
    code = wait_for("the pairing code", lambda: shown_code(person), 30, person.describe)
    print("device code shown: " + "*" * len(code))
    # Leaving before a device used the code asks first.
    key("Escape")
    person.find_named("The procedure is not complete")
    press(person, "CANCEL PAIRING AND QUIT")
    person.find("push button", name="Connect a new device")
    expect_named_focus(person, "back on the devices tab")


def invitation(person):
    choose_tab(person, "Trusted contacts")
    speed_dial(person, "Generate an invitation", "Add a trusted contact")
    person.find("label", name="Generate an invitation (1/2)")
    expect_named_focus(person, "the invitation page")
    type_in(person, "New trusted contact name", "Bob")
    type_in(person, "Your name for this invitation", "Ann")
    press(person, "Next")
    code = wait_for("the invitation code", lambda: shown_code(person), 30, person.describe)
    expect_named_focus(person, "the invitation's code page")
    print("invitation code shown: " + "*" * len(code))
    press(person, "Finish")
    person.find("list item", name="Bob")
    expect_named_focus(person, "back on the contacts tab")


def lock_and_unlock(person):
    press(person, "Lock vault")
    person.gone("push button", "Lock vault")
    expect_named_focus(person, "the vault list")
    tab_to(person, "list item", "Family")
    key("Return")
    person.read("label", "Type your master password to continue")
    expect_focus(person, "password text", None, "the password dialog")
    type_text("not the password")
    press(person, "CONTINUE")
    person.find_named("Wrong password")
    type_in(person, "Your vault's password", CHOSEN, "password text", back=True, replace=True)
    press(person, "CONTINUE")
    person.find("push button", name="Lock vault")
    expect_named_focus(person, "the vault opened")
    print("locked; the wrong password refused, the right one opens")


def rename(person):
    press(person, "Access settings")
    person.find("label", name="Settings for vault Family")
    expect_named_focus(person, "the settings")
    press(person, "Rename vault")
    field = expect_focus(person, "text", "New name of the vault", "the rename dialog")
    key("ctrl+a")
    type_text("Home")
    wait_for("the new name typed", lambda: field_text(field) == "Home", 10)
    press(person, "SAVE")
    person.find_named("Vault edited")
    person.find("label", name="Settings for vault Home")
    expect_named_focus(person, "back on the settings")
    print("renamed to Home")


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    window = wait_for("the main window", main_window)[0]
    activate(window)
    expect_named_focus(person, "the first page")

    create_vault(person)
    add_account(person)
    search_and_copy(person)
    edit_account(person)
    folder_and_move(person)
    delete_account(person)
    payment_card(person)
    device_code(person)
    invitation(person)
    lock_and_unlock(person)
    rename(person)

    expect_end()
    key("ctrl+q")
    wait_for("the program ended by Ctrl+Q", lambda: not app_running(), 20)
    print("Ctrl+Q: ended")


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

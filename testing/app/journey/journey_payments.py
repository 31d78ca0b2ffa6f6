"""The payment tab on the real window against the real engine: the program makes "Menus" (a
personal vault without password, no payment item); a second process of the program, with its own
data, makes the professional vault "Acme - ann@acme.example" (enrolled on its organisation
stand-in, with a master password). In Menus' payment tab: the safety question shows and answers; a
credit card is typed as a person would (the digits shown grouped, the expiry's slash added), with a
too short number, a month 13 and a two-digit CVV refused with their messages, then saved; an IBAN
with a wrong control key is refused with its message, then the right one is saved; the search keeps
the matching item only; a tile hides and shows its values and copies them (the clipboard holds the
value, the toast says so); both items are deleted after their confirmation; the professional
vault's payment tab has no safety question. No card number, CVV or IBAN reaches the application's
output.

What it expects of the screens: the tab's check box "Payment"; the footer's "Search in my list",
"Clear filters" and "Add" with "Add a credit card" and "Add an IBAN"; the forms' fields by their
labels and "Save"; each item's header a push button named by its title, and "Actions" beside it
(a pop-up menu Edit, divider, Delete); the tiles' "Show …", "Hide …" and "Copy …" buttons; the
values as labels; the confirmation's "DELETE"; toasts as labels."""

import os
import sys

import pyatspi

from desktop import activate, app_windows, main_window, type_text, wait_count
from journey_credentials import click_node
from journey_unlock import tap_vault
from menu_steps import choose_entry, new_popup, prepare_menus, search, toast
from payment_steps import (error_under, expect_clipboard, expect_label, expect_no_label,
                           extents, never_logged, pointer_away, tap_header, type_into)
from person import JourneyFailure, Person, _name, _role, _showing, _walk, wait_for
from two_devices import (DevicePerson, log_has, start_second_device, stop_second_device, tap_node,
                         window_of)

READY = "menus vault ready"
PRO_READY = "pro sharing vaults ready"
PRO_VAULT = "PRO Acme - ann@acme.example"
PRO_PASSWORD = "c0rrect Horse battery"
SAFETY = "Is it safe to keep my bank information here?"
ANSWER = "As with the rest of your data, your bank card data can be accessed by you only."
CARD = "Visa"
CARD_DIGITS = "1234567891234567"
CARD_GROUPED = "1234 5678 9123 4567"
CARD_HIDDEN = "**** **** **** 4567"
CVV = "4821"
IBAN_TITLE = "Main account"
IBAN_GOOD = "DE89 3704 0044 0532 0130 00"
IBAN_WRONG_KEY = "DE89 3704 0044 0532 0130 01"
MENU_ENTRIES = ["Edit", "Delete"]


def prepare():
    prepare_menus()


def unlock_pro(person, window):
    activate(window)
    tap_node(person.find("list item", name=PRO_VAULT), 1 / 3)
    field = person.find("password text", name="Your vault's password")
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    type_text(PRO_PASSWORD)
    person.press("CONTINUE")
    person.find("push button", name="Lock vault", timeout=60)


def open_payment_tab(person):
    click_node(person.find("page tab", name="Payment"))


def add(person, entry):
    pointer_away()
    person.press("Add")
    person.press(entry)


def safety_question_shown(person):
    return any(_showing(n) and _name(n) == SAFETY for n in _walk(person.app))


def answer_shown(person):
    return any(_showing(n) and _name(n).startswith(ANSWER)
               for n in _walk(person.app))


def credit_card(person, window):
    add(person, "Add a credit card")
    person.find("text", name="Card title")
    type_into(person, window, "Card title", CARD)
    # Digits only, grouped by four as they are typed.
    type_into(person, window, "Card number", "12345678901", "1234 5678 901")
    type_into(person, window, "Name on card", "ann smith", "ANN SMITH")
    type_into(person, window, "Expiry date (MM/YY)", "1330", "13/30")
    type_into(person, window, "CVV", "12x", "12")
    person.press("Save")
    error_under(person, "Card number", "Card number should contain between 12 and 19 digits.")
    error_under(person, "Expiry date (MM/YY)", "Invalid format")
    error_under(person, "CVV", "Invalid format")

    type_into(person, window, "Card number", CARD_DIGITS, CARD_GROUPED)
    type_into(person, window, "Expiry date (MM/YY)", "0930", "09/30")
    type_into(person, window, "CVV", CVV)
    person.press("Save")
    toast(person, "Credit card saved")
    person.find("push button", name=CARD)
    print("card saved")


def iban(person, window):
    add(person, "Add an IBAN")
    person.find("text", name="IBAN title")
    type_into(person, window, "IBAN title", IBAN_TITLE)
    type_into(person, window, "IBAN", IBAN_WRONG_KEY)
    person.press("Save")
    error_under(person, "IBAN", "Invalid IBAN (control key)")
    type_into(person, window, "IBAN", IBAN_GOOD)
    person.press("Save")
    toast(person, "IBAN created")
    person.find("push button", name=IBAN_TITLE)
    print("IBAN saved")


def tiles(person):
    """The items listed now: the headers' buttons named by a known title."""
    return sorted(set(_name(n) for n in _walk(person.app)
                      if _showing(n) and _role(n) == "push button"
                      and _name(n) in (CARD, IBAN_TITLE)))


def expect_tiles(person, wanted, what):
    wait_for(what, lambda: tiles(person) == sorted(wanted), 10,
             lambda: "tiles: %r" % tiles(person))
    print(what)


def show_hide_copy(person):
    tap_header(person, CARD)
    person.find("push button", name="Show card number")
    expect_label(person, CARD_HIDDEN, "the number hidden at first")
    expect_no_label(person, CARD_GROUPED, "the number not shown at first")
    person.press("Show card number")
    expect_label(person, CARD_GROUPED, "the number shown grouped")
    person.press("Hide card number")
    expect_no_label(person, CARD_GROUPED, "the number hidden again")
    person.press("Show cvv")
    expect_label(person, CVV, "the CVV shown")
    person.press("Show expiry date (mm/yy)")
    expect_label(person, "09/30", "the expiry date shown")
    print("card tile: hides and shows")

    person.press("Copy Card number")
    toast(person, "Card number copied to clipboard")
    expect_clipboard(CARD_DIGITS)
    person.press("Copy CVV")
    toast(person, "CVV copied to clipboard")
    expect_clipboard(CVV)
    print("card tile: copies")

    # Collapsing forgets what was shown.
    tap_header(person, CARD)
    person.gone("push button", "Show card number")
    tap_header(person, CARD)
    person.find("push button", name="Show cvv")
    expect_no_label(person, CVV, "the CVV hidden again after collapsing")
    tap_header(person, CARD)

    tap_header(person, IBAN_TITLE)
    person.press("Show IBAN")
    expect_label(person, IBAN_GOOD, "the IBAN shown grouped")
    person.press("Copy IBAN")
    toast(person, "IBAN copied to clipboard")
    expect_clipboard(IBAN_GOOD.replace(" ", ""))
    print("IBAN tile: shows and copies")
    tap_header(person, IBAN_TITLE)


def delete(person, title, done):
    pointer_away()

    def menu_button():
        # The "Actions" button on the same bar as the title's button.
        top = extents(person.find("push button", name=title)).y
        for node in _walk(person.app):
            if _showing(node) and _name(node) == "Actions" and abs(extents(node).y - top) < 24:
                return node
        return None
    actions = wait_for("the menu button of %s" % title, menu_button, 10, person.describe)
    before = {w[0] for w in app_windows(True)}
    click_node(actions)
    choose_entry(new_popup(before, "the menu of %s" % title), MENU_ENTRIES, "Delete")
    person.find_named("Delete this item?")
    person.press("DELETE")
    toast(person, done)
    person.gone("push button", title)
    print("%s deleted" % title)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 60)
    window = wait_for("the main window", main_window)[0]

    tap_vault(person, "Menus")
    person.find("push button", name="Lock vault")
    open_payment_tab(person)
    person.find("push button", name="Add your first element")

    # The personal vault's safety question answers when pressed.
    wait_for("the safety question", lambda: safety_question_shown(person), 10, person.describe)
    pointer_away()
    click_node(person.find_named(SAFETY))
    wait_for("the safety answer", lambda: answer_shown(person), 10, person.describe)
    print("safety question answered")

    credit_card(person, window)
    iban(person, window)
    expect_tiles(person, [CARD, IBAN_TITLE], "both items listed")

    search(person, window, "main")
    expect_tiles(person, [IBAN_TITLE], "the search keeps the IBAN only")
    search(person, window, "zzz")
    person.find("label", name="No element matches your search")
    person.press("Clear filters")
    expect_tiles(person, [CARD, IBAN_TITLE], "cleared: both items back")

    show_hide_copy(person)

    delete(person, CARD, "Credit card deleted")
    delete(person, IBAN_TITLE, "IBAN deleted")
    person.find("push button", name="Add your first element")
    never_logged([CARD_DIGITS, CARD_GROUPED, IBAN_GOOD, IBAN_WRONG_KEY])

    # A professional vault has no safety question. Its fixture and the personal one each lock
    # every vault when done: the professional vault comes from a second process of the program,
    # with its own data, started now.
    pointer_away()
    device = start_second_device("pro", ["pro-sharing-wanted"])
    try:
        professional_tab(device)
    finally:
        stop_second_device(device)


def professional_tab(device):
    home = os.path.join(os.environ["JOURNEY_WORK"], "pro")
    wait_for("the professional vault made", lambda: log_has(home, PRO_READY), 120)
    person = DevicePerson(device.pid, "professional")
    window = window_of(device.pid)[0]
    unlock_pro(person, window)
    tap_node(person.find("page tab", name="Payment"))
    tab = person.find("page tab", name="Payment")
    wait_for("the payment tab chosen", lambda: tab.getState().contains(pyatspi.STATE_SELECTED))
    person.find("push button", name="Add your first element")
    if safety_question_shown(person):
        raise JourneyFailure("the professional vault shows the safety question")
    print("professional vault: no safety question")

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

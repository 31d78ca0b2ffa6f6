"""Trusted contacts between two devices of two people, on two real windows: A (the journey's
program, with "Holder", a vault without password) and B (a second process with a data folder of
its own, with "Owner", whose master password is "journey horse 4711" and which holds "Mail"), both
on A's personal-sync stand-in.

- A generates an invitation for "Bob" under the name "Ann": its screen shows a QR code that
  zbarimg reads as "trelvane://contact-protocol?&code=<the code>", the code, and a message with
  the invitation's link and its expiry.
- B, from "Scan an invitation code", types the code; the name screen offers "Ann"; validated,
  "Trusted contact Ann added".
- B's two danger tiles (no data backup, no master password backup) go one by one: "Entrust data
  backup" from Ann's menu, then "Send a backup of my master password".
- A, with Bob's master password backup, generates a master password recovery code; B, locked,
  takes "Forgotten password" in the password dialog, types the code and a new password, and the
  vault opens; locked again, it opens with the new password.
- A "contact-protocol" link of a new invitation of A, handed to B, asks for the vault (the
  chooser, then its password) and reaches the name screen.

The menus of the rows are Qt pop-up menus, out of the accessibility tree: they are opened by the
dots drawn at a row's top right and walked with the arrow keys (their headers are disabled
entries, which the keys pass over). A learns B's backups by synchronising (the row's description
then lists "Their data backup" and "Their master password backup")."""

import os
import re
import sys
import time

from desktop import activate, key, place_window, start_keyring, type_text, wait_count
from link_steps import choose
from person import JourneyFailure, _description, _name, _role, _showing, _walk, wait_for
from menu_steps import field_text
from two_devices import (shown_code, DevicePerson, decode_qr, extents, grab, hand_link, list_row, log_has,
                         popup_of, say, start_second_device, stop_second_device, tap, tap_node,
                         window_of, windows_of)

CONTACTS = "Trusted contacts"
PASSWORD = "journey horse 4711"
NEW_PASSWORD = "river candle 0815 quiet"
DATA_DANGER = "DANGER! You have not set up a backup of your vault"
PASSWORD_DANGER = "DANGER! You have not set up a backup of your master password"
# The menu of an accepted contact: the enabled entries, in order (headers are passed over).
ENTRUST, SEND_PASSWORD = 1, 2
# The side of the dots' square at a row's top right.
MENU_SIDE = 40


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "holder-wanted"), "w") as marker:
        marker.write("1\n")


def starts_shown(person, prefix):
    return any(_showing(n) and _name(n).startswith(prefix) for n in _walk(person.app))


def type_into(person, window, name, text, role="text"):
    field = person.find(role, name=name)
    field.queryEditableText().setTextContents("")
    tap_node(field)
    activate(window)
    type_text(text)
    if role == "text":
        wait_for("%r holds the text" % name, lambda: field_text(field) == text, 10,
                 lambda: "field: %r" % field_text(field))


def unlock(person, window, vault, password):
    tap_node(person.find("list item", name=vault), 1 / 3)
    type_into(person, window, "Your vault's password", password, "password text")
    person.press("CONTINUE")
    person.find("push button", name="Lock vault", timeout=30)


def qr_reads(person, wanted, picture):
    qr = person.find_named("QR code")
    path = os.path.join(os.environ["JOURNEY_WORK"], picture)

    def decoded():
        x, y, width, height = extents(qr)
        grab(x, y, width, height, path)
        return decode_qr(path)
    found = wait_for("a QR code read on the screen", decoded, 15)
    if found != [wanted]:
        raise JourneyFailure("the QR code reads %r, not %r" % (found, wanted))


def invite(a, window_a, contact, me):
    """A's invitation for `contact`: the code shown on its second screen."""
    a.press("Add a trusted contact")
    a.press("Generate an invitation")
    type_into(a, window_a, "New trusted contact name", contact)
    type_into(a, window_a, "Your name for this invitation", me)
    a.press("Next")
    return wait_for("the invitation code", lambda: shown_code(a), 30, a.describe)


def contact_menu(person, contact, entry):
    """Chooses the `entry`-th enabled entry of the contact's menu, opened by the dots drawn at
    the row's top right, walked with the arrows."""
    row = list_row(person, CONTACTS, lambda text: text.startswith(contact))
    x, y, width, height = extents(row)
    before = windows_of(person.pid)
    tap(x + width - MENU_SIDE // 2, y + 8 + MENU_SIDE // 2)
    popup_of(person.pid, before)
    for _ in range(entry):
        key("Down")
    key("Return")


def main():
    a = DevicePerson(int(os.environ["JOURNEY_APP_PID"]), "device A")
    window_a = window_of(a.pid)[0]
    place_window(window_a, 0, 0, 630, 1000)
    wait_count("contacts vault ready", 1, 60)
    tap_node(a.find("list item", name="Holder"), 1 / 3)
    a.find("push button", name="Lock vault", timeout=30)
    tap_node(a.find("page tab", name=CONTACTS))

    code = invite(a, window_a, "Bob", "Ann")
    qr_reads(a, "trelvane://contact-protocol?&code=" + code, "invitation-qr.png")
    # The message is the name of its label.
    text = wait_for("the invitation message", lambda: next(
        (_name(n) for n in _walk(a.app) if _showing(n) and _name(n).startswith("Hello,")), None),
        10, a.describe)
    if ("/contact-protocol?name=Ann&code=%s ." % code) not in text or not re.search(
            r"It will expire on \d\d/\d\d/\d{4} at \d\d:\d\d\.", text):
        raise JourneyFailure("the message lacks the link or the expiry: %r" % text)
    say("A's invitation shows its QR code, the code and the message with link and expiry")

    b_process = start_second_device("device-b", ["owner-wanted"])
    b_home = os.path.join(os.environ["JOURNEY_WORK"], "device-b")
    try:
        b = DevicePerson(b_process.pid, "device B")
        window_b = window_of(b.pid)[0]
        place_window(window_b, 640, 0, 630, 1000)
        wait_for("B's vault", lambda: log_has(b_home, "contacts vault ready"), 60)
        unlock(b, window_b, "Owner", PASSWORD)
        tap_node(b.find("page tab", name=CONTACTS))
        wait_for("both danger tiles on B", lambda: starts_shown(b, DATA_DANGER)
                 and starts_shown(b, PASSWORD_DANGER), 20, b.describe)
        b.press("Add a trusted contact")
        b.press("Scan an invitation code")
        type_into(b, window_b, "Code", code)
        b.press("Validate")
        name = b.find("text", name="New trusted contact name", timeout=30)
        wait_for("the offered name", lambda: field_text(name) == "Ann", 10)
        b.press("Validate")
        b.read("label", "Trusted contact Ann added", 30)
        say("B accepted the invitation as Ann")

        contact_menu(b, "Ann", ENTRUST)
        b.find_named("Entrust data backup", timeout=10)
        b.press("PROCEED")
        b.read("label", "Encrypted copy of your data sent to Ann", 30)
        wait_for("the data danger tile gone", lambda: not starts_shown(b, DATA_DANGER), 20,
                 b.describe)
        if not starts_shown(b, PASSWORD_DANGER):
            raise JourneyFailure("the password danger tile went with the data backup")
        say("B's data backup at Ann: the first danger tile went")

        contact_menu(b, "Ann", SEND_PASSWORD)
        b.read("label", "Forgotten password procedure activated", 30)
        wait_for("the password danger tile gone", lambda: not starts_shown(b, PASSWORD_DANGER),
                 20, b.describe)
        say("B's master password backup at Ann: the second danger tile went")

        # A, back on its vault, learns Bob's backups by a synchronisation.
        tap_node(a.find("push button", name="Finish"))
        tap_node(a.find("page tab", name=CONTACTS))

        def holds_backups():
            row = list_row(a, CONTACTS, lambda text: text == "Bob")
            described = _description(row)
            if "Their data backup" in described and "Their master password backup" in described:
                return True
            a.press("Synchronization")
            time.sleep(1)
            return False
        wait_for("Bob's backups on A", holds_backups, 40, a.describe)
        # Entrust, Send, Generate a data recovery code, Generate a master password recovery code.
        contact_menu(a, "Bob", 4)
        a.press("THIS IS BOB, PROCEED")
        a.press("7.4 or higher")
        a.find_named("Send master password backup to restore", timeout=30)
        recovery = wait_for("the recovery code", lambda: shown_code(a), 30, a.describe)
        say("A made Bob's master password recovery code")

        b.press("Lock vault")
        tap_node(b.find("list item", name="Owner"), 1 / 3)
        b.press("Forgotten password")
        b.find_named("Forgotten password", timeout=10)
        type_into(b, window_b, "Code", recovery)
        b.press("Validate")
        b.find_named("New password", timeout=30)
        type_into(b, window_b, "Your vault's password", NEW_PASSWORD, "password text")
        b.press("CONTINUE")
        b.read("label", "Password updated", 30)
        b.find("push button", name="Lock vault", timeout=30)
        b.press("Lock vault")
        unlock(b, window_b, "Owner", NEW_PASSWORD)
        say("B recovered its vault with a new password")

        # A second invitation of A, as a link handed to B: the name screen.
        a.press("Finish")
        tap_node(a.find("page tab", name=CONTACTS))
        second = invite(a, window_a, "Carl", "Ann")
        hand_link(b_process, "device-b", "trelvane://contact-protocol?&code=" + second)
        choose(b, "Owner")
        type_into(b, window_b, "Your vault's password", NEW_PASSWORD, "password text")
        b.press("CONTINUE")
        name = b.find("text", name="New trusted contact name", timeout=30)
        wait_for("the offered name", lambda: field_text(name) == "Ann", 10)
        say("the contact-protocol link reaches the name screen")
    finally:
        stop_second_device(b_process)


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

"""Pairing a second device with a personal vault, seeing it in the device list and revoking it, on
two real windows: device A (the journey's program, whose vault "Devices" without password holds
"Mail" and "Door", and "Guarded", with a master password, holds "Bank") and device B (a second process of the program with a data folder of its own,
on A's personal-sync stand-in).

A "device-protocol" link handed to A opens the pairing screen with the link's code in the field.
A's "Connect a new device" shows the code and a QR code that zbarimg, reading the screen's pixels,
decodes to "trelvane://device-protocol?code=<the code>". B's "Add a vault" > PERSONAL >
"Synchronize my existing vault from another device" takes the code typed, asks for no master
password (the vault has none), asks for a name and opens the vault with A's items. A, leaving the
code's screen, lists B with its status (a "Last active" line) and revokes it from the row's menu;
B keeps its local copy but can no longer synchronise: its "Synchronization" button says "Your
device was revoked.". Then the code of "Guarded": B asks for its master password ("Type vault
password") before the name, and opens the vault with "Bank".

What it expects of the screens: the vault tab "Synchronized devices"; the floating button "Connect
a new device"; the button "Generate a device synchronization code"; the code as the name of its
label and the QR widget named "QR code"; the pairing screen's field "Code" and button "Continue";
the name dialog's field "Name of your vault" and "Save"; the device rows as list items of the list
"Synchronized devices", named by their text (the current device's with "(current)"); the
confirmation's button "Revoke"; toasts as labels."""

import os
import sys

from desktop import activate, place_window, start_keyring, type_text, wait_count
from journey_credentials import rows
from link_steps import second_start
from person import JourneyFailure, _name, _role, _showing, _walk, wait_for
from menu_steps import field_text
from two_devices import (shown_code, DevicePerson, decode_qr, extents, grab, list_row, list_rows, open_vault,
                         popup_of,
                         say, start_second_device, stop_second_device, tap, tap_node, window_of,
                         windows_of)

LINK_PREFIX = "trelvane://device-protocol?code="
DEVICES = "Synchronized devices"
SYNC_OPTION = "Synchronize my existing vault from another device"
NAME_ON_B = "Devices on B"
PASSWORD = "journey horse 4711"
PAIRING_HEADING = "Pairing of this device with an existing vault on another device"


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "devices-wanted"), "w") as marker:
        marker.write("1\n")


def type_into(person, window, name, text, role="text"):
    field = person.find(role, name=name)
    field.queryEditableText().setTextContents("")
    tap_node(field)
    activate(window)
    type_text(text)
    if role == "text":
        wait_for("%r holds the text" % name, lambda: field_text(field) == text, 10,
                 lambda: "field: %r" % field_text(field))


def pair_on_b(b, window_b, code, name, password):
    """B's "Add a vault" > PERSONAL > synchronisation with the code typed; the vault's password
    when asked (and only then), the name; the vault opens."""
    b.press("Add a vault")
    b.find("label", name="Vault setup")
    b.press("Continue")
    tap_node(b.find("radio button", name=SYNC_OPTION), 0.1)
    b.press("Continue")
    type_into(b, window_b, "Code", code)
    b.press("Continue")
    if password is not None:
        b.find("dialog", name="Type vault password", timeout=30)
        type_into(b, window_b, "Your vault's password", password, "password text")
        b.press("CONTINUE")
    b.find("text", name="Name of your vault", timeout=30)
    if password is None and "Type vault password" in [n for _, n in b.texts()]:
        raise JourneyFailure("a master password asked for a vault without one")
    type_into(b, window_b, "Name of your vault", name)
    b.press("SAVE")
    b.find("push button", name="Lock vault", timeout=30)
    b.read("label", "Vault %s created" % name)


def qr_shows(person, link):
    """The QR widget's pixels on the screen, read by zbarimg."""
    qr = person.find_named("QR code")
    picture = os.path.join(os.environ["JOURNEY_WORK"], "pairing-qr.png")

    def decoded():
        x, y, width, height = extents(qr)
        grab(x, y, width, height, picture)
        return decode_qr(picture)
    found = wait_for("a QR code read on the screen", decoded, 15)
    if found != [link]:
        raise JourneyFailure("the QR code reads %r, not %r" % (found, link))


def main():
    a = DevicePerson(int(os.environ["JOURNEY_APP_PID"]), "device A")
    window_a = window_of(a.pid)[0]
    place_window(window_a, 0, 0, 630, 1000)
    wait_count("devices vault ready", 1, 60)

    # A "device-protocol" link opens the pairing screen with the link's code in the field.
    link_code = "ABCDEFGH-IJKLMNOP-QRSTUVWX"
    second_start(LINK_PREFIX + link_code)
    a.find("label", name=PAIRING_HEADING, timeout=30)
    field = a.find("text", name="Code")
    wait_for("the link's code in the field", lambda: field_text(field) == link_code, 10,
             lambda: "field: %r" % field_text(field))
    say("the device-protocol link opens the pairing screen with its code")
    a.press("Back")
    a.gone("label", PAIRING_HEADING)

    open_vault(a, "Devices")
    tap_node(a.find("page tab", name=DEVICES))
    a.press("Connect a new device")
    a.press("Generate a device synchronization code")
    code = wait_for("the pairing code", lambda: shown_code(a), 30, a.describe)
    say("A shows the code " + "*" * len(code))
    qr_shows(a, LINK_PREFIX + code)
    say("A's QR code reads the link of the code")

    b_process = start_second_device("device-b")
    try:
        b = DevicePerson(b_process.pid, "device B")
        window_b = window_of(b.pid)[0]
        place_window(window_b, 640, 0, 630, 1000)
        pair_on_b(b, window_b, code, NAME_ON_B, None)
        wait_for("A's items on B", lambda: sorted(rows(b)) == ["Door", "Mail"], 30,
                 lambda: "rows: %r" % rows(b))
        say("B paired without a password question, named its vault, shows A's items")

        # A leaves the code's screen: the pairing is complete, and the list learns B.
        a.press("Back")
        a.find("list", name=DEVICES)
        wait_for("two devices on A", lambda: len(list_rows(a, DEVICES)) == 2, 30,
                 lambda: "rows: %r" % list_rows(a, DEVICES))
        other = list_row(a, DEVICES, lambda text: "(current)" not in text
                         and "Last active" in text)
        say("A lists B with its status: " + _name(other).split(",")[0])

        # The row's menu, by its dots at the row's right end (pop-up menus are not in the tree).
        x, y, width, height = extents(other)
        before = windows_of(a.pid)
        tap(x + width - 4 - 22, y + height // 2)
        menu = popup_of(a.pid, before)
        _, mx, my, mwidth, mheight = menu
        tap(mx + mwidth // 2, my + mheight // 2)
        a.find_named("Revoke " + _name(other).split(",")[0], timeout=10)
        a.press("REVOKE")
        a.read("label", "Done", 30)
        wait_for("B gone from A's list", lambda: len(list_rows(a, DEVICES)) == 1, 30,
                 lambda: "rows: %r" % list_rows(a, DEVICES))
        say("A revoked B")

        # B keeps its copy, but the server refuses it.
        b.press("Synchronization")
        revoked = b.read("label", "Your device was revoked.", 30)
        b.find("push button", name="Lock vault")
        say("B can no longer synchronise: " + revoked)

        # A vault with a master password: B asks for it, once the code is taken.
        a.press("Lock vault")
        tap_node(a.find("list item", name="Guarded"), 1 / 3)
        type_into(a, window_a, "Your vault's password", PASSWORD, "password text")
        a.press("CONTINUE")
        a.find("push button", name="Lock vault", timeout=30)
        tap_node(a.find("page tab", name=DEVICES))
        a.press("Connect a new device")
        a.press("Generate a device synchronization code")
        guarded_code = wait_for("the second code", lambda: shown_code(a), 30, a.describe)
        b.press("Lock vault")
        pair_on_b(b, window_b, guarded_code, "Guarded on B", PASSWORD)
        wait_for("Guarded's items on B", lambda: rows(b) == ["Bank"], 30,
                 lambda: "rows: %r" % rows(b))
        say("B paired with the password vault after its password question")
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

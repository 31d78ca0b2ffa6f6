"""The devices of a professional vault on the organisation stand-in: "Acme - ann@acme.example"
(master password "c0rrect Horse battery") enrolled on this device, and "Ann's phone", another
device of Ann's that the organisation authorised elsewhere.

- The tab "Synchronized devices" lists both, this device's row with " (current)".
- "Edit device name" on the phone: the dialog "Type new device name" holds its name; "Ann's
  tablet" saved: "Done", and the row shows the new name.
- The floating "Connect a new device" shows the set-up link dialog, closed by "CANCEL".
- "Revoke device" on the tablet: the dialog "Revoke Ann's tablet" (no "You will be
  disconnected.", no danger), "Revoke": "Done", one device left, and the danger tile of a single
  device shows.
- "Revoke device" on this device: the dialog says "You will be disconnected." and shows the
  only-device danger; "Revoke": back on the vault list, and the vault is gone."""

import os
import sys

from desktop import place_window
from person import JourneyFailure, _name, _showing, _walk, wait_for
from pro_steps import (ANN_VAULT, PASSWORD, pointer_aside, prepare_fixture, ready, shown_named,
                       type_into, unlock)
from sharing_steps import extents, pick
from two_devices import (DevicePerson, list_row, list_rows, popup_of, say, tap, tap_node,
                         window_of, windows_of)

TAB = "Synchronized devices"
DEVICES = "Authorized devices"
MENU = ["Edit device name", "Revoke device"]
LEAVING = "You will be disconnected."
DANGER_ONE = "DANGER! you have not synced your vault on any other device."
DANGER_ONLY = "DANGER! this is your only device."
REVOKE_MESSAGE = ("This device will not be able to connect to this vault anymore. You will still "
                  "be able to enroll another device. Your data will not be deleted from the "
                  "server.")


def prepare():
    prepare_fixture("pro-devices-wanted")


def device_name(row_name):
    """The device's name as its row's accessible name starts."""
    return row_name.split(", Type: ")[0]


def names(person):
    return [device_name(n) for n in list_rows(person, DEVICES)]


def expect_names(person, wanted, what):
    wait_for(what, lambda: sorted(names(person)) == sorted(wanted), 30,
             lambda: "rows: %r" % list_rows(person, DEVICES))
    say("%s: %r" % (what, wanted))


def danger_shown(person, start):
    return any(_showing(n) and _name(n).startswith(start) for n in _walk(person.app))


def row_menu(person, name, entry):
    """Opens the row's menu by its dots at the right end and chooses `entry`."""
    pointer_aside()
    row = list_row(person, DEVICES, lambda text: device_name(text) == name)
    x, y, width, height = extents(row)
    before = windows_of(person.pid)
    tap(x + width - 24, y + height // 2)
    popup = popup_of(person.pid, before)
    pick(popup, MENU, entry)
    wait_for("the menu closed", lambda: popup[0] not in windows_of(person.pid), 10)


def revoke(person, name, current, only):
    """Revokes the device of that row (its name as listed) through its menu and the dialog."""
    row_menu(person, name, "Revoke device")
    title = name[:-len(" (current)")] if current else name
    person.find("label", name="Revoke " + title)
    message = REVOKE_MESSAGE + ("\n" + LEAVING if current else "")
    person.find_named(message)
    if danger_shown(person, DANGER_ONLY) != only:
        raise JourneyFailure("the only-device danger %s in the dialog"
                             % ("is missing" if only else "shows"))
    person.press("Revoke")


def main():
    person = DevicePerson(int(os.environ["JOURNEY_APP_PID"]), "Trelvane")
    window = window_of(person.pid)[0]
    place_window(window, 0, 0, 900, 1000)
    ready("pro devices")
    unlock(person, window, ANN_VAULT, PASSWORD)
    pointer_aside()
    tap_node(person.find("page tab", name=TAB))
    person.find("list", name=DEVICES, timeout=30)
    wait_for("two devices", lambda: len(list_rows(person, DEVICES)) == 2, 30,
             lambda: "rows: %r" % list_rows(person, DEVICES))
    current = [n for n in names(person) if n.endswith(" (current)")]
    if len(current) != 1 or "Ann's phone" not in names(person):
        raise JourneyFailure("the devices listed: %r" % list_rows(person, DEVICES))
    this_device = current[0][:-len(" (current)")]
    if danger_shown(person, DANGER_ONE):
        raise JourneyFailure("the single-device danger shows with two devices")
    say("both devices listed: %r" % names(person))

    # Renaming the other device.
    row_menu(person, "Ann's phone", "Edit device name")
    person.find("label", name="Type new device name")
    type_into(person, window, "Type new device name", "Ann's tablet")
    person.press("SAVE")
    person.find("label", name="Done", timeout=30)
    expect_names(person, [current[0], "Ann's tablet"], "renamed")

    # The set-up link for another device.
    person.press("Connect a new device")
    person.find("label", name="Connect a new device")
    person.press("CANCEL")
    person.gone("push button", "CANCEL")
    say("the set-up link dialog shown and closed")

    # Revoking the other device: one left, the danger of a single device shows. The renaming's
    # toast goes first, so that the revocation's own "Done" is the one read.
    person.gone("label", "Done", 15)
    revoke(person, "Ann's tablet", current=False, only=False)
    person.find("label", name="Done", timeout=30)
    expect_names(person, [current[0]], "the other device revoked")
    wait_for("the single-device danger", lambda: danger_shown(person, DANGER_ONE), 20,
             person.describe)
    say("the single-device danger shows")

    # Revoking this device: the vault leaves this device.
    revoke(person, current[0], current=True, only=True)
    person.find("push button", name="Add a vault", timeout=30)
    person.gone("push button", "Lock vault")
    wait_for("the vault gone from the list", lambda: not shown_named(person, ANN_VAULT), 30,
             person.describe)
    say("this device (%s) revoked: the vault is gone" % this_device)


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

"""Pairing a browser extension and its unlock and lock requests, on the real window against the
real engine and the reference extension (Node). The program makes "Family" (no password) and
"Work" (password "journey horse 4711"), both locked.

- The extension makes its identity; its "browser-setup" link, opened through the desktop's
  xdg-open and the installed desktop entry while "Family" is open, locks it and opens the vault
  chooser; "Work" asks for its password
  and "Browser setup" shows a six-digit code, which the extension sends: the pairing is accepted
  and "Authorized browsers" lists the extension "with vault "Work"".
- With the window minimised, the extension's "unlockVault" for "Work" brings the window forward on
  the password dialog; cancelling it answers the extension with an error; a second request with the
  right password opens the vault screen and answers success; "lockVault" returns to the list.
- "Authorized browsers", reached from the global settings' "Filling in browsers", revokes the
  extension after confirmation: the extension's connection is closed as "revoked"."""

import os
import re
import sys

import pyatspi

from desktop import activate, app_pid, main_window, start_keyring, type_text, wait_count
from extension_client import Extension, channel_port
from journey_links import comes_forward, minimise
from journey_unlock import tap_vault
from link_steps import choose, install_desktop_entry, say, shown_names, tap, toast, xdg_open
from person import (JourneyFailure, Person, _description, _name, _role, _showing, _walk,
                    wait_for)

READY = "journey vaults ready"
PASSWORD = "journey horse 4711"
LOCK = "Lock vault"
BROWSER = "Journey Firefox"
ASKS_PASSWORD = "Type your master password to continue"

def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "vaults-wanted"), "w") as marker:
        marker.write("1\n")


def code_label(person):
    for node in _walk(person.app):
        if _showing(node) and re.fullmatch(r"\d{6}", _name(node)):
            return node
    return None


def pair(person, window, extension):
    link = extension.call({"cmd": "identity", "name": BROWSER})["link"]
    # A vault open when the link comes: the chooser locks it.
    tap_vault(person, "Family")
    person.find("push button", name=LOCK)
    xdg_open(link)
    choose(person, "Work")
    person.read("label", ASKS_PASSWORD)
    person.find("password text")
    activate(window)
    type_text(PASSWORD)
    person.press("CONTINUE")

    person.find("label", name="Browser setup")
    person.find("label", startswith="For safety reason, this code cannot be copied")
    person.find("label", name="Waiting for browser extension...")
    label = wait_for("the six-digit code", lambda: code_label(person), 20, person.describe)
    code = _name(label)
    states = label.getState()
    if states.contains(pyatspi.STATE_SELECTABLE_TEXT) or states.contains(pyatspi.STATE_FOCUSABLE):
        raise JourneyFailure("the code can be selected: %s" % states.getStates())
    told = [pyatspi.stateToString(s) for s in states.getStates()]
    say("the code's accessible states: %s" % ", ".join(told))
    if any(code in _description(node) for node in _walk(person.app)):
        raise JourneyFailure("the code is in an accessible description")
    # Proving the vault leaves it locked.
    if LOCK in shown_names(person):
        raise JourneyFailure("the approving vault was left open")

    answer = extension.call({"cmd": "verify", "code": code, "requestId": 1})
    if answer.get("response") != {"isVerified": True}:
        raise JourneyFailure("the code was not accepted: %r" % answer)
    person.find("label", name="Authorized browsers")
    listed(person)
    say("paired with code %s; listed with vault \"Work\"" % code)
    return code


def listed(person):
    """The extension's row: its name, and "Added …" with the approving vault."""
    def row():
        texts = [_name(n) + "\n" + _description(n) for n in _walk(person.app) if _showing(n)]
        return (any(BROWSER in t for t in texts)
                and any(re.search(r"Added .+ with vault \"Work\"", t) for t in texts))
    wait_for("the extension listed with \"Work\"", row, 20, person.describe)


def vault_index(extension, name):
    """The vault's index, as the paired extension learns it; every vault is locked then (the
    chooser locked the open one, and proving "Work" left it locked)."""
    answer = extension.call({"cmd": "request", "body": {"request": "getVaultListContent"},
                             "requestId": 2})
    vaults = (answer.get("response") or {}).get("persoVaults", [])
    if not vaults or not all(vault.get("isLocked") for vault in vaults):
        raise JourneyFailure("vaults after the pairing: %r" % answer)
    for vault in vaults:
        if vault.get("name") == name:
            return vault["id"]
    raise JourneyFailure("no vault %r in %r" % (name, answer))


def unlock_requests(person, window, extension, work):
    pid = app_pid()
    minimise(pid)
    extension.send({"cmd": "request", "body": {"request": "unlockVault", "vaultId": work},
                    "requestId": 3})
    comes_forward(pid, "an unlock request")
    person.read("label", ASKS_PASSWORD)
    person.find("password text")
    person.press("CANCEL")
    answer = extension.receive(30)
    if answer.get("response") != {"error": "contract_error"}:
        raise JourneyFailure("a cancelled unlock answered %r" % answer)
    person.gone("label", ASKS_PASSWORD)
    person.find("list item", name="Family")
    say("unlock request cancelled: the extension got %r" % answer["response"])

    extension.send({"cmd": "request", "body": {"request": "unlockVault", "vaultId": work},
                    "requestId": 4})
    person.read("label", ASKS_PASSWORD)
    person.find("password text")
    activate(wait_for("the main window", main_window)[0])
    type_text(PASSWORD)
    person.press("CONTINUE")
    person.find("push button", name=LOCK)
    answer = extension.receive(30)
    if answer.get("response") != {}:
        raise JourneyFailure("an unlock answered %r" % answer)
    say("unlock request with the password: vault screen, success")

    answer = extension.call({"cmd": "request", "body": {"request": "lockVault", "vaultId": work},
                             "requestId": 5})
    if answer.get("response") != {}:
        raise JourneyFailure("a lock answered %r" % answer)
    person.gone("push button", LOCK)
    person.find("list item", name="Family")
    say("lock request: back on the vault list")
    del window


def press_revoke(person):
    """The row's revoke control: a button of its own, or the icon at the row's right end (a
    delegate's icon names itself in the row's description)."""
    buttons = [n for n in _walk(person.app) if _showing(n) and _role(n) == "push button"
               and _name(n) == "Revoke this browser"]
    if buttons:
        person.press("Revoke this browser")
        return
    row = person.find("list item", name=BROWSER)
    box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    tap(box.x + box.width - 28, box.y + box.height // 2)


def revoke(person, extension):
    person.press("Access global settings")
    person.find("label", name="Global settings")
    person.press("Filling in browsers")
    person.find("label", name="Authorized browsers")
    listed(person)
    press_revoke(person)
    person.find_named("Revoke this browser?")
    person.read("label", "This browser will no longer be allowed to access your vaults.")
    person.press("DELETE")
    toast(person, "Browser revoked")
    closed = extension.call({"cmd": "closed", "ms": 10000}, 20)
    if closed.get("reason") != "revoked":
        raise JourneyFailure("the extension's connection after the revocation: %r" % closed)
    person.find("label", name="No authorized browsers yet.")
    say("revoked: the extension saw %r" % closed)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 30)
    window = wait_for("the main window", main_window)[0]
    install_desktop_entry(["trelvane"])
    extension = Extension()
    try:
        port = wait_for("the browser channel's port", lambda: channel_port(app_pid()), 20)
        found = extension.call({"cmd": "discover", "first": port, "count": 1})
        if found.get("port") != port:
            raise JourneyFailure("the extension did not find the channel on %d: %r"
                                 % (port, found))
        pair(person, window, extension)
        work = vault_index(extension, "Work")
        unlock_requests(person, window, extension, work)
        revoke(person, extension)
    finally:
        extension.close()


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

"""Internet accounts and secure codes on the real window against the real engine and the
personal-sync stand-in. The program makes "Accounts": "Mail" (login "ann@example.org", an 8-digit
TOTP key, the password "OldPass#2024" then "NewPass#2025").

A person adds an account from the creation menu: the web-site chips fill the title and the
address, a login chip the login; the generator sheet keeps its length between 8 and 30 and its
chosen password lands in the form and on the clipboard; the TOTP key screen takes a key; saving
adds the account. In the expanded tile: the login and the password are copied with the password
managers' hint and wiped 45 s later; the TOTP card's code is oathtool's at the same moment, with
its countdown (8 digits grouped 3, 3, 2). Editing one field uploads exactly one event and says
"Account edited"; saving without a change says nothing. The password history shows the previous
password and restores it. A secure code is created, shown, edited and shown again."""

import os
import re
import subprocess
import sys
import time

import pyatspi

from desktop import (activate, app_windows, click_at, main_window, start_keyring, type_text,
                     wait_count)
from journey_clipboard import clipboard
from journey_credentials import click_node, row_node, rows, tap_row
from journey_unlock import tap_vault
from person import JourneyFailure, Person, _name, _role, _showing, _walk, wait_for

READY = "accounts vault ready"
GITHUB_SECRET = "JBSWY3DPEHPK3PXP"
MAIL_SECRET = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"


def prepare():
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], "accounts-wanted"), "w") as marker:
        marker.write("1\n")


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except Exception:
        return None


def field_named(person, name):
    """A text field by its label, its text shown or hidden."""
    return wait_for("field %r" % name, lambda: next(
        (n for n in _walk(person.app) if _showing(n) and _name(n) == name
         and _role(n) in ("text", "password text")), None), 20, person.describe)


def fill(person, window, name, text):
    field = field_named(person, name)
    field.queryComponent().grabFocus()
    activate(window)
    field.queryEditableText().setTextContents("")
    type_text(text)
    wait_for("%r holds %r" % (name, text), lambda: text_of(field) == text, 10,
             lambda: "field: %r" % text_of(field))
    return field


def uploads():
    """The event uploads the stand-in received so far: how many events each carried."""
    path = os.path.join(os.environ["JOURNEY_WORK"], "sync-requests.log")
    if not os.path.exists(path):
        return []
    with open(path) as log:
        return [int(m.group(1)) for m in (re.search(r"update-perso-vault-events queued=(\d+)",
                                                     line) for line in log) if m]


def oathtool(secret, digits=6):
    return subprocess.run(["oathtool", "--totp", "-d", str(digits), "-b", secret],
                          capture_output=True, text=True, check=True).stdout.strip()


def totp_matches(person, secret, digits):
    """Shows a code and compares it with oathtool's at the same moment (again when a window ended
    between the two readings)."""
    person.press("Generate a TOTP code")
    for _ in range(3):
        code = wait_for("a TOTP code", lambda: shown_code(person, digits), 10, person.describe)
        expected = oathtool(secret, digits)
        if code.replace(" ", "") == expected:
            return code
        # The window ended between the two readings: the card shows the next code.
        time.sleep(1)
    raise JourneyFailure("TOTP code %r is not oathtool's %r" % (code, expected))


def shown_code(person, digits):
    pattern = {6: r"^\d{3} \d{3}$", 8: r"^\d{3} \d{3} \d{2}$"}[digits]
    for node in _walk(person.app):
        if _showing(node) and re.match(pattern, _name(node)):
            return _name(node)
    return None


def countdown(person):
    for node in _walk(person.app):
        name = _name(node)
        if _showing(node) and re.match(r"^\d{1,2}$", name) and 1 <= int(name) <= 30:
            return int(name)
    return None


def add_account(person, window):
    person.press("Add")
    person.press("Add an account")
    person.find("label", name="New account")

    # Web-site chips follow the title; a chip fills the title and the first address.
    fill(person, window, "Account title", "git")
    person.press("Github")
    wait_for("the title from the chip",
             lambda: text_of(person.find("text", name="Account title")) == "Github")
    address = text_of(person.find("text", name="Website address (URL)"))
    if address != "https://github.com/login":
        raise JourneyFailure("address from the chip: %r" % address)
    print("web-site chip chosen")

    # A login already used in the vault is proposed.
    fill(person, window, "Login/email for this website", "ann")
    person.press("ann@example.org")
    wait_for("the login from the chip", lambda: text_of(
        person.find("text", name="Login/email for this website")) == "ann@example.org")
    print("login chip chosen")

    # The generator: 16 at first, +1, never beyond 8..30; the chosen one is copied and used.
    person.press("Generate password")
    person.find("label", name="Password generator")
    length = person.find("label", name="16")
    person.press("Longer")
    person.find("label", name="17")
    for _ in range(12):
        person.press("Shorter")
    person.find("label", name="8")
    proposal = wait_for("the proposal with special characters",
                        lambda: proposal_text(person), 10, person.describe)
    if len(proposal) != 8:
        raise JourneyFailure("proposal of length 8: %r" % proposal)
    click_node(person.find("push button", name="With special characters"))
    person.find("label", name="Password copied to clipboard")
    wait_for("the chosen password on the clipboard", lambda: clipboard() == proposal, 10)
    password = field_named(person, "Password for this website")
    wait_for("the chosen password in the form", lambda: text_of(password) == proposal, 10,
             lambda: "password field: %r" % text_of(password))
    print("generated password chosen and copied:", len(proposal), "characters")
    del length

    # The TOTP key screen takes a key typed in groups.
    open_menu(person, "Add a field", 3, 3)  # Url, Note, TOTP
    fill_key = field_named(person, "TOTP code")
    fill_key.queryComponent().grabFocus()
    activate(window)
    type_text(GITHUB_SECRET.lower())
    person.press("Validate")
    person.gone("push button", "Validate")
    person.find_named("TOTP code")
    print("TOTP key taken")

    person.press("Save")
    person.find("label", name="Account created")
    row_node(person, "Github")
    print("account added")


def proposal_text(person):
    """The proposal shown under "With special characters"."""
    nodes = [n for n in _walk(person.app) if _showing(n)]
    for i, node in enumerate(nodes):
        if _name(node) == "With special characters":
            for later in nodes[i + 1:i + 8]:
                text = _name(later)
                if (_role(later) in ("label", "alert") and text and "recommended" not in text
                        and text != "With special characters"):
                    return text
    return None


def open_menu(person, button, position, entries):
    """Opens a button's pop-up menu and clicks its entry at `position` (from 1) of `entries`: Qt
    leaves pop-up windows out of the application's accessible children, so the person finds the
    entry where the menu's window shows it."""
    before = {w[0] for w in app_windows(True)}
    click_node(person.find("push button", name=button))
    popup = wait_for("the menu of %r" % button, lambda: next(
        (w for w in app_windows(True) if w[0] not in before), None), 10)
    _, x, y, width, height = popup
    click_at(x + width // 2, y + int(height * (position - 0.5) / entries))
    wait_for("the menu closed", lambda: popup[0] not in {w[0] for w in app_windows(True)}, 10)


def copies(person):
    """Login and password copies carry the hint and are wiped after 45 s."""
    expand(person, "Github")
    person.press("Copy Login/email for this website")
    wait_for("the login on the clipboard", lambda: clipboard() == "ann@example.org", 10)
    targets = (clipboard("TARGETS") or "").split()
    if "x-kde-passwordManagerHint" not in targets:
        raise JourneyFailure("no password-manager hint: %r" % targets)
    print("login copied with the hint")
    person.press("Copy Password")
    copied = time.monotonic()
    wait_for("the password on the clipboard", lambda: clipboard() not in (None, "",
                                                                          "ann@example.org"), 10)
    secret = clipboard()
    wait_for("the password wiped", lambda: clipboard() != secret, 55)
    waited = time.monotonic() - copied
    print("password wiped after %.1f s" % waited)
    if not 40 <= waited <= 52:
        raise JourneyFailure("wiped after %.1f s" % waited)


def expand(person, name):
    """Expands an item by a tap on its row (again when the row moved under the tap)."""
    for _ in range(3):
        time.sleep(0.5)
        tap_row(person, name)
        try:
            wait_for("%s expanded" % name, lambda: any(
                _showing(n) and _role(n) == "filler" and _name(n) == name
                for n in _walk(person.app)), 5)
            return
        except JourneyFailure:
            continue
    raise JourneyFailure("%s never expanded\n%s" % (name, person.describe()))


def collapse(person, name):
    """Collapses an expanded item by a tap on its tile's header."""
    click_node(next(node for node in _walk(person.app)
                    if _showing(node) and _role(node) == "filler" and _name(node) == name))
    person.gone("filler", name)


def totp(person):
    code = totp_matches(person, GITHUB_SECRET, 6)
    left = wait_for("the countdown", lambda: countdown(person), 5, person.describe)
    expected_left = 30 - int(time.time()) % 30
    if abs(left - expected_left) > 2:
        raise JourneyFailure("countdown %s, window ends in %s" % (left, expected_left))
    print("TOTP code %s equals oathtool's, %s s left" % (code, left))
    collapse(person, "Github")
    expand(person, "Mail")
    code = totp_matches(person, MAIL_SECRET, 8)
    print("8-digit TOTP code %s equals oathtool's" % code)


def edit_mail(person, window):
    before = len(uploads())
    open_menu(person, "Actions", 1, 5)  # Edit, first of five entries
    person.find("label", name="Account edition")
    fill(person, window, "Login/email for this website", "ann.b@example.org")
    person.press("Save")
    person.find("label", name="Account edited")
    wait_for("the edition uploaded", lambda: len(uploads()) > before, 20,
             lambda: "uploads: %r" % uploads())
    sent = uploads()[before:]
    if sent[0] != 1:
        raise JourneyFailure("the edition's upload carried %r events" % sent)
    print("one edition event uploaded")

    # Saving without a change returns at once, silently.
    person.gone("label", "Account edited", 15)
    open_menu(person, "Actions", 1, 5)  # Edit, first of five entries
    person.find("label", name="Account edition")
    person.press("Save")
    person.gone("label", "Account edition")
    time.sleep(2)
    if any(_name(n) == "Account edited" and _showing(n) for n in _walk(person.app)):
        raise JourneyFailure("a toast after an edition without change")
    print("edition without change: no toast")


def history(person):
    person.press("Password history")
    person.find("label", name="Password history")
    # The history lists the earlier password (hidden), the current one last.
    person.find("label", name="*" * len("OldPass#2024"))
    restore = [n for n in _walk(person.app)
               if _showing(n) and _role(n) == "push button" and _name(n) == "Restore password"]
    if len(restore) < 2:
        raise JourneyFailure("restore buttons: %d" % len(restore))
    restore[0].queryAction().doAction(0)
    person.find("label", name="Account edited")
    person.gone("label", "Password history")
    person.press("Show password")
    person.find("label", name="OldPass#2024")
    print("previous password restored")


def secure_code(person, window):
    person.press("Add")
    person.press("Add a secure code")
    person.find("label", name="New Code")
    fill(person, window, "Code title", "Bike")
    fill(person, window, "Code", "1234")
    person.press("Save")
    person.find("label", name="Code created")
    expand(person, "Bike")
    person.find("label", name="1234")
    open_menu(person, "Actions", 1, 5)  # Edit, first of five entries
    person.find("label", name="Code edition")
    fill(person, window, "Code", "5678")
    person.press("Save")
    person.find("label", name="Code edited")
    person.find("label", name="5678")
    print("secure code created, shown, edited")


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 30)
    window = wait_for("the main window", main_window)[0]
    tap_vault(person, "Accounts")
    wait_for("Mail listed", lambda: "Mail" in rows(person), 20)

    add_account(person, window)
    copies(person)
    totp(person)
    edit_mail(person, window)
    history(person)
    secure_code(person, window)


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

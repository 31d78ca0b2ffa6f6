"""Steps shared by the professional journeys (enrolment, devices, password reset) on the
organisation stand-in of the journey's program: its fixtures ("$JOURNEY_WORK/pro-*-wanted"), the
administrator's orders ("$JOURNEY_WORK/org-faults"), the codes it mails (told on the program's
output as "org mail: <address> <code>"), typing into fields, and the choice of a master password
under the strong rule of professional vaults."""

import os
import re
import subprocess

import pyatspi

from desktop import activate, log_count, pointer_to, start_keyring, type_text, wait_count
from menu_steps import field_text
from person import JourneyFailure, _name, _role, _showing, _walk, wait_for
from two_devices import say, tap_node

PASSWORD = "c0rrect Horse battery"
ANN = "ann@acme.example"
ANN_VAULT = "PRO Acme - ann@acme.example"
# Twelve lower-case letters: long enough, but without upper case, digit or special character.
WEAK = "abcdefghijkl"
STRONG = "Tr3lvane#Journey!42"


def prepare_fixture(marker):
    start_keyring()
    with open(os.path.join(os.environ["JOURNEY_WORK"], marker), "w") as made:
        made.write("1\n")


def order(line):
    """One order to the organisation stand-in, once it is carried out."""
    with open(os.path.join(os.environ["JOURNEY_WORK"], "org-faults"), "a") as orders:
        orders.write(line + "\n")
    wait_count("org fault: " + line, 1, 10)


def mails(address):
    """The codes mailed to `address` so far, oldest first."""
    path = os.path.join(os.environ["JOURNEY_WORK"], "application.log")
    with open(path, errors="replace") as log:
        found = [re.match(r"^org mail: (\S+) (\S+)$", line.rstrip("\n")) for line in log]
    return [match.group(2) for match in found if match and match.group(1) == address]


def next_mail(address, seen, timeout=20):
    """The code of the mail that follows the `seen` first ones."""
    codes = wait_for("mail number %d to %s" % (seen + 1, address),
                     lambda: mails(address) if len(mails(address)) > seen else None, timeout)
    return codes[seen]


def pointer_aside():
    pointer_to(2, 2)


def type_into(person, window, name, text, role="text"):
    """Empties the field and types `text` into it, key by key, as a person would."""
    field = person.find(role, name=name)
    field.queryEditableText().setTextContents("")
    field.queryComponent().grabFocus()
    activate(window)
    wait_for("%r focused" % name,
             lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10)
    type_text(text)
    if role == "text":
        wait_for("%r holds the text" % name, lambda: field_text(field) == text, 10,
                 lambda: "field: %r" % field_text(field))
    return field


def enter():
    subprocess.run(["xdotool", "key", "Return"], check=True)


def label_starting(person, start):
    for node in _walk(person.app):
        if _showing(node) and _role(node) in ("label", "alert") and _name(node).startswith(start):
            return _name(node)
    return None


def choose_master_password(person, window):
    """"Choose a master password" with the strong rule: a password without upper case, digit or
    special character is refused (the screen stays and says what is missing), a strong one is
    taken."""
    person.find("label", name="Choose a master password", timeout=60)
    person.find("label", startswith="Password should contain at least 12 characters")
    type_into(person, window, "Your vault's password", WEAK, "password text")
    type_into(person, window, "Repeat password", WEAK, "password text")
    person.press("I will not forget this password")
    missing = wait_for("the strong rule's refusal",
                       lambda: label_starting(person, "You must add at least one uppercase"), 10,
                       person.describe)
    person.find("label", name="Choose a master password")
    say("a weak password refused: %r" % missing.replace("\n", " / "))
    type_into(person, window, "Your vault's password", STRONG, "password text")
    type_into(person, window, "Repeat password", STRONG, "password text")
    person.gone("label", "The entered passwords are different", 5)
    person.press("I will not forget this password")


def unlock(person, window, vault, password):
    """Selects the vault in the list and types its master password; the vault screen shows."""
    pointer_aside()
    tap_node(person.find("list item", name=vault), 1 / 3)
    type_into(person, window, "Your vault's password", password, "password text")
    person.press("CONTINUE")
    person.find("push button", name="Lock vault", timeout=60)


def output_has(line):
    return log_count(line) > 0


def shown_named(person, name):
    return any(_showing(n) and _name(n) == name for n in _walk(person.app))


def no_failure_of_fixture(what):
    path = os.path.join(os.environ["JOURNEY_WORK"], "application.log")
    with open(path, errors="replace") as log:
        for line in log:
            if line.startswith(what + " failed:"):
                raise JourneyFailure(line.strip())


def ready(what, timeout=120):
    """Waits for the program's fixture, failing at once when it could not be made."""
    def done():
        no_failure_of_fixture(what)
        return output_has(what + " ready")
    wait_for(what + " ready", done, timeout)

"""Links that act on a vault, on the real window against the real engine: the program makes
"Links" (no password) holding "Forum" (login "ann", address https://forum.example.org, no TOTP
key), and two loopback partners of this journey are registered with the personal-sync stand-in.

- A TOTP link of the issuer "Forum" for "ann" (a second start of the program with the link) opens
  the vault chooser; once "Links" is picked it asks whether to add the key to "Forum", adds it,
  and the account's TOTP card shows oathtool's code.
- A TOTP link that matches no account (xdg-open, through the installed desktop entry) opens the
  new-account form filled with the issuer and the login; saving it adds the account.
- A partner link ("protocol") of a partner that asks for an e-mail address opens the creation
  screen; sending creates the account at the partner and in the vault, connects, and hands the
  desktop the partner's redirection address with exactly "userId" and "connectionToken".
- A partner that refuses the creation (403 and its message) gives "Account creation error: "
  and that message, and nothing is connected.

The desktop's "xdg-open" is a recorder of this journey for web addresses; it hands any other
address to the real one, which opens the program's links through its desktop entry."""
# run_journey: own-bin

import os
import sys
import time
import urllib.parse

from desktop import activate, main_window, start_keyring, wait_count
from journey_accounts import fill, text_of, totp_matches
from link_steps import (choose, credential_row, expand_credential, install_desktop_entry, say,
                        none_shown, second_start, shown_names, toast, xdg_open)
from partner_stand_in import Partner, allow
from person import JourneyFailure, Person, wait_for

WORK = os.environ.get("JOURNEY_WORK", "")
OPENED = os.path.join(WORK, "opened-urls.log")
READY = "links vault ready"
VAULT = "Links"
SECRET = "JBSWY3DPEHPK3PXP"
EMAIL_KEY = "E-mail address"
FIELDS = [{"type": "email", "key": EMAIL_KEY, "mandatory": True},
          {"type": "firstname", "key": "First name", "mandatory": False}]
REFUSAL = "Sign-ups are closed for now"

def prepare():
    start_keyring()
    with open(os.path.join(WORK, "links-wanted"), "w") as marker:
        marker.write("1\n")
    recorder = os.path.join(WORK, "bin", "xdg-open")
    os.makedirs(os.path.dirname(recorder), exist_ok=True)
    with open(recorder, "w") as out:
        out.write("#!/bin/sh\n"
                  "# Records the web addresses the program hands the desktop; any other address\n"
                  "# goes to the desktop's own xdg-open.\n"
                  "case \"$1\" in\n"
                  "  http://*|https://*) printf '%%s\\n' \"$1\" >> '%s' ;;\n"
                  "  *) exec /usr/bin/xdg-open \"$@\" ;;\n"
                  "esac\n" % OPENED)
    os.chmod(recorder, 0o755)


def opened():
    try:
        with open(OPENED) as log:
            return [line.rstrip("\n") for line in log]
    except FileNotFoundError:
        return []


def totp_with_one_match(person):
    second_start("otpauth://totp/Forum:ann?secret=%s&issuer=Forum" % SECRET)
    choose(person, VAULT)
    person.read("label", "We found an existing account which matches")
    text = "\n".join(shown_names(person))
    if "Account name : Forum" not in text or "Login : ann" not in text:
        raise JourneyFailure("the question names the account:\n%s" % person.describe())
    person.press("OK")
    toast(person, "Account edited")
    expand_credential(person, "Forum")
    code = totp_matches(person, SECRET, 6)
    say("TOTP link, one match: asked, key added, code %s is oathtool's" % code)


def totp_without_match(person, window):
    xdg_open("otpauth://totp/Shop:bob@example.org?secret=%s&issuer=Shop" % SECRET)
    choose(person, VAULT)
    person.find("label", name="New account")
    title = person.find("text", name="Account title")
    login = person.find("text", name="Login/email for this website")
    wait_for("the form filled from the link",
             lambda: (text_of(title), text_of(login)) == ("Shop", "bob@example.org"), 10,
             lambda: "title %r, login %r" % (text_of(title), text_of(login)))
    activate(window)
    person.press("Save")
    toast(person, "Account created")
    credential_row(person, "Shop")
    say("TOTP link, no match: the new-account form filled with the issuer and the login, saved")


def partner_link(partner):
    query = urllib.parse.urlencode([("url", partner.url), ("buttonId", "journey-button")])
    return "trelvane://protocol?" + query


def creation_screen(person, window, partner):
    second_start(partner_link(partner))
    choose(person, VAULT)
    # The heading names the partner's address (one text of two lines, or two texts).
    wait_for("the creation screen for " + partner.url, lambda: any(
        name.startswith("Create new account for") for name in shown_names(person))
        and any(name.endswith(partner.url) for name in shown_names(person)), 40, person.describe)
    fill(person, window, EMAIL_KEY, "ann@example.org")
    person.press("Send data and create account")


def partner_creates(person, window, partner):
    before = len(opened())
    creation_screen(person, window, partner)
    toast(person, "Account created")
    address = wait_for("the redirection handed to the desktop", lambda: opened()[before:], 20)
    if len(address) != 1:
        raise JourneyFailure("addresses handed to the desktop: %r" % address)
    parts = urllib.parse.urlsplit(address[0])
    base = urllib.parse.urlsplit(partner.redirection)
    query = urllib.parse.parse_qsl(parts.query, keep_blank_values=True)
    if (parts.scheme, parts.netloc, parts.path) != (base.scheme, base.netloc, base.path):
        raise JourneyFailure("redirection %r is not the partner's %r" % (address[0],
                                                                          partner.redirection))
    if query != [("userId", Partner.USER_ID), ("connectionToken", Partner.TOKEN)]:
        raise JourneyFailure("redirection query %r" % query)

    created = partner.seen("/create-account")
    connected = partner.seen("/connect")
    if len(created) != 1 or len(connected) != 1:
        raise JourneyFailure("partner requests: %r" % partner.requests)
    sent = created[0]
    email = [field for field in sent.get("data", []) if field.get("type") == "email"]
    if email != [{"type": "email", "key": EMAIL_KEY, "value": {"address": "ann@example.org"}}]:
        raise JourneyFailure("e-mail field sent: %r" % sent.get("data"))
    if not sent.get("password"):
        raise JourneyFailure("no password sent to the partner")
    expected = {"userId": Partner.USER_ID, "password": sent["password"],
                "buttonId": "journey-button"}
    if {k: connected[0].get(k) for k in expected} != expected:
        raise JourneyFailure("connection request: %r" % connected[0])
    # The account is in the vault, named after the partner's host.
    credential_row(person, "127.0.0.1")
    say("partner link: account created at the partner and in the vault; redirection %s"
          % address[0])


def partner_refuses(person, window, partner):
    before = len(opened())
    creation_screen(person, window, partner)
    message = toast(person, "Account creation error: ")
    if message != "Account creation error: " + REFUSAL:
        raise JourneyFailure("refusal toast: %r" % message)
    time.sleep(1)
    if partner.seen("/connect") or opened()[before:]:
        raise JourneyFailure("connected after a refusal: %r %r" % (partner.requests,
                                                                   opened()[before:]))
    none_shown(person, "Account created")
    say("partner refusal: %r" % message)


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    wait_count(READY, 1, 30)
    window = wait_for("the main window", main_window)[0]
    install_desktop_entry(["trelvane", "otpauth"])
    partner = Partner(FIELDS)
    refusing = Partner(FIELDS, refuse_creation=REFUSAL)
    try:
        allow([partner, refusing])
        totp_with_one_match(person)
        totp_without_match(person, window)
        partner_creates(person, window, partner)
        partner_refuses(person, window, refusing)
    finally:
        partner.stop()
        refusing.stop()
    unexpected = [a for a in opened() if not a.startswith(partner.url)]
    if unexpected:
        raise JourneyFailure("other addresses handed to the desktop: %r" % unexpected)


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

"""Enrolling this device in an organisation's professional vault, from an empty vault list, on the
organisation stand-in (which mails a code to every new device) and the personal-sync stand-in
(which knows the organisation's server). The program writes the organisation's old address and
its new one in "$JOURNEY_WORK/org-url" and tells every mail on its output.

- "Add a vault" > "PRO vault" > "Continue": the address screen, its field "PRO setup URL"
  focused. A text that is no address is refused with "Invalid url". The old address: its
  configuration names the new one, which the field then shows, and the overlay reads "Verifying
  Acme..." while the organisation is checked.
- The e-mail screen ("PRO vault setup", "Acme"): "zoe@" is refused with "Invalid email", then
  "zoe@acme.example" is taken and a code is mailed.
- The code screen ("Email verification"): a wrong code shows "Wrong validation code."; "Send me
  another email" mails a new code, empties the field (though something was typed) and says
  "Email sent"; the latest code validates.
- Back on the vault list, the new vault "PRO Acme - zoe@acme.example" opens itself and asks
  "Choose a master password": a password without upper case, digit or special character is
  refused by the strong rule, a strong one is taken and the vault screen shows."""

import os
import sys

from desktop import activate, place_window
from menu_steps import field_text
from person import JourneyFailure, wait_for
from pro_steps import (choose_master_password, enter, mails, next_mail, pointer_aside,
                       prepare_fixture, ready, type_into)
from two_devices import DevicePerson, say, tap_node, window_of

EMAIL = "zoe@acme.example"
VAULT = "PRO Acme - " + EMAIL


def prepare():
    prepare_fixture("pro-enrol-wanted")


def addresses():
    with open(os.path.join(os.environ["JOURNEY_WORK"], "org-url")) as lines:
        old, new = [line.strip() for line in lines if line.strip()]
    return old, new


def address_step(person, window):
    old, new = addresses()
    person.press("Add a vault")
    person.find("label", name="Vault setup")
    pointer_aside()
    tap_node(person.find_named("PRO vault"), 0.3)
    person.press("Continue")
    person.find("text", name="PRO setup URL")
    type_into(person, window, "PRO setup URL", "not an address")
    enter()
    person.find("label", name="Invalid url")
    say("a text that is no address: Invalid url")

    field = type_into(person, window, "PRO setup URL", old)
    enter()
    # The configuration names the new address: the field shows it while the organisation is
    # checked (slowly, on purpose).
    person.find("label", name="Verifying Acme...", timeout=20)
    wait_for("the new address in the field", lambda: field_text(field) == new, 10,
             lambda: "field: %r" % field_text(field))
    say("the moved organisation: the field shows its new address; Verifying Acme...")


def email_step(person, window):
    person.find("label", name="PRO vault setup", timeout=30)
    person.find("label", name="Acme")
    person.find("text", name="Type your pro email")
    type_into(person, window, "Type your pro email", "zoe@")
    enter()
    person.find("label", name="Invalid email")
    say("zoe@: Invalid email")
    type_into(person, window, "Type your pro email", EMAIL)
    if mails(EMAIL):
        raise JourneyFailure("a code was mailed before the address was taken")
    enter()


def code_step(person, window):
    person.find("label", name="Email verification", timeout=30)
    person.find("text", name="Verification code")
    first = next_mail(EMAIL, 0)
    say("a first code mailed")
    wrong = "000000" if first != "000000" else "111111"
    type_into(person, window, "Verification code", wrong)
    person.press("Validate")
    person.find("label", name="Wrong validation code.", timeout=30)
    say("a wrong code: Wrong validation code.")

    # Something typed, then another mail: the field is emptied.
    field = type_into(person, window, "Verification code", first[:3])
    person.press("Send me another email")
    person.find("label", name="Email sent", timeout=30)
    wait_for("the code field emptied", lambda: field_text(field) == "", 10,
             lambda: "field: %r" % field_text(field))
    latest = next_mail(EMAIL, 1)
    say("Send me another email: Email sent, the field emptied, a new code mailed")

    type_into(person, window, "Verification code", latest)
    enter()


def main():
    person = DevicePerson(int(os.environ["JOURNEY_APP_PID"]), "Trelvane")
    window = window_of(person.pid)[0]
    place_window(window, 0, 0, 900, 1000)
    ready("pro enrol")
    say("the organisation is ready")
    activate(window)

    address_step(person, window)
    email_step(person, window)
    code_step(person, window)

    # The vault list opens the new vault once: its first unlock chooses the master password.
    choose_master_password(person, window)
    person.find("push button", name="Lock vault", timeout=60)
    say("the strong password taken: the vault screen shows")
    person.press("Lock vault")
    person.find("list item", name=VAULT, timeout=30)
    say("the vault %r is in the list" % VAULT)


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

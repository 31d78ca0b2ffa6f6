"""A forgotten master password of a professional vault, reset with an administrator's approval, on
the organisation stand-in: "Acme - ann@acme.example" (master password "c0rrect Horse battery")
enrolled on this device, which holds a password backup; the organisation mails a reset code only
once an administrator accepted the request (the journey plays the administrator through
"$JOURNEY_WORK/org-faults": "approve-reset ann@acme.example"; the program tells the mails on its
output).

- The locked vault selected: its password dialog offers "Forgotten password", which opens
  "Trelvane PRO password reset".
- "Request reset": "Request sent to admin." and no mail yet.
- "Verify code" before the approval: the toast "Cannot verify reset token : ..." and the screen
  stays.
- The administrator accepts: the code is mailed; "Verify code" with it leads to "Choose a master
  password"; a strong new password: "Password saved" and the vault screen.
- Locked, the vault refuses the old password and opens with the new one."""

import os
import sys

from desktop import place_window
from person import JourneyFailure, wait_for
from pro_steps import (ANN, ANN_VAULT, PASSWORD, STRONG, choose_master_password, label_starting,
                       mails, next_mail, order, pointer_aside, prepare_fixture, ready, type_into)
from two_devices import DevicePerson, say, tap_node, window_of

TITLE = "Trelvane PRO password reset"
CODE_FIELD = "Reset code received by email"


def prepare():
    prepare_fixture("pro-reset-wanted")


def main():
    person = DevicePerson(int(os.environ["JOURNEY_APP_PID"]), "Trelvane")
    window = window_of(person.pid)[0]
    place_window(window, 0, 0, 900, 1000)
    ready("pro reset")

    pointer_aside()
    tap_node(person.find("list item", name=ANN_VAULT), 1 / 3)
    person.find("password text", name="Your vault's password", timeout=30)
    person.press("Forgotten password")
    person.find("label", name=TITLE, timeout=30)
    say("Forgotten password opens the reset screen")

    person.press("Request reset")
    person.find("label", name="Request sent to admin.", timeout=30)
    if mails(ANN):
        raise JourneyFailure("a reset code was mailed before an administrator accepted")
    say("Request reset: Request sent to admin.")

    # A code typed before the administrator accepted: refused.
    type_into(person, window, CODE_FIELD, "12345678")
    person.press("Verify code")
    refusal = wait_for("the refusal's toast",
                       lambda: label_starting(person, "Cannot verify reset token : "), 30,
                       person.describe)
    person.find("label", name=TITLE)
    say("a code before the approval: %r" % refusal)

    order("approve-reset " + ANN)
    code = next_mail(ANN, 0)
    say("the administrator accepted: a reset code mailed")
    type_into(person, window, CODE_FIELD, code)
    person.press("Verify code")
    choose_master_password(person, window)
    person.find("label", name="Password saved", timeout=60)
    person.find("push button", name="Lock vault", timeout=30)
    say("a new password: Password saved, the vault screen")

    person.press("Lock vault")
    pointer_aside()
    tap_node(person.find("list item", name=ANN_VAULT, timeout=30), 1 / 3)
    type_into(person, window, "Your vault's password", PASSWORD, "password text")
    person.press("CONTINUE")
    person.find("label", name="Wrong password", timeout=30)
    say("locked: the old password is refused")
    type_into(person, window, "Your vault's password", STRONG, "password text")
    person.press("CONTINUE")
    person.find("push button", name="Lock vault", timeout=60)
    say("the new password opens the vault")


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

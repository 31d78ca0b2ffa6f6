"""The clipboard's journey: a person copies a secret with a copy button; the secret is on the
clipboard, marked for clipboard managers as a password, and gone 45 seconds later; when the person
copied something else in between, that is what stays."""

import subprocess
import sys
import time

from person import JourneyFailure, Person

SECRET = "journey-s3cret-4711"
OTHER = "something the person copied"


def clipboard(target=None):
    command = ["xclip", "-selection", "clipboard", "-o"]
    if target:
        command[3:3] = ["-t", target]
    result = subprocess.run(command, capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else None


def copy_elsewhere(text):
    # xclip keeps serving the selection from the background until another program takes it.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text, text=True, timeout=10)


def wait_until(what, check, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.5)
    raise JourneyFailure("not seen within %ss: %s" % (timeout, what))


def copy_secret(person):
    person.press("Copy the journey secret")
    toast = person.read("label", "Journey secret")
    assert toast == "Journey secret copied to clipboard", toast
    wait_until("the secret on the clipboard", lambda: clipboard() == SECRET, 10)
    return time.monotonic()


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")

    copied = copy_secret(person)
    targets = (clipboard("TARGETS") or "").split()
    print("targets:", " ".join(targets))
    assert "x-kde-passwordManagerHint" in targets, targets
    assert clipboard("x-kde-passwordManagerHint").strip() == "secret"

    # Still there well before the 45 seconds, gone after them.
    time.sleep(30)
    assert clipboard() == SECRET, "wiped too early"
    wait_until("the secret wiped", lambda: clipboard() != SECRET, 25)
    waited = time.monotonic() - copied
    print("wiped after %.1f s" % waited)
    assert 40 <= waited <= 52, waited

    # A later copy of the person's own is left alone when the secret's time is up.
    copied = copy_secret(person)
    copy_elsewhere(OTHER)
    wait_until("the person's own copy", lambda: clipboard() == OTHER, 10)
    time.sleep(max(0.0, 50 - (time.monotonic() - copied)))
    assert clipboard() == OTHER, clipboard()
    print("the person's own copy stayed")


if __name__ == "__main__":
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")

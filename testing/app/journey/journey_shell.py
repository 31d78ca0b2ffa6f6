"""The shell's journey: the window appears, a person reads the home screen, opens a dialog,
answers it and sees the toast."""

import sys

from person import JourneyFailure, Person


def main():
    person = Person("Trelvane")
    frame = person.find("frame", startswith="Trelvane")
    print("window:", frame.name)

    welcome = person.read("label", "Welcome to Trelvane")
    assert welcome == "Welcome to Trelvane, the password vault for teams and families.", welcome
    version = person.read("label", "Version ")
    print("home:", welcome, "|", version)

    person.press("Open the journey dialog")
    dialog = person.find("dialog", name="Journey dialog")
    print("dialog:", dialog.name)
    person.find("label", name="Answer this dialog.")
    person.press("YES")
    person.gone("dialog", "Journey dialog")
    toast = person.read("label", "Answered: ")
    assert toast == "Answered: yes", toast
    print("toast:", toast)


if __name__ == "__main__":
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")

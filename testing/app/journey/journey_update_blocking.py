"""A version below the minimum allowed: the update dialog blocks the application, offers only
"UPDATE", and Escape does not close it."""

import subprocess
import sys
import time

import sync_answers
from person import JourneyFailure, Person

TITLE = "Please update Trelvane"


def prepare():
    newer = sync_answers.next_major(sync_answers.built_version())
    sync_answers.write_answers({
        "get-app-versions": {
            "minimumAllowedAppVersion": newer,
            "mostRecentVersionByPlatform": {"windows": newer + ".1", "linux": newer},
            "appVersionCheckIntervalInMinutes": 60,
        },
    })


def main():
    version = sync_answers.built_version()
    newer = sync_answers.next_major(version)
    person = Person("Trelvane")
    person.find("dialog", name=TITLE)
    person.find("label", name="This is mandatory for security and app quality reasons.")
    person.find("label", name="Current version: " + version)
    # The minimum, not the most recent version.
    person.find("label", name="Expected minimum version: " + newer)
    person.find("push button", name="UPDATE")
    person.gone("push button", "LATER", timeout=1)
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
    time.sleep(1)
    person.find("dialog", name=TITLE, timeout=2)
    print("blocking dialog:", version, "->", newer, "| no LATER, Escape refused")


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

"""The update offer and the urgent message: a newer version is offered in a dialog that can be
put off; the red banner shows the maker's message, collapses to its tab and stays collapsed when
the same message comes again; minimising the window pauses the polling and restoring it resumes
it (seen in the stand-in's request log)."""

import subprocess
import sys
import time

import sync_answers
from person import JourneyFailure, Person, wait_for

MESSAGE = "Synchronisation is interrupted on some devices."
POLL_SECONDS = 2


def prepare():
    newer = sync_answers.next_major(sync_answers.built_version())
    sync_answers.write_answers({
        "get-app-versions": {
            "minimumAllowedAppVersion": "0.0.0",
            "mostRecentVersionByPlatform": {"windows": newer, "linux": newer},
            "appVersionCheckIntervalInMinutes": 60,
        },
        "get-emergency-message": {
            "emergencyMessage": {"en": MESSAGE, "fr": "La synchronisation est interrompue.",
                                 "link": "https://status.example/incident"},
            # Clamped to the floor, lowered for this journey to a few seconds.
            "emergencyMessageCheckFrequencyMinutes": 0,
        },
        "minimumPollSeconds": POLL_SECONDS,
    })


def fetches():
    return sync_answers.requests("get-emergency-message")


def wait_fetches(at_least, timeout):
    wait_for("%d fetches of the urgent message" % at_least,
             lambda: len(fetches()) >= at_least, timeout)


def window_id():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Trelvane$"],
                         capture_output=True, text=True, timeout=10).stdout.split()
    if not out:
        raise JourneyFailure("the window is not found by xdotool")
    return out[0]


def main():
    version = sync_answers.built_version()
    newer = sync_answers.next_major(version)
    person = Person("Trelvane")

    # The update offer, that can wait.
    person.find("dialog", name="A new version of Trelvane is available")
    person.find("label", name="Updating is recommended for all users for security and app "
                              "quality reasons.")
    person.find("label", name="Current version: " + version)
    person.find("label", name="Expected minimum version: " + newer)
    person.find("push button", name="UPDATE")
    person.press("LATER")
    person.gone("dialog", "A new version of Trelvane is available")
    print("update offered:", version, "->", newer, "| put off with LATER")

    # The urgent message, expanded, then collapsed to its tab.
    person.find("label", name=MESSAGE)
    person.find("push button", name="Click here for more information.")
    person.press("Urgent message")
    person.find("label", name="Urgent message")
    person.gone("label", MESSAGE)
    seen = len(fetches())
    wait_fetches(seen + 2, 20)
    person.find("label", name="Urgent message")
    person.gone("label", MESSAGE, timeout=1)
    print("banner collapsed and still collapsed after %d more fetches" % (len(fetches()) - seen))

    # Minimised: no fetch; restored: a fetch at once, then polling again.
    window = window_id()
    subprocess.run(["xdotool", "windowminimize", window], check=True, timeout=10)
    time.sleep(POLL_SECONDS + 1)
    paused = len(fetches())
    time.sleep(3 * POLL_SECONDS)
    if len(fetches()) != paused:
        raise JourneyFailure("the urgent message was fetched while minimised: %s" % fetches())
    subprocess.run(["xdotool", "windowactivate", window], check=True, timeout=10)
    wait_fetches(paused + 1, POLL_SECONDS + 3)
    wait_fetches(paused + 3, 4 * POLL_SECONDS + 5)
    print("polling paused while minimised (%d fetches), resumed when restored (%d)"
          % (paused, len(fetches())))
    person.find("label", name="Urgent message")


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

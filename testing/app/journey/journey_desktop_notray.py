# run_journey: no-tray
"""The window at a desktop without a tray: Alt+F4 minimises the window instead of hiding it, so
that it can always be reached again; the program keeps running and the window comes back."""

import sys

from desktop import activate, app_running, key, main_window, stays, window_state
from person import JourneyFailure, Person, wait_for


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    window = wait_for("the main window", main_window)[0]
    if window_state(window) != "Normal":
        raise JourneyFailure("window state at start: %r" % window_state(window))

    activate(window)
    key("alt+F4")
    wait_for("the window minimised", lambda: window_state(window) == "Iconic")
    stays("the program running with its window minimised",
          lambda: app_running() and window_state(window) == "Iconic", 1.5)
    print("closed without a tray: minimised, still running")

    # The desktop brings it back as any minimised window.
    activate(window)
    wait_for("the window restored", lambda: window_state(window) == "Normal")
    wait_for("the window shown", main_window)
    person.find("frame", startswith="Trelvane")
    print("restored")


if __name__ == "__main__":
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")

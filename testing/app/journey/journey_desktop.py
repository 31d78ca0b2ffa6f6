"""The window at the desktop, with a tray: Alt+F4 hides the window while the program keeps
running, a left click on the tray icon brings it back; a locked desktop session (the screen
saver's signal on the session bus, logind's Lock and LockedHint on the system bus) reaches the
lock handler once per lock; the tray menu's only entry, "Quit", ends the program."""

import os
import subprocess
import sys
import time

from desktop import (activate, app_running, click_at, click_tray_icon, expect_end, key,
                     main_window, stays, tray_menu, wait_count)
from person import JourneyFailure, Person, wait_for

LOCKED = "desktop session locked"


def dbus(*args):
    subprocess.run(["dbus-send"] + list(args), check=True, capture_output=True)


def logind(method, *args):
    dbus("--bus=" + os.environ["DBUS_SYSTEM_BUS_ADDRESS"], "--print-reply",
         "--dest=org.freedesktop.login1", *args[:1], method, *args[1:])


def main():
    person = Person("Trelvane")
    person.find("frame", startswith="Trelvane")
    window = wait_for("the main window", main_window)[0]

    # Alt+F4: hidden, not ended.
    activate(window)
    key("alt+F4")
    wait_for("the window hidden", lambda: main_window() is None)
    stays("the program running with its window hidden",
          lambda: app_running() and main_window() is None, 1.5)
    print("closed: hidden, still running")

    # A left click on the tray icon shows it again.
    click_tray_icon()
    wait_for("the window shown again", main_window)
    person.find("frame", startswith="Trelvane")
    print("tray click: shown")

    # Desktop locks: each source reaches the handler once; a burst counts once.
    wait_count(LOCKED, 0, 1)
    dbus("--session", "--type=signal", "/org/freedesktop/ScreenSaver",
         "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:true")
    wait_count(LOCKED, 1)
    time.sleep(1.5)
    wait_count(LOCKED, 1, 1)
    logind("org.freedesktop.login1.Manager.LockSession", "/org/freedesktop/login1",
           "string:c1")
    wait_count(LOCKED, 2)
    time.sleep(1.5)
    logind("org.freedesktop.login1.Session.SetLockedHint",
           "/org/freedesktop/login1/session/c1", "boolean:true")
    wait_count(LOCKED, 3)
    # The screen saver and logind for one lock: one call.
    time.sleep(1.5)
    dbus("--session", "--type=signal", "/org/gnome/ScreenSaver",
         "org.gnome.ScreenSaver.ActiveChanged", "boolean:true")
    logind("org.freedesktop.login1.Manager.LockSession", "/org/freedesktop/login1",
           "string:c1")
    wait_count(LOCKED, 4)
    time.sleep(1.2)
    wait_count(LOCKED, 4, 1)
    # A screen saver that ends locks nothing.
    dbus("--session", "--type=signal", "/org/freedesktop/ScreenSaver",
         "org.freedesktop.ScreenSaver.ActiveChanged", "boolean:false")
    time.sleep(1.2)
    wait_count(LOCKED, 4, 1)
    print("desktop locks: one call per lock")

    # A right click opens the menu (a popup: outside the accessibility tree, so found as a
    # window); its one entry, "Quit", ends the program.
    click_tray_icon(3)
    menu = wait_for("the tray menu", tray_menu)
    print("tray menu: %dx%d" % (menu[3], menu[4]))
    expect_end()
    click_at(menu[1] + menu[3] // 2, menu[2] + menu[4] // 2)
    wait_for("the program ended", lambda: not app_running())
    print("quit: ended")


if __name__ == "__main__":
    try:
        main()
    except (JourneyFailure, AssertionError, subprocess.CalledProcessError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")

"""Steps shared by the link journeys: handing the running program a link (a second start with the
link, or the desktop's real xdg-open through the installed desktop entry), picking a vault on the
vault chooser, and reading toasts."""

import os
import pathlib
import subprocess
import time

import pyatspi

from desktop import app_pid, click_at
from journey_links import ends_with, start
from person import JourneyFailure, _name, _parent_name, _role, _showing, _walk, wait_for

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent.parent
CHOOSER = "Choose the vault that you want to use."
STARTED = time.monotonic()


def say(text):
    """A step done, with the time since the journey began."""
    print("[%5.1f s] %s" % (time.monotonic() - STARTED, text))


def program():
    """The journey's program, as the runner started it."""
    return os.readlink("/proc/%d/exe" % app_pid())


def second_start(link):
    """A second start of the program with the link: it hands the link over and ends at once."""
    ends_with(start(program(), [link]), 0, "the second start with " + link.split("?")[0])


def install_desktop_entry(schemes):
    """The program's desktop entry in this journey's data folder, with the journey's program in
    place of the application's, made the handler of `schemes`."""
    applications = pathlib.Path(os.environ["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    entry = (ROOT / "linux" / "trelvane.desktop").read_text(encoding="utf-8")
    # (xdg-open without a desktop environment reads no quotes: the build's path needs none.)
    entry = "\n".join("Exec=%s %%u" % program() if line.startswith("Exec=") else line
                      for line in entry.splitlines()) + "\n"
    (applications / "trelvane.desktop").write_text(entry, encoding="utf-8")
    subprocess.run(["update-desktop-database", str(applications)], check=True)
    for scheme in schemes:
        subprocess.run(["xdg-mime", "default", "trelvane.desktop", "x-scheme-handler/" + scheme],
                       check=True)


def xdg_open(link):
    """The desktop's own xdg-open (not a journey's recorder), which starts the entry's program."""
    ends_with(start("/usr/bin/xdg-open", [link]), 0, "xdg-open")


def chooser_row(person, vault):
    """The vault's row on the chooser: the last one of that name in the tree (the chooser sits
    above the vault list)."""
    person.find_named(CHOOSER)

    def under_chooser(node):
        return _parent_name(node) == CHOOSER

    def match():
        found = [n for n in _walk(person.app)
                 if _showing(n) and _name(n) == vault and _role(n) in ("list item", "push button")]
        found.sort(key=under_chooser)
        return found[-1] if found else None
    return wait_for("the chooser's row %r" % vault, match, 20, person.describe)


def choose(person, vault):
    """Taps the vault on the chooser, where a person would (its left part)."""
    row = chooser_row(person, vault)
    box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    tap(box.x + box.width // 3, box.y + min(box.height, 56) // 2)


def tap(x, y):
    """A click at (x, y). A pointer already there (an earlier tap at the same place) would keep
    "mousemove --sync" waiting for a motion that never comes: it is moved aside first."""
    subprocess.run(["xdotool", "mousemove", str(x + 7), str(y + 3)], check=True)
    click_at(x, y)


def toast(person, startswith, timeout=30.0):
    """The text of a toast (a label) that starts with `startswith`."""
    return person.read("label", startswith, timeout)


def shown_names(person):
    return [_name(n) for n in _walk(person.app) if _showing(n) and _name(n)]


def none_shown(person, text):
    if text in shown_names(person):
        raise JourneyFailure("%r is shown\n%s" % (text, person.describe()))


def credential_row(person, name):
    """The row of the vault's credential list named `name`."""
    def match():
        for node in _walk(person.app):
            if (_role(node) == "list item" and _showing(node) and _name(node) == name
                    and _parent_name(node) == "Credentials"):
                return node
        return None
    return wait_for("row %r of the credentials" % name, match, 20, person.describe)


def expand_credential(person, name):
    """Expands an item by a tap near its row's top (again when the row moved under the tap)."""
    def expanded():
        return any(_showing(n) and _role(n) == "filler" and _name(n) == name
                   for n in _walk(person.app))
    for _ in range(3):
        box = credential_row(person, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        tap(box.x + box.width // 2, box.y + min(box.height, 56) // 2)
        try:
            wait_for("%s expanded" % name, expanded, 5)
            return
        except JourneyFailure:
            continue
    raise JourneyFailure("%s never expanded\n%s" % (name, person.describe()))

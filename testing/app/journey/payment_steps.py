"""Steps of the payment and import journeys: typing into a form's field and reading what it shows,
a field's error under it, the clipboard, the tiles of the payment tab and the secrets that must
never reach the application's output."""

import os
import subprocess

import pyatspi

from desktop import activate, pointer_to, type_text
from menu_steps import field_text
from person import JourneyFailure, _name, _role, _showing, _walk, wait_for


def field(person, name, role="text"):
    return person.find(role, name=name)


def type_into(person, window, name, text, shown=None, role="text"):
    """Empties the field, types `text` as a person would and waits until it shows `shown` (the
    text itself when the field changes nothing)."""
    node = field(person, name, role)
    node.queryEditableText().setTextContents("")
    node.queryComponent().grabFocus()
    activate(window)
    type_text(text)
    wanted = text if shown is None else shown
    wait_for("%r shows %r" % (name, wanted), lambda: field_text(node) == wanted, 10,
             lambda: "field %r: %r" % (name, field_text(node)))
    return node


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def labels_named(person, text):
    return [n for n in _walk(person.app)
            if _showing(n) and _role(n) in ("label", "alert") and _name(n) == text]


def error_under(person, field_name, text, role="text"):
    """The error label `text` shown below the field and in its column (two fields may say the same
    words side by side)."""
    box = extents(field(person, field_name, role))

    def below():
        for label in labels_named(person, text):
            at = extents(label)
            if at.y >= box.y + box.height - 2 and box.x - 4 <= at.x < box.x + box.width:
                return label
        return None
    wait_for("%r under %r" % (text, field_name), below, 10, person.describe)
    print("%s: %s" % (field_name, text))


def clipboard():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                            text=True, timeout=10)
    return result.stdout if result.returncode == 0 else None


def expect_clipboard(value):
    wait_for("%r on the clipboard" % value, lambda: clipboard() == value, 10,
             lambda: "clipboard: %r" % clipboard())


def shown_label(person, text):
    return any(True for _ in labels_named(person, text))


def expect_label(person, text, what):
    wait_for(what, lambda: shown_label(person, text), 10, person.describe)


def expect_no_label(person, text, what):
    wait_for(what, lambda: not shown_label(person, text), 10, person.describe)


def application_log():
    path = os.path.join(os.environ["JOURNEY_WORK"], "application.log")
    with open(path, errors="replace") as log:
        return log.read()


def never_logged(secrets):
    """None of the secrets, whatever their grouping, is in the application's output."""
    text = application_log()
    compact = text.replace(" ", "")
    for secret in secrets:
        if secret in text or secret.replace(" ", "") in compact:
            raise JourneyFailure("a secret reached the application's output: %r" % secret)
    print("no secret in the application's output")


def pointer_away():
    """The pointer to the screen's corner, out of the way of hovers and tooltips; not moved when
    it is there already (a move with --sync to where the pointer is waits for a motion that never
    comes)."""
    where = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                           text=True).stdout
    values = dict(line.split("=", 1) for line in where.split() if "=" in line)
    if (values.get("X"), values.get("Y")) != ("2", "2"):
        pointer_to(2, 2)


def tap_header(person, title):
    """The tile's header is one button named by the item's title."""
    pointer_away()
    person.press(title)

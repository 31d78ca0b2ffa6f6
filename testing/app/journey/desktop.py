"""The window as the desktop sees it, through X (xdotool, xprop): the application's windows,
the tray icon, keys and clicks; and the application's own log."""

import os
import re
import subprocess
import time

from person import JourneyFailure, wait_for


def _run(*args):
    return subprocess.run(list(args), capture_output=True, text=True).stdout


def app_pid():
    return int(os.environ["JOURNEY_APP_PID"])


def app_running():
    """Alive and not a zombie waiting for the runner."""
    try:
        with open("/proc/%d/stat" % app_pid()) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        # Gone, or reaped between the opening and the reading.
        return False


def _geometry(window):
    text = _run("xdotool", "getwindowgeometry", window)
    position = re.search(r"Position: (-?\d+),(-?\d+)", text)
    size = re.search(r"Geometry: (\d+)x(\d+)", text)
    if not position or not size:
        return None
    return tuple(int(v) for v in position.groups() + size.groups())


def app_windows(only_visible):
    """(window id, x, y, width, height) of the application's windows."""
    args = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + [
        "--pid", str(app_pid())]
    found = []
    for window in _run(*args).split():
        geometry = _geometry(window)
        if geometry:
            found.append((window,) + geometry)
    return found


def main_window(only_visible=True):
    """The application's main window (the tray icon's window is small)."""
    for entry in app_windows(only_visible):
        if entry[3] > 100 and entry[4] > 100:
            return entry
    return None


def tray_icon():
    """The application's icon embedded in the tray host."""
    for entry in app_windows(True):
        if entry[3] <= 64 and entry[4] <= 64:
            return entry
    return None


def tray_menu():
    """The tray icon's context menu while it is open: neither the main window nor the icon."""
    for entry in app_windows(True):
        if entry[3] > 64 and entry[4] <= 100:
            return entry
    return None


def window_state(window):
    """The ICCCM state: "Normal", "Iconic", or "" for a withdrawn (hidden) window."""
    match = re.search(r"window state: (\w+)", _run("xprop", "-id", window, "WM_STATE"))
    return match.group(1) if match else ""


def activate(window):
    _run("xdotool", "windowactivate", "--sync", window)


def key(keys):
    _run("xdotool", "key", keys)


def wait_focused(what, window, timeout=10):
    """Until `window` holds the keyboard: keys typed before that go elsewhere, which a loaded
    machine makes likely right after a window appears."""
    wait_for(what, lambda: _run("xdotool", "getwindowfocus").strip() == window, timeout)


def click_at(x, y, button=1):
    _run("xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button))


def click_tray_icon(button=1):
    icon = wait_for("the tray icon", tray_icon)
    _, x, y, width, height = icon
    click_at(x + width // 2, y + height // 2, button)


def log_count(line):
    """How many times `line` stands alone in the application's output."""
    path = os.path.join(os.environ["JOURNEY_WORK"], "application.log")
    with open(path, errors="replace") as log:
        return sum(1 for entry in log if entry.rstrip("\n") == line)


def expect_end():
    """Tells the runner that the application is about to end on purpose."""
    open(os.path.join(os.environ["JOURNEY_WORK"], "expected-end"), "w").close()


def wait_count(line, count, timeout=10.0):
    wait_for("%d × %r in the application's output" % (count, line),
             lambda: log_count(line) == count, timeout)


def stays(what, check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not check():
            raise JourneyFailure("no longer true: " + what)
        time.sleep(0.2)


def start_keyring():
    """A Secret Service with an unlocked login collection on this session's bus, which an empty
    session lacks (the vaults' keys go there); the daemon ends with the bus."""
    keyring = subprocess.Popen(
        ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    keyring.stdin.write(b"keyring password of the journey")
    keyring.stdin.close()
    # Asked before this daemon holds the name, the bus would start a second one of its own,
    # without the login collection: the name is asked of the bus, which starts nothing.
    wait_for("the keyring daemon on the bus", lambda: b"boolean true" in subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
         "string:org.freedesktop.secrets"], capture_output=True).stdout)
    wait_for("the Secret Service's login collection", lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
         "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
         "string:org.freedesktop.Secret.Collection", "string:Locked"],
        capture_output=True).returncode == 0)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def pointer_to(x, y):
    """Moves the pointer without clicking (out of the way of what comes next). Not moved when it
    is there already: a synchronous move to where the pointer is waits for a motion that never
    comes."""
    where = dict(line.split("=", 1) for line in _run(
        "xdotool", "getmouselocation", "--shell").split() if "=" in line)
    if (where.get("X"), where.get("Y")) == (str(x), str(y)):
        return
    _run("xdotool", "mousemove", "--sync", str(x), str(y))


def place_window(window, x, y, width, height):
    """Moves and sizes a window (room for every row of a long list)."""
    _run("xdotool", "windowmove", "--sync", window, str(x), str(y))
    _run("xdotool", "windowsize", "--sync", window, str(width), str(height))

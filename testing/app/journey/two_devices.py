"""Steps shared by the journeys with two devices: a second process of the journey's program with a
data folder of its own, reaching the first process's personal-sync stand-in (whose address the
first one writes into "$JOURNEY_WORK/sync-url"); a person at each window, told apart by process;
the screen's pixels under a widget (for a QR code) and what zbarimg reads there."""

import ctypes
import ctypes.util
import os
import re
import struct
import subprocess
import time
import zlib

import pyatspi

from desktop import _geometry, _run, click_at
from person import JourneyFailure, Person, _name, _parent_name, _role, _showing, _walk, wait_for

# A one-time transfer code as shown: three groups of eight letters or digits.
CODE = re.compile(r"^[A-Za-z0-9]{8}-[A-Za-z0-9]{8}-[A-Za-z0-9]{8}$")


def shown_code(person):
    """The transfer code a label of the window shows, if any."""
    for node in _walk(person.app):
        if _showing(node) and _role(node) in ("label", "alert") and CODE.match(_name(node)):
            return _name(node)
    return None

STARTED = time.monotonic()


def say(text):
    """A step done, with the time since the journey began."""
    print("[%5.1f s] %s" % (time.monotonic() - STARTED, text), flush=True)


class DevicePerson(Person):
    """A person at the window of one process (both processes are called "Trelvane")."""

    def __init__(self, pid, label, timeout=30.0):
        self.pid = pid
        self.label = label
        super().__init__("Trelvane", timeout)

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def describe(self):
        return "(%s)\n%s" % (self.label, super().describe())

    def press_named(self, name, timeout=20.0):
        """Presses the control of that name whatever its role (a checkable tab is a toggle
        button); a list of the same name offers no such action and is passed over."""
        def pressable():
            for node in _walk(self.app):
                if _name(node) != name or not _showing(node):
                    continue
                try:
                    action = node.queryAction()
                except Exception:
                    continue
                names = [action.getName(i).lower() for i in range(action.nActions)]
                for wanted in ("press", "click", "toggle"):
                    if wanted in names:
                        return action, names.index(wanted)
            return None
        action, index = wait_for("a control %r" % name, pressable, timeout, self.describe)
        action.doAction(index)


def window_of(pid):
    """(window id, x, y, width, height) of the process's main window."""
    def find():
        for window in _run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
            geometry = _geometry(window)
            if geometry and geometry[2] > 100 and geometry[3] > 100:
                return (window,) + geometry
        return None
    return wait_for("the window of process %d" % pid, find, 30)


def popup_of(pid, before):
    """A new small window of the process (a pop-up menu) not among `before`."""
    def find():
        for window in _run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
            if window in before:
                continue
            geometry = _geometry(window)
            if geometry:
                return (window,) + geometry
        return None
    return wait_for("a pop-up of process %d" % pid, find, 10)


def windows_of(pid):
    return set(_run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split())


def sync_url():
    path = os.path.join(os.environ["JOURNEY_WORK"], "sync-url")
    wait_for("the stand-in's address", lambda: os.path.exists(path), 30)
    with open(path) as text:
        return text.read().strip()


def start_second_device(name, markers=()):
    """The journey's program again, as another device: its own data, configuration, cache and
    runtime folders under "$JOURNEY_WORK/<name>", the first process's stand-in as its server;
    `markers` are the fixtures it makes (files "<marker>" in its own journey folder)."""
    program = os.readlink("/proc/%d/exe" % int(os.environ["JOURNEY_APP_PID"]))
    home = os.path.join(os.environ["JOURNEY_WORK"], name)
    env = dict(os.environ)
    for variable, folder in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        env[variable] = os.path.join(home, folder)
        os.makedirs(env[variable], mode=0o700, exist_ok=True)
    env["JOURNEY_WORK"] = home
    for marker in markers:
        with open(os.path.join(home, marker), "w") as made:
            made.write("1\n")
    env["JOURNEY_SYNC_URL"] = sync_url()
    log = open(os.path.join(home, "application.log"), "w")
    return subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL)


def hand_link(process, name, link):
    """A second start of the program as the device of that folder, with the link: it hands the
    link to the running process and ends at once."""
    home = os.path.join(os.environ["JOURNEY_WORK"], name)
    env = dict(os.environ)
    for variable, folder in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
        env[variable] = os.path.join(home, folder)
    env["JOURNEY_WORK"] = home
    env["JOURNEY_SYNC_URL"] = sync_url()
    program = os.readlink("/proc/%d/exe" % process.pid)
    ended = subprocess.run([program, link], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
    if ended.returncode != 0:
        raise JourneyFailure("the second start with the link ended with %d: %s" % (
            ended.returncode, ended.stdout[-2000:] + ended.stderr[-2000:]))


def log_has(folder, line):
    """Whether `line` stands alone in the output of the process of that journey folder."""
    path = os.path.join(folder, "application.log")
    if not os.path.exists(path):
        return False
    with open(path, errors="replace") as log:
        return any(entry.rstrip("\n") == line for entry in log)


def stop_second_device(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)


def tap(x, y):
    """A click at (x, y), the pointer moved aside first (a pointer already there would keep
    "mousemove --sync" waiting)."""
    subprocess.run(["xdotool", "mousemove", str(x + 7), str(y + 3)], check=True)
    click_at(x, y)


def tap_node(node, fraction=0.5):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    tap(box.x + int(box.width * fraction), box.y + box.height // 2)


def open_vault(person, name):
    """Taps the vault's tile until its screen shows (a tap while the list is still settling after
    a page went away can miss); a vault without password opens at once."""
    for _ in range(3):
        tap_node(person.find("list item", name=name), 1 / 3)
        try:
            person.find("push button", name="Lock vault", timeout=8)
            return
        except JourneyFailure:
            continue
    person.find("push button", name="Lock vault", timeout=1)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def list_rows(person, list_name):
    return [_name(node) for node in _walk(person.app)
            if _role(node) == "list item" and _showing(node)
            and _parent_name(node) == list_name]


def list_row(person, list_name, check):
    """The first row of the list whose name passes `check`."""
    def match():
        for node in _walk(person.app):
            if (_role(node) == "list item" and _showing(node)
                    and _parent_name(node) == list_name and check(_name(node))):
                return node
        return None
    return wait_for("a row of %r" % list_name, match, 30, person.describe)


# --- the screen's pixels -------------------------------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def _png(path, width, height, gray_rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + row for row in gray_rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw)))
        out.write(chunk(b"IEND", b""))


def grab(x, y, width, height, path, margin=16):
    """The screen's pixels of that area (with a margin, the quiet zone a reader needs), in grey,
    as a PNG file: what a phone's camera would see of the window."""
    x, y = max(0, x - margin), max(0, y - margin)
    width, height = width + 2 * margin, height + 2 * margin
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(_XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise JourneyFailure("the X display cannot be opened for a screenshot")
    try:
        root = xlib.XDefaultRootWindow(display)
        image = xlib.XGetImage(display, root, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise JourneyFailure("no image of the screen at %d,%d %dx%d" % (x, y, width, height))
        picture = image.contents
        if picture.bits_per_pixel != 32:
            raise JourneyFailure("a screen of %d bits a pixel" % picture.bits_per_pixel)
        stride = picture.bytes_per_line
        data = ctypes.string_at(picture.data, stride * height)
        rows = []
        for row in range(height):
            line = data[row * stride:row * stride + width * 4]
            # BGRX, little-endian: the grey of each pixel.
            rows.append(bytes((line[i] + line[i + 1] + line[i + 2]) // 3
                              for i in range(0, len(line), 4)))
        _png(path, width, height, rows)
    finally:
        xlib.XCloseDisplay(display)


def decode_qr(path):
    """What zbarimg reads in the picture: the texts of the QR codes found, one a line."""
    found = subprocess.run(["zbarimg", "--raw", "-q", path], capture_output=True, text=True)
    return [line for line in found.stdout.splitlines() if line]

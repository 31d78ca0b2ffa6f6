"""Links into the running application: a second start with a link, and a link opened through the
desktop (xdg-open and the installed desktop entry), each end at once and bring the running window
forward with the link pending; an application killed outright leaves a socket that does not keep
the next start from running."""

import os
import re
import pathlib
import signal
import subprocess
import sys
import time

import pyatspi

from person import JourneyFailure, Person, wait_for

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent.parent


def program_of_this_journey():
    """The application the runner started: a child of the runner, as this journey is."""
    runner = os.getppid()
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            parent = int(stat.rsplit(")", 1)[1].split()[1])
            exe = os.readlink(entry / "exe")
        except (OSError, ValueError, IndexError):
            continue
        if parent == runner and os.path.basename(exe) == "trelvane_journey":
            return int(entry.name), exe
    raise JourneyFailure("the running application was not found")


def visible_windows(pid):
    """The program's visible main windows (the tray icon's window is small and always shown)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                            "--name", "^Trelvane"], capture_output=True, text=True)
    windows = []
    for window in found.stdout.split():
        size = re.search(r"Geometry: (\d+)x(\d+)", subprocess.run(
            ["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout)
        if size and int(size.group(1)) > 100 and int(size.group(2)) > 100:
            windows.append(window)
    return windows


def minimise(pid):
    windows = wait_for("the window of %d" % pid, lambda: visible_windows(pid))
    for window in windows:
        subprocess.run(["xdotool", "windowminimize", window], check=True)
    wait_for("the window minimised", lambda: not visible_windows(pid))


def comes_forward(pid, what):
    windows = wait_for("the window brought forward by " + what, lambda: visible_windows(pid))
    active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    # The window manager may refuse the focus; the window is shown and raised in any case.
    print("%s: window shown%s" % (what, ", and active" if active.stdout.strip() in windows else ""))


def pending(person, link):
    expected = "Pending link: " + link
    wait_for(repr(expected), lambda: any(text == expected for _, text in person.texts()),
             describe=person.describe)


class AppOfPid(Person):
    """The accessibility tree of one process, when several applications are running."""

    def __init__(self, pid, timeout=30.0):
        self.pid = pid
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


def start(program, args, env=None):
    return subprocess.Popen([program] + args, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)


def ends_with(process, code, what):
    try:
        _, err = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        raise JourneyFailure(what + " did not end")
    if process.returncode != code:
        raise JourneyFailure("%s ended with %s: %s" % (what, process.returncode, err.decode()[-2000:]))


def main():
    pid, program = program_of_this_journey()
    person = AppOfPid(pid)
    pending(person, "none")

    # A second start with a link.
    minimise(pid)
    # Links of no kind the application acts on: the home page stays in front, showing them.
    contact = "trelvane://journey-contact?code=abcdefgh-ijklmnop-qrstuvwx"
    ends_with(start(program, [contact]), 0, "the second start")
    pending(person, contact)
    comes_forward(pid, "a second start")

    # A link opened through the desktop: the entry installed in this journey's data folder, with
    # the journey's program in place of the application's.
    applications = pathlib.Path(os.environ["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    entry = (ROOT / "linux" / "trelvane.desktop").read_text(encoding="utf-8")
    # (xdg-open without a desktop environment reads no quotes: the build's path needs none.)
    entry = "\n".join("Exec=%s %%u" % program if line.startswith("Exec=") else line
                      for line in entry.splitlines()) + "\n"
    (applications / "trelvane.desktop").write_text(entry, encoding="utf-8")
    subprocess.run(["desktop-file-validate", str(applications / "trelvane.desktop")], check=True)
    subprocess.run(["update-desktop-database", str(applications)], check=True)
    subprocess.run(["xdg-mime", "default", "trelvane.desktop", "x-scheme-handler/trelvane"],
                   check=True)
    minimise(pid)
    device = "trelvane://journey-device?code=Zm9v%2Bbar"
    ends_with(start("xdg-open", [device]), 0, "xdg-open")
    pending(person, device)
    comes_forward(pid, "xdg-open")

    # An application of its own data folder, killed outright: its socket stays behind.
    runtime = pathlib.Path(os.environ["XDG_RUNTIME_DIR"])
    before = set(runtime.glob("trelvane-*"))
    extra_env = dict(os.environ, XDG_DATA_HOME=os.environ["XDG_DATA_HOME"] + "-extra")
    first = start(program, [], extra_env)
    sockets = wait_for("the socket of the extra application",
                       lambda: [p for p in runtime.glob("trelvane-*")
                                if p not in before and not p.name.endswith(".lock")])
    os.kill(first.pid, signal.SIGKILL)
    first.wait()
    assert all(s.exists() for s in sockets), "the killed application's socket is gone"

    pro = "trelvane://journey-pro?url=https%3A%2F%2Forg.example"
    restarted = start(program, [pro], extra_env)
    try:
        time.sleep(3)
        if restarted.poll() is not None:
            raise JourneyFailure("the start after the kill ended: %s"
                                 % restarted.stderr.read().decode()[-2000:])
        extra = AppOfPid(restarted.pid)
        pending(extra, pro)
        # The link does not stay readable in the process's command line.
        cmdline = pathlib.Path("/proc/%d/cmdline" % restarted.pid).read_bytes()
        assert b"journey-pro" not in cmdline, cmdline
        # It is the running application now: a later start hands over to it.
        later = "trelvane://journey-later?authorizationId=a&secretKey=b&name=c"
        ends_with(start(program, [later], extra_env), 0, "a start after the restart")
        pending(extra, later)
        print("restart after a kill: not blocked; takes later links")
    finally:
        restarted.terminate()
        restarted.wait(timeout=30)
    # The journey's own application was not disturbed.
    pending(person, device)


if __name__ == "__main__":
    try:
        main()
    except (JourneyFailure, AssertionError, subprocess.CalledProcessError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    print("journey passed")

"""The global settings on the real window: the vault list's settings button opens "Global
settings"; the feedback row hands the desktop a mailto address with the device's information, in
exactly the words and encoding the maker's support reads; "Release notes" hands it the maker's
notes page; the device identifier's copy button puts it on the clipboard; "Terms and Conditions of
Use" shows the document of the maker's web host page by page; "Privacy policy", whose first
download fails, shows the error and "Retry", then the pages. A second program, started in French
beside the first (its own data and runtime folders), hands over the French mail: French subject
and labels, the same first line.

The desktop's "xdg-open" is a recorder of this journey (Qt hands mailto and web addresses to it),
and the maker's web host is a loopback server of this journey, which the program is told of
through "$JOURNEY_WORK/maker-web-base"."""
# run_journey: own-bin

import http.server
import os
import platform
import re
import signal
import subprocess
import sys
import threading
import time
import urllib.parse

import pyatspi

from desktop import click_at
from person import JourneyFailure, Person, wait_for

WORK = os.environ.get("JOURNEY_WORK", "")
OPENED = os.path.join(WORK, "opened.log")
REQUESTS = os.path.join(WORK, "web-requests.log")
SERVER_PID = os.path.join(WORK, "web-server.pid")
TERMS = "/terms-of-service/en/20210621.pdf"
PRIVACY = "/privacy-policy/en/2023-07-24.pdf"
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


def two_page_pdf():
    """A small PDF of two pages, written by hand (objects, cross-reference table, trailer)."""
    pages = [b"BT /F1 28 Tf 40 300 Td (Page one) Tj ET", b"BT /F1 28 Tf 40 300 Td (Page two) Tj ET"]
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"]
    for index, content in enumerate(pages):
        page_number = 3 + 2 * index
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 7 0 R >> >> >>" % (page_number + 1))
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def serve():
    """The maker's web host: the documents, the privacy policy failing at its first request."""
    pdf = two_page_pdf()
    seen = {}
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with lock:
                seen[self.path] = seen.get(self.path, 0) + 1
                count = seen[self.path]
                with open(REQUESTS, "a") as log:
                    log.write(self.path + "\n")
            if self.path in (TERMS, PRIVACY) and not (self.path == PRIVACY and count == 1):
                self.send_response(200)
                self.send_header("Content-Type", "application/pdf")
                self.send_header("Content-Length", str(len(pdf)))
                self.end_headers()
                self.wfile.write(pdf)
                return
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    # Never outlives the journey by much, even when the journey could not end it.
    threading.Timer(290, lambda: os._exit(0)).start()
    with open(os.path.join(WORK, "maker-web-base.tmp"), "w") as out:
        out.write("http://127.0.0.1:%d\n" % server.server_address[1])
    os.rename(os.path.join(WORK, "maker-web-base.tmp"), os.path.join(WORK, "maker-web-base"))
    server.serve_forever()


def prepare():
    recorder = os.path.join(WORK, "bin", "xdg-open")
    os.makedirs(os.path.dirname(recorder), exist_ok=True)
    with open(recorder, "w") as out:
        out.write("#!/bin/sh\n# Records what the program asks the desktop to open.\n"
                  "printf '%%s\\n' \"$*\" >> '%s'\n" % OPENED)
    os.chmod(recorder, 0o755)
    server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve"],
                              stdout=subprocess.DEVNULL, stderr=open(REQUESTS + ".err", "w"),
                              start_new_session=True)
    with open(SERVER_PID, "w") as out:
        out.write(str(server.pid))
    wait_for("the web host", lambda: os.path.exists(os.path.join(WORK, "maker-web-base")), 10)


def opened():
    try:
        with open(OPENED) as log:
            return [line.rstrip("\n") for line in log]
    except FileNotFoundError:
        return []


def requests(path):
    try:
        with open(REQUESTS) as log:
            return sum(1 for line in log if line.rstrip("\n") == path)
    except FileNotFoundError:
        return 0


def clipboard():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                            text=True, timeout=10)
    return result.stdout if result.returncode == 0 else None


def component(text):
    return urllib.parse.quote(text, safe="-_.!~*'()")


def os_name_and_version():
    """What the program says of the system: the os-release name and version, then the kernel."""
    fields = {}
    for name in ("/etc/os-release", "/usr/lib/os-release"):
        if os.path.exists(name):
            with open(name) as release:
                for line in release:
                    key, _, value = line.strip().partition("=")
                    if key and not key.startswith("#"):
                        fields[key] = value.strip().strip('"').strip("'")
            break
    text = fields.get("NAME") or "Linux"
    if fields.get("VERSION_ID"):
        text += " " + fields["VERSION_ID"]
    return text + " (" + platform.release() + ")"


def tap(person, name):
    """A click in the middle of a text that is a link (not a button)."""
    node = person.find("label", name=name)
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    click_at(box.x + box.width // 2, box.y + box.height // 2)


def main():
    person = Person("Trelvane")
    person.press("Access global settings")
    person.find("label", name="Global settings")
    base = open(os.path.join(WORK, "maker-web-base")).read().strip()

    identifier = shown_identifier(person)
    version = person.read("label", "Version ")[len("Version "):]

    # The feedback mail, exactly as the desktop receives it.
    person.press("Send feedback (support@trelvane.app)")
    mail = wait_for("a mailto address handed to xdg-open",
                    lambda: next((line for line in opened() if line.startswith("mailto:")), None),
                    20)
    body = "\n".join(["[OS: linux]", "[OS version: " + os_name_and_version() + "]",
                      "[Trelvane version: " + version + "]",
                      "[Device identifier: " + identifier + "]"])
    expected = ("mailto:support@trelvane.app?subject=" + component("About Trelvane") + "&body=" +
                component(body))
    assert mail == expected, "mail:\n%s\nexpected:\n%s" % (mail, expected)
    print("mailto:", mail)

    person.press("Release notes")
    wait_for("the release notes handed to xdg-open",
             lambda: base + "/version-notes" in opened(), 20)

    person.press("Copy Device identifier")
    person.find("label", name="Device identifier copied to clipboard")
    wait_for("the identifier on the clipboard", lambda: clipboard() == identifier, 10)

    # The terms of use, page by page.
    tap(person, "Terms and Conditions of Use")
    pages = "Terms and Conditions of Use"
    person.find_named(pages, description="Page 1 of 2")
    person.press("Next page")
    person.find_named(pages, description="Page 2 of 2")
    person.press("Previous page")
    person.find_named(pages, description="Page 1 of 2")
    person.press("Close")
    person.find("label", name="Global settings")

    # The privacy policy: the first download fails, "Retry" gets it.
    tap(person, "Privacy policy")
    person.find("label", name="The document could not be downloaded.")
    person.press("Retry")
    person.find_named("Privacy policy", description="Page 1 of 2")
    person.press("Close")
    # A second opening of the terms in this run downloads nothing.
    tap(person, "Terms and Conditions of Use")
    person.find_named(pages, description="Page 1 of 2")
    assert requests(TERMS) == 1, requests(TERMS)
    assert requests(PRIVACY) == 2, requests(PRIVACY)

    french_mail(shown_identifier)


class FrenchPerson(Person):
    """The same person at a second program, the one of that process."""

    def __init__(self, pid):
        self.pid = pid
        Person.__init__(self, "Trelvane")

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


def french_mail(identifier_of):
    """Starts the program in French beside the first one, asks for the feedback mail, checks it."""
    program = os.readlink("/proc/%s/exe" % os.environ["JOURNEY_APP_PID"])
    env = dict(os.environ, LANG="fr_FR.UTF-8", LC_ALL="fr_FR.UTF-8", LANGUAGE="fr")
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(WORK, "fr", name.lower())
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    log = open(os.path.join(WORK, "application-fr.log"), "w")
    french = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        person = FrenchPerson(french.pid)
        person.press("Accéder aux paramètres généraux")
        person.find("label", name="Paramètres généraux")
        identifier = identifier_of(person)
        version = person.read("label", "Version ")[len("Version "):]
        before = len(opened())
        person.press("Envoyer un commentaire (support@trelvane.app)")
        mail = wait_for("the French mailto address",
                        lambda: next((line for line in opened()[before:]
                                      if line.startswith("mailto:")), None), 20)
        body = "\n".join(["[OS: linux]",
                          "[Version du système\u00a0: " + os_name_and_version() + "]",
                          "[Version de Trelvane\u00a0: " + version + "]",
                          "[Identifiant de l'appareil\u00a0: " + identifier + "]"])
        expected = ("mailto:support@trelvane.app?subject=" + component("À propos de Trelvane") +
                    "&body=" + component(body))
        assert mail == expected, "mail:\n%s\nexpected:\n%s" % (mail, expected)
        print("French mailto:", mail)
    finally:
        french.terminate()
        try:
            french.wait(20)
        except subprocess.TimeoutExpired:
            french.kill()


def shown_identifier(person):
    identifier = next((name for role, name in person.texts()
                       if role == "label" and UUID.match(name)), None)
    assert identifier, "no device identifier shown:\n" + person.describe()
    return identifier


def stop_server():
    try:
        with open(SERVER_PID) as pid:
            os.kill(int(pid.read().strip()), signal.SIGTERM)
    except (FileNotFoundError, ProcessLookupError, ValueError):
        pass


if __name__ == "__main__":
    if "--prepare" in sys.argv:
        prepare()
        sys.exit(0)
    if "--serve" in sys.argv:
        serve()
        sys.exit(0)
    try:
        main()
    except (JourneyFailure, AssertionError) as failure:
        print("JOURNEY FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    finally:
        stop_server()
    print("journey passed")

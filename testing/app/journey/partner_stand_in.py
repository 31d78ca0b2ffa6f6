"""A partner service of the connector links, on the loopback interface, in a thread of the
journey: it declares the fields of its button, creates accounts (or refuses them with 403 and its
own message), and connects them with a token and a redirection address. Every request is kept,
with its decoded JSON body, for the journey to check what the program sent."""

import http.server
import json
import os
import threading
import urllib.parse

from person import wait_for


class Partner:
    """One partner at http://127.0.0.1:<port>. `refuse_creation`: "create-account" answers 403
    with {"message": refuse_creation}."""

    USER_ID = "journey-user-4711"
    TOKEN = "journey-token-0815"

    def __init__(self, fields, refuse_creation=None):
        self.fields = fields
        self.refuse_creation = refuse_creation
        self.requests = []
        self._lock = threading.Lock()
        partner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                partner._serve(self, None)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                try:
                    body = json.loads(raw.decode("utf-8")) if raw else None
                except ValueError:
                    body = raw.decode("utf-8", "replace")
                partner._serve(self, body)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self.url = "http://127.0.0.1:%d" % self.port
        # Where the partner sends the person after a connection: its own page, with a query of
        # its own that the program must replace.
        self.redirection = self.url + "/welcome?from=partner#top"
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        self._server.shutdown()
        self._server.server_close()

    def seen(self, path):
        """The bodies of the requests received on `path` (without its query)."""
        with self._lock:
            return [body for (method, p, body) in self.requests
                    if urllib.parse.urlsplit(p).path == path]

    def _serve(self, handler, body):
        with self._lock:
            self.requests.append((handler.command, handler.path, body))
        path = urllib.parse.urlsplit(handler.path).path
        if handler.command == "GET" and path == "/button-config":
            self._answer(handler, 200, {"fields": self.fields, "generalConfigVersion": "1"})
        elif handler.command == "POST" and path == "/create-account":
            if self.refuse_creation is not None:
                self._answer(handler, 403, {"message": self.refuse_creation})
            else:
                self._answer(handler, 200, {"userId": self.USER_ID})
        elif handler.command == "POST" and path == "/connect":
            self._answer(handler, 200, {"connectionToken": self.TOKEN,
                                        "redirectionUri": self.redirection})
        else:
            self._answer(handler, 404, {"message": "unknown"})

    @staticmethod
    def _answer(handler, status, body):
        data = json.dumps(body).encode("utf-8")
        handler.send_response(status)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data)


def allow(partners):
    """Tells the program's personal-sync stand-in that these addresses are registered partners,
    and waits until it has taken them."""
    work = os.environ["JOURNEY_WORK"]
    path = os.path.join(work, "partner-urls")
    with open(path + ".tmp", "w") as out:
        out.write("".join(p.url + "\n" for p in partners))
    os.rename(path + ".tmp", path)

    def taken():
        with open(os.path.join(work, "application.log"), errors="replace") as log:
            lines = {line.rstrip("\n") for line in log}
        return all("partner allowed: " + p.url in lines for p in partners)
    wait_for("the partners allowed by the stand-in", taken, 20)

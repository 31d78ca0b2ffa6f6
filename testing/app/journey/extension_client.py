"""The reference browser extension (testing/browser_extension_client/client.mjs, run by Node) as
a journey drives it: one JSON command a line on its stdin, one JSON answer a line on its stdout.
A command whose answer waits on the person (an unlock request) is sent first and its answer read
later."""

import json
import os
import pathlib
import select
import shutil
import subprocess
import time

from person import JourneyFailure

CLIENT = (pathlib.Path(__file__).resolve().parent.parent.parent / "browser_extension_client"
          / "client.mjs")
# The channel's ports: the server binds the first free one of these.
CHANNEL_PORTS = range(49275, 49275 + 20)


def _node_options(node):
    """Node 20 offers its WebSocket behind a flag that newer versions refuse."""
    probe = subprocess.run([node, "--experimental-websocket", "--no-warnings", "-e", "0"],
                           capture_output=True)
    return ["--experimental-websocket", "--no-warnings"] if probe.returncode == 0 else []


class Extension:
    def __init__(self):
        node = shutil.which("node")
        if not node:
            raise JourneyFailure("node is required")
        self._process = subprocess.Popen([node] + _node_options(node) + [str(CLIENT)],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
        self._buffer = b""

    def send(self, command):
        self._process.stdin.write((json.dumps(command) + "\n").encode("utf-8"))
        self._process.stdin.flush()

    def receive(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        out = self._process.stdout.fileno()
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise JourneyFailure("no answer from the extension in %ss" % timeout)
            ready, _, _ = select.select([out], [], [], left)
            if ready:
                chunk = os.read(out, 65536)
                if not chunk:
                    raise JourneyFailure("the extension ended: %s" % self._process.stderr.read()
                                         .decode(errors="replace")[-2000:])
                self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def call(self, command, timeout=30.0):
        self.send(command)
        return self.receive(timeout)

    def close(self):
        if self._process.poll() is None:
            try:
                self.send({"cmd": "exit"})
                self._process.wait(timeout=5)
            except (OSError, subprocess.TimeoutExpired):
                self._process.kill()
                self._process.wait()


def listening_ports(pid):
    """The TCP ports on which the process `pid` listens."""
    inodes = set()
    fds = pathlib.Path("/proc/%d/fd" % pid)
    for fd in fds.iterdir():
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as lines:
                next(lines)
                for line in lines:
                    fields = line.split()
                    # st 0A: listening.
                    if fields[3] == "0A" and fields[9] in inodes:
                        ports.add(int(fields[1].rsplit(":", 1)[1], 16))
        except FileNotFoundError:
            continue
    return ports


def channel_port(pid):
    """The browser channel's port of the process (other journeys may run programs beside it, on
    the next ports)."""
    ports = sorted(p for p in listening_ports(pid) if p in CHANNEL_PORTS)
    return ports[0] if ports else None

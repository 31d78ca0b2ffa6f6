"""What the personal-sync stand-in answers in a journey, and what it was asked: the journey writes
the answers before the application starts (and may change them later), the journey program
appends each request it serves to a log."""

import json
import os
import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent


def built_version():
    """The application's version as built (the project's version in CMake)."""
    text = (HERE.parents[2] / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*\w+\s+VERSION\s+(\d+\.\d+\.\d+)", text)
    if not found:
        raise RuntimeError("no project version in CMakeLists.txt")
    return found.group(1)


def next_major(version):
    return "%d.0.0" % (int(version.split(".")[0]) + 1)


def _work():
    return pathlib.Path(os.environ["JOURNEY_WORK"])


def write_answers(answers):
    target = _work() / "sync-answers.json"
    scratch = target.with_suffix(".tmp")
    scratch.write_text(json.dumps(answers), encoding="utf-8")
    scratch.replace(target)


def requests(operation):
    """Arrival times (ms since the stand-in started) of the requests for one operation."""
    log = _work() / "sync-requests.log"
    if not log.exists():
        return []
    times = []
    for line in log.read_text(encoding="utf-8").splitlines():
        at, _, rest = line.partition(" ")
        path = rest.split(" ")[0]
        if path.endswith("/" + operation):
            times.append(int(at))
    return times

#!/usr/bin/env python3
"""Cold start of the main window, measured from launching the program to its main layout's first
frame, over a documents root holding 200 service documents and an empty backend address.

Runs the built program under its own Xvfb several times (10 by default) and prints each run and the
median: the whole start and the program's own loading steps, as the program reports them.

    scripts/bench-startup.py [--build build] [--runs 10]
"""
import argparse
import json
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

SHOWN = re.compile(r"\[Orbek\] Main layout shown (\d+) ms after the root started \(loading steps (\d+) ms\)")


def write_document(path, title, index):
    payload = {
        "title": title,
        "scheduledDate": "2025-%02d-%02dT10:00:00" % (index % 12 + 1, index % 28 + 1),
        "items": [{"id": "item_%d" % i, "title": "Song %d" % i, "type": "worship"} for i in range(4)],
        "roster": [{"role": "Worship Leader"}],
        "keynotes": [],
    }
    manifest = {"type": "service", "version": 2, "createdAt": "2025-01-01T10:00:00.000", "app": "Zephane Orbek"}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("manifest.json", json.dumps(manifest, separators=(",", ":")))
        archive.writestr("service.json", json.dumps(payload, indent=2))


def make_root(root, documents):
    docs = os.path.join(root, "Documents", "Zephane")
    for n in range(documents):
        folder = os.path.join(docs, "Season %d" % (n // 20 + 1)) if n >= 20 else docs
        os.makedirs(folder, exist_ok=True)
        write_document(os.path.join(folder, "Service %03d.zps" % n), "Service %03d" % n, n)
    config = os.path.join(root, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "preferences.ini"), "w") as prefs:
        prefs.write("[General]\nbackend_url=\n")


def free_display():
    for number in range(140, 400):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return number
    raise RuntimeError("no free X display number")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_xvfb():
    number = free_display()
    xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while not os.path.exists("/tmp/.X11-unix/X%d" % number):
        if time.time() > deadline or xvfb.poll() is not None:
            raise RuntimeError("Xvfb did not start")
        time.sleep(0.05)
    return xvfb, ":%d" % number


def one_run(program, root, display):
    lock = os.path.join(root, "runtime", "orbek-single-instance.lock")
    if os.path.exists(lock):
        os.remove(lock)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", ORBEK_TEST_ROOT=root,
               ORBEK_FILE_OPEN_PORT=str(free_port()))
    started = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        for line in process.stderr:
            match = SHOWN.search(line)
            if match:
                wall = (time.monotonic() - started) * 1000
                return wall, int(match.group(2))
        raise RuntimeError("the program ended before its main layout was shown")
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("ORBEK_BUILD_DIR", "build"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--documents", type=int, default=200)
    args = parser.parse_args()

    program = os.path.join(args.build, "bin", "orbek")
    if not os.access(program, os.X_OK):
        sys.exit("%s is missing: build the program first (scripts/build.sh)" % program)

    with tempfile.TemporaryDirectory(prefix="orbek-startup-") as root:
        make_root(root, args.documents)
        xvfb, display = start_xvfb()
        try:
            one_run(program, root, display)  # warms the file cache; not counted
            walls, steps = [], []
            for n in range(args.runs):
                wall, own = one_run(program, root, display)
                walls.append(wall)
                steps.append(own)
                print("run %2d: main layout shown after %6.0f ms, loading steps %4d ms" % (n + 1, wall, own))
        finally:
            xvfb.terminate()
            xvfb.wait()
    print("median over %d runs: start to main layout %.0f ms (target < 1500), loading steps %.0f ms (target < 500)"
          % (args.runs, statistics.median(walls), statistics.median(steps)))


if __name__ == "__main__":
    main()

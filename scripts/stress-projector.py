#!/usr/bin/env python3
"""Works a real projector window hard, on a private X server, to shake out crashes and hangs.

Each round starts the projector child of orbek, sends it a random run of live slides (video, audio and
text elements over black, picture and video backgrounds, some cross-faded, some with a close in between)
at random intervals, then closes its input as the main window does and waits for it to end. A round
whose window crashes (its crash trace is printed) or does not end within the grace period (its threads'
stacks are printed when gdb is installed) counts as bad.

    scripts/stress-projector.py [--program build/bin/orbek] [--rounds 50] [--seed 1]

Needs Xvfb and ffmpeg. Exits 1 when a round was bad. Not run by CI: the stress test in the test suite
runs a short, fixed version of this.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time


def make_clip(folder, name, *lavfi):
    out = os.path.join(folder, name)
    args = ["ffmpeg", "-loglevel", "error", "-y"]
    for source in lavfi:
        args += ["-f", "lavfi", "-i", source]
    subprocess.run(args + ["-pix_fmt", "yuv420p", "-shortest", out], check=True)
    return out


def start_xvfb():
    for n in range(150, 400):
        if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                return server, f":{n}"
            time.sleep(0.05)
        server.kill()
    sys.exit("no free X display")


def element(ident, kind, path, x, width):
    return {"id": ident, "type": kind, "px": x, "py": 0, "sw": width, "sh": 1080, "isVisible": True,
            "imagePath": path, "mediaLoop": True, "mediaVolume": 0.0}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--program", default=os.path.join(root, "build", "bin", "orbek"))
    parser.add_argument("--rounds", type=int, default=50)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--grace", type=float, default=15, help="seconds a closed window may take to end")
    options = parser.parse_args()
    for tool in ("Xvfb", "ffmpeg"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")

    work = tempfile.mkdtemp(prefix="orbek-stress-")
    red = make_clip(work, "red.mp4", "color=c=red:size=320x180:rate=25:duration=10")
    blue = make_clip(work, "blue.mp4", "color=c=blue:size=320x180:rate=25:duration=10")
    both = make_clip(work, "both.mp4", "testsrc=size=640x360:rate=30:duration=5", "sine=frequency=440:duration=5")
    slides = [[element("a", "video", red, 0, 960)],
              [element("a", "video", both, 480, 960), element("s", "audio", both, 0, 10)],
              [],
              [element("a", "video", red, 0, 640), element("b", "video", both, 640, 640),
               element("c", "video", blue, 1280, 640)]]
    backgrounds = [("black", ""), ("video", blue), ("video", both), ("image", "")]

    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", ORBEK_TEST_ROOT=os.path.join(work, "root"))
    rng = random.Random(options.seed)
    bad = 0
    try:
        for round_number in range(options.rounds):
            child = subprocess.Popen([options.program, "--window-arg", '{"type":"projector"}'], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            request = 0
            try:
                for _ in range(rng.randint(1, 25)):
                    background = rng.choice(backgrounds)
                    arg = {"content": "", "elements": rng.choice(slides), "backgroundType": background[0],
                           "backgroundPath": background[1], "videoLooping": True, "videoPlaying": True,
                           "fadeDurationMs": rng.choice([0, 300])}
                    request += 1
                    child.stdin.write((json.dumps({"id": request, "method": "update_slide", "arg": arg}) + "\n").encode())
                    if rng.random() < 0.2:
                        request += 1
                        child.stdin.write((json.dumps({"id": request, "method": "close_window", "arg": None}) + "\n").encode())
                    child.stdin.flush()
                    time.sleep(rng.choice([0, 0.005, 0.05, 0.2]))
            except BrokenPipeError:
                pass
            try:
                _, err = child.communicate(input=b"", timeout=options.grace)
            except subprocess.TimeoutExpired:
                bad += 1
                print(f"round {round_number}: the window did not end after its input closed")
                if shutil.which("gdb"):
                    stacks = subprocess.run(["gdb", "-q", "-batch", "-p", str(child.pid), "-ex", "thread apply all bt 25"],
                                            capture_output=True, text=True, errors="replace")
                    print(stacks.stdout)
                child.kill()
                child.communicate()
                continue
            if child.returncode != 0:
                bad += 1
                trace = [line for line in err.decode(errors="replace").splitlines() if line.startswith("[Crash]")
                         or line.startswith("/")]
                print(f"round {round_number}: the window ended with {child.returncode}")
                print("\n".join(trace[-80:]))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{options.rounds} rounds, {bad} bad")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

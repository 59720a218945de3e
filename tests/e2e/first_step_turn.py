"""A cut from the top frame that turns at its very first step on the red area and runs on along
the edge to the right frame, played in the real window. Such a cut parts no red ground from the
rest, so it must claim nothing: no fill, no level end.

It looks at the game only through F12 screenshots and talks to it only through xdotool keys.
Every step waits for the screen to show what it needs; a cut that a meanie zaps is tried again.

Usage: first_step_turn.py GAME_DIR SPEED. Exits non-zero with a reason on failure.
"""
import glob
import os
import re
import subprocess
import sys
import time

import numpy as np

GAME_DIR = sys.argv[1]
STEP_S = int(sys.argv[2]) / 1000.0
CONVERT = "/usr/bin/convert"

RED = (170, 0, 0)
BLUE = (0, 0, 170)
BLACK = (0, 0, 0)
YELLOW = (255, 255, 85)
LIGHT_BLUE = (85, 85, 255)


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def fail(text):
    log("FAIL: " + text)
    sys.exit(1)


def keys(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


def shot():
    """A screenshot as an array of RGB rows (350 x 640 x 3)."""
    numbers = [int(m.group(1)) for f in glob.glob(os.path.join(GAME_DIR, "zorbik-*.png"))
               if (m := re.search(r"zorbik-(\d+)\.png$", f))]
    path = os.path.join(GAME_DIR, f"zorbik-{max(numbers, default=0) + 1:04d}.png")
    keys("F12")
    deadline = time.time() + 3
    while time.time() < deadline:
        # The game renames a screenshot into place whole.
        if os.path.exists(path) and os.path.getsize(path) > 0:
            raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], capture_output=True)
            if raw.returncode == 0 and len(raw.stdout) == 640 * 350 * 3:
                return np.frombuffer(raw.stdout, dtype=np.uint8).reshape(350, 640, 3)
        time.sleep(0.02)
    fail("F12 wrote no screenshot")


def is_(img, x, y, colour):
    return tuple(int(v) for v in img[y, x]) == colour


def all_(img, points, colour):
    return all(is_(img, x, y, colour) for x, y in points)


def red_share(img, top):
    area = img[top:322, 40:601]
    return float(np.all(area == np.array(RED, dtype=np.uint8), axis=2).mean())


def title(img):
    return (is_(img, 5, 5, BLACK) and is_(img, 600, 250, LIGHT_BLUE)
            and all_(img, ((70, 240), (100, 300), (320, 190)), RED))


def sign_in(img):
    return is_(img, 300, 200, RED) and is_(img, 600, 250, BLACK) and is_(img, 320, 100, RED)


def panel(img):
    """The red panel in its blue frame: a level end."""
    return is_(img, 100, 70, BLUE) and is_(img, 562, 150, BLACK) and is_(img, 115, 85, RED)


def fresh_field(img):
    return is_(img, 5, 200, BLUE) and is_(img, 635, 200, BLUE) and red_share(img, 30) > 0.9


def at_start(img):
    return all_(img, ((316, 327), (320, 327)), YELLOW)


def wait_for(check, what, limit_s=20):
    deadline = time.time() + limit_s
    while time.time() < deadline:
        img = shot()
        if check(img):
            return img
        time.sleep(0.1)
    fail(f"no {what} within {limit_s} s")


def top_lane_marker(img):
    """The head's x when the marker stands on the top lane (y 21), moved there from the left."""
    for x in range(44, 600, 4):
        if (all_(img, [(x - d, 21) for d in range(5)], YELLOW)
                and all_(img, ((x, 20), (x, 22)), YELLOW) and is_(img, x + 1, 21, BLUE)):
            return x
    return None


def cut():
    """One try from the start point. True when the cut closed; False when a meanie got it."""
    keys("4")  # along the bottom lane to the left strip
    wait_for(lambda i: all_(i, ((24, 327), (28, 327)), YELLOW), "the marker at the bottom left")
    keys("8")  # up the left strip, which is all frame, to the top lane
    wait_for(lambda i: all_(i, ((24, 21), (24, 24)), YELLOW), "the marker at the top left")
    keys("6")  # along the top lane; stopped once it shows past x 360 (where exactly is no matter)
    wait_for(lambda i: (top_lane_marker(i) or 0) >= 360, "the marker past x 360 on the top lane")
    keys("x")
    x, last = None, None
    deadline = time.time() + 10
    while time.time() < deadline:
        x = top_lane_marker(shot())
        if x is not None and x == last:
            break
        last = x
        time.sleep(0.1)
    if x is None or not 200 <= x <= 520:
        fail(f"the marker did not stop on the top lane near x 400 (at {x})")
    # One step at a time: a key typed behind a direction key stops the marker after one step.
    for y in (24, 27):
        keys("2", "x")
        wait_for(lambda i: all_(i, ((x, y), (x, y - 2)), YELLOW) and is_(i, x, y + 1, BLUE),
                 f"the marker at ({x}, {y})")
    # The last step lands on the red area with the right key already waiting: the turn comes at
    # the first step there, and the marker runs along the edge to the right lane.
    keys("2", "6")
    img = wait_for(lambda i: all_(i, ((612, 30), (616, 30)), YELLOW) or at_start(i) or panel(i),
                   "the marker at the right lane, back at the start, or a level end")
    if panel(img):
        fail("the level ended: the cut claimed the whole field")
    if at_start(img) and not is_(img, 616, 30, YELLOW):
        return False
    log(f"cut from x {x} along the top edge to the right frame")
    return True


def main():
    wait_for(title, "title")
    keys("space")
    wait_for(sign_in, "sign-in form")
    for answer in ("TURN", str(int(STEP_S * 1000)), "N", "1"):
        subprocess.run(["xdotool", "type", "--delay", "80", answer], check=True)
        keys("Return")
        time.sleep(0.4)
    wait_for(fresh_field, "the field", limit_s=30)
    for attempt in range(5):
        if cut():
            break
        log("zapped; once more")
        wait_for(lambda i: at_start(i) and fresh_field(i), "the marker back at the start")
    else:
        fail("every try was zapped")

    # The line that closed the cut is Blue where it ends, beside the right frame; nothing was
    # claimed: the red area below the edge is red but for the meanies' fan, and the level goes on.
    # (A meanie copy may lie over a point for a moment, so a few looks are allowed.)
    deadline = time.time() + 5
    while True:
        img = shot()
        if panel(img):
            fail("the level ended")
        closed = all_(img, ((598, 29), (598, 30), (598, 31)), BLUE)
        share = red_share(img, 40)
        if closed and share >= 0.9:
            break
        if time.time() > deadline:
            fail(f"closed by a Blue line: {closed}; red area below the edge: {share:.0%} red")
        time.sleep(0.2)
    log(f"red area below the edge: {share:.1%} red; no level end")

main()

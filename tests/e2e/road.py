"""Plays the game's road in its real window: the title, the demonstration, the high scores, the
sign-in, level 1, level 2, the bonus round, a lost life, ESC and N.

It looks at the game only through F12 screenshots and talks to it only through xdotool keys.
Meanies fly where the time of day sends them, so every move is planned from what the last
screenshot shows, and a cut that got zapped is simply tried again.

Usage: road.py GAME_DIR SPEED. Prints what it did; exits non-zero with a reason on failure.
"""
import glob
import os
import re
import subprocess
import sys
import time

import numpy as np

GAME_DIR = sys.argv[1]
STEP_S = int(sys.argv[2]) / 1000.0  # one movement step: the sign-in speed times a delay unit of 1
CONVERT = "/usr/bin/convert"

RED = (170, 0, 0)
BLUE = (0, 0, 170)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
YELLOW = (255, 255, 85)
LIGHT_BLUE = (85, 85, 255)

# The red area, and the lanes the marker runs on along the frame.
AREA_LEFT, AREA_TOP, AREA_RIGHT, AREA_BOTTOM = 40, 30, 600, 321
TOP_LANE_ROWS = (19, 24)
BOTTOM_LANE_ROWS = (325, 336)

shots = 0
last_shot = None
KEEP = os.environ.get("E2E_KEEP")  # a directory to keep the screenshots of the road's events in


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)
    if KEEP and last_shot:
        name = re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")[:40]
        subprocess.run(["cp", last_shot, os.path.join(KEEP, f"{shots:04d}-{name}.png")])


def fail(text):
    if last_shot:
        log(f"FAIL: {text} (last screenshot {os.path.basename(last_shot)})")
    else:
        log("FAIL: " + text)
    sys.exit(1)


def keys(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


def chain(commands):
    """One xdotool run of keys and sleeps, so that their spacing holds."""
    subprocess.run(["xdotool", *commands], check=True)


def highest_shot():
    numbers = [int(m.group(1)) for f in glob.glob(os.path.join(GAME_DIR, "zorbik-*.png"))
               if (m := re.search(r"zorbik-(\d+)\.png$", f))]
    return max(numbers, default=0)


def shot():
    """A screenshot as an array of RGB rows (350 x 640 x 3)."""
    global shots, last_shot
    before = highest_shot()
    keys("F12")
    deadline = time.time() + 10
    path = os.path.join(GAME_DIR, f"zorbik-{before + 1:04d}.png")
    while time.time() < deadline:
        # The game renames a screenshot into place whole.
        if os.path.exists(path) and os.path.getsize(path) > 0:
            raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], capture_output=True)
            if raw.returncode == 0 and len(raw.stdout) == 640 * 350 * 3:
                shots += 1
                last_shot = path
                return np.frombuffer(raw.stdout, dtype=np.uint8).reshape(350, 640, 3)
        time.sleep(0.02)
    fail("F12 wrote no screenshot")


def at(img, x, y):
    return tuple(int(v) for v in img[y, x])


def is_(img, x, y, colour):
    return at(img, x, y) == colour


def share(img, colour, left, top, right, bottom):
    area = img[top:bottom + 1, left:right + 1]
    return float(np.all(area == np.array(colour, dtype=np.uint8), axis=2).mean())


# --- What the screen shows --------------------------------------------------------------------

def title(img):
    """The title menu's text screen: its red menu panel on the light blue banner."""
    return (is_(img, 5, 5, BLACK) and is_(img, 600, 250, LIGHT_BLUE) and is_(img, 320, 100, LIGHT_BLUE)
            and all(is_(img, x, y, RED) for x, y in ((70, 240), (100, 300), (320, 190))))


def scores(img):
    return is_(img, 5, 5, BLACK) and all(is_(img, x, y, BLUE) for x, y in ((300, 150), (100, 300)))


def sign_in(img):
    return is_(img, 300, 200, RED) and is_(img, 600, 250, BLACK) and is_(img, 320, 100, RED)


def stopwatch(img):
    return is_(img, 5, 5, BLUE) and is_(img, 300, 150, WHITE) and is_(img, 600, 250, BLUE)


def field(img):
    """The playfield: the blue frame round the area, whatever is claimed inside."""
    return (is_(img, 5, 200, BLUE) and is_(img, 635, 200, BLUE) and is_(img, 20, 340, BLUE)
            and not panel(img))


def panel(img):
    """The red panel in its blue frame, with its black shadow: a level end or the menu."""
    return is_(img, 100, 70, BLUE) and is_(img, 562, 150, BLACK) and is_(img, 115, 85, RED)


def bonus_round(img):
    return is_(img, 292, 2, BLACK) and is_(img, 328, 14, BLACK) and field(img)


def box_text(img):
    """The lines of a demonstration box as (left, top, right, bottom, mask), or None when no box is
    shown. A line is Yellow with its Black shadow two pixels right and one down, on Blue; a box's
    lines sit in a margin of Blue, with the box's Black shadow to the right and below. A meanie's
    Yellow copies have neither, and while a box waits for its key nothing moves: two shots of one box give the
    same mask, and two boxes never do (their lines differ)."""
    area = img[AREA_TOP:AREA_BOTTOM + 1, AREA_LEFT:AREA_RIGHT + 1]
    yellow = np.all(area == np.array(YELLOW, dtype=np.uint8), axis=2)
    black = np.all(area == np.array(BLACK, dtype=np.uint8), axis=2)
    blue = np.all(area == np.array(BLUE, dtype=np.uint8), axis=2)
    lines = np.zeros_like(yellow)
    lines[:-1, :-2] = yellow[:-1, :-2] & black[1:, 2:]
    # ... with the box's Blue within two pixels: a meanie's copies over a black fill, whose Yellow
    # and Black lie side by side, have no Blue about them.
    near_blue = np.zeros_like(blue)
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            near_blue |= np.roll(np.roll(blue, dy, axis=0), dx, axis=1)
    lines &= near_blue
    ys, xs = np.nonzero(lines)
    if len(xs) < 150:
        return None
    left, right = (int(v) for v in np.percentile(xs, [2, 98]))
    top, bottom = (int(v) for v in np.percentile(ys, [2, 98]))
    if right - left < 60 or bottom - top < 8:
        return None
    # The ring six pixels round the lines: the box's margin, or its shadow.
    height, width = yellow.shape
    l, r = max(left - 6, 0), min(right + 6, width - 1)
    t, b = max(top - 6, 0), min(bottom + 6, height - 1)
    margin = blue | black
    ring = np.concatenate([margin[t, l:r + 1], margin[b, l:r + 1],
                           margin[t:b + 1, l], margin[t:b + 1, r]])
    if ring.mean() < 0.9:
        return None
    return (left, top, right, bottom, lines[top:bottom + 1, left:right + 1].tobytes())


def demo_box(img):
    """A box of the demonstration over the field."""
    return field(img) and box_text(img) is not None


def red_share(img):
    return share(img, RED, AREA_LEFT, AREA_TOP, AREA_RIGHT, AREA_BOTTOM)


def marker(img):
    """Where the marker stands when it is on a lane of the top or bottom frame: (x, lane)."""
    for lane, (top, bottom) in (("top", TOP_LANE_ROWS), ("bottom", BOTTOM_LANE_ROWS)):
        rows = img[top:bottom + 1]
        hits = np.argwhere(np.all(rows == np.array(YELLOW, dtype=np.uint8), axis=2))
        if len(hits):
            return int(round(hits[:, 1].mean())), lane
    return None


def wait_for(check, what, limit_s=20, every_s=0.15):
    deadline = time.time() + limit_s
    while time.time() < deadline:
        img = shot()
        if check(img):
            return img
        time.sleep(every_s)
    fail(f"no {what} within {limit_s} s")


# --- Moves ------------------------------------------------------------------------------------

def settle():
    """Waits until the marker stands still on a lane (or a panel comes up); gives the shot."""
    last = None
    deadline = time.time() + 30
    while time.time() < deadline:
        img = shot()
        if panel(img):
            return img
        where = marker(img)
        if where is not None and where == last:
            return img
        last = where
        time.sleep(max(0.15, 4 * STEP_S))
    fail("the marker never came to rest on a lane")


def go_to(x):
    """Along the lane to about x: a direction key, the time of the steps, then a key that stops."""
    for _ in range(4):
        img = settle()
        if panel(img):
            return img
        where = marker(img)
        if where is None:
            fail("no marker on a lane")
        distance = x - where[0]
        if abs(distance) <= 6:
            return img
        keys("6" if distance > 0 else "4")
        time.sleep(abs(distance) / 4 * STEP_S)
        keys("x")
    return settle()


def staircase(up):
    """A cut to the far lane, three steps on and one aside, right and left in turn: the trail
    keeps no samples after its first steps, so the meanies can hardly catch it."""
    on = "8" if up else "2"
    commands = ["key", on, "sleep", f"{2.2 * STEP_S:.3f}"]
    for i in range(30):
        commands += ["key", "6" if i % 2 == 0 else "4", "sleep", f"{1.0 * STEP_S:.3f}",
                     "key", on, "sleep", f"{2.6 * STEP_S:.3f}"]
    commands += ["key", on]
    chain(commands)


def target(img):
    """Where to cut next: the middle of the widest stretch of columns that are still mostly red
    (a capture fills the smaller side, so a cut there claims the most). None when nothing is left."""
    area = img[AREA_TOP + 10:AREA_BOTTOM - 10, AREA_LEFT + 4:AREA_RIGHT - 3]
    red = np.all(area == np.array(RED, dtype=np.uint8), axis=2).mean(axis=0) > 0.6
    best, start = (0, 0), None
    for i, r in enumerate(list(red) + [False]):
        if r and start is None:
            start = i
        if not r and start is not None:
            if i - start > best[1] - best[0]:
                best = (start, i)
            start = None
    if best[1] - best[0] < 24:
        return None
    middle = AREA_LEFT + 4 + (best[0] + best[1]) // 2
    return middle - middle % 4


def play_part(name, until_panels):
    """Cuts until the level (or bonus round) ends and its panel has been passed `until_panels`
    times. Each cut is planned from the last screenshot, so one that got zapped is tried again."""
    img = wait_for(field, f"the field of {name}")
    log(f"{name}: red {red_share(img):.0%}")
    for _ in range(16):
        if panels >= until_panels:
            return
        img = settle()
        if panel(img):
            pass_panel(name)
            continue
        before = red_share(img)
        x = target(img)
        if x is None:
            fail(f"{name}: no red left to cut")
        img = go_to(x)
        if panel(img):
            pass_panel(name)
            continue
        where = marker(img)
        staircase(up=where[1] == "bottom")
        img = settle()
        after = red_share(img)
        log(f"{name}: cut at {x} from the {where[1]}, red {before:.0%} -> {after:.0%}")
    fail(f"{name}: not over after 16 cuts")


panels = 0


def pass_panel(name):
    global panels
    img = wait_for(panel, "the level-end panel")
    panels += 1
    log(f"{name}: level-end panel {panels}")
    keys("space")
    wait_for(lambda i: not panel(i), "the next field after the panel")


def main():
    wait_for(title, "title")
    log("title")

    keys("r")
    wait_for(stopwatch, "stopwatch of the demonstration")
    log("demonstration: stopwatch")
    img = wait_for(demo_box, "first box of the demonstration")
    if share(img, WHITE, 30, 0, 120, 25) == 0:
        fail("no player name in the demonstration's HUD")
    # One key for each box, pressed only once the screen shows a box other than the last one
    # closed: a box still shown after its key (the game has not read it yet) is not a new one.
    boxes = 0
    while True:
        closed = box_text(img)
        keys("x")  # closes the box
        boxes += 1
        deadline = time.time() + 25
        while True:
            if time.time() > deadline:
                fail(f"neither a new box nor the title within 25 s of box {boxes}")
            img = shot()
            if title(img) or (field(img) and box_text(img) not in (None, closed)):
                break
            time.sleep(0.1)
        if title(img):
            break
        if boxes > 12:
            fail("the demonstration shows too many boxes")
    log(f"demonstration: {boxes} boxes closed, back on the title")
    if boxes != 12:
        fail(f"{boxes} boxes in the demonstration, not 12")

    keys("s")
    wait_for(scores, "score screen")
    log("high scores")
    keys("x")
    wait_for(title, "title after the scores")

    keys("space")
    wait_for(sign_in, "sign-in form")
    # The answers wait in the key buffer (15 keys) until the form reads them.
    for answer in ("ROAD", str(int(STEP_S * 1000)), "Y", "1"):
        subprocess.run(["xdotool", "type", "--delay", "80", answer], check=True)
        keys("Return")
    log("signed in")

    play_part("level 1", 1)
    play_part("level 2", 2)
    img = wait_for(bonus_round, "the bonus round's countdown")
    log("bonus round")
    play_part("bonus round", 3)
    img = wait_for(field, "level 3")
    if bonus_round(img):
        fail("still the bonus round after its panel")
    log("level 3")

    # Five steps into the red area and back: a reversal on Red costs a life.
    img = settle()
    lives_before = img[333:346, 95:115].copy()
    chain(["key", "8", "sleep", f"{6 * STEP_S:.3f}", "key", "2"])
    wait_for(lambda i: not np.array_equal(i[333:346, 95:115], lives_before),
             "change of the lives number after the reversal")
    settle()
    log("lost a life")

    keys("Escape")
    wait_for(panel, "play-again menu")
    log("play-again menu")
    keys("n")
    log(f"N pressed after {shots} screenshots")


if __name__ == "__main__":
    main()

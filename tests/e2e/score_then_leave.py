"""Plays one game in the real window until a cut has scored, then stops: the caller closes the
window or signals the program, and the score file must hold the result.

Usage: score_then_leave.py GAME_DIR SPEED NAME. Exits non-zero with a reason on failure.
"""
import subprocess
import sys

import road  # the road's screen checks and moves; it reads GAME_DIR and SPEED from argv

NAME = sys.argv[3]


def hud_score(img):
    """The HUD's score at the top right, white on the frame's blue strip."""
    return img[0:17, 555:640].tobytes()


def main():
    road.wait_for(road.title, "title")
    road.keys("space")
    road.wait_for(road.sign_in, "sign-in form")
    for answer in (NAME, str(int(road.STEP_S * 1000)), "N", "1"):
        subprocess.run(["xdotool", "type", "--delay", "80", answer], check=True)
        road.keys("Return")
    # The first game of a run measures the machine on the stopwatch (a blue screen) first.
    img = road.wait_for(lambda i: road.field(i) and not road.stopwatch(i) and road.marker(i),
                        "the field with the marker", limit_s=40)
    start = road.red_share(img)
    start_score = hud_score(img)
    for attempt in range(8):
        img = road.settle()
        where = road.marker(img)
        if where is None:
            road.fail("no marker on a lane")
        road.staircase(up=where[1] == "bottom")
        img = road.settle()
        if road.red_share(img) < start - 0.05:
            # A claim always shows its score; red lost without one is not a claim (yet), and the
            # next look tells.
            if hud_score(img) == start_score:
                road.log(f"red {start:.0%} -> {road.red_share(img):.0%}, the HUD's score unchanged")
                continue
            road.log(f"scored: red {start:.0%} -> {road.red_share(img):.0%} after {attempt + 1} cuts")
            return
    road.fail("no cut scored in 8 tries")


main()

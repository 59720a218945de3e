#!/usr/bin/env python3
"""Key-to-photon latency of a game in play under X: presses keys through XTest and times, from
the press, the first change of the game's window (an XDamage event) that shows the player's
marker moving the way the key asks. The marker is looked for in a strip of rows on the frame
where nothing else of the game moves: for Zorbik the bottom frame strip, where the marker shows
Yellow over Blue. (xonix is not timed: its player runs on along the border whatever the opposite
key says, so a to-and-fro has nothing to answer.)

Presses alternate between the two keys of a direction pair, 250 ms plus a random 0 to 100 ms
apart, so they fall at every phase of the game's steps and the marker runs to and fro; each press
is timed to the first frame after it in which the marker moved its way.

Usage: latency.py GAME WINDOW_NAME PRESSES [PUBLISH_LOG]
  GAME: zorbik; DISPLAY from the environment; the game must be in play already.
  PUBLISH_LOG: where the game writes the times of the frames it published (Zorbik's
  ZORBIK_PUBLISH_LOG, read once the game has ended: pass it to `--display-share LOG OUT`).
Prints "press_ms photon_ms latency_ms" a line per press timed (ms on the monotonic clock),
and a summary on stderr.

latency.py --display-share PUBLISH_LOG PROBE_OUTPUT: for each press, the time from the last frame
the game published before the photon to the photon: what the display adds.
"""
import ctypes
import ctypes.util
import os
import random
import select
import statistics
import sys
import time

GAMES = {
    # keys (towards lower x, towards higher x); the strip's rows as fractions of the window's
    # height (Zorbik's picture is 350 rows: the marker's rows 326 to 328); the marker's colour.
    "zorbik": {"keys": ("4", "6"), "rows": lambda h: (h * 325 // 350, h * 330 // 350),
               "marker": lambda r, g, b: r > 180 and g > 180 and b < 140},
}

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
xdamage = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong]


class XImage(ctypes.Structure):  # the leading fields, up to the data and its line length
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):  # the leading fields
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("pad", ctypes.c_char * 256)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
ALL_PLANES = ctypes.c_ulong(-1).value
Z_PIXMAP = 2
DAMAGE_REPORT_NON_EMPTY = 3
X_NONE = 0


def find_window(display, window, name):
    title = ctypes.c_char_p()
    if x11.XFetchName(display, window, ctypes.byref(title)) and title.value:
        found = title.value == name
        x11.XFree(title)
        if found:
            return window
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return 0
    try:
        for i in range(count.value):
            w = find_window(display, children[i], name)
            if w:
                return w
    finally:
        if children:
            x11.XFree(children)
    return 0


class Probe:
    def __init__(self, game, name):
        self.game = GAMES[game]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("cannot open the display")
        x11.XSetErrorHandler(ERROR_HANDLER)
        self.window = find_window(self.display, x11.XDefaultRootWindow(self.display),
                                  name.encode())
        if not self.window:
            sys.exit(f"no window named {name}")
        attrs = XWindowAttributes()
        x11.XGetWindowAttributes(self.display, self.window, ctypes.byref(attrs))
        self.width = attrs.width
        self.top, self.bottom = self.game["rows"](attrs.height)
        event, error = ctypes.c_int(), ctypes.c_int()
        if not xdamage.XDamageQueryExtension(self.display, ctypes.byref(event),
                                             ctypes.byref(error)):
            sys.exit("the X server has no DAMAGE extension")
        self.damage_event = event.value  # XDamageNotify is the extension's first event
        self.damage = xdamage.XDamageCreate(self.display, self.window, DAMAGE_REPORT_NON_EMPTY)
        self.keycodes = [x11.XKeysymToKeycode(self.display, x11.XStringToKeysym(k.encode()))
                         for k in self.game["keys"]]
        self.fd = x11.XConnectionNumber(self.display)
        self.event = ctypes.create_string_buffer(192)
        self.x = None
        x11.XSync(self.display, 0)

    def marker_x(self):
        """The x of the marker's middle in the strip, the run nearest its last place; None when
        the strip shows none."""
        rows = self.bottom - self.top + 1
        image = x11.XGetImage(self.display, self.window, 0, self.top, self.width, rows, ALL_PLANES,
                              Z_PIXMAP)
        if not image:
            return None
        img = XImage.from_address(image)
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        line = img.bytes_per_line
        x11.XFree(img.data)
        x11.XFree(image)
        marker = self.game["marker"]
        columns = set()
        for y in range(rows):
            base = y * line
            for x in range(self.width):
                b, g, r = data[base + 4 * x], data[base + 4 * x + 1], data[base + 4 * x + 2]
                if marker(r, g, b):
                    columns.add(x)
        if not columns:
            return None
        runs, start, prev = [], None, None
        for x in sorted(columns):
            if start is None or x > prev + 2:
                if start is not None:
                    runs.append((start + prev) / 2)
                start = x
            prev = x
        runs.append((start + prev) / 2)
        if self.x is None:
            return runs[0]
        return min(runs, key=lambda r: abs(r - self.x))

    def damaged(self, until):
        """Waits for the window's next damage up to the monotonic time until; true when one
        came. The damage is taken, so the next change reports again."""
        while True:
            got = False
            while x11.XPending(self.display):
                x11.XNextEvent(self.display, self.event)
                if ctypes.c_int.from_buffer(self.event).value == self.damage_event:
                    got = True
            if got:
                xdamage.XDamageSubtract(self.display, self.damage, X_NONE, X_NONE)
                x11.XFlush(self.display)
                return True
            left = until - time.monotonic()
            if left <= 0:
                return False
            select.select([self.fd], [], [], left)

    def settle(self, seconds):
        """Follows the marker for a while without pressing anything."""
        until = time.monotonic() + seconds
        while self.damaged(until):
            x = self.marker_x()
            if x is not None:
                self.x = x

    def press(self, direction):
        """Presses the key of direction (-1 or +1); the ms from the press to the first frame
        that shows the marker moving that way, and the press's time, or None."""
        code = self.keycodes[0 if direction < 0 else 1]
        self.settle(0)
        pressed = time.monotonic()
        xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        x11.XFlush(self.display)
        deadline = pressed + 0.5
        while self.damaged(deadline):
            seen = time.monotonic()
            x = self.marker_x()
            if x is None:
                continue
            moved = self.x is not None and (x - self.x) * direction > 1
            self.x = x
            if moved:
                return pressed, seen
        return pressed, None


def display_share(log_path, probe_path):
    """For each press timed: what the display added to it, from the frame the game published
    to the photon, as two bounds: from the last frame published before the present that the
    photon shows (low), and from the first frame published since the present before that one
    (high; the answer to the key is in one of the frames that present took). The intervals
    between presents, too."""
    published, presents = [], []
    for line in open(log_path):
        if line.strip():
            t = int(line)
            (published if t > 0 else presents).append(abs(t))
    published.sort()
    presents.sort()
    low, high = [], []
    for line in open(probe_path):
        press_ms, photon_ms, _ = (float(v) for v in line.split())
        photon = photon_ms * 1000
        shown = [p for p in presents if p <= photon]
        if not shown:
            continue
        present = shown[-1]
        previous = shown[-2] if len(shown) > 1 else press_ms * 1000
        taken = [p for p in published if max(previous, press_ms * 1000) <= p <= present]
        if taken:
            low.append((photon - taken[-1]) / 1000)
            high.append((photon - taken[0]) / 1000)
    intervals = [(b - a) / 1000 for a, b in zip(presents, presents[1:]) if b - a < 100_000]
    return low, high, intervals


def summary(values):
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return (f"median {statistics.median(values):.1f} ms, p95 {p95:.1f}, max {values[-1]:.1f} "
            f"({len(values)} presses)")


def main():
    if sys.argv[1] == "--display-share":
        low, high, intervals = display_share(sys.argv[2], sys.argv[3])
        if not low:
            sys.exit("no press matched a published frame")
        print(f"display share, low: {summary(low)}")
        print(f"display share, high: {summary(high)}")
        if intervals:
            intervals.sort()
            print(f"present intervals: median {statistics.median(intervals):.1f} ms, "
                  f"p5 {intervals[len(intervals) // 20]:.1f}, "
                  f"p95 {intervals[len(intervals) * 19 // 20]:.1f}")
        return
    game, name, presses = sys.argv[1], sys.argv[2], int(sys.argv[3])
    probe = Probe(game, name)
    random.seed(os.getpid())
    probe.settle(0.3)
    latencies = []
    direction = 1
    missed = 0
    for _ in range(presses):
        pressed, seen = probe.press(direction)
        if seen is None:
            missed += 1
        else:
            latencies.append((seen - pressed) * 1000)
            print(f"{pressed * 1000:.3f} {seen * 1000:.3f} {(seen - pressed) * 1000:.2f}",
                  flush=True)
        direction = -direction
        probe.settle(0.25 + random.random() * 0.1)
    if not latencies:
        sys.exit("no press showed on the screen")
    print(f"{game}: {summary(latencies)}, {missed} not seen", file=sys.stderr)


if __name__ == "__main__":
    main()

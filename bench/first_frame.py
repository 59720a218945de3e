#!/usr/bin/env python3
"""Starts a program and reports, in milliseconds from the start of the process, when its window
appears and when the window first shows a pixel that is not black. Polls the X server directly
(XGetImage) every 2 ms. It looks at five bands of the window, a few rows each (the bottom one
where the title's first row rises in), so that a look costs about a millisecond rather than a
5 MB copy. Prints "window_ms first_frame_ms pid"; the program is left running for the caller.

Usage: first_frame.py [--name WINDOW_NAME] BINARY [ARG...]
       (DISPLAY from the environment, run in the program's directory; the name is Zorbik unless
       given)
"""
import ctypes
import ctypes.util
import subprocess
import sys
import time

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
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


def band_shows_something(display, window, width, top, rows):
    image = x11.XGetImage(display, window, 0, top, width, rows, ALL_PLANES, Z_PIXMAP)
    if not image:
        return False
    img = XImage.from_address(image)
    data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    x11.XFree(img.data)
    x11.XFree(image)
    # Four bytes a pixel: blue, green, red and an unused one. Look at the colours only.
    colours = bytearray(data)
    colours[3::4] = bytes(len(colours) // 4)
    return colours.count(0) != len(colours)


def shows_something(display, window):
    attrs = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attrs)):
        return False
    rows = max(1, attrs.height // 25)  # one text row of a 4:3 picture, a little less
    tops = [attrs.height * k // 4 for k in range(4)] + [attrs.height - rows]
    return any(band_shows_something(display, window, attrs.width, min(top, attrs.height - rows), rows)
               for top in tops)


def main():
    args = sys.argv[1:]
    name = b"Zorbik"
    if len(args) >= 2 and args[0] == "--name":
        name = args[1].encode()
        args = args[2:]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    x11.XSetErrorHandler(ERROR_HANDLER)
    root = x11.XDefaultRootWindow(display)
    start = time.monotonic()
    game = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window, window_ms = 0, -1
    deadline = start + 20
    while time.monotonic() < deadline and game.poll() is None:
        if not window:
            window = find_window(display, root, name)
            if window:
                window_ms = (time.monotonic() - start) * 1000
        if window and shows_something(display, window):
            print(f"{window_ms:.0f} {(time.monotonic() - start) * 1000:.0f} {game.pid}")
            return
        time.sleep(0.002)
    game.kill()
    sys.exit("no frame within 20 s")


if __name__ == "__main__":
    main()

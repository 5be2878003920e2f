#!/usr/bin/env python3
"""A typed key's echo, as a user sees it: the time from a key press sent through the
X server (XTEST) to the first change of the terminal's window (DAMAGE), for any
terminal program on the display. Run beside a terminal whose line echoes what is
typed (a program port on cat, the virtual modem in command state, xterm -e cat).

    echo_latency.py WINDOW_ID [--keys N] [--gap-ms MIN MAX] [--erase]

Prints one line: "median_ms p90_ms max_ms samples". Between presses it waits a
random gap, so a terminal that polls is met at every phase of its poll; it then
waits for the window to be quiet (no change for 150 ms: a blinking caret is
counted out by its own damage coming before the press). With --erase, every other
key is Backspace, so the line never fills up.
"""
import ctypes
import ctypes.util
import os
import random
import select
import statistics
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]

# A window may go between the look at the tree and the damage made for it: such
# errors are not fatal here.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda display, event: 0)
x11.XSetErrorHandler.argtypes = [ErrorHandler]
x11.XSetErrorHandler.restype = ctypes.c_void_p

XDamageReportNonEmpty = 3
QUIET_MS = 150


def windows_under(dpy, window):
    found = [window]
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if x11.XQueryTree(dpy, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
        for i in range(count.value):
            found += windows_under(dpy, children[i])
        if children:
            x11.XFree(children)
    return found


class Damage:
    def __init__(self, dpy, window):
        self.dpy = dpy
        base, error = ctypes.c_int(), ctypes.c_int()
        if not xdamage.XDamageQueryExtension(dpy, ctypes.byref(base), ctypes.byref(error)):
            sys.exit("echo_latency: the X server has no DAMAGE extension")
        self.notify = base.value  # XDamageNotify
        self.damages = [xdamage.XDamageCreate(dpy, w, XDamageReportNonEmpty) for w in windows_under(dpy, window)]
        self.event = ctypes.create_string_buffer(256)
        self.rearm()

    def rearm(self):
        for d in self.damages:
            xdamage.XDamageSubtract(self.dpy, d, 0, 0)
        x11.XFlush(self.dpy)

    def wait(self, seconds):
        """True when the window changed within `seconds`."""
        end = time.monotonic() + seconds
        fd = x11.XConnectionNumber(self.dpy)
        while True:
            while x11.XPending(self.dpy):
                x11.XNextEvent(self.dpy, self.event)
                if ctypes.c_int.from_buffer(self.event).value == self.notify:
                    return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            select.select([fd], [], [], left)

    def quiet(self, limit=5.0):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            self.rearm()
            if not self.wait(QUIET_MS / 1000):
                return
            time.sleep(0.01)


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    window = int(args[0], 0)
    keys, gap, erase = 40, (20, 90), False
    i = 1
    while i < len(args):
        if args[i] == "--keys":
            keys = int(args[i + 1]); i += 2
        elif args[i] == "--gap-ms":
            gap = (int(args[i + 1]), int(args[i + 2])); i += 3
        elif args[i] == "--erase":
            erase = True; i += 1
        else:
            sys.exit("echo_latency: unknown argument " + args[i])
    dpy = x11.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
    if not dpy:
        sys.exit("echo_latency: cannot open the display")
    x11.XSetErrorHandler(ignore_errors)
    damage = Damage(dpy, window)
    codes = [x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(name)) for name in (b"a", b"BackSpace")]
    rng = random.Random(26)
    samples = []
    for n in range(keys):
        damage.quiet()
        time.sleep(rng.uniform(*gap) / 1000)
        damage.rearm()
        code = codes[1] if erase and n % 2 else codes[0]
        start = time.monotonic()
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
        x11.XFlush(dpy)
        if damage.wait(2.0):
            samples.append((time.monotonic() - start) * 1000)
    if not samples:
        sys.exit("echo_latency: no key was echoed")
    samples.sort()
    p90 = samples[min(len(samples) - 1, int(len(samples) * 0.9))]
    print("%.2f %.2f %.2f %d" % (statistics.median(samples), p90, samples[-1], len(samples)))


if __name__ == "__main__":
    main()

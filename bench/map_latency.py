#!/usr/bin/env python3
"""Start to a mapped window: runs COMMAND and prints the seconds from its start to the
first top-level window the X server maps (MapNotify on the root), then ends it.

    map_latency.py [--keep] -- COMMAND [ARGS...]

With --keep the program is left running (its pid is printed after the time).
"""
import ctypes
import ctypes.util
import os
import select
import signal
import subprocess
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

SubstructureNotifyMask = 1 << 19
MapNotify = 19


def main():
    args = sys.argv[1:]
    keep = False
    if args and args[0] == "--keep":
        keep, args = True, args[1:]
    if args and args[0] == "--":
        args = args[1:]
    if not args:
        sys.exit(__doc__)
    dpy = x11.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
    if not dpy:
        sys.exit("map_latency: cannot open the display")
    x11.XSelectInput(dpy, x11.XDefaultRootWindow(dpy), SubstructureNotifyMask)
    x11.XSync(dpy, 0)
    event = ctypes.create_string_buffer(256)
    start = time.monotonic()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    fd = x11.XConnectionNumber(dpy)
    mapped = None
    while mapped is None and time.monotonic() - start < 30:
        while x11.XPending(dpy):
            x11.XNextEvent(dpy, event)
            if ctypes.c_int.from_buffer(event).value == MapNotify:
                mapped = time.monotonic() - start
                break
        if mapped is None:
            select.select([fd], [], [], 0.05)
    if not keep:
        try:
            os.killpg(child.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        child.wait()
    if mapped is None:
        sys.exit("map_latency: no window was mapped within 30 s")
    print("%.3f" % mapped + (" %d" % child.pid if keep else ""))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Records what full-screen programs write to an 80 x 24 xterm, for the emulation 5
comparison tests. Each stream is the program's output on a pty (TERM=xterm, a UTF-8
locale) while a fixed schedule of keys is typed; the .bin files beside this script
were made with it. Usage: capture.py NAME... (vim less top htop mc dialog tmux vttest1
vttest2), run from this directory."""
import os, pty, select, struct, fcntl, termios, time, sys, tempfile, signal

ROWS, COLS = 24, 80

def run(argv, keys, settle=0.6, env_extra=None):
    pid, fd = pty.fork()
    if pid == 0:
        env = {"TERM": "xterm", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "HOME": os.environ.get("HOME", "/root"),
               "PATH": "/usr/bin:/bin", "SHELL": "/bin/sh"}
        env.update(env_extra or {})
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    out = bytearray()

    def drain(seconds):
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([fd], [], [], max(0, end - time.time()))
            if not r:
                continue
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            out.extend(data)
        return True

    drain(settle * 2)
    for k, wait in keys:
        os.write(fd, k)
        if not drain(wait):
            break
    drain(0.5)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    return bytes(out)

def sample_file():
    f = tempfile.NamedTemporaryFile("w", suffix=".c", delete=False)
    for i in range(1, 301):
        f.write("/* line %d */ static int value_%d = %d; // ünïcödé ─│┌┐ → ok\n" % (i, i, i * 7))
    f.close()
    return f.name

def capture(name):
    if name == "vim":
        path = sample_file()
        keys = [(b"j", 0.02)] * 120 + [(b"k", 0.02)] * 120 + [(b":q\r", 0.4)]
        return run(["vim", "-u", "NONE", "-i", "NONE", "-N", "-c", "syntax on", "-c", "set ruler laststatus=2", path], keys)
    if name == "less":
        path = sample_file()
        keys = [(b" ", 0.15)] * 3 + [(b"b", 0.15)] * 3 + [(b"\x1b[B", 0.05)] * 5 + [(b"\x1b[A", 0.05)] * 5 + [(b"q", 0.3)]
        return run(["less", path], keys)
    if name == "top":
        return run(["top", "-d", "1"], [(b"", 1.3), (b"q", 0.3)])
    if name == "htop":
        return run(["htop", "-d", "10"], [(b"", 1.3), (b"q", 0.3)])
    if name == "mc":
        return run(["mc", "-u"], [(b"", 1.0), (b"\x1b[21~", 0.6)], settle=1.0)
    if name == "dialog":
        return run(["dialog", "--title", "Orvane", "--msgbox", "Hello from dialog: ─ line drawing and a longer text that wraps", "10", "40"],
                   [(b"", 0.3), (b"\r", 0.3)])
    if name == "tmux":
        return run(["tmux", "-f", "/dev/null", "-L", "orvcapture", "new-session", "sh"],
                   [(b"", 0.5), (b"echo left\r", 0.3), (b"\x02%", 0.6), (b"echo right; ls /\r", 0.5),
                    (b"exit\r", 0.4), (b"exit\r", 0.5)], settle=0.8)
    if name in ("vttest1", "vttest2"):
        menu = name[-1].encode()
        # vttest asks for the device attributes first and waits for them.
        return run(["vttest"], [(b"\x1b[?1;2c", 1.0), (menu + b"\r", 0.6)] + [(b"\r", 0.5)] * 8 + [(b"0\r", 0.3)])
    raise SystemExit("unknown stream " + name)

if __name__ == "__main__":
    for name in sys.argv[1:]:
        data = capture(name)
        with open(name + ".bin", "wb") as f:
            f.write(data)
        print(name, len(data))

#!/usr/bin/env python3
"""The bytes `moire --terminal` writes per frame, against a full redraw of the same frames:

  bench/terminal-bytes.py [BUILD] [--seconds S]

BUILD is a build folder with moire and moire-term-bytes (default build). First the same-run
comparison of moire-term-bytes (3000 frames of the scene through a view that writes the changed
cells and one that redraws every frame, at each colour depth and palette); then the real demo in
an 80 x 50 pseudo-terminal, 24-bit colour, palette 0, for S seconds (default 10) paced as it is
by default (30 frames a second) and again unpaced (--fps 0), with every byte read as it comes.
Frames are counted by their end-of-update marks; bytes a frame are all bytes over the frames.
"""

import argparse
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import time

END_UPDATE = b"\x1b[?2026l"


def run_demo(moire, args, seconds):
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 80, 0, 0))
        os.chdir(os.path.dirname(moire))
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "TERM": "xterm-256color",
               "COLORTERM": "truecolor"}
        os.execve(moire, [moire, "--terminal", "--palette", "0"] + args, env)
    total, frames, tail = 0, 0, b""
    start = time.monotonic()
    end = start + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            chunk = os.read(fd, 1 << 16)
            total += len(chunk)
            both = tail + chunk
            frames += both.count(END_UPDATE)
            tail = both[-(len(END_UPDATE) - 1):]
    elapsed = time.monotonic() - start
    # A frame may be waiting for the terminal to take it: keep reading until the demo has ended.
    os.write(fd, b"q")
    while os.waitpid(pid, os.WNOHANG)[0] == 0:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                os.read(fd, 1 << 16)
            except OSError:
                break
    os.close(fd)
    return total, frames, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=10.0)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    moire = os.path.join(build, "moire")
    bytes_tool = os.path.join(build, "moire-term-bytes")
    for program in (moire, bytes_tool):
        if not os.access(program, os.X_OK):
            sys.exit("terminal-bytes: no %s: build it first" % program)
    table = subprocess.run([bytes_tool, "3000"], cwd=build, check=True, capture_output=True,
                           text=True).stdout
    print(table)
    full = next(float(line.split()[3]) for line in table.splitlines()
                if line.startswith("24-bit") and line.split()[1] == "0")
    print("the demo, 80x50, 24-bit colour, palette 0, %.0f s each:" % options.seconds)
    print("%-9s %8s %8s %10s %12s %7s" % ("run", "frames", "frames/s", "bytes/frame",
                                            "bytes/s", "/ full"))
    for name, args in (("paced", []), ("unpaced", ["--fps", "0"])):
        total, frames, elapsed = run_demo(moire, args, options.seconds)
        per_frame = total / max(frames, 1)
        print("%-9s %8d %8.1f %10.0f %12.0f %7.3f" % (name, frames, frames / elapsed, per_frame,
                                                      total / elapsed, per_frame / full))
    return 0


if __name__ == "__main__":
    sys.exit(main())

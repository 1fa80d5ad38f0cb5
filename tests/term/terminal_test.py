#!/usr/bin/env python3
"""The demo in a terminal, as a person meets it: `moire --terminal` run in a pseudo-terminal,
what it writes read back by a terminal emulator (pyte), cell by cell.

  terminal_test.py MOIRE GOLDEN_DIR FONT

MOIRE is the built demo (run in its own folder, where the build keeps font8x8.ppm), GOLDEN_DIR
the composed 80 x 50 screens as text files (a blank is a space, a tile its code as a digit, ':'
for 10), FONT the font image the demo reads. Checks:
  - held frames (--frame N --still) of all three palettes show the golden screen, letters as
    themselves in the font's text colour, tiles as blocks and shades in the tile's two colours,
    covering the share of the cell each colour covers in the font;
  - at 256 and at 16 colours the same characters, in the palette colours nearest the font's;
  - every way out gives the terminal back (main screen, cursor, colours, modes): q, Q and Escape
    with status 0, Ctrl+C as SIGINT (130), SIGTERM (143), SIGHUP (129), and the terminal closed
    under it; space ends no run;
  - a terminal smaller than 80 x 50: the middle rows as characters, or two rows a line in half
    blocks of the cells' mean colours, each said in the top line for a while; a resize is followed;
  - with no display and no SDL_VIDEODRIVER the demo picks the terminal by itself;
  - no terminal on standard output, or TERM=dumb: one line and status 1.
Exit status 0 when all pass, 1 on a failure, 77 (skipped) without python3-pyte.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios
import time

try:
    import pyte
except ImportError:
    print("terminal: skipped: python3-pyte is missing (apt-get install python3-pyte)")
    sys.exit(77)

BEGIN_UPDATE = b"\x1b[?2026h"
END_UPDATE = b"\x1b[?2026l"
LEAVE = b"\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"
TEXT_COLOUR = (0xEC, 0xF0, 0xFF)
BLACK = (0, 0, 0)

# The block and shade characters, with the share of the cell (in 64ths) each draws in its ink.
# A cell may take either of two forms that draw the same picture in swapped colours (a space
# on a colour or a full block of it, an upper half or a lower one, ...): both are fine.
SHARES = {"\u2588": 64, "\u2580": 32, "\u2584": 32, "\u258c": 32, "\u2590": 32,
          "\u2594": 8, "\u2581": 8, "\u258f": 8, "\u2595": 8, "\u2587": 56, "\u2589": 56,
          "\u2591": 16, "\u2592": 32, "\u2593": 48}

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


# ---- the font, read here on its own ----

def read_font(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    width, height = int(fields[1]), int(fields[2])
    raster = data[pos + 1:]
    cells = {}
    for code in range(128):
        x0, y0 = code % 16 * 8, code // 16 * 8
        pixels = []
        for y in range(8):
            for x in range(8):
                i = 3 * ((y0 + y) * width + x0 + x)
                pixels.append(tuple(raster[i:i + 3]))
        cells[code] = pixels
    assert width == 128 and height == 64
    return cells


def mean(pixels):
    return tuple((sum(p[c] for p in pixels) + len(pixels) // 2) // len(pixels) for c in range(3))


# ---- colours as pyte reports them ----

def hexcolour(rgb):
    return "%02x%02x%02x" % rgb


CUBE = [0, 95, 135, 175, 215, 255]


def palette256(index):
    if index < 232:
        i = index - 16
        return (CUBE[i // 36], CUBE[i // 6 % 6], CUBE[i % 6])
    v = 8 + 10 * (index - 232)
    return (v, v, v)


def nearest256(rgb):
    """The nearest colour of the cube and the grey ramp, by plain RGB distance."""
    def distance(a, b):
        return sum((x - y) ** 2 for x, y in zip(a, b))
    return min((palette256(i) for i in range(16, 256)), key=lambda c: distance(c, rgb))


BASIC_NAMES = {"black", "red", "green", "brown", "blue", "magenta", "cyan", "white"}


# ---- a run of the demo in a pseudo-terminal ----

class Run:
    def __init__(self, moire, args, columns=80, lines=50, env=None):
        self.columns, self.lines = columns, lines
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                       "TERM": "xterm-256color", "COLORTERM": "truecolor"}
        environment.update(env or {})
        environment = {k: v for k, v in environment.items() if v is not None}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))
                os.chdir(os.path.dirname(moire))
                os.execve(moire, [moire] + args, environment)
            finally:
                os._exit(127)
        self.modes = None
        self.output = b""
        self.screen = pyte.Screen(columns, lines)
        self.stream = pyte.ByteStream(self.screen)
        self.status = None

    def read(self, seconds):
        """Reads what comes for a while, feeding the emulator; stops early at the end."""
        if self.fd < 0:
            time.sleep(seconds)
            return
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return
            try:
                chunk = os.read(self.fd, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            self.output += chunk
            self.stream.feed(chunk)

    def settle(self, quiet=0.3, limit=10.0):
        """Reads until a whole frame has come since the call and then nothing for `quiet`
        seconds."""
        start = len(self.output)
        end = time.monotonic() + limit
        while time.monotonic() < end:
            before = len(self.output)
            self.read(quiet)
            if len(self.output) == before and END_UPDATE in self.output[start:]:
                return True
        return False

    def send(self, data):
        os.write(self.fd, data)

    def resize(self, columns, lines):
        self.columns, self.lines = columns, lines
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))
        self.screen.resize(lines, columns)

    def finish(self, limit=5.0):
        """Waits for the end, reading what is left; the exit status as a shell gives it."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.read(0.2)
                code = os.waitstatus_to_exitcode(status)
                self.status = 128 - code if code < 0 else code
                return self.status
            self.read(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        self.status = None
        return None

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def text(self, line):
        return "".join(self.screen.buffer[line][x].data for x in range(self.columns))


def read_golden(path):
    lines = open(path, encoding="ascii").read().split("\n")
    assert len(lines) >= 50
    return [line.ljust(80)[:80] for line in lines[:50]]


def golden_code(ch):
    if ch == " ":
        return 32
    if "0" <= ch <= ":":
        return ord(ch) - ord("0")
    return ord(ch)


def check_cells(run, golden, font, what, first_row=0, top=0, lines=50, depth="24"):
    """The run's screen against rows first_row.. of a golden screen, as characters."""
    wrong = 0
    for line in range(lines):
        for x in range(80):
            ch = golden[first_row + line][x]
            cell = run.screen.buffer[top + line][x]
            code = golden_code(ch)
            problem = None
            if code == 32:
                shown = cell.bg if cell.data == " " else cell.fg if cell.data == "\u2588" else None
                if shown is None or (depth == "24" and shown != "000000"):
                    problem = "a blank"
            elif code >= 33:
                if cell.data != ch:
                    problem = "the letter %r" % ch
                elif depth == "24" and (cell.fg != hexcolour(TEXT_COLOUR) or cell.bg != "000000"):
                    problem = "%r in the text colour on black" % ch
                elif depth == "256" and cell.fg != hexcolour(nearest256(TEXT_COLOUR)):
                    problem = "%r in the text colour's nearest" % ch
            else:
                problem = check_tile(cell, font[code], depth)
            if problem:
                wrong += 1
                if wrong <= 5:
                    fail("%s: cell %d,%d (%r) shows %r fg %s bg %s, not %s" % (
                        what, x, first_row + line, ch, cell.data, cell.fg, cell.bg, problem))
    return wrong == 0


def check_tile(cell, pixels, depth):
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    colours = sorted(counts)
    if depth == "16":
        # The two colours may be one basic colour: a space on it, or a full block of a bright one.
        if cell.data not in SHARES and cell.data != " ":
            return "a block, a shade or a space"
        shown = [cell.bg] if cell.data == " " else [cell.fg] if cell.data == "\u2588" else \
            [cell.fg, cell.bg]
        return None if set(shown) <= BASIC_NAMES else "basic colours"
    if depth == "256":
        colours = [nearest256(c) for c in colours]
    names = {hexcolour(c) for c in colours}
    if cell.data == " " and len(names) == 1:
        return None if cell.bg in names else "a space in the tile's one colour"
    if cell.data not in SHARES:
        return "a block or shade"
    if cell.data == "\u2588":
        return None if cell.fg in names else "a full block of a tile colour"
    if {cell.fg, cell.bg} != names:
        return "the tile's colours %s" % sorted(names)
    if depth == "24":
        ink = next(c for c in counts if hexcolour(c) == cell.fg)
        if SHARES[cell.data] != counts[ink]:
            return "ink on %d of 64 pixels" % counts[ink]
    return None


def restored(run, modes_before, what):
    """The terminal as it was: the leave sequence after the last frame, the modes unchanged."""
    ok = True
    tail = run.output[run.output.rfind(END_UPDATE) + len(END_UPDATE):] \
        if END_UPDATE in run.output else run.output
    if LEAVE not in tail:
        fail("%s: no main screen, cursor and colours given back at the end" % what)
        ok = False
    try:
        modes_after = termios.tcgetattr(run.fd)
    except termios.error:
        modes_after = None
    if modes_after != modes_before:
        fail("%s: the terminal's modes differ after the run" % what)
        ok = False
    return ok


def main():
    moire, golden_dir, font_path = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    font = read_font(font_path)
    goldens = {
        (0, 0): read_golden(os.path.join(golden_dir, "frame-0000-palette-0.txt")),
        (593, 1): read_golden(os.path.join(golden_dir, "frame-0593-palette-1.txt")),
        (5000, 2): read_golden(os.path.join(golden_dir, "frame-5000-palette-2.txt")),
    }

    def held(frame, palette, **kwargs):
        return Run(moire, ["--terminal", "--frame", str(frame), "--palette", str(palette),
                           "--still"], **kwargs)

    # Held frames of the three palettes in 24-bit colour, each ended by another quit key.
    for ((frame, palette), golden), key in zip(goldens.items(), [b"q", b"Q", b"\x1b"]):
        what = "frame %d palette %d" % (frame, palette)
        run = held(frame, palette)
        modes = termios.tcgetattr(run.fd)
        if not run.settle():
            fail(what + ": no whole frame within 10 s")
        if BEGIN_UPDATE not in run.output or b"\x1b[?1049h" not in run.output:
            fail(what + ": no alternate screen or synchronized frame")
        if not run.screen.cursor.hidden:
            fail(what + ": the cursor is shown")
        check_cells(run, golden, font, what)
        # Held still, nothing more is written.
        before = len(run.output)
        run.read(0.4)
        if len(run.output) != before:
            fail("%s: %d bytes written while nothing changed" % (what, len(run.output) - before))
        run.send(key)
        if run.finish() != 0:
            fail("%s: key %r ends with %s, not 0" % (what, key, run.status))
        restored(run, modes, "%s, key %r" % (what, key))
        run.close()

    # 256 and 16 colours: the same characters, in the colours of the depth.
    for depth, env in [("256", {"COLORTERM": None, "TERM": "xterm-256color"}),
                       ("16", {"COLORTERM": None, "TERM": "xterm"})]:
        run = held(593, 1, env=env)
        run.settle()
        check_cells(run, goldens[(593, 1)], font, depth + " colours", depth=depth)
        if depth == "256" and b"\x1b[38;2" in run.output:
            fail("24-bit colour written to a 256-colour terminal")
        if depth == "16" and (b"\x1b[38;5" in run.output or b"\x1b[38;2" in run.output):
            fail("more than 16 colours written to a basic terminal")
        run.send(b"q")
        run.finish()
        run.close()

    # The other ways out, from a moving demo.
    for how, expected in [("Ctrl+C", 130), ("SIGTERM", 143), ("SIGHUP", 129), ("space", None)]:
        run = Run(moire, ["--terminal"])
        modes = termios.tcgetattr(run.fd)
        run.read(0.5)
        if how == "Ctrl+C":
            run.send(b"\x03")
        elif how == "space":
            run.send(b" ")
        else:
            os.kill(run.pid, signal.SIGTERM if how == "SIGTERM" else signal.SIGHUP)
        if expected is None:
            before = len(run.output)
            run.read(1.0)
            if os.waitpid(run.pid, os.WNOHANG)[0] != 0 or len(run.output) == before:
                fail("space ended the run or stopped the frames")
            run.send(b"q")
            expected = 0
        if run.finish() != expected:
            fail("%s: status %s, not %d" % (how, run.status, expected))
        restored(run, modes, how)
        run.close()

    # The terminal closed under the demo: it ends (by the hang-up, or on the failed write).
    run = Run(moire, ["--terminal"])
    run.read(0.5)
    run.close()
    status = run.finish()
    if status not in (129, 1):
        fail("a closed terminal: status %s, not 129 or 1" % status)

    # Smaller terminals: the middle rows as characters; two rows a line in half blocks.
    run = held(593, 1, lines=40)
    run.settle()
    if not run.text(0).startswith("moire: a 80x40 terminal shows the middle 80x40"):
        fail("80x40: the top line does not say what is shown: %r" % run.text(0))
    run.read(3.3)
    check_cells(run, goldens[(593, 1)], font, "80x40", first_row=5, lines=40)
    run.send(b"q")
    run.finish()
    run.close()

    run = held(593, 1, lines=24)
    run.settle()
    if not run.text(0).startswith("moire: a 80x24 terminal shows two rows a line as blocks"):
        fail("80x24: the top line does not say what is shown: %r" % run.text(0))
    run.read(3.3)
    golden = goldens[(593, 1)]
    means = {code: mean(font[code]) for code in range(128)}
    wrong = 0
    for line in range(24):
        for x in range(80):
            upper = means[golden_code(golden[1 + 2 * line][x])]
            lower = means[golden_code(golden[2 + 2 * line][x])]
            cell = run.screen.buffer[line][x]
            top, bottom = hexcolour(upper), hexcolour(lower)
            fine = (cell.data == "\u2580" and (cell.fg, cell.bg) == (top, bottom)) or \
                (cell.data == "\u2584" and (cell.fg, cell.bg) == (bottom, top)) or \
                (cell.data == " " and top == bottom == cell.bg) or \
                (cell.data == "\u2588" and top == bottom == cell.fg)
            if not fine:
                wrong += 1
                if wrong <= 3:
                    fail("80x24: line %d column %d shows %r %s/%s, not the means %s/%s" % (
                        line, x, cell.data, cell.fg, cell.bg, hexcolour(upper), hexcolour(lower)))
    run.send(b"q")
    run.finish()
    run.close()

    # A resize is followed: smaller, then back to the whole screen.
    run = held(0, 0)
    run.settle()
    run.resize(80, 40)
    run.settle()
    if not run.text(0).startswith("moire: a 80x40 terminal"):
        fail("a resize to 80x40 is not followed: %r" % run.text(0))
    run.resize(80, 50)
    run.settle()
    check_cells(run, goldens[(0, 0)], font, "resized back to 80x50")
    run.send(b"q")
    run.finish()
    run.close()

    # Chosen by itself with no display; not when SDL_VIDEODRIVER names a driver.
    bare = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "SDL_VIDEODRIVER": None}
    run = Run(moire, ["--frame", "5000", "--palette", "2", "--still"], env=bare)
    run.settle()
    check_cells(run, goldens[(5000, 2)], font, "no display, no --terminal")
    run.send(b"q")
    if run.finish() != 0:
        fail("no display: q ends with %s" % run.status)
    run.close()
    run = Run(moire, [], env=dict(bare, SDL_VIDEODRIVER="dummy"))
    run.read(1.0)
    if b"\x1b[?1049h" in run.output:
        fail("SDL_VIDEODRIVER=dummy still gives the terminal")
    os.kill(run.pid, signal.SIGTERM)
    run.finish()
    run.close()

    # No terminal to take over, or one that cannot place its cursor: one line and status 1,
    # nothing written on standard output.
    for what, env, stdout in [("standard output a pipe", {}, subprocess.PIPE),
                              ("TERM=dumb", {"TERM": "dumb"}, None)]:
        environment = dict(os.environ, LANG="C.UTF-8", **env)
        if stdout is None:
            # In a pseudo-terminal, so that only TERM is wrong.
            run = Run(moire, ["--terminal"], env={"TERM": "dumb"})
            status = run.finish()
            out = run.output.decode("utf-8", "replace")
            run.close()
            if status != 1 or "cannot place its cursor" not in out or "\x1b[" in out:
                fail("%s: status %s, said %r" % (what, status, out))
            continue
        done = subprocess.run([moire, "--terminal"], cwd=os.path.dirname(moire), env=environment,
                              stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                              timeout=20)
        said = done.stderr.decode()
        if done.returncode != 1 or done.stdout != b"" or \
                said != "moire: cannot show the demo in the terminal: standard output is not " \
                        "a terminal\n":
            fail("%s: status %d, wrote %r, said %r" % (what, done.returncode, done.stdout, said))

    if failures:
        print("terminal: %d failure(s)" % len(failures))
        return 1
    print("terminal: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

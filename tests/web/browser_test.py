#!/usr/bin/python3
"""The demo's web page in a real browser: headless Chromium driven through Selenium.

    tests/web/browser_test.py [--web DIR] [--shot PROGRAM] [--screenshot FILE.png]

DIR holds the built page (make web; default build-web/site), PROGRAM is the desktop moire-shot
(default build/moire-shot). The page is served from this process on 127.0.0.1 at a port the
system picks. Checks, each reported on its own line:

  - the page starts and shows frames; two screenshots a moment apart differ and hold only the
    font's colours of one palette, each of that palette's tile colours among them, so the
    scaled picture is not smoothed;
  - space starts a new pass and the frames go on; Escape ends the demo and the page says so;
    other keys act as on the desktop (the down arrow does nothing, F2 ends it);
  - for a forced palette and frame the canvas holds exactly moire-shot's picture;
  - nothing is written to the browser console at error level, on any page loaded;
  - opened from the disk (file://), the page loads nothing and says that it must be served by
    a web server, and how (make web-serve).

It also measures the frames per second the page reaches and the browser's animation frames in
the same time, and with --screenshot saves a picture of the page (a fixed palette and frame).
Ends with "N passed, M failed" and status 0 only when nothing failed; 2 when it cannot start.
Every process it starts (chromedriver, and the browser chromedriver starts) is ended by its
own id.
"""

import argparse
import base64
import functools
import http.server
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WIDTH, HEIGHT = 640, 400
# A window whose picture is scaled by a factor that is not a whole number, so that smoothing
# would show as colours the font does not have.
WINDOW = (1000, 700)
# Frames compared with moire-shot: (palette, frame), far into the scroll text and the last frame
# both take, which the page seeks as moire-shot does.
FORCED = [(0, 0), (1, 123), (2, 4321), (1, 2147483647)]

CHROMIUM_FLAGS = [
    "--headless=new",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--force-device-scale-factor=1",
    "--window-size=%d,%d" % WINDOW,
]

FRAMES_JS = (
    "return (window.Module && Module.calledRun && Module._moire_frames)"
    " ? Module._moire_frames() : 0;"
)


class Failure(Exception):
    pass


# ---- pictures -----------------------------------------------------------------------------


def font_colours(path):
    """The colours of the font image's glyph cells: {code: set of (r, g, b)}."""
    width, height, rgb = read_ppm(path)
    columns = width // 8
    cells = {}
    for code in range(columns * (height // 8)):
        x0, y0 = (code % columns) * 8, (code // columns) * 8
        cells[code] = {
            tuple(rgb[((y0 + y) * width + x0 + x) * 3 : ((y0 + y) * width + x0 + x) * 3 + 3])
            for y in range(8)
            for x in range(8)
        }
    return cells


def palette_colours(cells):
    """For each palette 0-2: (every colour its frames may hold, the colours of its tiles)."""
    text = set().union(*(cells[c] for c in range(32, 127))) | {(0, 0, 0)}
    result = []
    for palette in range(3):
        tiles = set().union(*(cells[4 * palette + i] for i in range(3)))
        result.append((tiles | text, tiles))
    return result


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        if data[at : at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("%s is not an 8-bit P6 pixmap" % path)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1 : at + 1 + width * height * 3]


def decode_png(png):
    """(width, height, RGB bytes) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("a screenshot is not a PNG")
    at, idat, header = 8, [], None
    while at < len(png):
        (length,) = struct.unpack(">I", png[at : at + 4])
        kind, body = png[at + 4 : at + 8], png[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise Failure("screenshot PNG of a kind this test does not read")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    if channels == 3:
        return width, height, b"".join(rows)
    rgb = bytearray()
    for line in rows:
        for x in range(width):
            rgb += line[x * 4 : x * 4 + 3]
    return width, height, bytes(rgb)


def colours_of(rgb):
    return {tuple(rgb[i : i + 3]) for i in range(0, len(rgb), 3)}


def hexes(colours):
    return " ".join(sorted("%02x%02x%02x" % c for c in colours))


# ---- processes ----------------------------------------------------------------------------


def children_by_parent():
    tree = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields after it do not.
        ppid = int(stat[stat.rindex(")") + 2 :].split()[1])
        tree.setdefault(ppid, []).append(int(name))
    return tree


def descendants(pid):
    tree, found, todo = children_by_parent(), [], [pid]
    while todo:
        for child in tree.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def end_process(pid, grace=5.0):
    """Ends one process by its id: SIGTERM, then SIGKILL after the grace time."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            try:
                waited, _ = os.waitpid(pid, os.WNOHANG)
                if waited == pid:
                    return
            except ChildProcessError:
                # Not our child: gone once /proc no longer has it (or it is a zombie).
                try:
                    with open("/proc/%d/stat" % pid) as f:
                        if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                            return
                except OSError:
                    return
            time.sleep(0.05)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(
        http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"}
    )

    def log_message(self, *args):
        pass


# ---- the test -----------------------------------------------------------------------------


class BrowserTest:
    def __init__(self, args):
        self.args = args
        self.passed = 0
        self.failed = 0
        self.driver = None
        self.base = None
        self.console = []
        cells = font_colours(os.path.join(ROOT, "data", "font8x8.ppm"))
        self.palettes = palette_colours(cells)

    def check(self, name, body):
        try:
            note = body()
        except (Failure, WebDriverException) as e:
            self.failed += 1
            print("web: FAIL %s: %s" % (name, str(e).strip().splitlines()[0]), flush=True)
        else:
            self.passed += 1
            print("web: ok   %s%s" % (name, " (%s)" % note if note else ""), flush=True)

    # -- page helpers --

    def load(self, query=""):
        self.collect_console()
        self.driver.get(self.base + "index.html" + query)

    def collect_console(self):
        if self.driver is not None:
            self.console += self.driver.get_log("browser")

    def frames(self):
        return self.driver.execute_script(FRAMES_JS)

    def state(self):
        return self.driver.execute_script("return document.body.dataset.state;")

    def line(self):
        return self.driver.find_element(By.ID, "line").text

    def wait_for(self, what, condition, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise Failure("no %s within %g s (page says %r)" % (what, timeout, self.line()))

    def canvas_shot(self):
        png = self.driver.find_element(By.ID, "canvas").screenshot_as_png
        return decode_png(png)

    def canvas_pixels(self):
        """The canvas's own 640 × 400 pixels as RGB bytes."""
        encoded = self.driver.execute_script(
            """
            const c = document.getElementById('canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 4)
                s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return [c.width, c.height, btoa(s)];
            """
        )
        width, height, data = encoded
        return width, height, base64.b64decode(data)

    def press(self, key):
        # Held for a few frames, as a hand holds a key: the demo sees only keys still down when
        # it polls, once per animation frame.
        ActionChains(self.driver).key_down(key).pause(0.1).key_up(key).perform()

    # -- checks --

    def starts_and_moves(self):
        self.load()
        self.wait_for("first frame", lambda: self.frames() >= 1)
        if self.state() != "running":
            raise Failure("page state %r after the first frame" % self.state())
        self.wait_for("tenth frame", lambda: self.frames() >= 10)
        w1, h1, first = self.canvas_shot()
        time.sleep(0.5)
        w2, h2, second = self.canvas_shot()
        if (w1, h1) != (w2, h2) or w1 < WIDTH:
            raise Failure("screenshots of %dx%d and %dx%d" % (w1, h1, w2, h2))
        if first == second:
            raise Failure("two screenshots half a second apart are the same")
        seen = colours_of(first) | colours_of(second)
        fits = [p for p, (allowed, _) in enumerate(self.palettes) if seen <= allowed]
        if len(fits) != 1:
            raise Failure(
                "%d colours fit no single palette (smoothed?): %s"
                % (len(seen), hexes(set(sorted(seen)[:12])))
            )
        missing = self.palettes[fits[0]][1] - seen
        if missing:
            raise Failure("palette %d without its tile colours %s" % (fits[0], hexes(missing)))
        return "palette %d, picture scaled to %dx%d" % (fits[0], w1, h1)

    def rates(self, seconds=3.0):
        """Frames shown and the browser's animation frames per second over a few seconds."""
        frames = FRAMES_JS[len("return ") : -1]
        begin = self.driver.execute_script(
            "window.ticks = 0; (function t() { ++window.ticks; requestAnimationFrame(t); })();"
            "return [performance.now(), %s];" % frames
        )
        time.sleep(seconds)
        end = self.driver.execute_script(
            "return [performance.now(), %s, window.ticks];" % frames
        )
        elapsed = (end[0] - begin[0]) / 1000.0
        return (end[1] - begin[1]) / elapsed, end[2] / elapsed

    def measures_speed(self):
        fps, ticks = self.rates()
        if fps <= 0:
            raise Failure("no frames shown")
        return "%.1f frames per second; the browser's animation frames %.1f per second" % (
            fps,
            ticks,
        )

    def measures_unpaced_speed(self):
        self.load("?unpaced")
        self.wait_for("first frame", lambda: self.frames() >= 1)
        fps, _ = self.rates()
        if fps <= 0:
            raise Failure("no frames shown")
        return "%.0f frames per second, %.2f ms a frame" % (fps, 1000.0 / fps)

    def space_goes_on(self):
        self.press(Keys.SPACE)
        before = self.frames()
        time.sleep(0.5)
        if self.state() != "running":
            raise Failure("page state %r after space" % self.state())
        if self.frames() <= before + 5:
            raise Failure("frames stopped after space (%d, then %d)" % (before, self.frames()))

    def escape_ends(self):
        self.press(Keys.ESCAPE)
        self.wait_for("end after Escape", lambda: self.state() == "ended", timeout=2.0)
        if "ended" not in self.line():
            raise Failure("the line under the picture says %r" % self.line())
        count = self.frames()
        time.sleep(0.3)
        if self.frames() != count:
            raise Failure("frames go on after the end")
        return "page says %r" % self.line()

    def keys_as_on_the_desktop(self):
        # The browser's SDL reports the down arrow with a symbol whose low byte is the code of
        # "Q"; on the desktop it does nothing, and F2 shares Escape's code.
        self.load()
        self.wait_for("first frame", lambda: self.frames() >= 1)
        self.press(Keys.ARROW_DOWN)
        time.sleep(0.3)
        if self.state() != "running":
            raise Failure("the down arrow ended the demo")
        self.press(Keys.F2)
        self.wait_for("end after F2", lambda: self.state() == "ended", timeout=2.0)

    def equals_moire_shot(self, palette, frame):
        self.load("?palette=%d&frame=%d&still" % (palette, frame))
        self.wait_for("forced frame", lambda: self.frames() >= 1)
        width, height, pixels = self.canvas_pixels()
        expected_path = os.path.join(self.args.work, "shot-%d-%d.ppm" % (palette, frame))
        subprocess.run(
            [
                self.args.shot,
                "--frame", str(frame),
                "--palette", str(palette),
                "--out", expected_path,
                "--font", os.path.join(ROOT, "data", "font8x8.ppm"),
            ],
            check=True,
        )
        ew, eh, expected = read_ppm(expected_path)
        if (width, height) != (ew, eh):
            raise Failure("canvas %dx%d, moire-shot %dx%d" % (width, height, ew, eh))
        if pixels != expected:
            actual_path = os.path.join(self.args.work, "page-%d-%d.ppm" % (palette, frame))
            with open(actual_path, "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
            wrong = sum(1 for i in range(0, len(pixels), 3) if pixels[i : i + 3] != expected[i : i + 3])
            raise Failure("%d pixels differ; see %s" % (wrong, actual_path))

    def save_screenshot(self):
        self.load("?palette=1&frame=200&still")
        self.wait_for("frame for the screenshot", lambda: self.frames() >= 1)
        self.driver.save_screenshot(self.args.screenshot)
        return self.args.screenshot

    def explains_itself_from_disk(self):
        self.collect_console()
        self.driver.get("file://" + os.path.join(os.path.abspath(self.args.web), "index.html"))
        self.wait_for("the page's word", lambda: self.state() != "loading", timeout=5.0)
        if self.state() != "unserved":
            raise Failure("page state %r opened from the disk" % self.state())
        said = self.line()
        for words in ("web server", "make web-serve", "http://127.0.0.1:8000/"):
            if words not in said:
                raise Failure("the page does not say %r: %r" % (words, said))
        time.sleep(0.5)
        if self.driver.execute_script("return document.querySelector('script[src]') !== null;"):
            raise Failure("the page loads its program from the disk")
        errors = [e["message"] for e in self.driver.get_log("browser") if e.get("level") == "SEVERE"]
        if errors:
            raise Failure("%d console errors, first: %s" % (len(errors), errors[0]))
        return "page says %r" % said

    def console_quiet(self):
        self.collect_console()
        errors = [e["message"] for e in self.console if e.get("level") == "SEVERE"]
        if self.args.verbose:
            for e in self.console:
                print("web: console %s: %s" % (e.get("level"), e.get("message")))
        if errors:
            raise Failure("%d console errors, first: %s" % (len(errors), errors[0]))
        return "%d console messages, none an error" % len(self.console)

    def run(self):
        self.check("the page starts, moves and holds one palette's colours", self.starts_and_moves)
        self.check("speed", self.measures_speed)
        self.check("space starts a new pass and the frames go on", self.space_goes_on)
        self.check("Escape ends the demo", self.escape_ends)
        self.check("the down arrow does nothing and F2 ends it", self.keys_as_on_the_desktop)
        self.check("speed without pacing", self.measures_unpaced_speed)
        for palette, frame in FORCED:
            self.check(
                "palette %d frame %d equals moire-shot's" % (palette, frame),
                functools.partial(self.equals_moire_shot, palette, frame),
            )
        if self.args.screenshot:
            self.check("screenshot of the page", self.save_screenshot)
        self.check("no errors in the browser console", self.console_quiet)
        self.check("opened from the disk, the page says it must be served and how",
                   self.explains_itself_from_disk)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--web", default=os.path.join(ROOT, "build-web", "site"))
    parser.add_argument("--shot", default=os.path.join(ROOT, "build", "moire-shot"))
    parser.add_argument("--screenshot")
    parser.add_argument("--verbose", action="store_true", help="print every console message")
    args = parser.parse_args()
    for path in ("index.html", "moire.js", "moire.wasm", "moire.data"):
        if not os.path.isfile(os.path.join(args.web, path)):
            print("web: no %s in %s (make web)" % (path, args.web), file=sys.stderr)
            return 2
    if not os.access(args.shot, os.X_OK):
        print("web: no moire-shot at %s (make build)" % args.shot, file=sys.stderr)
        return 2
    for program in ("chromium", "chromedriver"):
        if shutil.which(program) is None:
            print("web: %s is missing" % program, file=sys.stderr)
            return 2

    work = tempfile.mkdtemp(prefix="moire-web.")
    args.work = work
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(QuietHandler, directory=args.web)
    )
    threading.Thread(target=server.serve_forever, daemon=True).start()

    test = BrowserTest(args)
    test.base = "http://127.0.0.1:%d/" % server.server_address[1]
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + os.path.join(work, "profile")]:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(
        executable_path=shutil.which("chromedriver"), log_path=os.path.join(work, "driver.log")
    )
    browser_pids = []
    try:
        test.driver = webdriver.Chrome(service=service, options=options)
        browser_pids = descendants(service.process.pid)
        test.run()
    except WebDriverException as e:
        print("web: cannot drive the browser: %s" % str(e).strip().splitlines()[0], file=sys.stderr)
        test.failed += 1
    finally:
        if test.driver is not None:
            try:
                test.driver.quit()
            except WebDriverException:
                pass
        if service.process is not None:
            end_process(service.process.pid)
        for pid in browser_pids:
            end_process(pid)
        server.shutdown()
        server.server_close()

    print("web: %d passed, %d failed" % (test.passed, test.failed))
    if test.failed == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("web: pictures and the driver's log kept in %s" % work)
    return 0 if test.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())

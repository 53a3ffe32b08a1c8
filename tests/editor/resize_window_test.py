#!/usr/bin/env python3
"""Resizing the editor in a real host window, both ways.

    resize_window_test.py BUNDLE_DIR SCREENSHOT_DIR

Runs the plug-in in jalv's GTK host on JACK's dummy driver, on a private Xvfb
display, and changes the size of the editor in every way a user can:

  * the scale button, from 100 % down to 60 % and up to 70 %;
  * the resize corner, dragged inwards;
  * the host's window, resized to 1000 x 700, below the editor's smallest
    size, and back to where it was.

After each step the editor must fill the area the host gives it at the
design's aspect ratio, as large as fits, with its top left corner at the
area's top left corner. Where the editor sits and how large it is drawn is
read from the screen: the host paints the rest of its area black.

Screenshots in Swedish and English at 60 % and 100 % are kept in
SCREENSHOT_DIR (editor-60-sv.png, editor-60-en.png, editor-100-sv.png,
editor-100-en.png).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panels_window_test import (Host, Failure, MARGIN, MOD_TITLE, RETRY_DISPLAY, SCREEN, check,  # noqa: E402
                                pixels_differing, run)

DESIGN = (1280, 864)
MIN_WIDTH = 704
SCALE_BUTTON = (931 + 29, 32 + 14)   # design coordinates of the scale button's centre
LANGUAGE_TOGGLE = (154 + 19, 14 + 7)


def parent_of(host, wid):
    out = subprocess.run(["xwininfo", "-children", "-id", wid], env=host.env, capture_output=True, text=True)
    m = re.search(r"Parent window id: (0x[0-9a-f]+)", out.stdout)
    return m.group(1) if m else None


def geometry(host, wid):
    out = subprocess.run(["xwininfo", "-id", wid], env=host.env, capture_output=True, text=True).stdout
    m = re.search(r"Absolute upper-left X:\s+(-?\d+).*Absolute upper-left Y:\s+(-?\d+).*Width:\s+(\d+).*Height:\s+(\d+)",
                  out, re.S)
    return tuple(int(v) for v in m.groups()) if m else None


class Sizes:
    """The editor's native window, the host's area around it and the host's window."""

    def __init__(self, host):
        self.host = host
        self.editor = host.window_with_size("%dx%d" % DESIGN)[0]
        self.area = parent_of(host, self.editor)
        # The host's window: the outermost ancestor below the root window.
        root = run("xwininfo", "-root", env=host.env)
        root_id = re.search(r"Window id: (0x[0-9a-f]+)", root).group(1)
        top, wid = self.area, self.area
        while True:
            parent = parent_of(host, wid)
            if parent is None or int(parent, 16) == int(root_id, 16):
                top = wid
                break
            wid = parent
        self.top = top

    def area_geometry(self):
        return geometry(self.host, self.area)

    def drawn(self, path):
        """(x, y, w, h) on screen of the editor as drawn inside the host's area."""
        ax, ay, aw, ah = self.area_geometry()
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.host.env, capture_output=True, check=True).stdout
        subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (aw, ah, ax, ay), "+repage", path],
                       input=xwd, env=self.host.env, check=True, capture_output=True)
        # Everything that is not the host's black, framed in black so that
        # the bounding box is the editor's extent.
        box = run("convert", path, "-fill", "white", "+opaque", "#000000", "-bordercolor", "black", "-border", "1",
                  "-format", "%@", "info:", env=self.host.env).strip()
        m = re.match(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", box)
        w, h, x, y = (int(v) for v in m.groups())
        return ax + x - 1, ay + y - 1, w, h


def expected_width(aw, ah):
    s = min(aw / DESIGN[0], ah / DESIGN[1], 1.0)
    return max(MIN_WIDTH, int(DESIGN[0] * s + 1e-9))


def settle(host, sizes, probe, seconds, message):
    """Waits until probe() holds for the same area geometry twice in a row."""
    end = time.time() + seconds
    last = None
    while time.time() < end:
        host.alive()
        now = sizes.area_geometry()
        if now is not None and now == last and probe(now):
            return now
        last = now
        time.sleep(0.25)
    raise Failure(message + " (host area %s)" % (last,))


def steady(host, sizes, seconds):
    """Waits (at most `seconds`) until the host's area has kept its size for three looks."""
    end = time.time() + seconds
    last, same = None, 0
    while time.time() < end and same < 3:
        time.sleep(0.08)
        now = sizes.area_geometry()
        same = same + 1 if now == last else 0
        last = now


def drag_corner_inwards(host, sizes, work, who):
    """Drags the editor's corner inwards by 150 x 100 pixels; the editor must fill the smaller area."""
    ax, ay, aw, ah = sizes.area_geometry()
    x0, y0 = ax + aw - 5, ay + ah - 5
    run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1", env=host.env)
    for i in range(1, 11):
        run("xdotool", "mousemove", str(x0 - 15 * i), str(y0 - 10 * i), env=host.env)
        # On a loaded machine the host's window may lag behind the
        # pointer: let each step land before the next.
        steady(host, sizes, 3)
    run("xdotool", "mouseup", "1", env=host.env)
    settle(host, sizes, lambda g: g[2] < 850, 15, "%s area did not shrink with the corner" % who)
    host.park()
    w, _ = check_fill(sizes, work, "corner inwards")
    check(700 <= w <= 790, "the corner drag gave %d, not about 746 wide" % w)


def check_fill(sizes, work, name, expect_width=None):
    """The editor fills the host's area at the right scale from its top left."""
    ax, ay, aw, ah = sizes.area_geometry()
    want = expect_width if expect_width is not None else expected_width(aw, ah)
    # Painting follows the resize within a few timer ticks.
    end = time.time() + 10
    while True:
        x, y, w, h = sizes.drawn(os.path.join(work, name + ".png"))
        ok = (x, y) == (ax, ay) and abs(w - want) <= 2 and abs(h - round(want * DESIGN[1] / DESIGN[0])) <= 3
        if ok or time.time() > end:
            break
        time.sleep(0.3)
    print("%-22s host area %dx%d at %d,%d; editor drawn %dx%d at %d,%d (want width %d)"
          % (name, aw, ah, ax, ay, w, h, x, y, want))
    check((x, y) == (ax, ay), "%s: editor drawn at %d,%d, not at the area's top left %d,%d" % (name, x, y, ax, ay))
    check(abs(w - want) <= 2, "%s: editor %d wide, want %d" % (name, w, want))
    check(abs(h - round(want * DESIGN[1] / DESIGN[0])) <= 3, "%s: editor %d high for %d wide" % (name, h, want))
    return w, h


def click_design(host, sizes, point, scale, taken=None):
    """Clicks a point given in design coordinates. With `taken`, a probe
    that turns true once the click has had its effect: seen on a heavily
    loaded machine, the editor now and then ignores a click as if a button
    were still held; when nothing has happened after 10 s, a click on the
    empty margin above the panels releases it and the click is given again."""
    def click(p):
        ax, ay, _, _ = sizes.area_geometry()
        run("xdotool", "mousemove", str(ax + int(p[0] * scale)), str(ay + int(p[1] * scale)), "click", "1", env=host.env)
        host.park()
    click(point)
    if taken is None:
        return
    try:
        host.wait_for(taken, 10, "", poll=0.25)
    except Failure:
        print("note: a click was not taken within 10 s; clicking the margin and clicking again")
        click(MARGIN)
        click(point)


def screenshot(host, sizes, path):
    ax, ay, aw, ah = sizes.area_geometry()
    xwd = subprocess.run(["xwd", "-root", "-silent"], env=host.env, capture_output=True, check=True).stdout
    subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (aw, ah, ax, ay), "+repage", path],
                   input=xwd, env=host.env, check=True, capture_output=True)


def resize_host(host, sizes, w, h):
    run("xdotool", "windowsize", str(int(sizes.top, 16)), str(w), str(h), env=host.env)


def inside(bundle, shots):
    try:
        run("xwininfo", "-root")
    except subprocess.CalledProcessError:
        return RETRY_DISPLAY

    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kv_resize.")
    host = Host(work, bundle)
    try:
        host.start()
        sizes = Sizes(host)
        top0 = geometry(host, sizes.top)
        print("host window %s: %dx%d; editor window %s in area %s" % (sizes.top, top0[2], top0[3], sizes.editor, sizes.area))
        host.park()
        check_fill(sizes, work, "opened", 1280)
        screenshot(host, sizes, os.path.join(shots, "editor-100-sv.png"))

        # The scale button: 100 % -> 60 % makes the host's window smaller ...
        click_design(host, sizes, SCALE_BUTTON, 1.0, lambda: sizes.area_geometry()[2] < 1000)
        settle(host, sizes, lambda g: g[2] < 1000, 15, "the host's area did not shrink with the scale button")
        host.park()
        check_fill(sizes, work, "scale button 60 %", 768)
        screenshot(host, sizes, os.path.join(shots, "editor-60-sv.png"))

        # ... and English at 60 %, once the editor has been rebuilt in English:
        # the matrix panel's title, which nothing animates, has changed.
        sv60, en60 = os.path.join(shots, "editor-60-sv.png"), os.path.join(shots, "editor-60-en.png")
        title = "%dx%d+%d+%d" % tuple(round(v * 0.6) for v in (MOD_TITLE[2], MOD_TITLE[3], MOD_TITLE[0], MOD_TITLE[1]))
        title_sv, title_en = os.path.join(work, "title-sv.png"), os.path.join(work, "title-en.png")
        run("convert", sv60, "-crop", title, "+repage", title_sv)

        def english():
            screenshot(host, sizes, en60)
            run("convert", en60, "-crop", title, "+repage", title_en)
            return pixels_differing(title_sv, title_en) > 30
        click_design(host, sizes, LANGUAGE_TOGGLE, 0.6, english)
        host.park()
        host.wait_for(english, 30, "the editor at 60 % was not rebuilt in English", poll=0.3)

        # 60 % -> 70 %: larger again.
        click_design(host, sizes, SCALE_BUTTON, 0.6, lambda: sizes.area_geometry()[2] > 850)
        settle(host, sizes, lambda g: g[2] > 850, 15, "the host's area did not grow with the scale button")
        host.park()
        check_fill(sizes, work, "scale button 70 %", 896)

        drag_corner_inwards(host, sizes, work, "the host's")

        # The host's window, resized by the host.
        resize_host(host, sizes, 1000, 700)
        settle(host, sizes, lambda g: g[2] == 1000, 15, "the host's window did not take 1000 x 700")
        check_fill(sizes, work, "host 1000 x 700")

        # Wider and taller than the design's aspect ratio: the editor keeps
        # its ratio, as large as fits, from the top left.
        for w, h in ((1200, 700), (900, 800)):
            resize_host(host, sizes, w, h)
            settle(host, sizes, lambda g, w=w: g[2] == w, 15, "the host's window did not take %d x %d" % (w, h))
            check_fill(sizes, work, "host %d x %d" % (w, h))

        # Below the editor's smallest size: the host keeps it at least that large.
        resize_host(host, sizes, 500, 350)
        settle(host, sizes, lambda g: g[2] >= MIN_WIDTH, 15, "the host's area went below the editor's minimum")
        check_fill(sizes, work, "host below minimum")

        # Back to where it was: the editor grows again, from the top left.
        resize_host(host, sizes, top0[2], top0[3])
        settle(host, sizes, lambda g: g[2] == 1280, 15, "the host's window did not grow back")
        host.park()
        check_fill(sizes, work, "host back", 1280)
        screenshot(host, sizes, os.path.join(shots, "editor-100-en.png"))

        host.alive()
        print("resize window test: passed")
        return 0
    except Failure as e:
        print("resize window test: FAILED:", e, file=sys.stderr)
        try:
            shutil.copy(os.path.join(work, sorted(f for f in os.listdir(work) if f.endswith(".png"))[-1]),
                        os.path.join(shots, "resize-failure.png"))
        except Exception:
            pass
        log = os.path.join(work, "jalv.log")
        if os.path.exists(log):
            sys.stderr.write("".join(open(log, errors="replace").readlines()[-20:]))
        return 1
    finally:
        host.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        return inside(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    for _ in range(3):
        status = subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN,
                                  sys.executable, os.path.abspath(__file__), "--inside", sys.argv[1], sys.argv[2]])
        if status != RETRY_DISPLAY:
            return status
        time.sleep(1)
    return 1


if __name__ == "__main__":
    sys.exit(main())

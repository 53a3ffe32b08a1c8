#!/usr/bin/env python3
"""Drag-and-drop modulation and the glide panel in a real host window.

    panels_window_test.py BUNDLE_DIR SCREENSHOT_DIR

Runs the plug-in in jalv's GTK host on JACK's dummy driver, on a private Xvfb
display (both servers are started and stopped here), and drives the editor
with xdotool:

  * "Rensa" empties the matrix; dragging the "LFO 1" tile onto the cutoff knob
    of filter 1 fills slot 1 with LFO 1 -> Cutoff 1 at 0.35, a second drag
    raises it to 0.525;
  * Escape during a third drag cancels it: released over the knob, it adds
    nothing;
  * dropping the "Rytm 1" tile on the response curve adds a "Cutoff båda" slot;
  * "Spara som B" changes the status text under the glide buttons and stores a
    B, which "Byt A och B" brings back;
  * a drag on a bar field moves it from where it was, a double-click resets it;
  * Shift-drag on a knob moves it a tenth as far.

The parameter values are read from what the plug-in tells the host: jalv's
dump option (-d) prints every patch:Set message the plug-in sends, starting
with all of them in answer to the host's first patch:Get. Before a value is
checked the test waits until the plug-in has reported everything done so
far (see Host.sync). Full-editor screenshots in Swedish and English are kept
in SCREENSHOT_DIR (panels-sv.png, panels-en.png).

Every wait is a wait for something to be seen (a window, a value, pixels)
with a time-out, so a slow machine takes longer but does not fail.
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

URI = "https://ostrelun.se/lv2/kvdv"
SCREEN = "1920x1080x24"
RETRY_DISPLAY = 75
NUM_PARAMS = 111

# Design coordinates of the editor (1280 x 864 at 100 %).
RENSA = (12 + 1160 + 28, 702 + 7 + 11)
LFO1_TILE = (12 + 12 + 65, 702 + 34 + 10)
RYTM1_TILE = (12 + 12 + 2 * 137 + 65, 702 + 34 + 10)
CUTOFF1_KNOB = (12 + 12 + 51, 76 + 90 + 42)
CUTOFF1_AREA = (12 + 12, 76 + 90, 102, 84)       # the knob's circular area
CURVE = (350 + 12 + 278, 76 + 34 + 58)
SPARA_SOM_B = (688 + 418 + 75, 324 + 34 + 15)
BYT_A_OCH_B = (688 + 418 + 75, 324 + 34 + 30 + 6 + 15)
STATUS_AREA = (688 + 418, 324 + 128, 150, 38)   # x, y, w, h
LANGUAGE_TOGGLE = (154 + 19, 14 + 7)
HITS1_FIELD = (12 + 264 + 24, 508 + 45 + 11)     # centre of rhythm 1's Hits bar
MAGI_KNOB = (12 + 552 + 43, 508 + 34 + 31)      # centre of the MAGI knob
UT_KNOB = (1187, 32)                             # centre of the master "Ut" knob
MOD_TITLE = (16, 704, 200, 22)                   # "MOD-MATRIS" / "MOD MATRIX"
MARGIN = (640, 4)                                # the empty margin above the panels
SODIUM = "#FF8A1F"


class Failure(Exception):
    pass


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def slots_of(params):
    return [(int(params.get("m%dSrc" % s, 0)), int(params.get("m%dDst" % s, 0)), params.get("m%dAmt" % s, 0.0))
            for s in range(1, 13)]


# ---------------------------------------------------------------------------
# What the plug-in tells the host. jalv -d prints each message from the
# plug-in as Turtle:
#
#   ## Plugin => UI (56 bytes) ##
#   []
#       a patch:Set ;
#       patch:property <URI:eu1Hits> ;
#       patch:value "4.0"^^xsd:float .

class ParamLog:
    """The latest value of every parameter and how often each was reported."""

    PATTERN = re.compile(r'patch:property <%s:(\w+)> ;\s*patch:value "([^"]*)"' % re.escape(URI))

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.values = {}
        self.counts = {}

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                text = f.read().decode("latin-1")  # one character per byte
        except OSError:
            return
        end = 0
        for m in self.PATTERN.finditer(text):
            self.values[m.group(1)] = float(m.group(2))
            self.counts[m.group(1)] = self.counts.get(m.group(1), 0) + 1
            end = m.end()
        # A message cut off at the end of the file is read again next time.
        self.offset += end

    def count(self, param):
        self.poll()
        return self.counts.get(param, 0)

# ---------------------------------------------------------------------------
# JACK keeps a table of eight servers in a shared registry; a server that dies
# without shutting down keeps its slot until a server of the same name starts.
# After our own server has gone, its slot is given back if it is still taken.

JACK_REGISTRY = "/dev/shm/jack-shm-registry"
JACK_SERVERS, JACK_SLOT, JACK_TABLE = 8, 264, 24


def release_jack_slot(server_name):
    try:
        with open(JACK_REGISTRY, "r+b") as f:
            data = bytearray(f.read(JACK_TABLE + JACK_SERVERS * JACK_SLOT))
            for i in range(JACK_SERVERS):
                off = JACK_TABLE + i * JACK_SLOT
                pid = struct.unpack_from("<i", data, off)[0]
                name = bytes(data[off + 4:off + JACK_SLOT]).split(b"\0")[0].decode("utf-8", "replace")
                if pid <= 0 or not name.endswith(":" + server_name + ":"):
                    continue
                try:
                    os.kill(pid, 0)
                    continue  # still running
                except ProcessLookupError:
                    pass
                except PermissionError:
                    continue
                f.seek(off)
                f.write(bytes(JACK_SLOT))
    except OSError:
        pass


class Host:
    def __init__(self, work, bundle):
        self.work = work
        self.env = dict(os.environ)
        self.env.update({
            "HOME": os.path.join(work, "home"),
            "LV2_PATH": os.path.dirname(os.path.abspath(bundle)),
            "JACK_DEFAULT_SERVER": "kvpanels%d" % os.getpid(),
            "JACK_NO_AUDIO_RESERVATION": "1",
            "JACK_NO_START_SERVER": "1",
            "LANG": "sv_SE.UTF-8",
        })
        os.makedirs(self.env["HOME"], exist_ok=True)
        self.jackd = None
        self.jalv = None
        self.origin = (0, 0)
        self.log = ParamLog(os.path.join(work, "jalv.log"))
        self.wheel_up = True

    def start(self):
        self.jackd = subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.env["JACK_DEFAULT_SERVER"], "-d", "dummy", "-r", "48000", "-p", "256"],
            env=self.env, stdout=open(os.path.join(self.work, "jackd.log"), "w"), stderr=subprocess.STDOUT)
        if subprocess.run(["jack_wait", "-w", "-t", "30"], env=self.env, capture_output=True).returncode != 0:
            raise Failure("jackd did not start")
        # -d prints the plug-in's messages to the host; line-buffered, so
        # that each one reaches the log as it is printed.
        self.jalv = subprocess.Popen(["stdbuf", "-oL", "jalv.gtk3", "-d", URI], env=self.env,
                                     stdout=open(self.log.path, "w"), stderr=subprocess.STDOUT)
        self.wait_for(lambda: self.window_with_size("1280x864"), 30, "no 1280x864 editor window")

        # The plug-in's window first appears on its own and is then embedded
        # below the host's menu bar: wait until it has kept its place for
        # four looks in a row.
        seen = {"last": None, "same": 0}

        def placed():
            now = self.window_with_size("1280x864")
            seen["same"] = seen["same"] + 1 if now is not None and now == seen["last"] else 0
            seen["last"] = now
            return seen["same"] >= 4
        self.wait_for(placed, 30, "the editor window did not settle", poll=0.25)
        editor = seen["last"]
        self.origin = (editor[1], editor[2])
        print("editor window at", self.origin)

        # Every parameter reported once (the answer to the host's patch:Get),
        # and the editor painted.
        self.wait_for(lambda: len(self.values()) >= NUM_PARAMS, 30,
                      lambda: "the plug-in reported %d of its %d parameters" % (len(self.values()), NUM_PARAMS))
        shot = os.path.join(self.work, "first.png")

        def painted():
            self.shot(shot)
            return colour_count(shot, SODIUM) > 1000
        self.wait_for(painted, 30, "the editor shows no content")

        # On a loaded machine the window can be shown before it takes mouse
        # input: turn the Ut knob's wheel until the plug-in reports a step.
        end = time.time() + 30
        while True:
            before = self.log.count("out")
            self.wheel()
            try:
                self.wait_for(lambda: self.log.count("out") > before, 2, "")
                break
            except Failure:
                if time.time() > end:
                    raise Failure("the editor takes no mouse input")
        # One step back, so that Ut is where the preset has it.
        before = self.log.count("out")
        self.wheel()
        self.wait_for(lambda: self.log.count("out") > before, 30, "the plug-in did not report the Ut knob's wheel step")
        self.park()

    def stop(self):
        for proc in (self.jalv, self.jackd):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        release_jack_slot(self.env["JACK_DEFAULT_SERVER"])

    def alive(self):
        if self.jalv.poll() is not None:
            raise Failure("jalv exited")

    def wait_for(self, probe, seconds, message, poll=0.1):
        """Polls probe() until it gives a true value, for at most `seconds`."""
        end = time.time() + seconds
        while True:
            self.alive()
            found = probe()
            if found:
                return found
            if time.time() > end:
                raise Failure(message() if callable(message) else message)
            time.sleep(poll)

    def windows(self):
        # A window may go away while the tree is read; then the next probe tries again.
        return subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout

    def window_with_size(self, size):
        """(id, absolute x, absolute y) of the last window of this size."""
        found = None
        for line in self.windows().splitlines():
            m = re.search(r"^\s*(0x[0-9a-f]+) .*\s%s\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)" % size, line)
            if m:
                found = (m.group(1), int(m.group(2)), int(m.group(3)))
        return found

    # -- parameters ------------------------------------------------------
    def values(self):
        self.log.poll()
        return dict(self.log.values)

    def sync(self):
        """Waits until the plug-in has reported every change made so far and
        returns the parameter values.

        The plug-in reports the parameters changed since its last audio
        block in parameter order, and "out" (the master "Ut" knob) comes
        last. A mouse-wheel step on that knob after the actions goes behind
        them in the host's event queue; once its "out" is reported, every
        earlier change has been reported before it or in the same block.
        The second step covers a change that landed in the middle of that
        block: it is reported no later than the block after. The two steps
        go opposite ways, so "out" stays where it was.
        """
        for _ in range(2):
            before = self.log.count("out")
            self.wheel()
            try:
                self.wait_for(lambda: self.log.count("out") > before, 5, "")
            except Failure:
                # Seen on a heavily loaded machine: the editor acts as if a
                # button were still held after a click, and ignores the
                # wheel (and clicks) until a button comes up again. A click
                # on the empty margin above the panels releases it.
                print("note: a wheel step was not answered within 5 s; clicking the margin and turning again")
                self.click(MARGIN)
                self.wheel()
                self.wait_for(lambda: self.log.count("out") > before, 30,
                              "the plug-in did not report the Ut knob's wheel step")
        self.park()
        return self.values()

    def wheel(self):
        x, y = self.at(UT_KNOB)
        run("xdotool", "mousemove", str(x), str(y), "click", "4" if self.wheel_up else "5", env=self.env)
        self.wheel_up = not self.wheel_up

    # -- pointer ---------------------------------------------------------
    # The X server delivers the events in the order they are made and the
    # framework reads their times from the events, so they need no pauses.
    def at(self, p):
        return self.origin[0] + p[0], self.origin[1] + p[1]

    def click(self, p, count=1):
        x, y = self.at(p)
        run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(count), "--delay", "80", "1", env=self.env)

    def drag(self, source, target, steps=12, escape_at=None):
        """Drags from source to target; with escape_at, Escape is pressed
        after that many steps."""
        x0, y0 = self.at(source)
        x1, y1 = self.at(target)
        args = ["mousemove", str(x0), str(y0), "mousedown", "1"]
        for i in range(1, steps + 1):
            args += ["mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps)]
            if i == escape_at:
                args += ["key", "Escape"]
        args += ["mouseup", "1"]
        run("xdotool", *args, env=self.env)
        self.park()

    def drag_with(self, source, dx, dy, keys=(), steps=20):
        """Drags from a point by (dx, dy) with keys held (e.g. "shift")."""
        x0, y0 = self.at(source)
        args = ["mousemove", str(x0), str(y0)]
        for k in keys:
            args += ["keydown", k]
        args += ["mousedown", "1"]
        for i in range(1, steps + 1):
            args += ["mousemove", str(x0 + dx * i // steps), str(y0 + dy * i // steps)]
        args += ["mouseup", "1"]
        for k in keys:
            args += ["keyup", k]
        run("xdotool", *args, env=self.env)
        self.park()

    def park(self):
        # Away from every control and tooltip.
        run("xdotool", "mousemove", str(self.origin[0] + 1275), str(self.origin[1] + 860), env=self.env)

    # -- screen ----------------------------------------------------------
    def shot(self, path, area=None):
        x, y, w, h = area if area else (0, 0, 1280, 864)
        ax, ay = self.at((x, y))
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, check=True).stdout
        subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (w, h, ax, ay), "+repage", path],
                       input=xwd, env=self.env, check=True, capture_output=True)

    def shot_until(self, path, area, condition, message, seconds=15):
        """Takes screenshots until condition(path) holds."""
        def probe():
            self.shot(path, area)
            return condition(path)
        self.wait_for(probe, seconds, message, poll=0.2)


def pixels_differing(a, b):
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))


def colour_count(path, colour):
    out = run("convert", path, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
              "-format", "%[fx:round(mean*w*h)]", "info:")
    return int(out.strip())


def check(condition, message):
    if not condition:
        raise Failure(message)


def near(a, b, tolerance=1e-4):
    return abs(a - b) < tolerance


def inside(bundle, shots):
    try:
        run("xwininfo", "-root")
    except subprocess.CalledProcessError:
        return RETRY_DISPLAY

    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kv_panels.")
    host = Host(work, bundle)
    try:
        host.start()
        host.shot(os.path.join(shots, "panels-sv.png"))

        # An empty matrix: "Rensa" clears every source (the first preset has one).
        check(any(s[0] != 0 for s in slots_of(host.values())), "the first preset has no modulation to clear")
        host.click(RENSA)
        params = host.sync()
        check(all(s[0] == 0 for s in slots_of(params)), "Rensa left sources: %s" % slots_of(params))

        # LFO 1 onto the cutoff of filter 1, twice; the knob grows a ring.
        knob_before = os.path.join(work, "knob-before.png")
        knob_after = os.path.join(work, "knob-after.png")
        host.shot(knob_before, CUTOFF1_AREA)
        host.drag(LFO1_TILE, CUTOFF1_KNOB)
        slots = slots_of(host.sync())
        print("after the first drag: slot 1 =", slots[0])
        check(slots[0][0] == 1 and slots[0][1] == 0 and near(slots[0][2], 0.35),
              "slot 1 is %s, not LFO 1 -> Cutoff 1 at 0.35" % (slots[0],))
        check(all(s[0] == 0 for s in slots[1:]), "more than one slot in use: %s" % slots)
        host.shot_until(knob_after, CUTOFF1_AREA, lambda path: pixels_differing(knob_before, path) > 40,
                        "no ring on the cutoff knob")
        print("cutoff knob: %d pixels changed by the ring" % pixels_differing(knob_before, knob_after))

        host.drag(LFO1_TILE, CUTOFF1_KNOB)
        slots = slots_of(host.sync())
        print("after the second drag: slot 1 =", slots[0])
        check(slots[0][0] == 1 and slots[0][1] == 0 and near(slots[0][2], 0.525),
              "slot 1 is %s, not LFO 1 -> Cutoff 1 at 0.525" % (slots[0],))

        # Escape half way cancels the drag: released over the knob it adds nothing.
        host.drag(LFO1_TILE, CUTOFF1_KNOB, escape_at=6)
        after_escape = slots_of(host.sync())
        print("after a drag cancelled with Escape: slot 1 =", after_escape[0])
        check(after_escape == slots, "a drag cancelled with Escape changed the matrix: %s -> %s" % (slots, after_escape))

        # Rytm 1 onto the response curve: a "Cutoff båda" slot.
        host.drag(RYTM1_TILE, CURVE)
        slots = slots_of(host.sync())
        print("after the drop on the curve: slot 2 =", slots[1])
        check(slots[1][0] == 3 and slots[1][1] == 2 and near(slots[1][2], 0.35),
              "slot 2 is %s, not Rytm 1 -> Cutoff båda at 0.35" % (slots[1],))

        # "Spara som B": the status text turns cold within a few ticks.
        before = os.path.join(work, "status-before.png")
        after = os.path.join(work, "status-after.png")
        host.shot(before, STATUS_AREA)
        check(colour_count(before, "#4FD1E0") == 0, "the status text is cold before a B is stored")
        host.click(SPARA_SOM_B)
        host.park()
        host.shot_until(after, STATUS_AREA,
                        lambda path: pixels_differing(before, path) > 50 and colour_count(path, "#4FD1E0") > 10,
                        "the status text did not change to the cold 'B är sparat'")
        print("status text: %d pixels changed, %d cold pixels"
              % (pixels_differing(before, after), colour_count(after, "#4FD1E0")))

        # A bar field drags from where it was ...
        hits = host.values()["eu1Hits"]
        check(hits == 4.0, "Hits 1 starts at %s, not 4" % hits)
        host.drag_with(HITS1_FIELD, 40, 0)
        params = host.sync()
        print("Hits 1 after a 40 px drag:", params["eu1Hits"])
        check(params["eu1Hits"] == 9.0, "a 40 px drag on Hits gave %s, not 4 + 5 = 9" % params["eu1Hits"])

        # ... "Byt A och B" brings back the stored B (Hits 4) and moves the
        # glide to the other end; a second swap returns to A.
        glid = params["glid"]
        for want_hits, want_glid in ((4.0, 1.0 - glid), (9.0, glid)):
            host.click(BYT_A_OCH_B)
            params = host.sync()
            print("after Byt A och B: Hits 1 = %s, glid = %s" % (params["eu1Hits"], params["glid"]))
            check(params["eu1Hits"] == want_hits and near(params["glid"], want_glid),
                  "Byt A och B gave Hits %s and glid %s, not %s and %s"
                  % (params["eu1Hits"], params["glid"], want_hits, want_glid))

        # ... and a double-click resets it.
        host.click(HITS1_FIELD, count=2)
        params = host.sync()
        check(params["eu1Hits"] == 4.0, "a double-click left Hits at %s, not its default 4" % params["eu1Hits"])

        # Shift moves a knob a tenth as far: 100 px up is 0.04 of MAGI, then 50 px more without Shift 0.2.
        check(host.values()["magi"] == 0.0, "MAGI does not start at 0")
        host.drag_with(MAGI_KNOB, 0, -100, keys=("shift",))
        params = host.sync()
        print("MAGI after a Shift-drag of 100 px:", params["magi"])
        check(near(params["magi"], 0.04, 0.012), "a Shift-drag of 100 px gave MAGI %s, not 0.04" % params["magi"])
        host.drag_with(MAGI_KNOB, 0, -50)
        params = host.sync()
        print("MAGI after a drag of 50 px more:", params["magi"])
        check(near(params["magi"], 0.24, 0.015), "a drag of 50 px more gave MAGI %s, not 0.24" % params["magi"])

        # The whole editor with rings and the stored B, in Swedish and English
        # (once the matrix panel's title, which nothing animates, has changed).
        sv = os.path.join(shots, "panels-sv.png")
        host.shot(sv)
        title_sv = os.path.join(work, "title-sv.png")
        host.shot(title_sv, MOD_TITLE)
        host.click(LANGUAGE_TOGGLE)
        host.park()
        host.shot_until(os.path.join(work, "title-en.png"), MOD_TITLE, lambda path: pixels_differing(title_sv, path) > 50,
                        "the editor was not rebuilt in English")
        host.shot(os.path.join(shots, "panels-en.png"))
        host.alive()
        print("panels window test: passed")
        return 0
    except Failure as e:
        print("panels window test: FAILED:", e, file=sys.stderr)
        try:
            host.shot(os.path.join(shots, "panels-failure.png"))
        except Exception:
            pass
        log = os.path.join(work, "jalv.log")
        if os.path.exists(log):
            lines = [l for l in open(log, errors="replace").readlines() if l.strip() and not l.startswith(("\t", "[]", "##"))]
            sys.stderr.write("".join(lines[-20:]))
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
    # xvfb-run -a can lose a race for a display number with a server starting
    # at the same moment; the inner run reports that as 75.
    for _ in range(3):
        status = subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN,
                                  sys.executable, os.path.abspath(__file__), "--inside", sys.argv[1], sys.argv[2]])
        if status != RETRY_DISPLAY:
            return status
        time.sleep(1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
